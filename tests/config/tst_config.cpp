#include "Config.h"
#include "Secrets.h"
#include "SettingsKeys.h"

#include <QJsonArray>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Runs a shell command line in another process, as another program would.
void shell(const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
}

// Every key the file holds, read as another program would.
QMap<QString, QString> fileEntries(const QString& path)
{
    QMap<QString, QString> result;
    QSettings s(path, QSettings::IniFormat);
    s.setIniCodec("UTF-8");
    for (const QString& k : s.allKeys())
        result.insert(k, s.value(k).toString());
    return result;
}

QStringList g_lines;
void collect(QtMsgType, const QMessageLogContext&, const QString& msg) { g_lines << msg; }

const char kDefaultFile[] = "[gui]\n"
                            "animSwitchSec=0\n"
                            "deviceId=/etc/serialnumber\n"
                            "displayOffMin=3\n"
                            "locale=el_GR\n"
                            "screenSaverBg=black\n"
                            "screenSaverImg=qrc:/qml/images/Icons/vexa.png\n"
                            "settingsPin=7391\n"
                            "showCursor=true\n"
                            "showErrorDesc=false\n"
                            "shutdownDelaySec=60\n"
                            "\n[log]\ncolor=false\nlevel=2\nstderr=true\nsyslog=true\n"
                            "\n[mqtt]\nbase=vexa/ui\nhost=localhost\npassword=\nport=1883\nusername=\n"
                            "\n[topics]\nbarcode=vexa/barcode\nblm=vexa/blm\nboard=vexa/board\n"
                            "device=vexa/device\ninspector=vexa/inspector\nnetwork=vexa/network\n";

} // namespace

class TestConfig : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void defaultsFileRoundTrip();
    void fileValuesAreTextButCompareTyped();
    void overridesWinButAreNeverWritten();
    void setWritesOnlyRealChanges();
    void jsonForm();
    void fromJsonAppliesKnownKeys();
    void fromJsonValidatesValues();
    void handEditedFiles_data();
    void handEditedFiles();
    void generalKeysInJson();
    void watcherSeesOtherProcess();
    void watcherSurvivesEditorReplace();
    void watcherSurvivesDeleteAndRecreate();
    void printAlignsAndMasksPassword();
    void unwritableLocation();
    void readOnlyFileOrFolder();
    void booleanSpellings();
    void remoteValuesConvertWithoutLoss();
    void secretsMaskedAndRoundTripped();
    void createdForOwnerOnly();
    void damagedFileIsReported();
    void maskingLogText();

private:
    QString path(const char* name = "gui.conf") const { return m_dir->filePath(QString::fromLatin1(name)); }
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestConfig::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestConfig::defaultsFileRoundTrip()
{
    g_lines.clear();
    QtMessageHandler previous = qInstallMessageHandler(collect);
    {
        Config config(path(), manager::keys::defaults());
        QCOMPARE(config.keys().size(), 25);
    }
    qInstallMessageHandler(previous);
    // Creating the file is the one thing worth a line; reading it back is silent.
    QCOMPARE(g_lines, QStringList{QStringLiteral("[Config] Creating default config file : ") + path()});
    QCOMPARE(QString::fromUtf8(readAll(path())), QString::fromLatin1(kDefaultFile));

    // Read back by a new store: nothing differs, and the types of the defaults stay.
    Config again(path(), manager::keys::defaults());
    QSignalSpy changed(&again, &Config::configChanged);
    again.load();
    QCOMPARE(changed.count(), 0);
    for (auto it = manager::keys::defaults().cbegin(); it != manager::keys::defaults().cend(); ++it) {
        QCOMPARE(again.get(it.key()), it.value());
        QCOMPARE(again.get(it.key()).userType(), it.value().userType());
    }
}

