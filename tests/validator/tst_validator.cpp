#include "FakeTransport.h"
#include "LogCapture.h"
#include "Validator.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using manager::Validator;

namespace {

const QString Base = QStringLiteral("vexa/blm");



QString parseErrorOf(const QByteArray& payload)
{
    QJsonParseError error;
    QJsonDocument::fromJson(payload, &error);
    return error.errorString();
}

// A validator on a connected fake broker connection.
struct Rig
{
    FakeMqtt m { false };
    std::unique_ptr<Validator> v;
    Rig()
    {
        m.client.setRetryMillis(3600000); // no reconnection while a test runs
        v.reset(new Validator(m.client, Base));
        m.client.connect();
    }
    void send(const QString& topic, const QByteArray& payload) { m.transport->inject(topic, payload); }
    void status(const QByteArray& payload) { send(Base + "/status", payload); }
    QList<FakeTransport::Published> published() const { return m.transport->published; }
};

const QByteArray AllGood = R"({"service": true, "state": {"hasRfid": true, "hasRoute": true, "hasQr": true,
    "hasObu": true}})";

} // namespace

class TestValidator : public QObject
{
    Q_OBJECT
private slots:
    // --- Wiring ---------------------------------------------------------------

    void subscribesInOrderAndSendsNothing()
    {
        Rig r;
        QCOMPARE(r.m.transport->subscriptions,
            (QStringList { "vexa/blm/info", "vexa/blm/status", "vexa/blm/config", "vexa/blm/rfid/retry",
                "vexa/blm/rfid/removed", "vexa/blm/rfid/scanned", "vexa/blm/barcode/scanned",
                "vexa/blm/barcode/maintenance/scanned", "vexa/rfid/card/removed", "vexa/rfid/card/found" }));
        QVERIFY(r.published().isEmpty());
        QCOMPARE(r.v->status(), QString());
        QCOMPARE(r.v->reasonCode(), QString());
    }

    // --- Status decision --------------------------------------------------------

    void statusTable_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("code");

