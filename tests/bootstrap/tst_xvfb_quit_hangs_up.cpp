// The application program itself, with a call, against the telephony plant and independent
// phones (baresip): however it is made to quit (SIGTERM, SIGINT, SIGHUP, or the window's
// close button and "Yes"), every call is hung up on the wire before it ends: the phone of an
// answered call gets the BYE, a phone still ringing for the agent gets the CANCEL, a phone
// ringing the agent gets the refusal, and the registrar gets the REGISTER with Expires 0 after
// the hang-up, all sent before the program ends. The program gives the wire 2 s: a registrar
// that hangs (frozen) holds it no longer than that, and it ends all the same and says which
// calls it could not end. The test holds the program to that order and to a bound with room
// for a loaded machine; how long the quit takes on a quiet one is a figure, printed by each
// run ("figure quit_..._ms") and gathered by bench/quit/run.
//
// The program's service and registrar addresses are built in (127.0.0.1:47443, wss port
// 5071): the test runs in a network of its own, where those ports are free whoever else runs
// tests on the machine; the public DNS server the program probes for the internet stands
// there too. The demo agent is signed in beforehand, into the store the program opens. What
// the registrar receives is read from the copies of its SIP messages (kamailio's siptrace).
#include "support/kamailio_server.h"
#include "support/local_service_fixture.h"
#include "support/private_network.h"
#include "support/program_home.h"
#include "support/program_window.h"
#include "support/sip_baresip_peer.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <sys/types.h>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kWaitMs = 30000;
constexpr quint16 kServicePort = 47443; // built into the program (config/env.local)
constexpr quint16 kSipPort = 5071; // the program's registrar port
const QString kLine = QStringLiteral("1001");
const QString kAnswering = QStringLiteral("2002"); ///< answers every call
const QString kRinging = QStringLiteral("2003"); ///< lets every call ring
constexpr QSize kWindow { 400, 710 };
/// The program on the test's X server, its calls' sound looped back inside it.
constexpr ProgramHome::Run kRun { .onScreen = true, .mediaLoopback = true };
/// How long the program gives the wire when it quits.
constexpr qint64 kBoundMs = 2000;
/// From the request to quit to the far ends told and the program's end, at the latest, on a
/// machine busy with other work: several times the program's own bound (the figures on a
/// quiet machine come from bench/quit/run).
constexpr qint64 kLoadedBoundMs = 15000;

enum class Way { sigterm = SIGTERM, sigint = SIGINT, sighup = SIGHUP, windowClose = 0 };
enum class Call { talking, ringingOut, ringingIn };

} // namespace

Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(Call)

class TstXvfbQuitHangsUp : public QObject
{
    Q_OBJECT

private:
    ProgramHome m_home;
    LocalServiceFixture m_service;
    InternetStandIn m_internet;
    QUdpSocket m_copies;
    /// The SIP messages the registrar received and sent, in order.
    QList<QByteArray> m_messages;
    std::unique_ptr<KamailioServer> m_plant;
    std::unique_ptr<SipBaresipPeer> m_answering;
    std::unique_ptr<SipBaresipPeer> m_ringing;

    std::unique_ptr<SipBaresipPeer> phone(const QString &user, bool autoAnswer)
    {
        auto made = std::make_unique<SipBaresipPeer>(SipBaresipPeer::Options { .user = user,
            .registrarPort = m_plant->sipPort(),
            .password = KamailioServer::passwordFor(user),
            .media = SipBaresipPeer::Media::plainRtp,
            .codecs = QStringLiteral("opus/48000/2,PCMU/8000/1"), // the program offers Opus
            .autoAnswer = autoAnswer });
        if (!made->start())
            qWarning("the phone %s did not start: %s", qPrintable(user), qPrintable(made->error()));
        return made;
    }

    /// The copies from `from` on whose first line holds `firstLine` and that hold every one
    /// of `also` (case-insensitive).
    int messagesLike(qsizetype from, const QByteArray &firstLine, const QList<QByteArray> &also = {}) const
    {
        int found = 0;
        for (qsizetype i = from; i < m_messages.size(); ++i)
            found += isLike(m_messages[i], firstLine, also) ? 1 : 0;
        return found;
    }

    /// The place of the first such copy from `from` on; -1 when there is none.
    qsizetype firstLike(qsizetype from, const QByteArray &firstLine, const QList<QByteArray> &also = {}) const
    {
        for (qsizetype i = from; i < m_messages.size(); ++i) {
            if (isLike(m_messages[i], firstLine, also))
                return i;
        }
        return -1;
    }