void TestConfig::fileValuesAreTextButCompareTyped()
{
    writeAll(path(), "[log]\nlevel=2\n");
    Config config(path(), manager::keys::defaults());
    QCOMPARE(config.get(QStringLiteral("log/level")).userType(), int(QMetaType::Int));

    QSignalSpy changed(&config, &Config::configChanged);
    writeAll(path(), "[log]\nlevel=3\nstderr=true\n[gui]\nshowCursor=false\nlocale=el_GR\n");
    config.load();
    QCOMPARE(changed.count(), 1);
    const QVariantMap changes = changed.at(0).at(0).toMap();
    QCOMPARE(changes, (QVariantMap{{QStringLiteral("log/level"), QStringLiteral("3")},
                                   {QStringLiteral("gui/showCursor"), QStringLiteral("false")}}));
    QCOMPARE(config.get(QStringLiteral("log/level")).toInt(), 3);
    QCOMPARE(config.get(QStringLiteral("gui/showCursor")).toBool(), false);
    QCOMPARE(config.toJson().value(QStringLiteral("log")).toObject().value(QStringLiteral("level")),
             QJsonValue(QStringLiteral("3")));

    // Text now stored; the same file again is no change.
    config.load();
    QCOMPARE(changed.count(), 1);
}

void TestConfig::overridesWinButAreNeverWritten()
{
    writeAll(path(), "[mqtt]\nhost=file.host\n");
    Config config(path(), manager::keys::defaults());
    config.addOverrides({{QStringLiteral("mqtt/host"), QStringLiteral("override.host")},
                         {QStringLiteral("mqtt/password"), QStringLiteral("pw")},
                         {QStringLiteral("config"), QStringLiteral("other.conf")}});
    QCOMPARE(config.get(QStringLiteral("mqtt/host")).toString(), QStringLiteral("override.host"));
    QCOMPARE(config.toJson().value(QStringLiteral("mqtt")).toObject().value(QStringLiteral("host")).toString(),
             QStringLiteral("file.host"));
    QVERIFY(!config.keys().contains(QStringLiteral("config")));

    config.set(QStringLiteral("gui/locale"), QStringLiteral("en_US"));
    const auto entries = fileEntries(path());
    QCOMPARE(entries.value(QStringLiteral("mqtt/host")), QStringLiteral("file.host"));
    QCOMPARE(entries.value(QStringLiteral("mqtt/password")), QString());
    QVERIFY(!entries.contains(QStringLiteral("config")));
    QCOMPARE(entries.value(QStringLiteral("gui/locale")), QStringLiteral("en_US"));

    // A run-time set of an overridden key replaces the override.
    config.set(QStringLiteral("mqtt/host"), QStringLiteral("set.host"));
    QCOMPARE(config.get(QStringLiteral("mqtt/host")).toString(), QStringLiteral("set.host"));
}

