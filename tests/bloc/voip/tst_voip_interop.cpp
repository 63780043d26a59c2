// The telephony controller as the main page's provider makes it, on our user agent with the
// media engines the app builds (test tones, loopback ICE), meets baresip phones through the
// telephony plant that scripts/run starts (kamailio, with rtpengine between the agent's WebRTC
// and the phones' plain RTP):
//   - a customer's phone transferred blindly and attended to a second phone, which rings,
//     answers and talks with the customer (each hears the other's tone);
//   - a transfer the target refuses or never answers: the agent is told why and keeps the
//     customer, who talks with the agent still;
//   - digits pressed on the dial pad reach the phone as telephone-events on calls both ways,
//     with PCMU and with Opus (baresip takes events at 8 kHz only), and the phone's digits
//     reach the agent's media.
//
// The program runs in a network of its own where it can, with the plant's SIP on port 5060:
// a phone dials a transfer's target where the Refer-To names it (sip:2002@127.0.0.1), as the
// README's phones do. Elsewhere the phones send every request through the plant (an outbound
// proxy), and the Refer-To's address is left to the user agent's own test.

#include "bloc/dialer/dialer_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "media/gst_media_engine.h"
#include "media/native/native_media_engine.h"
#include "support/kamailio_desk.h"
#include "support/kamailio_server.h"
#include "support/private_network.h"
#include "support/sip_baresip_peer.h"

#include <QTest>

#include <map>
#include <memory>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

constexpr int waitMs = 10000;
constexpr int kCustomerHz = 1200;
constexpr int kTargetHz = 900;
// The test tones of the engines' microphones.
constexpr int kNativeAgentHz = 400;
constexpr int kWebrtcbinAgentHz = 440;
// How long a call rings before the plant gives up (408), in place of a PBX's minute.
constexpr int kRingSeconds = 6;

enum class Engine { native, webrtcbin };

bool g_isolated = false;

} // namespace

class TstVoipInterop : public QObject
{
    Q_OBJECT

private:
    KamailioDeskPeers m_peers;
    std::unique_ptr<KamailioServer> m_plant;
    std::map<std::pair<Engine, AudioCodecKind>, std::unique_ptr<MediaEngine>> m_engines;
    std::unique_ptr<KamailioDesk> m_desk;
    QList<VoIPError> m_errors;
    std::unique_ptr<SipBaresipPeer> m_customer; ///< the caller's phone (PCMU)
    std::unique_ptr<SipBaresipPeer> m_target; ///< the phone of a transfer's target
    QString m_targetUser;
    int m_users = 0;

    QString nextUser(const char *role)
    {
        return QStringLiteral("%1%2").arg(QLatin1String(role)).arg(++m_users);
    }

    /// The engine of the app's kind, offering `offerCodec` on the agent's own calls.
    MediaEngine &engine(Engine kind, AudioCodecKind offerCodec = AudioCodecKind::opus)
    {
        std::unique_ptr<MediaEngine> &made = m_engines[{ kind, offerCodec }];
        if (!made) {
            if (kind == Engine::native) {
                auto config = NativeMediaEngine::Config::fromEnvironment();
                config.offerCodec = offerCodec;
                made = std::make_unique<NativeMediaEngine>(config);
            } else {
                auto config = GstMediaEngine::Config::fromEnvironment();
                config.offerCodec = offerCodec;
                made = std::make_unique<GstMediaEngine>(config);
            }
        }
        return *made;
    }

    /// The agent's desk on that engine, up.
    bool openDesk(MediaEngine &media)
    {
        m_desk = std::make_unique<KamailioDesk>(nextUser("agent"));
        m_desk->open(media, *m_plant);
        m_errors.clear();
        connect(m_desk->bloc, &VoIPBloc::voipError, this, [this](VoIPError error) { m_errors << error; });
        return QTest::qWaitFor([this] { return m_desk->isUp(); }, waitMs);
    }

    std::unique_ptr<SipBaresipPeer> phone(
        const QString &user, const QString &codecs, int toneHz, bool autoAnswer)
    {
        auto made = std::make_unique<SipBaresipPeer>(SipBaresipPeer::Options { .user = user,
            .registrarPort = m_plant->sipPort(),
            .password = KamailioServer::passwordFor(user),
            .media = SipBaresipPeer::Media::plainRtp,
            .codecs = codecs,
            .toneHz = toneHz,
            .autoAnswer = autoAnswer,
            .viaPlant = !g_isolated });
        if (!made->start())
            qWarning().noquote() << made->error();
        return made;
    }

