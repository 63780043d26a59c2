// Calls between our user agents through kamailio with the real media engine: audio
// decoded at the far end and DTMF received there as telephone-events, with Opus and with
// callers that offer only G.711.

#include "media/gst_media_engine.h"
#include "media/gst_media_session.h"
#include "support/kamailio_server.h"
#include "support/sip_fake_media.h"
#include "support/sip_test_agent.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

// Each case registers two agents at one shared kamailio server, calls from one to the other and
// then polls the media sessions or recorded events at either end until audio, hold state or digits
// are as expected. The server and the default engine are made once in initTestCase and lent to the
// agents. connectPair builds the connected calls; the refusal case sets up its own agents, as its
// call must not connect. Waits on calls run the event loop, which both ends need since they live
// in this process, and give up after waitMs.
constexpr int waitMs = 10000;

// The codec chosen here matters for the side that places the call: answersCallersWithoutOpus
// passes PCMU or PCMA for its caller, while the callee keeps the engine made with Opus.
GstMediaEngine::Config testMedia(AudioCodecKind offerCodec = AudioCodecKind::opus)
{
    GstMediaEngine::Config config;
    config.loopbackOnly = true;
    config.testAudio = true;
    config.gatheringTimeoutMs = 1000;
    config.offerCodec = offerCodec;
    return config;
}

// A caller whose only audio codec is G.722, which calls here do not carry.
class G722OnlySession : public SipFakeMediaSession
{
public:
    using SipFakeMediaSession::SipFakeMediaSession;

    QCoro::Task<QString> createOffer(MediaDirection direction) override
    {
        // The edits below are plain text matches, and QString leaves a text unchanged when a
        // pattern is absent. They must therefore fit what sdp() writes, payload numbers and line
        // ends included, or the offer would still carry Opus and the call would not be refused.
        QString offer = sdp(direction, 1);
        offer.replace(QStringLiteral(" 111 101\r\n"), QStringLiteral(" 9\r\n"));
        offer.replace(
            QStringLiteral("a=rtpmap:111 OPUS/48000/2\r\n"), QStringLiteral("a=rtpmap:9 G722/8000\r\n"));
        // Payload 101 has just left the list in the media line, so the lines describing it go as
        // well.
        offer.remove(QStringLiteral("a=rtpmap:101 telephone-event/48000\r\na=fmtp:101 0-16\r\n"));
        offers << offer;
        co_return offer;
    }
};

class G722OnlyMedia : public MediaEngine
{
public:
    std::unique_ptr<MediaSession> createSession(const MediaOptions &options) override
    {
        return std::make_unique<G722OnlySession>(options);
    }
};

// Gives null both for a missing call and for media of another class, so the cases check the result
// before they use it.
GstMediaSession *gstMedia(SipCall *call)
{
    return call ? qobject_cast<GstMediaSession *>(call->media()) : nullptr;
}

} // namespace

class TestSipAudio : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void audioFlowsBothWays();
    void dtmfArrivesAsTelephoneEvents();
    void holdStopsAndResumeRestartsTheAudio();
    void answersCallersWithoutOpus_data();
    void answersCallersWithoutOpus();
    void refusesAnOfferWithoutACommonCodecBeforeRinging();

private:
    // The calls are held by QPointer because they belong to the agents' side: if a call object is
    // deleted while the event loop runs, its pointer here turns null instead of dangling.
    struct Pair
    {
        std::unique_ptr<SipTestAgent> caller;
        std::unique_ptr<SipTestAgent> callee;
        QPointer<SipCall> out;
        QPointer<SipCall> in;
    };
    /// Registers a caller (with its own engine when given) and a callee, and connects a call.
    bool connectPair(Pair &pair, const char *name, MediaEngine *callerMedia = nullptr);

    std::unique_ptr<KamailioServer> m_server;
    // Agents receive this engine as a raw pointer, so it is kept for the whole run and not made
    // per case.
    std::unique_ptr<GstMediaEngine> m_media;
};

void TestSipAudio::initTestCase()
{
    m_server = std::make_unique<KamailioServer>();
    // A failure here makes Qt Test skip the cases, which could not register without the server.
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    m_media = std::make_unique<GstMediaEngine>(testMedia());
}

void TestSipAudio::cleanupTestCase()
{
    m_server.reset();
}