void TestConfig::setWritesOnlyRealChanges()
{
    writeAll(path(), "[gui]\nlocale=el_GR\n");
    Config config(path(), manager::keys::defaults());
    QSignalSpy changed(&config, &Config::configChanged);
    config.set(QStringLiteral("gui/locale"), QStringLiteral("en_US"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toMap(), (QVariantMap{{QStringLiteral("gui/locale"), QStringLiteral("en_US")}}));
    QCOMPARE(fileEntries(path()).value(QStringLiteral("gui/locale")), QStringLiteral("en_US"));
    // Every key is in the file after a save, not only the one that was there.
    QCOMPARE(fileEntries(path()).size(), 25);

    config.set(QStringLiteral("gui/locale"), QStringLiteral("en_US"));
    config.set(QStringLiteral("log/level"), QStringLiteral("2")); // text that means the stored 2
    config.set(QStringLiteral("gui/showCursor"), QStringLiteral("true"));
    QCOMPARE(changed.count(), 1);
}

void TestConfig::jsonForm()
{
    Config config(path(), manager::keys::defaults());
    const QJsonObject json = config.toJson();
    QCOMPARE(json.keys(), (QStringList{QStringLiteral("gui"), QStringLiteral("log"), QStringLiteral("mqtt"),
                                       QStringLiteral("topics")}));
    const QJsonObject log = json.value(QStringLiteral("log")).toObject();
    QCOMPARE(log, (QJsonObject{{QStringLiteral("color"), false},
                               {QStringLiteral("level"), 2},
                               {QStringLiteral("stderr"), true},
                               {QStringLiteral("syslog"), true}}));
    QCOMPARE(json.value(QStringLiteral("mqtt")).toObject().value(QStringLiteral("port")), QJsonValue(1883));
    QCOMPARE(json.value(QStringLiteral("topics")).toObject().size(), 6);
    QCOMPARE(json.value(QStringLiteral("gui")).toObject().size(), 10);

    // toJson then fromJson is no change at all.
    QSignalSpy changed(&config, &Config::configChanged);
    config.fromJson(json);
    QCOMPARE(changed.count(), 0);
}

void TestConfig::fromJsonAppliesKnownKeys()
{
    Config config(path(), manager::keys::defaults());
    QSignalSpy changed(&config, &Config::configChanged);
    config.fromJson(QJsonObject{
        {QStringLiteral("gui"), QJsonObject{{QStringLiteral("displayOffMin"), 5}, {QStringLiteral("unknownName"), 1}}},
        {QStringLiteral("log"), 7},
        {QStringLiteral("mqtt"), QJsonObject{{QStringLiteral("port"), 1883.0}}},
        {QStringLiteral("nogroup"), QJsonObject{{QStringLiteral("x"), 1}}}});
    QCOMPARE(changed.count(), 1);
    const QVariantMap changes = changed.at(0).at(0).toMap();
    QCOMPARE(changes.keys(), QStringList{QStringLiteral("gui/displayOffMin")});
    QCOMPARE(config.get(QStringLiteral("gui/displayOffMin")).userType(), int(QMetaType::Int));
    QCOMPARE(config.get(QStringLiteral("gui/displayOffMin")).toDouble(), 5.0);
    QVERIFY(!config.keys().contains(QStringLiteral("gui/unknownName")));
    QVERIFY(!config.keys().contains(QStringLiteral("nogroup/x")));
    QCOMPARE(fileEntries(path()).value(QStringLiteral("gui/displayOffMin")), QStringLiteral("5"));

    // The saved 5 reads back as the same value: no change.
    config.load();
    QCOMPARE(changed.count(), 1);
}

void TestConfig::fromJsonValidatesValues()
{
    writeAll(path(), "[log]\nlevel=3\n");
    Config config(path(), manager::keys::defaults());
    QSignalSpy changed(&config, &Config::configChanged);
    // Values that cannot be what the key means are refused, the rest still applied.
    config.fromJson(QJsonObject{
        {QStringLiteral("log"), QJsonObject{{QStringLiteral("level"), QJsonArray{1}},
                                            {QStringLiteral("stderr"), QStringLiteral("maybe")},
                                            {QStringLiteral("syslog"), 1e300}}},
        {QStringLiteral("mqtt"), QJsonObject{{QStringLiteral("port"), 1e300},
                                             {QStringLiteral("host"), 12},
                                             {QStringLiteral("username"), QJsonValue()}}},
        {QStringLiteral("gui"), QJsonObject{{QStringLiteral("displayOffMin"), QStringLiteral("abc")},
                                            {QStringLiteral("animSwitchSec"), 2.5},
                                            {QStringLiteral("locale"), QStringLiteral("en_US")}}}});
    QCOMPARE(changed.count(), 1);
    // A number for a text key converts without loss.
    QCOMPARE(changed.at(0).at(0).toMap().keys(),
        (QStringList { QStringLiteral("gui/locale"), QStringLiteral("mqtt/host") }));
    QCOMPARE(config.get(QStringLiteral("mqtt/host")), QVariant(QStringLiteral("12")));
    QCOMPARE(config.get(QStringLiteral("log/level")).toInt(), 3);
    QCOMPARE(config.get(QStringLiteral("mqtt/port")).toInt(), 1883);

    // What toJson hands out for a file value (text) is understood when it comes back.
    QCOMPARE(config.toJson().value(QStringLiteral("log")).toObject().value(QStringLiteral("level")),
             QJsonValue(QStringLiteral("3")));
    config.fromJson(QJsonObject{{QStringLiteral("log"), QJsonObject{{QStringLiteral("level"), QStringLiteral("4")},
                                                                    {QStringLiteral("color"), QStringLiteral("true")}}}});
    QCOMPARE(changed.count(), 2);
    QCOMPARE(config.get(QStringLiteral("log/level")).toInt(), 4);
    QCOMPARE(config.get(QStringLiteral("log/color")).toBool(), true);
}

void TestConfig::handEditedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QVariantMap>("expected"); // keys whose value the file decides
    QTest::newRow("empty") << QByteArray() << QVariantMap();
    QTest::newRow("keys outside any group")
        << QByteArray("level=4\n[General]\nhost=x\n[log]\nlevel=3\n")
        << QVariantMap{{QStringLiteral("log/level"), QStringLiteral("3")}, {QStringLiteral("level"), QStringLiteral("4")},
                       {QStringLiteral("host"), QStringLiteral("x")}};
    QTest::newRow("unknown sections")
        << QByteArray("[extra]\nthing=1\n[gui]\nlocale=en_US\n[deep]\na/b=2\n")
        << QVariantMap{{QStringLiteral("extra/thing"), QStringLiteral("1")},
                       {QStringLiteral("gui/locale"), QStringLiteral("en_US")},
                       {QStringLiteral("deep/a/b"), QStringLiteral("2")}};
    QTest::newRow("wrong types")
        << QByteArray("[log]\nlevel=loud\nstderr=perhaps\n[mqtt]\nport=\n")
        << QVariantMap{{QStringLiteral("log/level"), QStringLiteral("loud")},
                       {QStringLiteral("log/stderr"), QStringLiteral("perhaps")},
                       {QStringLiteral("mqtt/port"), QString()}};
    QTest::newRow("garbage lines")
        << QByteArray("this is not ini\n[[[\n=\n=novalue\n;comment\n#other\n[gui]\nlocale=en_US\n\x01\x02\xff\n"
                      "[mqtt\nhost=h\n")
        << QVariantMap{{QStringLiteral("gui/locale"), QStringLiteral("en_US")}, {QStringLiteral("mqtt/host"), QStringLiteral("h")}};
    // A typed entry counts by its text form; one that has none is left alone.
    QTest::newRow("binary and typed values")
        << QByteArray("[gui]\nlocale=@ByteArray(xx)\nsettingsPin=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x3)\n[log]\nlevel=1\n")
        << QVariantMap{{QStringLiteral("log/level"), QStringLiteral("1")}, {QStringLiteral("gui/settingsPin"), QStringLiteral("3")}};
    QTest::newRow("utf-8 and commas")
        << QByteArray("[gui]\nscreenSaverBg=\xce\xbc\xce\xb1\xcf\x8d\xcf\x81\xce\xbf\nlocale=a,b\n")
        << QVariantMap{{QStringLiteral("gui/screenSaverBg"), QString::fromUtf8("\xce\xbc\xce\xb1\xcf\x8d\xcf\x81\xce\xbf")},
                       {QStringLiteral("gui/locale"), QStringLiteral("a,b")}};
}

