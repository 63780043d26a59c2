// Calls between our user agents through kamailio with the real media engine: audio
// decoded at the far end and DTMF received there as telephone-events.

#include "media/gst_media_engine.h"
#include "media/gst_media_session.h"
#include "support/kamailio_server.h"
#include "support/sip_test_agent.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int waitMs = 10000;

GstMediaEngine::Config testMedia()
{
    GstMediaEngine::Config config;
    config.loopbackOnly = true;
    config.testAudio = true;
    config.gatheringTimeoutMs = 1000;
    return config;
}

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

private:
    struct Pair
    {
        std::unique_ptr<SipTestAgent> caller;
        std::unique_ptr<SipTestAgent> callee;
        QPointer<SipCall> out;
        QPointer<SipCall> in;
    };
    bool connectPair(Pair &pair, const char *name);

    std::unique_ptr<KamailioServer> m_server;
    std::unique_ptr<GstMediaEngine> m_media;
};

void TestSipAudio::initTestCase()
{
    m_server = std::make_unique<KamailioServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    m_media = std::make_unique<GstMediaEngine>(testMedia());
}

void TestSipAudio::cleanupTestCase()
{
    m_server.reset();
}

bool TestSipAudio::connectPair(Pair &pair, const char *name)
{
    pair.caller = std::make_unique<SipTestAgent>(
        *m_server, QStringLiteral("%1caller").arg(QLatin1String(name)), true, m_media.get());
    pair.callee = std::make_unique<SipTestAgent>(
        *m_server, QStringLiteral("%1callee").arg(QLatin1String(name)), true, m_media.get());
    pair.caller->start();
    pair.callee->start();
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
    pair.in = pair.callee->incomingCalls().first();
    pair.in->answer({});
    return QTest::qWaitFor(
        [&] {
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
    QTRY_VERIFY_WITH_TIMEOUT(out->isDtmfNegotiated(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(in->decodedBuffers() > 5, waitMs);
    QString received;
    connect(in, &MediaSession::dtmfReceived, this, [&](QChar tone) { received += tone; });
    QVERIFY(pair.out->sendDtmf(QStringLiteral("159#*0")));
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
    const quint64 before = out->decodedBuffers();
    QTRY_VERIFY_WITH_TIMEOUT(out->decodedBuffers() > before + 10, waitMs);
    pair.out->terminate();
}

QTEST_GUILESS_MAIN(TestSipAudio)
#include "tst_sip_audio.moc"
