// The local service's control route that scripts/run prints a command for: a customer's
// message reaches the messenger's chat channel as the service forwards one, and the app's own
// reader of that event takes it.

#include "models/messenger/messenger_wss_events.h"
#include "support/local_service_fixture.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

using namespace qv;
using namespace qv::test;

// The control-route tests share one service, started once before them. The key tests start a
// process of their own for each row, since the certificate is given on the command line.
class TstLocalServiceControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.errorText())); }

    void customerMessageReachesTheChatChannel_data()
    {
        QTest::addColumn<QString>("dialogId"); // empty: the default one
        QTest::addColumn<QString>("expectedDialog");
        QTest::newRow("the demo's first dialogue") << QString() << "d-1001";
        QTest::newRow("a dialogue named") << "d-1003"
                                          << "d-1003";
    }

    void customerMessageReachesTheChatChannel()
    {
        QFETCH(QString, dialogId);
        QFETCH(QString, expectedDialog);
        QWebSocket channel;
        // The spy is attached before the channel opens, so no frame can arrive unseen.
        QSignalSpy frames(&channel, &QWebSocket::textMessageReceived);
        channel.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/ws/chat").arg(m_service.port())));
        // Waiting for the service's own count of channels, not just the socket's state, makes sure
        // the message has a receiver and "sent" can be 1.
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 1, 10000));
        Json body { { "text", "Hello! Is my order on its way?" } };
        // An empty row leaves the key out altogether, so the service has to pick the dialogue
        // itself.
        if (!dialogId.isEmpty())
            body["dialogId"] = dialogId.toStdString();
        const Json answer = m_service.control("POST", QStringLiteral("/control/customer-message"), body);
        QCOMPARE(answer.value("sent", 0), 1);
        // The frame may already have come while control() waited for its answer. wait() looks only
        // for a new signal, so the count is checked first.
        QVERIFY(frames.count() > 0 || frames.wait(5000));
        const Json frame = Json::parse(frames.last().first().toString().toStdString());
        QCOMPARE(frame.value("event", std::string()), std::string("message_from_vesk"));
        const MessengerWSSDialogChat chat = MessengerWSSDialogChat::fromJson(frame.at("text"));
        QCOMPARE(chat.dialogId(), expectedDialog);
        QCOMPARE(chat.lastMessages().size(), 1);
        QCOMPARE(chat.lastMessages().first().text(), QStringLiteral("Hello! Is my order on its way?"));
        channel.close();
        // The service must have dropped this channel before the next row starts, or that row's
        // wait for one channel could be met by the old one.
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 0, 10000));
    }

    void customerMessageNeedsAText()
    {
        // The body is a valid but empty object, so it is the missing text that is refused, not
        // malformed JSON.
        const Json answer
            = m_service.control("POST", QStringLiteral("/control/customer-message"), Json::object());
        QVERIFY(answer.contains("error"));
    }

    // scripts/run hands the service the certificate it makes for the telephony plant too.
    void startsWithTheKindsOfKeyGiven_data()
    {
        QTest::addColumn<QStringList>("newKey");
        QTest::newRow("RSA") << QStringList { "-newkey", "rsa:2048" };
        QTest::newRow("elliptic curve")
            << QStringList { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1" };
    }

    void startsWithTheKindsOfKeyGiven()
    {
        QFETCH(QStringList, newKey);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString cert = dir.filePath("cert.pem");
        const QString key = dir.filePath("key.pem");
        QProcess openssl;
        // The row's arguments choose the key type. "-nodes" leaves the key file unencrypted, so no
        // passphrase is asked for.
        openssl.start("openssl",
            QStringList { "req", "-x509" } + newKey
                + QStringList {
                    "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1" });
        QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
        QProcess service;
        // Port 0 lets the system choose a free port, so this process does not collide with the
        // shared service.
        service.start(QStringLiteral(QV_LOCAL_SERVICE_PATH), { "--port", "0", "--cert", cert, "--key", key });
        QVERIFY(service.waitForStarted(10000));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         // peek() leaves the line in the buffer for the read below. A service that
                         // exits early ends the wait at once instead of using up the 10 s.
                         return service.state() != QProcess::Running
                             || service.peek(64).startsWith("listening ");
                     },
                     10000),
            "no answer from the service");
        // Error output is added after the standard output, so a failed start shows its reason in
        // the test's message.
        const QByteArray said = service.readAllStandardOutput() + service.readAllStandardError();
        QVERIFY2(said.startsWith("listening "), said.constData());
        service.terminate();
        QVERIFY(service.waitForFinished(10000));
    }

private:
    LocalServiceFixture m_service;
};

// No GUI application is created, so the test runs without a display.
QTEST_GUILESS_MAIN(TstLocalServiceControl)
#include "tst_local_service_control.moc"