void TestConfig::handEditedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QVariantMap, expected);
    writeAll(path(), content);
    const QStringList keysBefore = fileEntries(path()).keys();

    Config config(path(), manager::keys::defaults());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(config.get(it.key()), it.value());
    // Every system key keeps a value and shows in the JSON form where it belongs.
    const QJsonObject json = config.toJson();
    for (auto it = manager::keys::defaults().cbegin(); it != manager::keys::defaults().cend(); ++it) {
        const QString group = it.key().section(QLatin1Char('/'), 0, 0);
        const QString name = it.key().section(QLatin1Char('/'), 1);
        QVERIFY2(json.value(group).toObject().contains(name), qPrintable(it.key()));
        const QVariant value = expected.value(it.key(), it.value());
        QCOMPARE(json.value(group).toObject().value(name).toVariant(), value);
        QCOMPARE(config.get(it.key()), value);
    }

    // A save keeps what the file had and writes every system key.
    config.set(QStringLiteral("topics/barcode"), QStringLiteral("vexa/scan"));
    const auto after = fileEntries(path());
    for (const QString& key : keysBefore)
        QVERIFY2(after.contains(key), qPrintable(key));
    for (const QString& key : manager::keys::defaults().keys())
        QVERIFY2(after.contains(key), qPrintable(key));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.value().toString());
    QCOMPARE(after.value(QStringLiteral("topics/barcode")), QStringLiteral("vexa/scan"));

    // And what was saved reads back the same.
    Config reread(path(), manager::keys::defaults());
    for (const QString& key : config.keys())
        QCOMPARE(reread.get(key).toString(), config.get(key).toString());
}