    /// The agent's desk on the app's engine, the customer's phone and the target's, all up;
    /// the customer has called the agent, who talks with it: the id of that call (empty when
    /// something did not come up).
    QString customerTalksWithTheAgent(const QString &targetCodecs, bool targetAnswers)
    {
        if (!openDesk(engine(Engine::native)))
            return {};
        m_targetUser = nextUser("target");
        m_customer = phone(nextUser("customer"), QStringLiteral("PCMU/8000/1"), kCustomerHz, false);
        m_target = phone(m_targetUser, targetCodecs, kTargetHz, targetAnswers);
        if (!m_customer->error().isEmpty() || !m_target->error().isEmpty())
            return {};
        return customerCalls(*m_customer);
    }

    /// The customer calls the agent, who picks up from the call page; the id of the talking call.
    QString customerCalls(SipBaresipPeer &customer)
    {
        const int before = int(m_desk->state().calls.size());
        if (!customer.command(QStringLiteral("dial"),
                QStringLiteral("sip:%1@127.0.0.1:%2").arg(m_desk->user).arg(m_plant->sipPort())))
            return {};
        if (!QTest::qWaitFor([&] { return m_desk->state().calls.size() > before; }, waitMs))
            return {};
        QString id = m_desk->state().calls.last().callId();
        m_desk->bloc->accept(id);
        if (!QTest::qWaitFor([&] { return m_desk->talking(id); }, waitMs)
            || !customer.waitForEvent(QStringLiteral("CALL_ESTABLISHED"), waitMs))
            return {};
        return id;
    }

    static QString eventsOf(const SipBaresipPeer &phone)
    {
        QStringList types;
        for (const QJsonObject &event : phone.events())
            types << event.value(QStringLiteral("type")).toString() + QLatin1Char(' ')
                    + event.value(QStringLiteral("param")).toString();
        return types.join(QLatin1Char('\n'));
    }

    /// Presses the keys on the agent's dial pad, one at a time as fingers do.
    void press(const QString &keys)
    {
        DialerBloc *pad = m_desk->dialer();
        for (const QChar key : keys) {
            pad->pressDigit(QString(key));
            QTest::qWait(400);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_peers.open(&error), qPrintable(error));
        // the app's engines with test tones on 127.0.0.1, where the relay offers its media
        qputenv("QV_MEDIA_LOOPBACK", "1");
        qputenv("QV_MEDIA_TEST_AUDIO", "1");
        m_plant = std::make_unique<KamailioServer>(
            KamailioServer::Options { .relay = true, .ringSeconds = kRingSeconds });
        if (g_isolated)
            m_plant->setSipPort(5060);
        else
            qInfo("no network of our own: the phones reach the plant as their outbound proxy");
        QVERIFY2(m_plant->start(), qPrintable(m_plant->error()));
    }

    void cleanupTestCase()
    {
        m_plant.reset();
        m_engines.clear();
        m_peers.close();
    }

    void init() { QVERIFY(m_peers.service.reset()); }

    void cleanup()
    {
        if (m_desk) {
            m_desk->closeController();
            // The history refreshes of the last ended calls finish before their repositories go.
            QTest::qWait(1000);
            m_desk->clear();
        }
        m_desk.reset();
        m_customer.reset();
        m_target.reset();
    }

    void blindTransfer_data()
    {
        QTest::addColumn<QString>("target"); // what the target's phone does
        QTest::addColumn<VoIPError>("told");
        QTest::newRow("answers") << "answers" << VoIPError::transferError;
        QTest::newRow("refuses") << "refuses" << VoIPError::transferBusyError;
        QTest::newRow("never answers") << "rings" << VoIPError::transferNoAnswerError;
    }

