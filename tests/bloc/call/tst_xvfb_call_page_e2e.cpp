// The application program itself, end to end, driven through its window on a real X server
// the way an agent uses it (xdotool: the mouse and the keyboard): it signs in against the
// local service, opens the settings and goes back to the main page, places a call on the
// dial pad to a phone registered at the test kamailio, opens the call page's dial pad and
// types digits on the keyboard, which the phone at the other end hears as tones.
//
// The program's service and registrar addresses are built in (127.0.0.1:47443, wss port
// 5071): the test runs in a network of its own, where those ports are free whoever else runs
// tests on the machine; the public DNS server the program probes for the internet stands
// there too. What the program does is read from its own log lines (the "qv.app"
// and "qv.bloc" areas turned on through Qt's logging rules), from the local service's request
// log and from the phone at the other end; where to click is read from the window's pixels.
#include "media/gst_media_engine.h"
#include "media/gst_media_session.h"
#include "support/kamailio_server.h"
#include "support/local_service_fixture.h"
#include "support/media_loopback.h"
#include "support/private_network.h"
#include "support/program_home.h"
#include "support/program_window.h"
#include "support/sip_test_agent.h"
#include "support/test_support.h"

#include <QTest>

#include <optional>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int waitMs = 30000;
constexpr quint16 kServicePort = 47443; // built into the program (config/env.local)
constexpr quint16 kSipPort = 5071; // the program's registrar port
const QString kLogin = QStringLiteral("agent@demo.quorvanta.test");
const QString kPassword = QStringLiteral("telvano-demo");
const QString kLine = QStringLiteral("1001");
const QString kCustomer = QStringLiteral("7001");
constexpr QSize kWindow { 400, 710 };

bool near(QRgb a, QRgb b, int tolerance)
{
    return ProgramWindow::near(a, b, tolerance);
}

} // namespace

class TstXvfbCallPageEndToEnd : public QObject
{
    Q_OBJECT

private:
    ProgramHome m_home;
    LocalServiceFixture m_service;
    InternetStandIn m_internet;
    std::unique_ptr<KamailioServer> m_server;
    std::unique_ptr<GstMediaEngine> m_media;
    std::unique_ptr<SipTestAgent> m_customer;
    QPointer<SipCall> m_call;
    ProgramWindow m_app { QStringLiteral(QV_APP_PATH) };
    /// The steps done so far: a step needs the one before it.
    int m_done = 0;

    /// Skips a step whose earlier step did not get through (its failure is reported).
    bool ready(int step) { return m_done >= step - 1; }

    /// The line under the dial pad's number field: the first row below the app bar that is
    /// one colour, not white, across nearly the whole window.
    static std::optional<int> fieldLine(const QImage &image)
    {
        for (int y = 60; y < image.height() / 2; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            const QRgb colour = line[image.width() / 2];
            if (near(colour, 0xFFFFFFFF, 24))
                continue;
            int same = 0;
            for (int x = 0; x < image.width(); ++x)
                same += near(line[x], colour, 6) ? 1 : 0;
            if (same > image.width() * 9 / 10)
                return y;
        }
        return std::nullopt;
    }