void TestConfig::generalKeysInJson()
{
    writeAll(path(), "orphan=1\n[gui]\nlocale=en_US\n");
    Config config(path(), manager::keys::defaults());
    const QJsonObject json = config.toJson();
    QCOMPARE(json.value(QStringLiteral("General")).toObject(),
             (QJsonObject{{QStringLiteral("orphan"), QStringLiteral("1")}}));
    QCOMPARE(json.value(QStringLiteral("gui")).toObject().value(QStringLiteral("locale")).toString(),
             QStringLiteral("en_US"));

    // The key comes back from the JSON form to the same key, not to "General/orphan".
    QSignalSpy changed(&config, &Config::configChanged);
    config.fromJson(QJsonObject{{QStringLiteral("General"), QJsonObject{{QStringLiteral("orphan"), QStringLiteral("2")}}}});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(config.get(QStringLiteral("orphan")).toString(), QStringLiteral("2"));
    QVERIFY(!config.keys().contains(QStringLiteral("General/orphan")));
    QCOMPARE(fileEntries(path()).value(QStringLiteral("orphan")), QStringLiteral("2"));
}

void TestConfig::watcherSeesOtherProcess()
{
    Config config(path(), manager::keys::defaults());
    QSignalSpy fileChanged(&config, &Config::configFileChanged);
    QSignalSpy changed(&config, &Config::configChanged);
    QString text = QString::fromLatin1(kDefaultFile).replace(QStringLiteral("level=2"), QStringLiteral("level=4"));
    writeAll(path(QByteArray("new").constData()), text.toUtf8());
    shell(QStringLiteral("cat '%1' > '%2'").arg(path("new"), path()));
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 15000);
    QCOMPARE(fileChanged.count(), 1);
    QCOMPARE(changed.at(0).at(0).toMap(), (QVariantMap{{QStringLiteral("log/level"), QStringLiteral("4")}}));

    // Still watching.
    shell(QStringLiteral("sed -i.bak 's/^locale=el_GR/locale=en_US/' '%1'").arg(path()));
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 15000);
    QCOMPARE(changed.at(1).at(0).toMap(), (QVariantMap{{QStringLiteral("gui/locale"), QStringLiteral("en_US")}}));
    QCOMPARE(config.get(QStringLiteral("gui/locale")).toString(), QStringLiteral("en_US"));
}

void TestConfig::watcherSurvivesEditorReplace()
{
    Config config(path(), manager::keys::defaults());
    QSignalSpy changed(&config, &Config::configChanged);
    for (int round = 1; round <= 3; ++round) {
        const QString text = QString::fromLatin1(kDefaultFile)
                                 .replace(QStringLiteral("displayOffMin=3"),
                                          QStringLiteral("displayOffMin=%1").arg(10 + round));
        writeAll(path("edit.tmp"), text.toUtf8());
        shell(QStringLiteral("mv '%1' '%2'").arg(path("edit.tmp"), path()));
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), round, 15000);
        QCOMPARE(config.get(QStringLiteral("gui/displayOffMin")).toInt(), 10 + round);
    }
    // Its own saves are not reported back as outside changes.
    QSignalSpy fileChanged(&config, &Config::configFileChanged);
    config.set(QStringLiteral("gui/locale"), QStringLiteral("en_US"));
    config.set(QStringLiteral("gui/locale"), QStringLiteral("el_GR"));
    QCOMPARE(changed.count(), 5);
    shell(QStringLiteral("sed -i 's/^settingsPin=7391/settingsPin=1111/' '%1'").arg(path()));
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 6, 15000);
    QCOMPARE(fileChanged.count(), 1);
}