        QTest::newRow("all good") << AllGood << "online"
                                  << ""
                                  << "";
        QTest::newRow("no service member") << QByteArray(R"({"state": {"init": true}})") << "offline"
                                           << "BLM service down"
                                           << "#0002";
        QTest::newRow("service false beats init")
            << QByteArray(R"({"service": false, "state": {"init": true}})") << "offline"
            << "BLM service down"
            << "#0002";
        QTest::newRow("service as text") << QByteArray(R"({"service": "true"})") << "offline"
                                         << "BLM service down"
                                         << "#0002";
        QTest::newRow("init beats no rfid")
            << QByteArray(R"({"service": true, "state": {"init": true, "hasRfid": false, "hasNtp": false}})") << "init"
            << ""
            << "";
        QTest::newRow("no state object") << QByteArray(R"({"service": true})") << "offline"
                                         << "RFID is not operational"
                                         << "#0004";
        QTest::newRow("hasRfid not a boolean")
            << QByteArray(R"({"service": true, "state": {"hasRfid": 1, "hasRoute": true, "hasQr": true,
                "hasObu": true}})")
            << "offline"
            << "RFID is not operational"
            << "#0004";
        QTest::newRow("rfid updating, reported in the same message")
            << QByteArray(R"({"service": true, "device": {"rfid": {"state": 4}}, "state": {"hasRfid": false}})")
            << "offline"
            << "RFID firmware is updating"
            << "#0003";
        QTest::newRow("hasNtp absent") << AllGood << "online"
                                       << ""
                                       << "";
        QTest::newRow("hasNtp true") << QByteArray(
            R"({"service": true, "state": {"hasRfid": true, "hasNtp": true, "hasRoute": true,
                "hasQr": true, "hasObu": true}})")
                                     << "online"
                                     << ""
                                     << "";
        QTest::newRow("hasNtp false beats no route")
            << QByteArray(R"({"service": true, "state": {"hasRfid": true, "hasNtp": false}})") << "offline"
            << "NTP not synchronized"
            << "#0007";
        QTest::newRow("hasNtp null counts as present")
            << QByteArray(R"({"service": true, "state": {"hasRfid": true, "hasNtp": null, "hasRoute": true,
                "hasQr": true, "hasObu": true}})")
            << "offline"
            << "NTP not synchronized"
            << "#0007";
        QTest::newRow("no route") << QByteArray(R"({"service": true, "state": {"hasRfid": true, "hasQr": true,
                                       "hasObu": true}})")
                                  << "out-of-service"
                                  << "No route"
                                  << "#0006";
        QTest::newRow("obu lost") << QByteArray(
            R"({"service": true, "state": {"hasRfid": true, "hasRoute": true, "hasQr": true}})")
                                  << "degraded"
                                  << "OBC lost"
                                  << "#0005";
        QTest::newRow("barcode lost") << QByteArray(
            R"({"service": true, "state": {"hasRfid": true, "hasRoute": true, "hasObu": true,
                "hasQr": false}})") << "degraded"
                                      << "Barcode not operational"
                                      << "#0005";
        QTest::newRow("both lost, one comma")
            << QByteArray(R"({"service": true, "state": {"hasRfid": true, "hasRoute": true, "hasQr": false,
                "hasObu": false}})")
            << "degraded"
            << "OBC lost,Barcode not operational"
            << "#0005";
    }
    void statusTable()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, status);
        QFETCH(QString, reason);
        QFETCH(QString, code);
        Rig r;
        QSignalSpy statusSpy(r.v.get(), &Validator::statusChanged);
        QSignalSpy reasonSpy(r.v.get(), &Validator::reasonChanged);
        QString statusAtReason = QStringLiteral("<none>");
        connect(r.v.get(), &Validator::reasonChanged, [&] { statusAtReason = r.v->status(); });
        LogCapture log;
        r.status(payload);
        QCOMPARE(r.v->status(), status);
        QCOMPARE(r.v->reason(), reason);
        QCOMPARE(r.v->reasonCode(), code);
        QCOMPARE(statusSpy.size(), 1);
        QCOMPARE(reasonSpy.size(), reason.isEmpty() ? 0 : 1);
        if (!reason.isEmpty())
            QCOMPARE(statusAtReason, status); // the word is set before the reason
        QCOMPARE(log.lines(QtWarningMsg), QStringList { "[Validator] Validator status is : " + status });
    }

    void identicalStatusEmitsOnce()
    {
        Rig r;
        QSignalSpy statusSpy(r.v.get(), &Validator::statusChanged);
        QSignalSpy reasonSpy(r.v.get(), &Validator::reasonChanged);
        const QByteArray degraded = R"({"service": true, "state": {"hasRfid": true, "hasRoute": true}})";
        r.status(degraded);
        r.status(degraded);
        QCOMPARE(statusSpy.size(), 1);
        QCOMPARE(reasonSpy.size(), 1);

        // Same word, other reason: only the reason is announced.
        r.status(R"({"service": true})");
        QCOMPARE(r.v->reasonCode(), QStringLiteral("#0004"));
        QCOMPARE(statusSpy.size(), 2);
        QCOMPARE(reasonSpy.size(), 2);
        r.status(R"({"service": true, "state": {"hasRfid": true, "hasNtp": false}})");
        QCOMPARE(r.v->status(), QStringLiteral("offline"));
        QCOMPARE(r.v->reasonCode(), QStringLiteral("#0007"));
        QCOMPARE(statusSpy.size(), 2);
        QCOMPARE(reasonSpy.size(), 3);

        // Back to online clears reason and code.
        r.status(AllGood);
        QCOMPARE(r.v->reason(), QString());
        QCOMPARE(r.v->reasonCode(), QString());
        QCOMPARE(reasonSpy.size(), 4);
    }

    void vehicleAndRouteOnlyWhileServiceUp()
    {
        Rig r;
        QSignalSpy vehicle(r.v.get(), &Validator::vehicleChanged);
        QSignalSpy route(r.v.get(), &Validator::routeChanged);
        const QByteArray withIds = R"({"service": true, "obu": {"vehicleUuid": "V-17"},
            "route": {"axisName": "Line 4"}, "state": {"init": true}})";
        r.status(withIds);
        r.status(withIds);
        QCOMPARE(r.v->vehicle(), QStringLiteral("V-17"));
        QCOMPARE(r.v->route(), QStringLiteral("Line 4"));
        QCOMPARE(vehicle.size(), 1);
        QCOMPARE(route.size(), 1);

        r.status(R"({"service": false, "obu": {"vehicleUuid": "other"}})");
        QCOMPARE(r.v->vehicle(), QStringLiteral("V-17"));
        QCOMPARE(r.v->route(), QStringLiteral("Line 4"));

        r.status(R"({"service": true})");
        QCOMPARE(r.v->vehicle(), QString());
        QCOMPARE(r.v->route(), QString());
        QCOMPARE(vehicle.size(), 2);
        QCOMPARE(route.size(), 2);
    }

    void statusFeedsTheReaderModels()
    {
        Rig r;
        r.status(R"({"service": true, "device": {"rfid": {"state": 2, "active": true},
            "barcode": {"enabled": true, "active": true}}, "state": {"init": true}})");
        QCOMPARE(r.v->rfid()->state(), QStringLiteral("Searching"));
        QVERIFY(r.v->rfid()->active());
        QVERIFY(r.v->barcode()->enabled());
        // The models are updated even when the service reports itself down.
        r.status(R"({"service": false, "device": {"rfid": {"state": 1}}})");
        QCOMPARE(r.v->rfid()->state(), QStringLiteral("Idle"));
    }

    void disconnectionMeansOffline()
    {
        Rig r;
        r.status(R"({"service": true, "obu": {"vehicleUuid": "V"}, "state": {"init": true}})");
        QSignalSpy statusSpy(r.v.get(), &Validator::statusChanged);
        QSignalSpy reasonSpy(r.v.get(), &Validator::reasonChanged);
        r.m.transport->drop();
        QCOMPARE(r.v->status(), QStringLiteral("offline"));
        QCOMPARE(r.v->reason(), QStringLiteral("MQTT Disconnected"));
        QCOMPARE(r.v->reasonCode(), QStringLiteral("#0001"));
        QCOMPARE(statusSpy.size(), 1);
        QCOMPARE(reasonSpy.size(), 1);
        QCOMPARE(r.v->vehicle(), QStringLiteral("V"));
    }

    // --- Info and configuration ----------------------------------------------

    void infoFillsVersionAndModels()
    {
        Rig r;
        QSignalSpy version(r.v.get(), &Validator::versionChanged);
        const QByteArray info = R"({"service": {"version": "3.4.1"}, "device": {
            "barcode": {"firmware": "bf", "model": "bm", "manufacturer": "bx"},
            "rfid": {"firmware": "rf", "model": "rm", "manufacturer": "rx", "uid": "ru"}}})";
        r.send(Base + "/info", info);
        r.send(Base + "/info", info);
        QCOMPARE(r.v->version(), QStringLiteral("3.4.1"));
        QCOMPARE(version.size(), 1);
        QCOMPARE(r.v->barcode()->model(), QStringLiteral("bm"));
        QCOMPARE(r.v->rfid()->deviceUid(), QStringLiteral("ru"));
        r.send(Base + "/info", R"({"service": {"version": 3}})");
        QCOMPARE(r.v->version(), QString());
        QCOMPARE(r.v->barcode()->model(), QStringLiteral("bm")); // absent keys kept
        QCOMPARE(version.size(), 2);
    }

    void configBuildsUrlAndLogsMaskedPassword()
    {
        Rig r;
        QSignalSpy changed(r.v.get(), &Validator::configChanged);
        QSignalSpy url(r.v->config(), &ValidatorConfig::obuUrlChanged);
        const QByteArray config = R"({"blm": {"obu_host": "10.0.0.5", "obu_port": "1883",
            "obu_username": "bus", "obu_password": "s3cret"}, "validator": {"passbackTime": "45",
            "qr_passback": "true"}})";
        LogCapture log;
        r.send(Base + "/config", config);
        QCOMPARE(r.v->config()->obuUrl(), QUrl(QStringLiteral("mqtt://bus:s3cret@10.0.0.5:1883")));
        QCOMPARE(r.v->config()->passbackSecs(), 45);
        QVERIFY(r.v->config()->passbackQrEnabled());
        QCOMPARE(log.lines(QtWarningMsg),
            (QStringList {
                "[Validator] Config received : ", "[Validator] OBU URL         : mqtt://bus:*****@10.0.0.5:1883",
                "[Validator] Passback Time   : 45 sec(s)", "[Validator] Passback QR En  : true" }));
        for (const QString& line : log.lines(QtWarningMsg))
            QVERIFY2(!line.contains(QLatin1String("s3cret")), qPrintable(line));

        // Every configuration message is announced, the model only on change.
        r.send(Base + "/config", config);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(url.size(), 1);
    }

    void configReadsItsOwnTextForm_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<int>("secs");
        QTest::addColumn<bool>("qr");
        QTest::newRow("port as number") << QByteArray(R"({"blm": {"obu_host": "h", "obu_port": 1883},
            "validator": {"passbackTime": 30, "qr_passback": true}})")
                                        << QUrl("mqtt://h") << 0 << false;
        QTest::newRow("qr True") << QByteArray(R"({"validator": {"qr_passback": "True", "passbackTime": "x"}})")
                                 << QUrl("mqtt:") << 0 << false;
        QTest::newRow("negative port") << QByteArray(R"({"blm": {"obu_host": "h", "obu_port": "-5"}})")
                                       << QUrl("mqtt://h") << 0 << false;
        QTest::newRow("port beyond 65535")
            << QByteArray(R"({"blm": {"obu_host": "h", "obu_port": "70000"}})") << QUrl("mqtt://h") << 0 << false;
        QTest::newRow("huge numbers") << QByteArray(R"({"blm": {"obu_host": "h", "obu_port": "99999999999999"},
            "validator": {"passbackTime": "99999999999999"}})")
                                      << QUrl("mqtt://h") << 0 << false;
        QTest::newRow("empty user and password")
            << QByteArray(R"({"blm": {"obu_host": "h", "obu_username": "", "obu_password": ""}})") << QUrl("mqtt://h")
            << 0 << false;
        QTest::newRow("blm not an object")
            << QByteArray(R"({"blm": "mqtt:x", "validator": []})") << QUrl("mqtt:") << 0 << false;
    }
    void configReadsItsOwnTextForm()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QUrl, url);
        QFETCH(int, secs);
        QFETCH(bool, qr);
        Rig r;
        r.v->config()->setPassbackSecs(7);
        r.v->config()->setPassbackQrEnabled(true);
        QSignalSpy changed(r.v.get(), &Validator::configChanged);
        LogCapture log;
        r.send(Base + "/config", payload);
        QCOMPARE(r.v->config()->obuUrl(), url);
        QCOMPARE(r.v->config()->obuUrl().port(), -1);
        QCOMPARE(r.v->config()->passbackSecs(), secs);
        QCOMPARE(r.v->config()->passbackQrEnabled(), qr);
        QCOMPARE(changed.size(), 1);
    }

    // --- Card and ticket events -------------------------------------------------

    void cardTypes_data()
    {
        QTest::addColumn<QJsonValue>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << QJsonValue(0) << "Unknown";
        QTest::newRow("1") << QJsonValue(1) << "ISO14443-4A";
        QTest::newRow("2") << QJsonValue(2) << "ISO14443-4B";
        QTest::newRow("3, two bits") << QJsonValue(3) << "Unknown";
        QTest::newRow("4") << QJsonValue(4) << "MIFARE Classic 1K";
        QTest::newRow("8") << QJsonValue(8) << "MIFARE Classic 4K";
        QTest::newRow("16") << QJsonValue(16) << "MIFARE Plus 2K";
        QTest::newRow("32") << QJsonValue(32) << "MIFARE Plus 4K";
        QTest::newRow("64") << QJsonValue(64) << "MIFARE Ultralight";
        QTest::newRow("128") << QJsonValue(128) << "MIFARE Mini";
        QTest::newRow("256") << QJsonValue(256) << "MIFARE DESFire";
        QTest::newRow("512") << QJsonValue(512) << "EMV";
        QTest::newRow("1024") << QJsonValue(1024) << "Unknown";
        QTest::newRow("32768") << QJsonValue(32768) << "Other";
        QTest::newRow("32769") << QJsonValue(32769) << "Unknown";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "Unknown";
        QTest::newRow("text") << QJsonValue("8") << "Unknown";
        QTest::newRow("huge") << QJsonValue(1e300) << "Unknown";
    }
    void cardTypes()
    {
        QFETCH(QJsonValue, type);
        QFETCH(QString, name);
        Rig r;
        QSignalSpy detected(r.v.get(), &Validator::cardDetected);
        QJsonObject object { { "uid", "04A1B2C3" } };
        if (!type.isUndefined())
            object.insert(QStringLiteral("type"), type);
        r.send(QStringLiteral("vexa/rfid/card/found"), QJsonDocument(object).toJson());
        QCOMPARE(detected.size(), 1);
        QCOMPARE(detected.at(0).at(0).toString(), QStringLiteral("04A1B2C3"));
        QCOMPARE(detected.at(0).at(1).toString(), name);
    }

    void cardRemovedAndRetry()
    {
        Rig r;
        QSignalSpy removed(r.v.get(), &Validator::cardRemoved);
        QSignalSpy retry(r.v.get(), &Validator::cardRetry);
        LogCapture log;
        r.send(QStringLiteral("vexa/rfid/card/removed"), "abc");
        r.send(QStringLiteral("vexa/rfid/card/removed"), "");
        QCOMPARE(removed.size(), 2);
        QVERIFY(log.lines(QtCriticalMsg).isEmpty());

        r.send(Base + "/rfid/retry", "");
        r.send(Base + "/rfid/retry", "[1]");
        QCOMPARE(retry.size(), 2);
        r.send(Base + "/rfid/retry", "abc");
        QCOMPARE(retry.size(), 2);
        QCOMPARE(log.lines(QtCriticalMsg),
            QStringList { "[Validator] Failed to parse JSON message: " + parseErrorOf("abc") });

        // Subscribed, never handled.
        r.send(Base + "/rfid/removed", "{}");
        QCOMPARE(removed.size(), 2);
        QCOMPARE(retry.size(), 2);
    }

    void ticketsScanned_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::newRow("card") << Base + "/rfid/scanned";
        QTest::newRow("barcode") << Base + "/barcode/scanned";
    }
    void ticketsScanned()
    {
        QFETCH(QString, topic);
        Rig r;
        QList<QVariantMap> seen;
        connect(r.v.get(), &Validator::ticketValidated, [&](const Transaction& t) { seen << t.toMap(); });
        r.send(topic, R"({"transaction": {"result": false, "type": 2, "denyReason": {"id": 205},
            "card": {"balanceBefore": 50, "balanceAfter": 50}}})");
        r.send(topic, "");
        QCOMPARE(seen.size(), 2);
        QCOMPARE(
            seen.at(0).value("denyReason").toString(), QStringLiteral("The card does not have sufficient balance"));
        QCOMPARE(seen.at(0).value("details").toMap().value("remaining"), QVariant(0.5));
        QCOMPARE(seen.at(1).value("valid"), QVariant(false));
        QCOMPARE(seen.at(1).value("denyReasonId"), QVariant(0));
    }

    void maintenanceBarcodeHandedOn()
    {
        Rig r;
        QSignalSpy scanned(r.v.get(), &Validator::maintenanceBarcodeScanned);
        r.send(Base + "/barcode/maintenance/scanned", R"({"validator": {"obc": "mqtt:a@b:1"}})");
        r.send(Base + "/barcode/maintenance/scanned", "[]");
        QCOMPARE(scanned.size(), 2);
        QCOMPARE(scanned.at(0).at(0).value<QJsonObject>(),
            QJsonObject({ { "validator", QJsonObject { { "obc", "mqtt:a@b:1" } } } }));
        QCOMPARE(scanned.at(1).at(0).value<QJsonObject>(), QJsonObject());
    }

    void dispatchIsExact()
    {
        Rig r;
        QSignalSpy retry(r.v.get(), &Validator::cardRetry);
        QSignalSpy status(r.v.get(), &Validator::statusChanged);
        r.send(QStringLiteral("other/vexa/blm/rfid/retry"), "{}");
        r.send(QStringLiteral("vexa/blm/rfid/retry/x"), "{}");
        r.send(QStringLiteral("VEXA/BLM/STATUS"), AllGood);
        QCOMPARE(retry.size(), 0);
        QCOMPARE(status.size(), 0);

        // Any topic's payload is parsed, so junk elsewhere is still reported.
        LogCapture log;
        r.send(QStringLiteral("vexa/board/status"), "{oops");
        QCOMPARE(log.lines(QtCriticalMsg).size(), 1);
    }

    // --- Requests ---------------------------------------------------------------

    void readerSwitches()
    {
        Rig r;
        r.v->enableRfid();
        r.v->disableRfid();
        r.v->enableBarcode();
        r.v->disableBarcode();
        r.status(R"({"service": true, "device": {"rfid": {"state": 3}, "barcode": {"enabled": true}}})");
        r.v->enableRfid();
        r.v->disableRfid();
        r.v->enableBarcode();
        r.v->disableBarcode();
        r.status(R"({"service": true, "device": {"rfid": {"state": 1}}})");
        r.v->enableRfid();

        const auto p = r.published();
        QCOMPARE(p.size(), 5);
        const QByteArray autoread = "{\n    \"autoread\": true\n}\n";
        const QList<QPair<QString, QByteArray>> expected { { "vexa/rfid/enable", autoread },
            { "vexa/barcode/enable", "" }, { "vexa/rfid/disable", "" }, { "vexa/barcode/disable", "" },
            { "vexa/rfid/enable", autoread } };
        for (int i = 0; i < p.size(); ++i) {
            QCOMPARE(p.at(i).topic, expected.at(i).first);
            QCOMPARE(p.at(i).payload, expected.at(i).second);
            QCOMPARE(p.at(i).qos, quint8(0));
            QCOMPARE(p.at(i).retain, false);
        }
        // Requests leave the local state alone.
        QCOMPARE(r.v->rfid()->state(), QStringLiteral("Idle"));
    }

    void refreshConfigSendsThreeBytes()
    {
        Rig r;
        r.v->refreshConfig();
        QCOMPARE(r.published().size(), 1);
        QCOMPARE(r.published().at(0).topic, QStringLiteral("vexa/blm/config/get"));
        QCOMPARE(r.published().at(0).payload, QByteArray("{ }"));
        QCOMPARE(r.published().at(0).qos, quint8(0));
        QVERIFY(!r.published().at(0).retain);
    }

    void saveConfig_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<int>("secs");
        QTest::addColumn<bool>("qr");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("empty URL") << QUrl() << 0 << false
                                   << QByteArray("{\n"
                                                 "    \"blm\": {\n"
                                                 "        \"obu_host\": \"\",\n"
                                                 "        \"obu_password\": \"\",\n"
                                                 "        \"obu_port\": -1,\n"
                                                 "        \"obu_username\": \"\"\n"
                                                 "    },\n"
                                                 "    \"validator\": {\n"
                                                 "        \"passbackTime\": 0,\n"
                                                 "        \"qr_passback\": false\n"
                                                 "    }\n"
                                                 "}\n");
        QTest::newRow("full URL, encoded parts decoded")
            << QUrl(QStringLiteral("mqtt://bus%40depot:p%3Ass%40w@obu.local:8883")) << 120 << true
            << QByteArray("{\n"
                          "    \"blm\": {\n"
                          "        \"obu_host\": \"obu.local\",\n"
                          "        \"obu_password\": \"p:ss@w\",\n"
                          "        \"obu_port\": 8883,\n"
                          "        \"obu_username\": \"bus@depot\"\n"
                          "    },\n"
                          "    \"validator\": {\n"
                          "        \"passbackTime\": 120,\n"
                          "        \"qr_passback\": true\n"
                          "    }\n"
                          "}\n");
    }
    void saveConfig()
    {
        QFETCH(QUrl, url);
        QFETCH(int, secs);
        QFETCH(bool, qr);
        QFETCH(QByteArray, payload);
        Rig r;
        r.v->config()->setObuUrl(url);
        r.v->config()->setPassbackSecs(secs);
        r.v->config()->setPassbackQrEnabled(qr);
        r.v->saveConfig();
        QCOMPARE(r.published().size(), 1);
        QCOMPARE(r.published().at(0).topic, QStringLiteral("vexa/blm/config/set"));
        QCOMPARE(r.published().at(0).payload, payload);
        QCOMPARE(r.published().at(0).qos, quint8(0));
        QVERIFY(!r.published().at(0).retain);
    }

    void receivedConfigRoundTrips()
    {
        Rig r;
        LogCapture log;
        r.send(Base + "/config", R"({"blm": {"obu_host": "h", "obu_port": "1884", "obu_username": "u@x",
            "obu_password": "a:b/c"}, "validator": {"passbackTime": "5", "qr_passback": "false"}})");
        r.v->saveConfig();
        const QJsonObject sent = QJsonDocument::fromJson(r.published().at(0).payload).object();
        QCOMPARE(sent.value("blm").toObject(),
            QJsonObject(
                { { "obu_host", "h" }, { "obu_port", 1884 }, { "obu_username", "u@x" }, { "obu_password", "a:b/c" } }));
        QCOMPARE(sent.value("validator").toObject(), QJsonObject({ { "passbackTime", 5 }, { "qr_passback", false } }));
    }

    // --- Bad input ----------------------------------------------------------------

    void malformedPayloadsChangeNothing()
    {
        Rig r;
        r.send(Base + "/info", R"({"service": {"version": "1.0"}, "device": {"rfid": {"firmware": "f"},
            "barcode": {"model": "b"}}})");
        r.status(R"({"service": true, "obu": {"vehicleUuid": "V"}, "route": {"axisName": "R"},
            "device": {"rfid": {"state": 2, "sams": [{"slot": 1}]}}, "state": {"hasRfid": true,
            "hasRoute": true, "hasQr": true, "hasObu": true}})");
        r.send(Base + "/config", R"({"blm": {"obu_host": "h", "obu_port": "1"}, "validator": {"passbackTime": "9"}})");
        const auto snapshot = [&r] {
            return QStringList { r.v->status(), r.v->reason(), r.v->reasonCode(), r.v->version(), r.v->route(),
                r.v->vehicle(), r.v->config()->obuUrl().toString(), QString::number(r.v->config()->passbackSecs()),
                r.v->rfid()->state(), r.v->rfid()->firmware(), r.v->barcode()->model(),
                QString::number(r.v->rfid()->sam()->slot()) };
        };
        const QStringList before = snapshot();

        QList<QSignalSpy*> spies;
        const QMetaObject* meta = r.v->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                spies << new QSignalSpy(r.v.get(), meta->method(i));

        const QList<QByteArray> junk {
            "abc",
            "{",
            "{\"service\": true",
            "{\"service\": tru}",
            "{\"a\": 1e99999}",
            QByteArray("{\"a\": \"\xff\xfe\"}"),
            QByteArray("\0\0\0\0", 4),
            QByteArray(5000, '[') + QByteArray(5000, ']'),
            QByteArray(100000, '{'),
            QByteArray("{\"transaction\": ") + QByteArray(3000, '[') + "}",
        };
        QStringList subscribed = r.m.transport->subscriptions;
        subscribed.removeAll(QStringLiteral("vexa/rfid/card/removed"));
        LogCapture log;
        for (const QString& topic : qAsConst(subscribed))
            for (const QByteArray& payload : junk)
                r.send(topic, payload);

        QCOMPARE(snapshot(), before);
        for (QSignalSpy* spy : qAsConst(spies))
            QCOMPARE(spy->size(), 0);
        qDeleteAll(spies);
        const QStringList critical = log.lines(QtCriticalMsg);
        QCOMPARE(critical.size(), subscribed.size() * junk.size());
        for (const QString& line : critical)
            QVERIFY2(line.startsWith(QLatin1String("[Validator] Failed to parse JSON message: ")) && line.size() > 42,
                qPrintable(line));
        QVERIFY(r.published().isEmpty());
    }

    void wronglyTypedPayloadsAreRead()
    {
        // Parseable but wrong: documents that are not objects, mistyped and huge
        // members, deep nesting. Each topic reads them as empty values.
        Rig r;
        r.status(AllGood);
        QSignalSpy removed(r.v.get(), &Validator::cardRemoved);
        QSignalSpy detected(r.v.get(), &Validator::cardDetected);
        QList<QVariantMap> tickets;
        connect(r.v.get(), &Validator::ticketValidated, [&](const Transaction& t) { tickets << t.toMap(); });
        QByteArray deep = "{\"device\": ";
        for (int i = 0; i < 500; ++i)
            deep += "{\"rfid\": ";
        deep += "{}" + QByteArray(500, '}') + "}";
        const QList<QByteArray> odd {
            "[1, 2, 3]",
            R"({"device": 5, "service": {"version": []}, "state": "all", "obu": null})",
            R"({"device": {"rfid": {"state": 1e308, "slots": 3, "sams": [null, 1, "x"]}, "barcode": []}})",
            R"({"transaction": {"type": 1e300, "card": {"balanceBefore": 1e300, "periodPass": []}}, "uid": 7})",
            deep,
        };
        LogCapture log;
        for (const QString& topic : r.m.transport->subscriptions)
            for (const QByteArray& payload : odd)
                r.send(topic, payload);
        QVERIFY(log.lines(QtCriticalMsg).isEmpty());
        // A status without a boolean "service" reads as the service being down.
        QCOMPARE(r.v->status(), QStringLiteral("offline"));
        QCOMPARE(r.v->reasonCode(), QStringLiteral("#0002"));
        QCOMPARE(r.v->version(), QString());
        QCOMPARE(r.v->rfid()->state(), QStringLiteral("Init"));
        QCOMPARE(r.v->rfid()->numberOfSlots(), 0);
        QCOMPARE(r.v->config()->passbackSecs(), 0);
        QCOMPARE(removed.size(), odd.size());
        QCOMPARE(detected.size(), odd.size());
        for (const QList<QVariant>& args : qAsConst(detected))
            QCOMPARE(args.at(1).toString(), QStringLiteral("Unknown"));
        QCOMPARE(tickets.size(), 2 * odd.size());
        for (const QVariantMap& t : qAsConst(tickets))
            QCOMPARE(t.value("details").toMap().size(), 7);
    }
};

QTEST_GUILESS_MAIN(TestValidator)
#include "tst_validator.moc"