// Returns false at the first step that does not finish, leaving the pair partly filled. There are
// three waits of up to waitMs each, so a failure can take about 30 seconds. The name keeps the
// users of one case apart from those of another: "flow" gives "flowcaller" and "flowcallee".
bool TestSipAudio::connectPair(Pair &pair, const char *name, MediaEngine *callerMedia)
{
    pair.caller = std::make_unique<SipTestAgent>(*m_server,
        QStringLiteral("%1caller").arg(QLatin1String(name)), true, callerMedia ? callerMedia : m_media.get());
    pair.callee = std::make_unique<SipTestAgent>(
        *m_server, QStringLiteral("%1callee").arg(QLatin1String(name)), true, m_media.get());
    pair.caller->start();
    pair.callee->start();
    // Both registrations come before the call, because the callee is reached by its user name
    // through the server.
    if (!QTest::qWaitFor(
            [&] {
                return pair.caller->registration() == SipRegistrationState::registered
                    && pair.callee->registration() == SipRegistrationState::registered;
            },
            waitMs))
        return false;
    pair.out = pair.caller->agent().call(pair.callee->user(), {});
    if (!QTest::qWaitFor([&] { return !pair.callee->incomingCalls().isEmpty(); }, waitMs))
        return false;
    // The callee was created for this pair, so its first incoming call is the one just placed.
    pair.in = pair.callee->incomingCalls().first();
    pair.in->answer({});
    return QTest::qWaitFor(
        [&] {
            // The two ends reach the confirmed state separately, so one alone would not show that
            // the call stands.
            return pair.out && pair.in && pair.out->sessionState() == SipSessionState::confirmed
                && pair.in->sessionState() == SipSessionState::confirmed;
        },
        waitMs);
}