void TestConfig::watcherSurvivesDeleteAndRecreate()
{
    Config config(path(), manager::keys::defaults());
    QSignalSpy changed(&config, &Config::configChanged);
    QVERIFY(QFile::remove(path()));
    // Nothing differs while the file is missing; its values stay.
    QTest::qWait(200);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(config.get(QStringLiteral("log/level")).toInt(), 2);

    shell(QStringLiteral("printf '[log]\\nlevel=1\\n' > '%1'").arg(path()));
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 15000);
    QCOMPARE(config.get(QStringLiteral("log/level")).toInt(), 1);
}

void TestConfig::printAlignsAndMasksPassword()
{
    Config config(path(), manager::keys::defaults());
    auto print = [&config]() {
        g_lines.clear();
        QtMessageHandler previous = qInstallMessageHandler(collect);
        config.print();
        qInstallMessageHandler(previous);
        return g_lines;
    };
    QStringList lines = print();
    QCOMPARE(lines.size(), 28);
    const QString dashes = QStringLiteral("[Config] ") + QString(60, QLatin1Char('-'));
    QCOMPARE(lines.at(0), dashes);
    QCOMPARE(lines.at(1), QStringLiteral("[Config]  SETTINGS (%1)").arg(path()));
    QCOMPARE(lines.at(2), dashes);
    QCOMPARE(lines.at(3), QStringLiteral("[Config]  gui/animSwitchSec    : 0"));
    QCOMPARE(lines.at(12), QStringLiteral("[Config]  gui/shutdownDelaySec : 60"));
    QCOMPARE(lines.at(13), QStringLiteral("[Config]  log/color            : false"));
    QVERIFY(lines.contains(QStringLiteral("[Config]  mqtt/password        : ")));

    const QString secret = QStringLiteral("a-long-secret-of-29-characters");
    config.addOverrides({{QStringLiteral("mqtt/password"), secret}, {QStringLiteral("log/level"), 3}});
    lines = print();
    QVERIFY(lines.contains(QStringLiteral("[Config]  mqtt/password        : ********")));
    QVERIFY(lines.contains(QStringLiteral("[Config]  log/level            : 3")));
    QVERIFY(!lines.join(QLatin1Char('\n')).contains(secret));

    config.set(QStringLiteral("mqtt/password"), QStringLiteral("x"));
    lines = print();
    QVERIFY(lines.contains(QStringLiteral("[Config]  mqtt/password        : ********")));
}

void TestConfig::unwritableLocation()
{
    // A parent that is a regular file: no one, not even root, can create the file.
    writeAll(path("plain"), "x");
    const QString file = path("plain") + QStringLiteral("/gui.conf");
    Config config(file, manager::keys::defaults());
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(config.get(QStringLiteral("gui/locale")).toString(), QStringLiteral("el_GR"));

    QSignalSpy changed(&config, &Config::configChanged);
    config.set(QStringLiteral("gui/locale"), QStringLiteral("en_US"));
    config.fromJson(QJsonObject{{QStringLiteral("log"), QJsonObject{{QStringLiteral("level"), 3}}}});
    QCOMPARE(changed.count(), 2);
    QCOMPARE(config.get(QStringLiteral("gui/locale")).toString(), QStringLiteral("en_US"));
    QCOMPARE(config.get(QStringLiteral("log/level")).toInt(), 3);
    QCOMPARE(config.toJson().value(QStringLiteral("gui")).toObject().value(QStringLiteral("locale")).toString(),
             QStringLiteral("en_US"));
}