    /// The round white buttons under the caller's card of the call page: on the row of the
    /// page where three white runs of a button's width stand on the call's colour, their
    /// centres from left to right.
    static QList<QPoint> roundWhiteButtons(const QImage &image)
    {
        for (int y = 80; y < image.height() - 80; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            QList<QPoint> runs;
            int start = -1;
            for (int x = 0; x <= image.width(); ++x) {
                const bool white = x < image.width() && near(line[x], 0xFFFFFFFF, 8);
                if (white && start < 0)
                    start = x;
                if (!white && start >= 0) {
                    if (x - start >= 40 && x - start <= 70)
                        runs << QPoint((start + x) / 2, y);
                    start = -1;
                }
            }
            if (runs.size() == 3) {
                // the middle of the buttons: the row half a button lower
                for (QPoint &run : runs)
                    run.ry() += 20;
                return runs;
            }
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!privateNetworkError().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no network of its own: ") + privateNetworkError()));
        QString error;
        QVERIFY2(m_home.start(&error), qPrintable(error));
        QVERIFY2(m_internet.start(&error), qPrintable(error));
        m_service.setPort(kServicePort);
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        // The line's password as the registrar knows it.
        QVERIFY(m_service.setFault(QStringLiteral("qevApplicationAuthSips"),
            Json { { "result",
                Json::array({ { { "sip", kLine.toStdString() },
                    { "qevPassword", KamailioServer::passwordFor(kLine).toStdString() } } }) } }));

        m_server = std::make_unique<KamailioServer>();
        m_server->setWssPort(kSipPort);
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
        m_media = std::make_unique<GstMediaEngine>(loopbackMediaConfig());
        m_customer = std::make_unique<SipTestAgent>(*m_server, kCustomer, true, m_media.get());
        m_customer->start();
        QTRY_COMPARE_WITH_TIMEOUT(m_customer->registration(), SipRegistrationState::registered, waitMs);

        // The program trusts the service's and the registrar's certificates.
        QVERIFY2(m_home.trust({ m_service.certificateFile(), m_server->certificateFile() }, &error),
            qPrintable(error));
        const QProcessEnvironment environment = m_home.freshHome({ .onScreen = true, .mediaLoopback = true });
        m_app.setEnvironment(environment);
        m_app.setWorkingDirectory(environment.value(QStringLiteral("HOME")));
        m_app.setShotPrefix(QStringLiteral("e2e"));
        QVERIFY(m_app.launch(kWindow, waitMs));
    }

    void cleanupTestCase()
    {
        m_app.stop();
        if (m_done < 4)
            qWarning("the program's log:\n%s", qPrintable(m_app.log().right(20000)));
        m_customer.reset();
        m_server.reset();
        m_media.reset();
        m_service.stop();
    }

    // The sign-in page: the user name and the password typed, Enter sends them; the account
    // picker: the first SIP login of the first project chosen.
    void signIn()
    {
        if (!ready(1))
            QSKIP("an earlier step did not get through");
        QVERIFY2(m_app.logged(QStringLiteral("replaceAll: /login")), qPrintable(m_app.log().right(3000)));
        m_app.shot(QStringLiteral("sign-in"));
        QVERIFY(m_app.key(QStringLiteral("Tab")));
        QVERIFY(m_app.type(kLogin));
        QVERIFY(m_app.key(QStringLiteral("Tab")));
        QVERIFY(m_app.type(kPassword));
        QVERIFY(m_app.key(QStringLiteral("Return")));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_service.rpcCalls(QStringLiteral("qevApplicationGetSips")).size() > 0, waitMs);
        const Json call = m_service.rpcCalls(QStringLiteral("qevApplicationGetSips")).back();
        QCOMPARE(
            QString::fromStdString(call["body"]["params"]["data"].value("login", std::string())), kLogin);

        // the picker lists the projects' SIP logins, each with a green arrow; it has come to
        // rest when the first arrow stays where it is
        std::optional<QPoint> arrow;
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto firstArrow = [this] {
                    const QImage image = m_app.grab();
                    return ProgramWindow::topmostOf(image,
                        QRect(image.width() * 2 / 3, 60, image.width() / 3, image.height() / 2), 0xFF4BAE50,
                        8, 20);
                };
                const std::optional<QPoint> before = firstArrow();
                QTest::qWait(400);
                arrow = firstArrow();
                return arrow && before == arrow;
            },
            waitMs));
        m_app.shot(QStringLiteral("accounts"));
        QVERIFY(m_app.click(*arrow));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_service.rpcCalls(QStringLiteral("qevApplicationAuthSips")).size() > 0, waitMs);
        QVERIFY2(m_app.logged(QStringLiteral("replaceAll: /core")), qPrintable(m_app.log().right(3000)));
        // the line registers at the registrar
        QVERIFY2(m_app.logged(QStringLiteral("_transportRegistrationStatusChangedEvent status: registered")),
            qPrintable(m_app.log().right(3000)));
        m_app.shot(QStringLiteral("main-page"));
        m_done = 1;
    }

    // The settings, from the drawer that the avatar opens, and back to the main page.
    void settingsAndBack()
    {
        if (!ready(2))
            QSKIP("an earlier step did not get through");
        QVERIFY(m_app.click(QPoint(33, 28))); // the avatar at the left of the app bar
        // the settings row's gear: the first icon of that dark grey in the drawer's icon column,
        // looked for until the drawer has slid in and stays put (a busy machine draws it late)
        std::optional<QPoint> gear;
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto find = [this] {
                    const QImage image = m_app.grab();
                    return ProgramWindow::topmostOf(
                        image, QRect(8, 100, 48, image.height() - 100), 0xFF263238, 6, 12);
                };
                const std::optional<QPoint> before = find();
                QTest::qWait(300);
                gear = find();
                return gear && before == gear;
            },
            waitMs));
        m_app.shot(QStringLiteral("drawer"));
        // A click that lands while the drawer still runs its opening transition is not taken
        // (on a busy machine the last frames of the slide can come late): the gear is clicked
        // again while the drawer still shows it, a few times at most.
        bool pushed = false;
        for (int attempt = 0; attempt < 3 && !pushed; ++attempt) {
            if (attempt > 0) {
                const QImage image = m_app.grab();
                if (ProgramWindow::topmostOf(
                        image, QRect(8, 100, 48, image.height() - 100), 0xFF263238, 6, 12)
                    != gear)
                    break; // the drawer has closed: the settings are on their way
                qWarning("the gear's click was not taken: clicked again");
            }
            QVERIFY(m_app.click(*gear));
            pushed = m_app.logged(QStringLiteral("push: SettingsView"), 0, 5000);
        }
        QVERIFY2(pushed || m_app.logged(QStringLiteral("push: SettingsView")),
            qPrintable(QStringLiteral("the gear at %1,%2").arg(gear->x()).arg(gear->y())));
        m_app.shot(QStringLiteral("settings"));

        const qsizetype pops = m_app.log().count(QStringLiteral("pop: SettingsView"));
        QVERIFY(m_app.key(QStringLiteral("Escape")));
        if (!m_app.logged(QStringLiteral("pop: SettingsView"), pops, 5000)) {
            // The settings have no way back to the main page yet: the agent restarts the
            // program, which opens signed in on the main page.
            qWarning("no way back from the settings: the program is restarted");
            const QString registered
                = QStringLiteral("_transportRegistrationStatusChangedEvent status: registered");
            const qsizetype mainPages = m_app.log().count(QStringLiteral("replaceAll: /core"));
            const qsizetype registrations = m_app.log().count(registered);
            QVERIFY(m_app.restart(waitMs));
            QVERIFY2(m_app.logged(QStringLiteral("replaceAll: /core"), mainPages),
                qPrintable(m_app.log().right(3000)));
            QVERIFY2(m_app.logged(registered, registrations), qPrintable(m_app.log().right(3000)));
        }
        m_app.shot(QStringLiteral("back-from-settings"));
        m_done = 2;
    }

    // The dial pad's tab: the customer's number typed on the keyboard, Enter calls it; the
    // customer answers and the call page opens.
    void placeACall()
    {
        if (!ready(3))
            QSKIP("an earlier step did not get through");
        // The dial pad is the tab the main page opens with, its field holding the keyboard.
        const qsizetype typed = m_app.log().count(QStringLiteral("_phoneNumberChangedDialerEvent"));
        QVERIFY(m_app.type(kCustomer));
        if (!m_app.logged(QStringLiteral("_phoneNumberChangedDialerEvent"), typed, 3000)) {
            // The keyboard is elsewhere: a click on the number field, just above its line.
            const std::optional<int> line = fieldLine(m_app.grab());
            QVERIFY(line);
            QVERIFY(m_app.click(QPoint(kWindow.width() / 2, *line - 16)));
            QVERIFY(m_app.key(QStringLiteral("ctrl+a BackSpace")));
            QVERIFY(m_app.type(kCustomer));
        }
        QVERIFY2(m_app.logged(QStringLiteral("_phoneNumberChangedDialerEvent"), typed),
            qPrintable(m_app.log().right(3000)));
        m_app.shot(QStringLiteral("dial-pad"));
        QVERIFY(m_app.key(QStringLiteral("Return")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_customer->incomingCalls().isEmpty(), waitMs);
        m_call = m_customer->incomingCalls().first();
        QVERIFY(m_call);
        m_call->answer({});
        QTRY_VERIFY_WITH_TIMEOUT(m_customer->hasEvent(m_call->callId(), SipCallEvent::confirmed), waitMs);
        QVERIFY2(m_app.logged(QStringLiteral("push: CallView")), qPrintable(m_app.log().right(3000)));
        m_app.shot(QStringLiteral("call-page"));
        m_done = 3;
    }

    // The call page's dial pad, its third round control; the digits typed on the keyboard
    // reach the customer as tones.
    void typeDigitsOnTheCallPagesDialPad()
    {
        if (!ready(4))
            QSKIP("an earlier step did not get through");
        auto *media = qobject_cast<GstMediaSession *>(m_call->media());
        QVERIFY(media);
        QTRY_VERIFY_WITH_TIMEOUT(media->isDtmfNegotiated(), waitMs);
        QString received;
        QObject listening;
        connect(
            media, &MediaSession::dtmfReceived, &listening, [&received](QChar tone) { received += tone; });
        QList<QPoint> controls;
        QVERIFY(QTest::qWaitFor(
            [&] {
                controls = roundWhiteButtons(m_app.grab());
                return controls.size() == 3;
            },
            waitMs));
        QVERIFY(m_app.click(controls.last()));
        QVERIFY2(m_app.logged(QStringLiteral("push: DialerSheet")), qPrintable(m_app.log().right(3000)));
        QTest::qWait(500); // the sheet rises
        for (const char *digit : { "1", "5", "9" }) {
            QVERIFY(m_app.type(QString::fromLatin1(digit)));
            QTest::qWait(300); // one tone at a time, as fingers press them
        }
        QTRY_COMPARE_WITH_TIMEOUT(received, QStringLiteral("159"), waitMs);
        m_app.shot(QStringLiteral("call-page-dial-pad"));
        m_call->terminate();
        QTRY_VERIFY_WITH_TIMEOUT(m_customer->hasEvent(m_call->callId(), SipCallEvent::ended), waitMs);
        m_done = 4;
    }
};

QV_PRIVATE_NETWORK_TEST_MAIN(TstXvfbCallPageEndToEnd)

#include "tst_xvfb_call_page_e2e.moc"