    static bool isLike(const QByteArray &message, const QByteArray &firstLine, const QList<QByteArray> &also)
    {
        const QByteArray first = message.left(message.indexOf('\n'));
        if (!first.contains(firstLine))
            return false;
        for (const QByteArray &part : also) {
            if (!message.toLower().contains(part.toLower()))
                return false;
        }
        return true;
    }

    /// Keeps what the program wrote, and the registrar's messages from `seen` on, as test
    /// artefacts.
    void keepLog(ProgramWindow &app, qsizetype seen = 0) const
    {
        const QDir artifacts(QStringLiteral(QV_TEST_ARTIFACTS_DIR));
        QDir().mkpath(artifacts.path());
        QFile file(artifacts.filePath(QStringLiteral("quit-%1-program.log").arg(m_home.runs())));
        if (file.open(QIODevice::WriteOnly))
            file.write(app.log().toUtf8());
        QFile sip(artifacts.filePath(QStringLiteral("quit-%1-registrar.log").arg(m_home.runs())));
        if (sip.open(QIODevice::WriteOnly)) {
            for (qsizetype i = seen; i < m_messages.size(); ++i)
                sip.write(m_messages[i] + "\n----\n");
        }
    }

    /// Starts the program with a call in the state asked for; the phone it is with.
    SipBaresipPeer *startWithCall(ProgramWindow &app, Call call)
    {
        QString error;
        if (!ProgramHome::signInDemoAgent(&error)) {
            qWarning("%s", qPrintable(error));
            return nullptr;
        }
        SipBaresipPeer *peer = call == Call::ringingOut ? m_ringing.get() : m_answering.get();
        // A call link at start: the program calls the number once its line is up.
        if (call != Call::ringingIn)
            app.setArguments({ QStringLiteral("tel:") + (call == Call::talking ? kAnswering : kRinging) });
        const int incoming = peer->eventCount(QStringLiteral("CALL_INCOMING"));
        const int established = peer->eventCount(QStringLiteral("CALL_ESTABLISHED"));
        const int ringing = peer->eventCount(QStringLiteral("CALL_RINGING"));
        if (!app.launch(kWindow, kWaitMs)) {
            qWarning("%s", qPrintable(app.log().right(4000)));
            return nullptr;
        }
        if (!app.logged(QStringLiteral("registrationStateChanged: state:SipRegistrationState.registered"), 0,
                kWaitMs)) {
            qWarning("not registered: %s", qPrintable(app.log().right(4000)));
            return nullptr;
        }
        bool ready = false;
        switch (call) {
        case Call::talking:
            ready = peer->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), kWaitMs, established + 1)
                && app.logged(QStringLiteral("SipCallEvent.confirmed"), 0, kWaitMs);
            break;
        case Call::ringingOut:
            ready = peer->waitForEvent(QStringLiteral("CALL_INCOMING"), kWaitMs, incoming + 1);
            break;
        case Call::ringingIn:
            ready = peer->command(QStringLiteral("dial"),
                        QStringLiteral("sip:%1@127.0.0.1:%2").arg(kLine).arg(m_plant->sipPort()))
                && peer->waitForEvent(QStringLiteral("CALL_RINGING"), kWaitMs, ringing + 1);
            break;
        }
        if (!ready) {
            keepLog(app);
            qWarning("no call: %s", qPrintable(peer->output().right(3000)));
            return nullptr;
        }
        // The call page opens and settles.
        QTest::qWait(1000);
        return peer;
    }

    /// The window's close button, then "Yes" on the question it asks.
    bool closeTheWindow(ProgramWindow &app)
    {
        const qsizetype asked = app.log().count(QStringLiteral("push: CloseAppDialog"));
        if (!app.requestClose() || !app.logged(QStringLiteral("push: CloseAppDialog"), asked, kWaitMs))
            return false;
        // The question's "Yes" is the green button lowest in the window's middle: the
        // buttons stand under the text, and nothing on the pages below it is as green.
        std::optional<QPoint> yes;
        QElapsedTimer waited;
        waited.start();
        while (!yes && waited.elapsed() < 10000) {
            const QImage image = app.shot(QStringLiteral("close-question"));
            yes = lowestGreenButton(image);
        }
        return yes && app.click(*yes);
    }

    /// The centre of the lowest run of rows that hold a wide stretch of the "Yes" button's
    /// green.
    static std::optional<QPoint> lowestGreenButton(const QImage &image)
    {
        if (image.isNull())
            return std::nullopt;
        int bottom = -1;
        int top = -1;
        int left = 0;
        int right = 0;
        for (int y = image.height() - 1; y >= 0; --y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            int first = -1;
            int last = -1;
            for (int x = 0; x < image.width(); ++x) {
                if (ProgramWindow::near(line[x], 0xFF4BAE50, 10)) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
            }
            const bool wide = first >= 0 && last - first >= 60;
            if (wide && bottom < 0) {
                bottom = y;
                left = first;
                right = last;
            }
            if (wide)
                top = y;
            if (!wide && bottom >= 0)
                break;
        }
        if (bottom < 0 || bottom - top < 20)
            return std::nullopt;
        return QPoint((left + right) / 2, (top + bottom) / 2);
    }

    /// Asks the program to quit the given way.
    bool quit(ProgramWindow &app, Way way)
    {
        if (way == Way::windowClose)
            return closeTheWindow(app);
        return ::kill(pid_t(app.processId()), int(way)) == 0;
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
        QVERIFY(m_service.setFault(QStringLiteral("qevApplicationAuthSips"),
            Json { { "result",
                Json::array({ { { "sip", kLine.toStdString() },
                    { "qevPassword", KamailioServer::passwordFor(kLine).toStdString() } } }) } }));

        QVERIFY(m_copies.bind(QHostAddress::LocalHost, 0));
        connect(&m_copies, &QUdpSocket::readyRead, this, [this] {
            while (m_copies.hasPendingDatagrams())
                m_messages << m_copies.receiveDatagram().data();
        });
        // A call that rings out rings until the program ends it.
        m_plant = std::make_unique<KamailioServer>(KamailioServer::Options {
            .relay = true, .ringSeconds = 120, .callReportsPort = m_copies.localPort() });
        m_plant->setWssPort(kSipPort);
        QVERIFY2(m_plant->start(), qPrintable(m_plant->error()));
        m_answering = phone(kAnswering, true);
        m_ringing = phone(kRinging, false);
        QVERIFY(m_answering->error().isEmpty() && m_ringing->error().isEmpty());
        QVERIFY2(m_home.trust({ m_service.certificateFile(), m_plant->certificateFile() }, &error),
            qPrintable(error));
    }

    void cleanup()
    {
        if (m_plant)
            m_plant->resume();
        // No call of one case stays with the phones for the next.
        for (SipBaresipPeer *peer : { m_answering.get(), m_ringing.get() }) {
            if (peer
                && peer->eventCount(QStringLiteral("CALL_CLOSED"))
                    < peer->eventCount(QStringLiteral("CALL_INCOMING"))
                        + peer->eventCount(QStringLiteral("CALL_RINGING")))
                peer->command(QStringLiteral("hangup"));
        }
    }

    void cleanupTestCase()
    {
        m_answering.reset();
        m_ringing.reset();
        m_plant.reset();
        m_service.stop();
    }

    void everyWayOutHangsUpOnTheWire_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<Call>("call");
        QTest::addColumn<QByteArray>("ending"); ///< what the registrar receives from the program
        QTest::newRow("SIGTERM, talking") << Way::sigterm << Call::talking << QByteArray("BYE ");
        QTest::newRow("SIGINT, talking") << Way::sigint << Call::talking << QByteArray("BYE ");
        QTest::newRow("SIGHUP, talking") << Way::sighup << Call::talking << QByteArray("BYE ");
        QTest::newRow("window closed, talking") << Way::windowClose << Call::talking << QByteArray("BYE ");
        QTest::newRow("SIGTERM, ringing out") << Way::sigterm << Call::ringingOut << QByteArray("CANCEL ");
        QTest::newRow("SIGTERM, ringing in") << Way::sigterm << Call::ringingIn << QByteArray("SIP/2.0 486");
    }

    // The phone hears the call end within the bound, the registrar has the hang-up and the
    // registration's removal from the program, and the program ends by itself, with 0.
    void everyWayOutHangsUpOnTheWire()
    {
        QFETCH(Way, way);
        QFETCH(Call, call);
        QFETCH(QByteArray, ending);
        ProgramWindow app { QStringLiteral(QV_APP_PATH) };
        app.setEnvironment(m_home.freshHome(kRun));
        app.setWorkingDirectory(qEnvironmentVariable("HOME"));
        app.setShotPrefix(QStringLiteral("quit"));
        SipBaresipPeer *peer = startWithCall(app, call);
        QVERIFY(peer);
        const int closed = peer->eventCount(QStringLiteral("CALL_CLOSED"));
        const qsizetype seen = m_messages.size();

        QElapsedTimer sinceQuit;
        sinceQuit.start();
        QVERIFY2(quit(app, way), qPrintable(app.log().right(4000)));
        const bool told = peer->waitForEvent(QStringLiteral("CALL_CLOSED"), kWaitMs, closed + 1);
        const qint64 toldAfter = sinceQuit.elapsed();
        const std::optional<int> code = app.waitForExit(kWaitMs);
        const qint64 endedAfter = sinceQuit.elapsed();
        const QString log = app.log().right(6000);
        keepLog(app, seen);
        std::printf("figure quit_told_ms %lld\nfigure quit_ended_ms %lld\n", toldAfter, endedAfter);
        std::fflush(stdout);
        QVERIFY2(told, qPrintable(log));
        QVERIFY2(code == 0, qPrintable(log));
        // The program said so before it ended: it waited for the wire, not for a timer.
        QVERIFY2(log.contains(QStringLiteral("closing the application: every call is ended on the wire")),
            qPrintable(log));

        // The registrar's side: the hang-up, then the registration's removal, from the program
        // (which sent both before it ended: nothing leaves a process that is gone).
        const QList<QByteArray> unregister { "<sip:" + kLine.toUtf8() + "@", "Expires: 0" };
        QTRY_VERIFY_WITH_TIMEOUT(messagesLike(seen, ending) > 0, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(messagesLike(seen, "REGISTER ", unregister) > 0, kWaitMs);
        QVERIFY2(firstLike(seen, ending) < firstLike(seen, "REGISTER ", unregister),
            "the registration was removed before the call was hung up");

        // However busy the machine, the quit ends in a bound well above the program's own.
        QVERIFY2(toldAfter <= kLoadedBoundMs,
            qPrintable(QStringLiteral("the phone was told after %1 ms").arg(toldAfter)));
        QVERIFY2(endedAfter <= kLoadedBoundMs,
            qPrintable(QStringLiteral("the program ended %1 ms after the request").arg(endedAfter)));
    }

    // A registrar that no longer answers: the program still ends within the bound (and the
    // moment its process needs to end), and says what it could not end.
    void aHangingServerHoldsTheQuitNoLongerThanTheBound()
    {
        ProgramWindow app { QStringLiteral(QV_APP_PATH) };
        app.setEnvironment(m_home.freshHome(kRun));
        app.setWorkingDirectory(qEnvironmentVariable("HOME"));
        SipBaresipPeer *peer = startWithCall(app, Call::talking);
        QVERIFY(peer);
        QVERIFY(m_plant->freeze());

        QElapsedTimer sinceQuit;
        sinceQuit.start();
        QVERIFY(quit(app, Way::sigterm));
        const std::optional<int> code = app.waitForExit(kWaitMs);
        const qint64 endedAfter = sinceQuit.elapsed();
        const QString log = app.log().right(6000);
        std::printf("figure quit_hanging_registrar_ended_ms %lld\n", endedAfter);
        std::fflush(stdout);
        QVERIFY2(code == 0, qPrintable(log));
        // It gave the registrar its whole bound (it cannot have ended sooner), and did not wait
        // for it for ever.
        QVERIFY2(endedAfter >= kBoundMs - 100,
            qPrintable(QStringLiteral("the program ended %1 ms after the signal").arg(endedAfter)));
        QVERIFY2(endedAfter <= kLoadedBoundMs,
            qPrintable(QStringLiteral("the program ended %1 ms after the signal").arg(endedAfter)));
        QVERIFY2(log.contains(QStringLiteral("closing the application: a call could not be ended: "))
                && log.contains(QStringLiteral("with %1: BYE not answered").arg(kAnswering)),
            qPrintable(log));
        QVERIFY2(
            log.contains(QStringLiteral("closing the application: the registration could not be removed")),
            qPrintable(log));
    }
};

QV_PRIVATE_NETWORK_TEST_MAIN(TstXvfbQuitHangsUp)

#include "tst_xvfb_quit_hangs_up.moc"