void TestConfig::readOnlyFileOrFolder()
{
    { Config config(path(), manager::keys::defaults()); }
    const QByteArray before = readAll(path());

    QFile::setPermissions(path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner);
    QFile probe(path());
    const bool stillWritable = probe.open(QIODevice::Append);
    probe.close();
    if (stillWritable) {
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSKIP("Permission bits do not stop this user from writing (root)");
    }
    {
        Config config(path(), manager::keys::defaults());
        config.set(QStringLiteral("gui/locale"), QStringLiteral("en_US"));
        QCOMPARE(config.get(QStringLiteral("gui/locale")).toString(), QStringLiteral("en_US"));
    }
    QCOMPARE(readAll(path()), before);
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestConfig::booleanSpellings()
{
    writeAll(path(), "[gui]\nshowCursor=TRUE\nshowErrorDesc=1\n[log]\ncolor=False\nstderr=0\nsyslog=perhaps\n");
    Config config(path(), manager::keys::defaults());
    // Equal to the defaults except showErrorDesc and stderr; all four read as booleans.
    QCOMPARE(config.get(QStringLiteral("gui/showErrorDesc")), QVariant(true));
    QCOMPARE(config.get(QStringLiteral("log/stderr")), QVariant(false));
    QCOMPARE(config.get(QStringLiteral("gui/showCursor")), QVariant(true));
    QCOMPARE(config.get(QStringLiteral("log/syslog")), QVariant(QStringLiteral("perhaps"))); // kept, not guessed
    const QJsonObject json = config.toJson();
    QCOMPARE(json.value(QStringLiteral("gui")).toObject().value(QStringLiteral("showErrorDesc")), QJsonValue(true));
    QCOMPARE(json.value(QStringLiteral("log")).toObject().value(QStringLiteral("stderr")), QJsonValue(false));

    // A rewrite with other spellings of the same values is no change.
    QSignalSpy changed(&config, &Config::configChanged);
    writeAll(path(), "[gui]\nshowCursor=1\nshowErrorDesc=True\n[log]\ncolor=0\nstderr=FALSE\n");
    config.onFileChanged(path());
    QCOMPARE(changed.count(), 0);
    QVERIFY(Config::sameValue(true, QStringLiteral("1")));
    QVERIFY(!Config::sameValue(false, QStringLiteral("TRUE")));
}

void TestConfig::remoteValuesConvertWithoutLoss()
{
    Config config(path(), manager::keys::defaults());
    auto apply = [&config](const char* group, const char* name, const QJsonValue& v) {
        config.fromJson(
            QJsonObject { { QString::fromLatin1(group), QJsonObject { { QString::fromLatin1(name), v } } } });
        return config.get(QString::fromLatin1(group) + QLatin1Char('/') + QString::fromLatin1(name));
    };
    QCOMPARE(apply("gui", "settingsPin", 1234), QVariant(QStringLiteral("1234")));
    QCOMPARE(apply("gui", "showCursor", 0), QVariant(false));
    QCOMPARE(apply("gui", "showErrorDesc", QStringLiteral("TRUE")), QVariant(true));
    QCOMPARE(apply("log", "level", QStringLiteral("3")), QVariant(3));
    // What would lose something is refused.
    QCOMPARE(apply("log", "level", QStringLiteral("three")), QVariant(3));
    QCOMPARE(apply("gui", "showCursor", 2), QVariant(false));
    QCOMPARE(apply("gui", "displayOffMin", true), QVariant(3));
    QCOMPARE(fileEntries(path()).value(QStringLiteral("gui/settingsPin")), QStringLiteral("1234"));
}

void TestConfig::secretsMaskedAndRoundTripped()
{
    Config config(path(), manager::keys::defaults());
    config.set(QStringLiteral("mqtt/password"), QStringLiteral("s3cret"));
    const QJsonObject published = manager::maskSecrets(config.toJson()).toObject();
    QCOMPARE(published.value("mqtt").toObject().value("password"), QJsonValue(QStringLiteral("********")));
    QCOMPARE(published.value("mqtt").toObject().value("username"), QJsonValue(QString())); // empty stays empty
    QCOMPARE(published.value("gui").toObject().value("settingsPin"), QJsonValue(QStringLiteral("********")));
    QCOMPARE(published.value("gui").toObject().value("locale"), QJsonValue(QStringLiteral("el_GR")));

    // A peer sends the published form back with one change: only that one applies.
    QJsonObject back = published;
    QJsonObject gui = back.value("gui").toObject();
    gui.insert("locale", QStringLiteral("en_US"));
    back.insert("gui", gui);
    QSignalSpy changed(&config, &Config::configChanged);
    config.fromJson(back);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toMap().keys(), QStringList { QStringLiteral("gui/locale") });
    QCOMPARE(config.get(QStringLiteral("mqtt/password")).toString(), QStringLiteral("s3cret"));
    QCOMPARE(config.get(QStringLiteral("gui/settingsPin")).toString(), QStringLiteral("7391"));

    g_lines.clear();
    QtMessageHandler previous = qInstallMessageHandler(collect);
    config.print();
    qInstallMessageHandler(previous);
    QVERIFY(g_lines.contains(QStringLiteral("[Config]  gui/settingsPin      : ********")));
    QVERIFY(!g_lines.join('\n').contains(QStringLiteral("7391")));
}