void TestSipAudio::audioFlowsBothWays()
{
    Pair pair;
    QVERIFY(connectPair(pair, "flow"));
    GstMediaSession *out = gstMedia(pair.out);
    GstMediaSession *in = gstMedia(pair.in);
    QVERIFY(out && in);
    // 20 ms frames: 25 buffers are half a second of decoded audio
    QTRY_VERIFY_WITH_TIMEOUT(in->decodedBuffers() > 25, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(out->decodedBuffers() > 25, waitMs);
    pair.out->terminate();
    QTRY_VERIFY_WITH_TIMEOUT(pair.callee->hasEvent(pair.in->callId(), SipCallEvent::ended), waitMs);
}

void TestSipAudio::dtmfArrivesAsTelephoneEvents()
{
    Pair pair;
    QVERIFY(connectPair(pair, "dtmf"));
    GstMediaSession *in = gstMedia(pair.in);
    GstMediaSession *out = gstMedia(pair.out);
    QVERIFY(in && out);
    // Digits wait for the negotiation and for audio decoded at the callee, which shows that the
    // path they will take is already open.
    QTRY_VERIFY_WITH_TIMEOUT(out->isDtmfNegotiated(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(in->decodedBuffers() > 5, waitMs);
    QString received;
    // Connected before sending, so that the first tone cannot be missed.
    connect(in, &MediaSession::dtmfReceived, this, [&](QChar tone) { received += tone; });
    QVERIFY(pair.out->sendDtmf(QStringLiteral("159#*0")));
    // Comparing the whole string checks order, loss and repetition together: a "1" reported twice
    // would give "1159#*0" and never match.
    QTRY_COMPARE_WITH_TIMEOUT(received, QStringLiteral("159#*0"), waitMs);
    pair.in->terminate();
}

void TestSipAudio::holdStopsAndResumeRestartsTheAudio()
{
    Pair pair;
    QVERIFY(connectPair(pair, "hold"));
    GstMediaSession *in = gstMedia(pair.in);
    GstMediaSession *out = gstMedia(pair.out);
    QVERIFY(in && out);
    QTRY_VERIFY_WITH_TIMEOUT(out->decodedBuffers() > 5, waitMs);
    // the holding side offers sendonly: it hears nothing, the held side sends nothing
    auto holding = pair.out->hold();
    QTRY_VERIFY_WITH_TIMEOUT(pair.in->isRemoteHold(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!out->isReceiving(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!in->isSending(), waitMs);
    auto resuming = pair.out->unhold();
    QTRY_VERIFY_WITH_TIMEOUT(!pair.in->isRemoteHold(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(out->isReceiving() && in->isSending(), waitMs);
    // The baseline is taken after the resume, so audio decoded before the hold cannot satisfy the
    // check: with 40 buffers counted here, the next line waits for at least 51.
    const quint64 before = out->decodedBuffers();
    QTRY_VERIFY_WITH_TIMEOUT(out->decodedBuffers() > before + 10, waitMs);
    pair.out->terminate();
}

// The codec is stored as an int, which a test table takes without a registered metatype, and is
// cast back in the test. The name becomes the prefix of the user names.
void TestSipAudio::answersCallersWithoutOpus_data()
{
    QTest::addColumn<int>("offered");
    QTest::addColumn<QString>("name");
    QTest::newRow("PCMU only") << int(AudioCodecKind::pcmu) << "pcmu";
    QTest::newRow("PCMA only") << int(AudioCodecKind::pcma) << "pcma";
}

void TestSipAudio::answersCallersWithoutOpus()
{
    QFETCH(int, offered);
    QFETCH(QString, name);
    // Declared before the pair so that it is destroyed after the agents, which use it through a
    // raw pointer.
    GstMediaEngine g711(testMedia(AudioCodecKind(offered)));
    Pair pair;
    QVERIFY(connectPair(pair, qPrintable(name), &g711));
    // it rang, was answered and stands
    QVERIFY(pair.callee->hasEvent(pair.in->callId(), SipCallEvent::progress));
    GstMediaSession *out = gstMedia(pair.out);
    GstMediaSession *in = gstMedia(pair.in);
    QVERIFY(out && in);
    // The callee's own engine is set to offer Opus, so equal kinds at both ends show that it
    // followed the caller's offer.
    QCOMPARE(int(in->codec().kind), offered);
    QCOMPARE(int(out->codec().kind), offered);
    QVERIFY(!pair.callee->hasEvent(pair.in->callId(), SipCallEvent::failed));
    // 20 ms packets: 25 are half a second of audio, each way
    QTRY_VERIFY_WITH_TIMEOUT(in->decodedBuffers() > 25, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(out->decodedBuffers() > 25, waitMs);
    // telephone-events go at the codec's clock rate
    QTRY_VERIFY_WITH_TIMEOUT(in->isDtmfNegotiated() && out->isDtmfNegotiated(), waitMs);
    QString received;
    connect(in, &MediaSession::dtmfReceived, this, [&](QChar tone) { received += tone; });
    QVERIFY(pair.out->sendDtmf(QStringLiteral("7#")));
    QTRY_COMPARE_WITH_TIMEOUT(received, QStringLiteral("7#"), waitMs);
    pair.in->terminate();
    // Here the callee hangs up and the caller must notice, the reverse of audioFlowsBothWays.
    QTRY_VERIFY_WITH_TIMEOUT(pair.caller->hasEvent(pair.out->callId(), SipCallEvent::ended), waitMs);
}

void TestSipAudio::refusesAnOfferWithoutACommonCodecBeforeRinging()
{
    // Must outlive the caller below, which works with it through a pointer.
    G722OnlyMedia g722;
    SipTestAgent caller(*m_server, QStringLiteral("g722caller"), true, &g722);
    SipTestAgent callee(*m_server, QStringLiteral("g722callee"), true, m_media.get());
    caller.start();
    callee.start();
    QTRY_VERIFY_WITH_TIMEOUT(caller.registration() == SipRegistrationState::registered
            && callee.registration() == SipRegistrationState::registered,
        waitMs);
    QPointer<SipCall> out = caller.agent().call(callee.user(), {});
    QVERIFY(out);
    QTRY_VERIFY_WITH_TIMEOUT(caller.hasEvent(out->callId(), SipCallEvent::failed), waitMs);
    // The wait above has made sure that a failed report exists, so the result can be dereferenced.
    QCOMPARE(caller.lastReport(out->callId(), SipCallEvent::failed)->cause.statusCode, 488);
    // the agent never rang: no call was reported, no 180 went out
    QVERIFY(!caller.hasEvent(out->callId(), SipCallEvent::progress));
    QVERIFY(callee.incomingCalls().isEmpty());
    // Looks at the user agent's own list besides the recorded incoming calls, so a call object
    // left behind by the refusal would show.
    QVERIFY(callee.agent().calls().isEmpty());
}

QTEST_GUILESS_MAIN(TestSipAudio)
#include "tst_sip_audio.moc"
