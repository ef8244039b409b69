#include "Secrets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace manager {

const QString kSecretMask = QStringLiteral("********");

bool isSecretName(const QString& name)
{
    const QString last = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    return last.endsWith(QLatin1String("password"), Qt::CaseInsensitive) || last.endsWith(QLatin1String("Pin"))
        || last.compare(QLatin1String("pin"), Qt::CaseInsensitive) == 0;
}

namespace {

bool isEmptySecret(const QJsonValue& v)
{
    return v.isNull() || v.isUndefined() || (v.isString() && v.toString().isEmpty());
}

// "scheme://user:secret@host" keeps its user and host.
QString maskUrlPasswords(const QString& text)
{
    if (!text.contains(QLatin1String("://")) || !text.contains(QLatin1Char('@')))
        return text;
    static const QRegularExpression userInfo(QStringLiteral("(\\w+://[^/\\s:@\"]*:)[^@\\s\"/]+@"));
    QString out = text;
    out.replace(userInfo, QStringLiteral("\\1") + kSecretMask + QLatin1Char('@'));
    return out;
}

QJsonValue maskValue(const QJsonValue& value, bool& changed)
{
    if (value.isString()) {
        const QString masked = maskUrlPasswords(value.toString());
        changed = changed || masked != value.toString();
        return masked;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (isSecretName(it.key())) {
                if (!isEmptySecret(it.value()) && it.value() != QJsonValue(kSecretMask)) {
                    it.value() = kSecretMask;
                    changed = true;
                }
            } else {
                it.value() = maskValue(it.value(), changed);
            }
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = maskValue(*it, changed);
        return array;
    }
    return value;
}

} // namespace

QJsonValue maskSecrets(const QJsonValue& value)
{
    bool changed = false;
    return maskValue(value, changed);
}

QString maskSecrets(const QString& text)
{
    // Cheap test first: most payloads hold no secret-looking name at all.
    static const QRegularExpression hint(QStringLiteral("password|pin|://"), QRegularExpression::CaseInsensitiveOption);
    if (!text.contains(hint))
        return text;

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && (doc.isObject() || doc.isArray())) {
        bool changed = false;
        const QJsonValue masked
            = maskValue(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()), changed);
        if (!changed)
            return text;
        const auto format = text.contains(QLatin1Char('\n')) ? QJsonDocument::Indented : QJsonDocument::Compact;
        const QJsonDocument out
            = masked.isObject() ? QJsonDocument(masked.toObject()) : QJsonDocument(masked.toArray());
        return QString::fromUtf8(out.toJson(format)).trimmed();
    }

    // Not JSON: a name (optionally quoted) ending in password or Pin, then ':' or '=',
    // then a quoted or bare value.
    static const QRegularExpression pair(
        QStringLiteral("(?<![\\w/.-])(\"?)([\\w/.-]*(?:[Pp]assword|PASSWORD|Pin|\\bpin))\\1(\\s*[:=]\\s*)"
                       "(\"(?:[^\"\\\\]|\\\\.)*\"?|[^\\s,;&}\\]\"]+)"));
    QString result;
    int last = 0;
    auto it = pair.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString value = m.captured(4);
        const bool quoted = value.startsWith(QLatin1Char('"'));
        if (value == QLatin1String("\"\""))
            continue;
        result += text.midRef(last, m.capturedStart(4) - last);
        result += quoted ? QLatin1Char('"') + kSecretMask + QLatin1Char('"') : kSecretMask;
        last = m.capturedEnd(4);
    }
    result += text.midRef(last);
    return maskUrlPasswords(result);
}

} // namespace manager