void TestConfig::createdForOwnerOnly()
{
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    Config config(path(), manager::keys::defaults());
    QCOMPARE(QFile::permissions(path()), ownerOnly);
    config.set(QStringLiteral("gui/settingsPin"), QStringLiteral("1111"));
    QCOMPARE(QFile::permissions(path()), ownerOnly);

    // Copied into place by an installer with the copy's mode: made owner-only when
    // first opened, said once, the secrets in it untouched.
    const QString copied = m_dir->filePath(QStringLiteral("copied.conf"));
    QVERIFY(QFile::copy(path(), copied));
    QVERIFY(QFile::setPermissions(copied, ownerOnly | QFile::ReadGroup | QFile::ReadOther));
    g_lines.clear();
    QtMessageHandler previous = qInstallMessageHandler(collect);
    Config again(copied, manager::keys::defaults());
    qInstallMessageHandler(previous);
    QCOMPARE(QFile::permissions(copied), ownerOnly);
    QCOMPARE(g_lines.filter(QStringLiteral("could be read by others (mode 0644)")).size(), 1);
    QCOMPARE(again.get(QStringLiteral("gui/settingsPin")), QVariant(QStringLiteral("1111")));
}

void TestConfig::damagedFileIsReported()
{
    writeAll(path(), QByteArray("\x7f\x45\x4c\x46\x02\x01\x01\x00 garbage \xff\xfe\n[[[\n", 24));
    g_lines.clear();
    QtMessageHandler previous = qInstallMessageHandler(collect);
    Config config(path(), manager::keys::defaults());
    qInstallMessageHandler(previous);
    QCOMPARE(g_lines.filter(QStringLiteral("[Config] WARN: Config file is damaged")).size(), 1);
    QCOMPARE(config.get(QStringLiteral("log/level")), QVariant(2));
}

void TestConfig::maskingLogText()
{
    using manager::maskSecrets;
    // Nested JSON: every secret member, at any depth, and nothing else.
    const QString nested = QStringLiteral(
        R"({"blm":{"obu_password":"pw1","obu_host":"h","list":[{"password":"pw2"}]},"gui":{"settingsPin":4321},"x":""})");
    const QString masked = maskSecrets(nested);
    for (const char* secret : { "pw1", "pw2", "4321" })
        QVERIFY2(!masked.contains(QLatin1String(secret)), qPrintable(masked));
    QVERIFY(masked.contains(QLatin1String(R"("obu_host":"h")")));
    QCOMPARE(maskSecrets(QStringLiteral(R"({"password":""})")), QStringLiteral(R"({"password":""})"));
    // Not JSON: a cut-off payload, key=value text, a URL with a password.
    QCOMPARE(maskSecrets(QStringLiteral(R"({"mqtt": {"password": "pw3", "port": 1)")),
        QStringLiteral(R"({"mqtt": {"password": "********", "port": 1)"));
    QCOMPARE(maskSecrets(QStringLiteral("settingsPin=9876 mqtt/password : pw4, level=3")),
        QStringLiteral("settingsPin=******** mqtt/password : ********, level=3"));
    QCOMPARE(maskSecrets(QStringLiteral("obc mqtt://user:pw5@10.0.0.1:1883")),
        QStringLiteral("obc mqtt://user:********@10.0.0.1:1883"));
    QCOMPARE(maskSecrets(QStringLiteral("Spinning at 3 rpm")), QStringLiteral("Spinning at 3 rpm"));
}

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