    // The agent transfers the customer blindly to 2002's phone, which rings. When it answers,
    // the customer and the target talk and the agent has no call left. When it refuses or
    // rings until the plant gives up, the agent is told why and still talks with the customer,
    // whose phone kept the agent's call all along.
    void blindTransfer()
    {
        QFETCH(QString, target);
        QFETCH(VoIPError, told);
        const QString id = customerTalksWithTheAgent(QStringLiteral("PCMU/8000/1"), false);
        QVERIFY2(!id.isEmpty(), qPrintable(m_customer ? m_customer->output() : QString()));
        SipBaresipPeer *customer = m_customer.get();
        SipBaresipPeer *callee = m_target.get();

        m_desk->bloc->blindTransfer(m_targetUser);
        QVERIFY2(
            callee->waitForEvent(QStringLiteral("CALL_INCOMING"), waitMs), qPrintable(customer->output()));
        // the agent keeps the customer while the target rings
        QVERIFY(m_desk->talking(id));
        if (target == QLatin1String("answers")) {
            QVERIFY(callee->command(QStringLiteral("accept")));
            QVERIFY(callee->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), waitMs));
            QVERIFY(customer->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), waitMs, 2));
            QTRY_VERIFY_WITH_TIMEOUT(m_desk->state().calls.isEmpty(), waitMs);
            QVERIFY2(callee->waitToHear(kCustomerHz, waitMs), "the target does not hear the customer");
            QVERIFY2(customer->waitToHear(kTargetHz, waitMs), "the customer does not hear the target");
            QVERIFY(m_errors.isEmpty());
            QVERIFY(customer->command(QStringLiteral("hangup")));
            QVERIFY(callee->waitForEvent(QStringLiteral("CALL_CLOSED"), waitMs));
            return;
        }
        if (target == QLatin1String("refuses"))
            QVERIFY(callee->command(QStringLiteral("hangup")));
        QTRY_VERIFY_WITH_TIMEOUT(m_errors.contains(told), (kRingSeconds + 10) * 1000);
        QCOMPARE(m_errors, QList<VoIPError> { told });
        QVERIFY(!voipErrorText(told).isEmpty());
        // the customer's phone ended only its attempt: the call with the agent goes on
        QVERIFY(callee->waitForEvent(QStringLiteral("CALL_CLOSED"), waitMs));
        QTest::qWait(1000);
        QCOMPARE(customer->eventCount(QStringLiteral("CALL_CLOSED")), 1);
        QVERIFY(m_desk->talking(id));
        QCOMPARE(m_desk->state().calls.size(), 1);
        m_desk->bloc->end(id);
        QVERIFY(customer->waitForEvent(QStringLiteral("CALL_CLOSED"), waitMs, 2));
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->state().calls.isEmpty(), waitMs);
    }

    // The agent holds the customer, calls the target, talks, and joins the two. baresip takes
    // the customer's call as a new one (it knows no Replaces): it rings there and is answered,
    // the customer and the target talk, and the agent leaves both calls.
    void attendedTransfer()
    {
        // the agent's own calls offer Opus; the customer's, PCMU
        const QString withCustomer
            = customerTalksWithTheAgent(QStringLiteral("opus/48000/2,PCMU/8000/1"), true);
        QVERIFY2(!withCustomer.isEmpty(), qPrintable(m_customer ? m_customer->output() : QString()));
        SipBaresipPeer *customer = m_customer.get();
        SipBaresipPeer *callee = m_target.get();
        const QString targetUser = m_targetUser;
        m_desk->bloc->hold(withCustomer);
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->state().calls.value(withCustomer)->isOnHold(), waitMs);

        m_desk->bloc->callNumber(targetUser);
        QVERIFY(callee->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->talkingWith(targetUser).has_value(), waitMs);
        const QString withTarget = m_desk->talkingWith(targetUser)->callId();
        QTRY_COMPARE_WITH_TIMEOUT(
            m_desk->state().activeCall ? m_desk->state().activeCall->callId() : QString(), withTarget,
            waitMs);

        // the agent talks with the target first; baresip names its recordings by the second
        // they start, so the transferred call starts in a later one
        QVERIFY2(callee->waitToHear(kNativeAgentHz, waitMs), "the target does not hear the agent");
        QTest::qWait(1100);
        m_desk->bloc->attendedTransfer(withCustomer);
        // it takes the customer's call as a second one, answered by itself
        QVERIFY2(callee->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), waitMs, 2),
            qPrintable(eventsOf(*callee)));
        QVERIFY(customer->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), waitMs, 2));
        // the customer's leg ends once the transfer is taken, the target's after its grace
        QTRY_VERIFY_WITH_TIMEOUT(!m_desk->state().calls.value(withCustomer), waitMs);
        QTest::qWait(500);
        QVERIFY2(m_desk->state().calls.value(withTarget), "the target ended the replaced call itself");
        m_desk->timers.advance(3000ms);
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->state().calls.isEmpty(), waitMs);
        QVERIFY(m_errors.isEmpty());
        QVERIFY2(callee->waitToHear(kCustomerHz, waitMs), "the target does not hear the customer");
        QVERIFY2(customer->waitToHear(kTargetHz, waitMs), "the customer does not hear the target");
        QCOMPARE(callee->eventCount(QStringLiteral("CALL_CLOSED")), 1); // the agent's call only
        QVERIFY(customer->command(QStringLiteral("hangup")));
        QVERIFY(callee->waitForEvent(QStringLiteral("CALL_CLOSED"), waitMs, 2));
    }

    void dialPadTonesReachThePhone_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("codec");
        QTest::addColumn<bool>("agentCalls");
        for (const Engine kind : { Engine::native, Engine::webrtcbin }) {
            for (const AudioCodecKind codec : { AudioCodecKind::pcmu, AudioCodecKind::opus }) {
                for (const bool agentCalls : { false, true }) {
                    QTest::addRow("%s, %s, %s", kind == Engine::native ? "native" : "webrtcbin",
                        codec == AudioCodecKind::opus ? "Opus" : "PCMU",
                        agentCalls ? "the agent calls" : "the phone calls")
                        << int(kind) << int(codec) << agentCalls;
                }
            }
        }
    }

    // The keys pressed on the dial pad during a call reach the phone as telephone-events; the
    // phone's keys reach the agent's media. Beside Opus they go at 8 kHz, the only rate baresip
    // sends or takes; the agent is never told that the call cannot carry them.
    void dialPadTonesReachThePhone()
    {
        QFETCH(int, kind);
        QFETCH(int, codec);
        QFETCH(bool, agentCalls);
        // A G.711 line offers G.711 on the agent's own calls (the relay does not transcode).
        QVERIFY(openDesk(engine(Engine(kind), agentCalls ? AudioCodecKind(codec) : AudioCodecKind::opus)));
        const QString codecs = AudioCodecKind(codec) == AudioCodecKind::opus ? QStringLiteral("opus/48000/2")
                                                                             : QStringLiteral("PCMU/8000/1");
        const QString user = nextUser("desk");
        auto desk = phone(user, codecs, kCustomerHz, agentCalls);
        QVERIFY2(desk->error().isEmpty(), qPrintable(desk->error()));
        QString id;
        if (agentCalls) {
            DialerBloc *pad = m_desk->dialer();
            pad->setPhoneNumber(user);
            pad->call();
            QVERIFY2(
                desk->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), waitMs), qPrintable(desk->output()));
            QTRY_VERIFY_WITH_TIMEOUT(m_desk->talkingWith(user).has_value(), waitMs);
            id = m_desk->talkingWith(user)->callId();
            pad->clear();
        } else {
            id = customerCalls(*desk);
            QVERIFY2(!id.isEmpty(), qPrintable(desk->output()));
        }
        SipCall *call = m_desk->sipCall(id);
        QVERIFY(call && call->media());
        QTRY_VERIFY_WITH_TIMEOUT(call->carriesDtmf(), waitMs);
        QString heard;
        connect(call->media(), &MediaSession::dtmfReceived, this, [&heard](QChar tone) { heard += tone; });
        // keys are pressed once the other side is heard, as a caller types to a menu it hears
        QVERIFY2(
            desk->waitToHear(Engine(kind) == Engine::native ? kNativeAgentHz : kWebrtcbinAgentHz, waitMs),
            "the phone does not hear the agent");

        press(QStringLiteral("15#"));
        QTRY_VERIFY2_WITH_TIMEOUT(desk->receivedDigits() == QStringLiteral("15#"),
            qPrintable(desk->receivedDigits() + QLatin1Char('\n') + desk->output()), waitMs);
        QCOMPARE(m_desk->dialer()->state().phoneNumber, QStringLiteral("15#"));
        QVERIFY(desk->pressKeys(QStringLiteral("47*")));
        QTRY_COMPARE_WITH_TIMEOUT(heard, QStringLiteral("47*"), waitMs);
        QVERIFY(!m_errors.contains(VoIPError::noKeyTonesError));

        m_desk->bloc->end(id);
        QVERIFY(desk->waitForEvent(QStringLiteral("CALL_CLOSED"), waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->state().calls.isEmpty(), waitMs);
    }
};

int main(int argc, char **argv)
{
    // Before any thread: what the program starts shares the network of its own.
    QString error;
    g_isolated = enterPrivateNetwork(&error);
    QCoreApplication app(argc, argv);
    TstVoipInterop test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_voip_interop.moc"
