// Calls' media on the engine of our own, both ends in this process: against itself and
// against the webrtcbin engine in either role, with Opus and G.711; digits, hold, mute,
// packet times, a peer without RTP/RTCP multiplexing, bad offers, failures and teardown.

#include "media/gst_media_engine.h"
#include "media/gst_media_session.h"
#include "media/native/call_sdp.h"
#include "media/native/native_media_engine.h"
#include "media/native/native_media_session.h"
#include "media/sdp_text.h"
#include "support/media_loopback.h"

#include "media/native/dtls_transport.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

using namespace qv;

namespace {

enum class End { native, webrtcbin };

NativeMediaEngine::Config nativeConfig(AudioCodecKind offerCodec = AudioCodecKind::opus)
{
    NativeMediaEngine::Config config;
    config.loopbackOnly = true;
    config.testAudio = true;
    config.offerCodec = offerCodec;
    return config;
}

// A baresip 1.0 offer with ICE and DTLS-SRTP: RTP and RTCP on two ports, no BUNDLE.
const char kBaresipOffer[]
    = "v=0\r\n"
      "o=- 545596404 626670151 IN IP4 127.0.0.1\r\n"
      "s=-\r\n"
      "c=IN IP4 127.0.0.1\r\n"
      "t=0 0\r\n"
      "a=tool:baresip 1.0.0\r\n"
      "a=ice-ufrag:rtRnK6W\r\n"
      "a=ice-pwd:3mHpECnlvLsEjVaXCJC4NlFezQfy0jS\r\n"
      "a=setup:actpass\r\n"
      "a=fingerprint:SHA-256 "
      "4D:3E:1E:6C:C3:FD:23:19:FE:7E:CD:75:BD:4C:F6:0D:B0:3E:68:94:D8:74:96:A8:78:E3:A0:CE:D7:5C:30:86\r\n"
      "m=audio 6706 UDP/TLS/RTP/SAVPF 96 0 8 101\r\n"
      "c=IN IP4 127.0.0.1\r\n"
      "a=rtpmap:96 opus/48000/2\r\n"
      "a=fmtp:96 stereo=0;sprop-stereo=0\r\n"
      "a=rtpmap:0 PCMU/8000\r\n"
      "a=rtpmap:8 PCMA/8000\r\n"
      "a=rtpmap:101 telephone-event/8000\r\n"
      "a=fmtp:101 0-15\r\n"
      "a=rtcp:6707 IN IP4 127.0.0.1\r\n"
      "a=sendrecv\r\n"
      "a=label:1\r\n"
      "a=rtcp-rsize\r\n"
      "a=ssrc:4098729368 cname:sip:caller@127.0.0.1:5190\r\n"
      "a=minptime:20\r\n"
      "a=ptime:20\r\n"
      "a=candidate:c0000202 1 UDP 2113929471 127.0.0.1 6706 typ host\r\n"
      "a=candidate:c0000202 2 UDP 2113929470 127.0.0.1 6707 typ host\r\n";

} // namespace

class TestMediaNativeSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void audioFlowsBothWays_data();
    void audioFlowsBothWays();
    void digitsArriveBothWays_data();
    void digitsArriveBothWays();
    void holdAndResume_data();
    void holdAndResume();
    void muteStopsSending();
    void packetTimeFollowsThePeer_data();
    void packetTimeFollowsThePeer();
    void answersAPeerWithoutMultiplexing();
    void readsThePeersFecAndSenders_data();
    void readsThePeersFecAndSenders();
    void refusesOffersItCannotAnswer_data();
    void refusesOffersItCannotAnswer();
    void strangersHandshakeDoesNotHoldTheCallUp_data();
    void strangersHandshakeDoesNotHoldTheCallUp();
    void foreignCertificateFailsTheCall();
    void peerGoneFailsTheCall();
    void closeReleasesTheMedia();

private:
    std::unique_ptr<MediaSession> make(End end, AudioCodecKind offerCodec = AudioCodecKind::opus);
    static quint64 decoded(MediaSession *session);
    static bool waitForMoreAudio(MediaSession *session, quint64 count, int timeoutMs = 4000);
    static bool staysSilent(MediaSession *session, int ms = 600);

    NativeMediaEngine m_native { nativeConfig() };
    NativeMediaEngine m_nativePcmu { nativeConfig(AudioCodecKind::pcmu) };
    NativeMediaEngine m_nativePcma { nativeConfig(AudioCodecKind::pcma) };
    GstMediaEngine m_gst { test::loopbackMediaConfig() };
};

std::unique_ptr<MediaSession> TestMediaNativeSession::make(End end, AudioCodecKind offerCodec)
{
    if (end == End::webrtcbin) {
        GstMediaEngine::Config config = test::loopbackMediaConfig();
        config.offerCodec = offerCodec;
        return GstMediaEngine(config).createSession({});
    }
    switch (offerCodec) {
    case AudioCodecKind::pcmu:
        return m_nativePcmu.createSession({});
    case AudioCodecKind::pcma:
        return m_nativePcma.createSession({});
    case AudioCodecKind::opus:
        break;
    }
    return m_native.createSession({});
}

quint64 TestMediaNativeSession::decoded(MediaSession *session)
{
    if (auto *native = qobject_cast<NativeMediaSession *>(session))
        return native->decodedBuffers();
    if (auto *gst = qobject_cast<GstMediaSession *>(session))
        return gst->decodedBuffers();
    return 0;
}

bool TestMediaNativeSession::waitForMoreAudio(MediaSession *session, quint64 count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return decoded(session) > count; }, timeoutMs);
}

bool TestMediaNativeSession::staysSilent(MediaSession *session, int ms)
{
    QTest::qWait(400);
    const quint64 before = decoded(session);
    QTest::qWait(ms);
    return decoded(session) <= before + 1;
}

namespace {

QCoro::Task<> negotiate(MediaSession &caller, MediaSession &callee)
{
    const QString offer = co_await caller.createOffer(MediaDirection::sendrecv);
    const QString answer = co_await callee.createAnswer(offer);
    co_await caller.setRemoteAnswer(answer);
}

QCoro::Task<QString> reoffer(MediaSession &from, MediaSession &to, MediaDirection direction)
{
    const QString offer = co_await from.createOffer(direction);
    const QString answer = co_await to.createAnswer(offer);
    co_await from.setRemoteAnswer(answer);
    co_return answer;
}

void addPairs()
{
    QTest::addColumn<int>("callerEnd");
    QTest::addColumn<int>("calleeEnd");
    QTest::newRow("ours to ours") << int(End::native) << int(End::native);
    QTest::newRow("ours to webrtcbin") << int(End::native) << int(End::webrtcbin);
    QTest::newRow("webrtcbin to ours") << int(End::webrtcbin) << int(End::native);
}

} // namespace

void TestMediaNativeSession::audioFlowsBothWays_data()
{
    QTest::addColumn<int>("callerEnd");
    QTest::addColumn<int>("calleeEnd");
    QTest::addColumn<int>("codec");
    const int n = int(End::native);
    const int w = int(End::webrtcbin);
    QTest::newRow("ours to ours, Opus") << n << n << int(AudioCodecKind::opus);
    QTest::newRow("ours to webrtcbin, Opus") << n << w << int(AudioCodecKind::opus);
    QTest::newRow("webrtcbin to ours, Opus") << w << n << int(AudioCodecKind::opus);
    QTest::newRow("ours to ours, PCMU") << n << n << int(AudioCodecKind::pcmu);
    QTest::newRow("ours to webrtcbin, PCMA") << n << w << int(AudioCodecKind::pcma);
    QTest::newRow("webrtcbin to ours, PCMU") << w << n << int(AudioCodecKind::pcmu);
}

void TestMediaNativeSession::audioFlowsBothWays()
{
    QFETCH(int, callerEnd);
    QFETCH(int, calleeEnd);
    QFETCH(int, codec);
    auto caller = make(End(callerEnd), AudioCodecKind(codec));
    auto callee = make(End(calleeEnd));
    QSignalSpy callerStarted(caller.get(), &MediaSession::remoteAudioStarted);
    QSignalSpy calleeStarted(callee.get(), &MediaSession::remoteAudioStarted);
    QSignalSpy callerFailed(caller.get(), &MediaSession::failed);
    QSignalSpy calleeFailed(callee.get(), &MediaSession::failed);
    test::awaitTask(negotiate(*caller, *callee));
    QTRY_COMPARE_WITH_TIMEOUT(callerStarted.count(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(calleeStarted.count(), 1, 5000);
    const quint64 callerCount = decoded(caller.get());
    const quint64 calleeCount = decoded(callee.get());
    QTest::qWait(1000);
    // 20 or 40 ms packets: 25 or 50 in a second
    QVERIFY2(decoded(caller.get()) >= callerCount + 15, qPrintable(QString::number(decoded(caller.get()))));
    QVERIFY2(decoded(callee.get()) >= calleeCount + 15, qPrintable(QString::number(decoded(callee.get()))));
    // our ends heard the far end's tone, not only packets
    for (MediaSession *session : { caller.get(), callee.get() }) {
        if (auto *native = qobject_cast<NativeMediaSession *>(session)) {
            QVERIFY2(native->soundFrames() > 10, qPrintable(QString::number(native->soundFrames())));
            QCOMPARE(int(native->codec().kind), codec);
        }
    }
    QCOMPARE(callerStarted.count(), 1);
    QCOMPARE(callerFailed.count(), 0);
    QCOMPARE(calleeFailed.count(), 0);
}

void TestMediaNativeSession::digitsArriveBothWays_data()
{
    QTest::addColumn<int>("callerEnd");
    QTest::addColumn<int>("calleeEnd");
    QTest::addColumn<bool>("narrowbandOnly"); // the callee takes only events at 8 kHz
    for (const bool narrowbandOnly : { false, true }) {
        const char *events = narrowbandOnly ? "events at 8 kHz" : "events at 48 kHz";
        QTest::addRow("ours to ours, %s", events) << int(End::native) << int(End::native) << narrowbandOnly;
        QTest::addRow("ours to webrtcbin, %s", events)
            << int(End::native) << int(End::webrtcbin) << narrowbandOnly;
        QTest::addRow("webrtcbin to ours, %s", events)
            << int(End::webrtcbin) << int(End::native) << narrowbandOnly;
    }
}

// Digits go both ways as telephone-events while Opus goes on. Our offers name the events at
// 8 kHz beside those at Opus's 48 kHz, as WebRTC stacks do: a peer that takes only the 8 kHz
// ones (a desk phone, a gateway, baresip) gets them at that rate, and its own are heard.
void TestMediaNativeSession::digitsArriveBothWays()
{
    QFETCH(int, callerEnd);
    QFETCH(int, calleeEnd);
    QFETCH(bool, narrowbandOnly);
    auto caller = make(End(callerEnd));
    auto callee = make(End(calleeEnd));
    QString offer = test::awaitTask(caller->createOffer(MediaDirection::sendrecv));
    QCOMPARE(SdpText(offer).telephoneEventPayload(48000), std::optional<int>(101));
    QCOMPARE(SdpText(offer).telephoneEventPayload(8000), std::optional<int>(kNarrowbandEventPayload));
    if (narrowbandOnly) {
        offer.remove(QRegularExpression("a=(rtpmap|fmtp):101 [^\r]*\r\n"));
        offer.replace(QRegularExpression("(m=audio [^\r]*) 101( |\r)"), "\\1\\2");
    }
    const QString answer = test::awaitTask(callee->createAnswer(offer));
    const QString answered = narrowbandOnly
        ? QStringLiteral("a=rtpmap:%1 telephone-event/8000\r\n").arg(kNarrowbandEventPayload)
        : QStringLiteral("a=rtpmap:101 telephone-event/48000\r\n");
    QVERIFY2(answer.contains(answered) && answer.count(QLatin1String("telephone-event/")) == 1,
        qPrintable(answer));
    test::awaitTask(caller->setRemoteAnswer(answer));
    QVERIFY(caller->isDtmfNegotiated() && callee->isDtmfNegotiated());
    QVERIFY(waitForMoreAudio(callee.get(), 0) && waitForMoreAudio(caller.get(), 0));
    QString heardByCallee;
    QString heardByCaller;
    connect(callee.get(), &MediaSession::dtmfReceived, this, [&](QChar tone) { heardByCallee += tone; });
    connect(caller.get(), &MediaSession::dtmfReceived, this, [&](QChar tone) { heardByCaller += tone; });
    const QString all = "0123456789*#ABCD";
    QVERIFY(caller->sendDtmf(all, 60, 40));
    QVERIFY(callee->sendDtmf("5#", 80, 50));
    QVERIFY(!caller->sendDtmf("1x"));
    QVERIFY(QTest::qWaitFor(
        [&] { return heardByCallee.size() >= all.size() && heardByCaller.size() >= 2; }, 10000));
    QTest::qWait(300);
    QCOMPARE(heardByCallee, all);
    QCOMPARE(heardByCaller, QString("5#"));
    // the audio goes on after the digits
    QVERIFY(waitForMoreAudio(callee.get(), decoded(callee.get())));
    QVERIFY(waitForMoreAudio(caller.get(), decoded(caller.get())));
}

void TestMediaNativeSession::holdAndResume_data()
{
    addPairs();
}

void TestMediaNativeSession::holdAndResume()
{
    QFETCH(int, callerEnd);
    QFETCH(int, calleeEnd);
    auto caller = make(End(callerEnd));
    auto callee = make(End(calleeEnd));
    test::awaitTask(negotiate(*caller, *callee));
    QVERIFY(waitForMoreAudio(caller.get(), 0));
    QSignalSpy failed(caller.get(), &MediaSession::failed);

    // the caller holds: the far end stops sending to it
    caller->setRemoteAudioEnabled(false);
    const QString holdOffer = test::awaitTask(caller->createOffer(MediaDirection::sendonly));
    // our re-offer keeps the DTLS association with actpass, as browsers want it
    if (End(callerEnd) == End::native)
        QVERIFY(holdOffer.contains("a=setup:actpass\r\n"));
    const QString holdAnswer = test::awaitTask(callee->createAnswer(holdOffer));
    test::awaitTask(caller->setRemoteAnswer(holdAnswer));
    QVERIFY(holdAnswer.contains("a=recvonly\r\n"));
    QVERIFY(staysSilent(caller.get()));
    // then both: nothing flows
    const QString both = test::awaitTask(reoffer(*callee, *caller, MediaDirection::inactive));
    QVERIFY(both.contains("a=inactive\r\n"));
    QVERIFY(staysSilent(callee.get()));
    // resumed over the same transport
    caller->setRemoteAudioEnabled(true);
    test::awaitTask(reoffer(*caller, *callee, MediaDirection::sendrecv));
    QVERIFY(waitForMoreAudio(caller.get(), decoded(caller.get())));
    QVERIFY(waitForMoreAudio(callee.get(), decoded(callee.get())));
    QCOMPARE(failed.count(), 0);
}

void TestMediaNativeSession::muteStopsSending()
{
    auto caller = make(End::native);
    auto callee = make(End::webrtcbin);
    test::awaitTask(negotiate(*caller, *callee));
    QVERIFY(waitForMoreAudio(callee.get(), 0));
    caller->setMuted(true);
    QVERIFY(caller->isMuted());
    QVERIFY(staysSilent(callee.get()));
    QVERIFY(waitForMoreAudio(caller.get(), decoded(caller.get())));
    caller->setMuted(false);
    QVERIFY(waitForMoreAudio(callee.get(), decoded(callee.get())));
}

void TestMediaNativeSession::packetTimeFollowsThePeer_data()
{
    QTest::addColumn<int>("callerEnd");
    QTest::addColumn<int>("calleeEnd");
    QTest::addColumn<QString>("offeredPtime"); // the offer's ptime line becomes this; empty: removed
    QTest::addColumn<int>("callerFrameMs"); // what the caller receives
    const int n = int(End::native);
    const int w = int(End::webrtcbin);
    QTest::newRow("ours to webrtcbin, 40 ms") << n << w << "a=ptime:40" << 40;
    QTest::newRow("ours to webrtcbin asking 20 ms") << n << w << "a=ptime:20" << 20;
    QTest::newRow("webrtcbin to ours, 40 ms") << w << n << "a=ptime:40" << 40;
    QTest::newRow("webrtcbin to ours naming none") << w << n << "" << 20;
}

void TestMediaNativeSession::packetTimeFollowsThePeer()
{
    QFETCH(int, callerEnd);
    QFETCH(int, calleeEnd);
    QFETCH(QString, offeredPtime);
    QFETCH(int, callerFrameMs);
    auto caller = make(End(callerEnd));
    auto callee = make(End(calleeEnd));
    QString offer = test::awaitTask(caller->createOffer(MediaDirection::sendrecv));
    QVERIFY(offer.contains("a=ptime:40\r\n"));
    offer.replace("a=ptime:40\r\n", offeredPtime.isEmpty() ? QString() : offeredPtime + "\r\n");
    const QString answer = test::awaitTask(callee->createAnswer(offer));
    QVERIFY(answer.contains("a=ptime:40\r\n"));
    test::awaitTask(caller->setRemoteAnswer(answer));
    QVERIFY(waitForMoreAudio(caller.get(), 0) && waitForMoreAudio(callee.get(), 0));
    QTest::qWait(300);
    const quint64 callerBefore = decoded(caller.get());
    const quint64 calleeBefore = decoded(callee.get());
    QTest::qWait(2000);
    const double callerRate = double(decoded(caller.get()) - callerBefore) / 2.0;
    const double calleeRate = double(decoded(callee.get()) - calleeBefore) / 2.0;
    const double expected = 1000.0 / callerFrameMs;
    QVERIFY2(
        callerRate > expected * 0.7 && callerRate < expected * 1.3, qPrintable(QString::number(callerRate)));
    QVERIFY2(calleeRate > 25 * 0.7 && calleeRate < 25 * 1.3, qPrintable(QString::number(calleeRate)));
}

void TestMediaNativeSession::answersAPeerWithoutMultiplexing()
{
    auto session = make(End::native);
    QVERIFY(m_native.canAnswer(QString::fromLatin1(kBaresipOffer)));
    const QString answer = test::awaitTask(session->createAnswer(QString::fromLatin1(kBaresipOffer)));
    // RTP and RTCP on two ICE components, as offered; Opus with the offer's payload type
    QVERIFY2(!answer.contains("a=rtcp-mux"), qPrintable(answer));
    QVERIFY(answer.contains(QRegularExpression("a=rtcp:\\d+ IN IP4 127.0.0.1\r\n")));
    QVERIFY(answer.contains(QRegularExpression("a=candidate:\\S+ 1 UDP \\d+ 127.0.0.1 \\d+ typ host")));
    QVERIFY(answer.contains(QRegularExpression("a=candidate:\\S+ 2 UDP \\d+ 127.0.0.1 \\d+ typ host")));
    QVERIFY(answer.contains("m=audio "));
    QVERIFY(answer.contains(" UDP/TLS/RTP/SAVPF 96 101\r\n"));
    QVERIFY(answer.contains("a=rtpmap:96 opus/48000/2\r\n"));
    // our decoder takes in-band FEC
    QVERIFY(answer.contains("a=fmtp:96 minptime=10;useinbandfec=1\r\n"));
    QVERIFY(answer.contains("a=setup:active\r\n"));
    QVERIFY(answer.contains("a=fingerprint:sha-256 "));
    // no group, no mid: the offer had none; its events go at their own 8 kHz beside Opus
    QVERIFY(!answer.contains("a=group:"));
    QVERIFY(!answer.contains("a=mid:"));
    QVERIFY(answer.contains("a=rtpmap:101 telephone-event/8000\r\n"));
    QCOMPARE(int(SdpText(answer).direction()), int(MediaDirection::sendrecv));

    // an offer that names no DTLS role is the active side (RFC 4145): ours is the passive one
    QString roleless = QString::fromLatin1(kBaresipOffer);
    roleless.remove("a=setup:actpass\r\n");
    auto other = make(End::native);
    QVERIFY(test::awaitTask(other->createAnswer(roleless)).contains("a=setup:passive\r\n"));
}

void TestMediaNativeSession::readsThePeersFecAndSenders_data()
{
    QTest::addColumn<QString>("fmtp"); // replaces baresip's Opus fmtp line
    QTest::addColumn<bool>("fec");
    QTest::newRow("none asked") << "a=fmtp:96 stereo=0;sprop-stereo=0" << false;
    QTest::newRow("asked") << "a=fmtp:96 stereo=0;useinbandfec=1" << true;
    QTest::newRow("asked, spaced, upper case") << "a=fmtp:96 maxplaybackrate=48000; USEINBANDFEC=1" << true;
    QTest::newRow("refused") << "a=fmtp:96 useinbandfec=0" << false;
    QTest::newRow("for another format") << "a=fmtp:0 useinbandfec=1" << false;
}

// What our sender does follows the peer's SDP: FEC where its Opus decoder takes it, and
// the sender ids it names are those whose packets are always decrypted.
void TestMediaNativeSession::readsThePeersFecAndSenders()
{
    QFETCH(QString, fmtp);
    QFETCH(bool, fec);
    QString offer = QString::fromLatin1(kBaresipOffer);
    offer.replace("a=fmtp:96 stereo=0;sprop-stereo=0", fmtp);
    offer.replace("a=ssrc:4098729368 cname:sip:caller@127.0.0.1:5190\r\n",
        "a=ssrc:4098729368 cname:sip:caller@127.0.0.1:5190\r\na=ssrc:4098729368 msid:a b\r\n"
        "a=ssrc:17 cname:other\r\n");
    const native::RemoteMedia remote = native::RemoteMedia::parse(offer);
    QCOMPARE(remote.opusFec, fec);
    QCOMPARE(remote.ssrcs, (std::vector<std::uint32_t> { 4098729368u, 17u }));
}

void TestMediaNativeSession::refusesOffersItCannotAnswer_data()
{
    QTest::addColumn<QString>("remove"); // a pattern removed from the baresip offer
    QTest::addColumn<QString>("replace");
    QTest::addColumn<QString>("with");
    QTest::newRow("no fingerprint") << "a=fingerprint:[^\r]*\r\n" << QString() << QString();
    QTest::newRow("no ICE credentials") << "a=ice-(ufrag|pwd):[^\r]*\r\n" << QString() << QString();
    QTest::newRow("G.722 only") << "a=rtpmap:(96|0|8)[^\r]*\r\n"
                                << "UDP/TLS/RTP/SAVPF 96 0 8 101"
                                << "UDP/TLS/RTP/SAVPF 9";
    QTest::newRow("no audio") << QString() << "m=audio 6706"
                              << "m=video 6706";
}

void TestMediaNativeSession::refusesOffersItCannotAnswer()
{
    QFETCH(QString, remove);
    QFETCH(QString, replace);
    QFETCH(QString, with);
    QString offer = QString::fromLatin1(kBaresipOffer);
    if (!remove.isEmpty())
        offer.remove(QRegularExpression(remove));
    if (!replace.isEmpty())
        offer.replace(replace, with);
    QVERIFY(!m_native.canAnswer(offer));
    auto session = make(End::native);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::awaitTask(session->createAnswer(offer)));
}

void TestMediaNativeSession::strangersHandshakeDoesNotHoldTheCallUp_data()
{
    QTest::addColumn<QString>("stranger"); // its address, none when alone
    // a relay on the path that forwards whatever reaches its port, from its own (checked) address
    QTest::addColumn<bool>("relay");
    QTest::addColumn<int>("everyMs"); // a new hello this often
    QTest::newRow("alone") << QString() << false << 10;
    QTest::newRow("a stranger on another port") << QStringLiteral("127.0.0.1") << false << 10;
    QTest::newRow("a stranger on another address") << QStringLiteral("127.0.0.2") << false << 10;
    QTest::newRow("a stranger on another port, every 2 ms") << QStringLiteral("127.0.0.1") << false << 2;
    QTest::newRow("a stranger on another address, every 2 ms") << QStringLiteral("127.0.0.2") << false << 2;
    QTest::newRow("through a relay, alone") << QString() << true << 10;
    QTest::newRow("through a relay, a stranger on another port") << QStringLiteral("127.0.0.1") << true << 10;
    QTest::newRow("through a relay, a stranger on another address")
        << QStringLiteral("127.0.0.2") << true << 10;
    QTest::newRow("through a relay, a stranger on another port, every 2 ms")
        << QStringLiteral("127.0.0.1") << true << 2;
    QTest::newRow("through a relay, a stranger on another address, every 2 ms")
        << QStringLiteral("127.0.0.2") << true << 2;
}

// Someone who is not the peer sprays DTLS client hellos at the caller's media port (the
// caller is the DTLS server here) from the moment its offer is out until the call's audio
// flows, from another port of the peer's address or from another address: the handshake is
// made with the peer, and audio starts as without them.
//
// Through a relay that passes ICE and DTLS on as they are (both ends see only the relay's
// ports) the stranger sprays at the port the callee sees, and the relay forwards its hellos
// to the caller from the address the caller's checks validated: nothing but the certificate
// tells them from the peer's. Every 10 ms while the set-up lasts (until just after the
// answer) they come before, between and after the peer's; every 2 ms they go on until the
// audio flows (a hello between the caller's answer to the peer's hello and the peer's next
// flight cost the peer its handshake: 3.8 s without audio). The call must neither fail nor
// wait for much more than the stranger: a bound of 2.5 s after the answer, where the first
// audio comes within a few hundred ms.
void TestMediaNativeSession::strangersHandshakeDoesNotHoldTheCallUp()
{
    QFETCH(QString, stranger);
    QFETCH(bool, relay);
    QFETCH(int, everyMs);
    auto caller = make(End::native);
    auto callee = make(End::native);
    QSignalSpy callerStarted(caller.get(), &MediaSession::remoteAudioStarted);
    QSignalSpy callerFailed(caller.get(), &MediaSession::failed);
    QSignalSpy calleeFailed(callee.get(), &MediaSession::failed);
    QString offer = test::awaitTask(caller->createOffer(MediaDirection::sendrecv));
    const QRegularExpression hostCandidate("(a=candidate:\\S+ 1 UDP \\d+ 127.0.0.1 )(\\d+)( typ host)");
    const auto candidate = hostCandidate.match(offer);
    QVERIFY(candidate.hasMatch());
    const quint16 callerPort = quint16(candidate.captured(2).toUInt());
    quint16 port = callerPort; // where the stranger sprays

    // the relay: what reaches toCallee's port goes on to the caller from toCaller's port, and
    // what the caller sends there goes on to the callee (whose address it takes from the answer)
    QUdpSocket toCaller;
    QUdpSocket toCallee;
    quint16 calleePort = 0;
    // (the callee is farther from the relay than the stranger: what it sends takes 40 ms more)
    const auto forward = [this](QUdpSocket &from, QUdpSocket &through, const quint16 &to, quint16 far) {
        while (from.hasPendingDatagrams()) {
            QByteArray datagram(int(from.pendingDatagramSize()), 0);
            quint16 sender = 0;
            from.readDatagram(datagram.data(), datagram.size(), nullptr, &sender);
            if (!to)
                continue;
            if (sender == far)
                QTimer::singleShot(40, &through, [&through, datagram, to] {
                    through.writeDatagram(datagram, QHostAddress::LocalHost, to);
                });
            else
                through.writeDatagram(datagram, QHostAddress::LocalHost, to);
        }
    };
    const auto throughRelay = [&](QString sdp, quint16 relayPort) {
        const auto own = hostCandidate.match(sdp);
        sdp.replace(own.capturedStart(2), own.capturedLength(2), QString::number(relayPort));
        return sdp.replace(QRegularExpression("m=audio \\d+"), QStringLiteral("m=audio %1").arg(relayPort));
    };
    if (relay) {
        QVERIFY(toCaller.bind(QHostAddress::LocalHost, 0) && toCallee.bind(QHostAddress::LocalHost, 0));
        connect(&toCallee, &QUdpSocket::readyRead, this,
            [&] { forward(toCallee, toCaller, callerPort, calleePort); });
        connect(&toCaller, &QUdpSocket::readyRead, this, [&] { forward(toCaller, toCallee, calleePort, 0); });
        offer = throughRelay(offer, toCallee.localPort());
        port = toCallee.localPort();
    }

    QUdpSocket socket;
    QVERIFY(stranger.isEmpty() || socket.bind(QHostAddress(stranger), 0));
    const auto identity = native::DtlsIdentity::generate();
    std::vector<std::unique_ptr<native::DtlsTransport>> hellos;
    QTimer spray;
    connect(&spray, &QTimer::timeout, this, [&] {
        native::DtlsTransport::Callbacks callbacks;
        callbacks.send = [&](const std::uint8_t *data, std::size_t size) {
            socket.writeDatagram(
                reinterpret_cast<const char *>(data), qint64(size), QHostAddress::LocalHost, port);
        };
        hellos.push_back(std::make_unique<native::DtlsTransport>(identity, nullptr, callbacks));
        hellos.back()->start(native::DtlsTransport::Role::client, { { "sha-256", "00" } });
    });
    if (!stranger.isEmpty()) {
        spray.start(everyMs);
        QTest::qWait(200);
    }
    QString answer = test::awaitTask(callee->createAnswer(offer));
    if (relay) {
        const auto own = hostCandidate.match(answer);
        QVERIFY(own.hasMatch());
        calleePort = quint16(own.captured(2).toUInt());
        answer = throughRelay(answer, toCaller.localPort());
    }
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    test::awaitTask(caller->setRemoteAnswer(answer));
    if (relay && everyMs >= 10)
        QTimer::singleShot(300, &spray, &QTimer::stop);
    // (a generous bound: a handshake held up by strangers waits for the peer's retransmissions,
    // seconds, where it takes a fraction of one; the speed itself is the network bench's)
    QVERIFY2(callerStarted.count() > 0 || callerStarted.wait(2500),
        qPrintable(QStringLiteral("no audio %1 ms after the answer, %2 hellos")
                       .arg(sinceAnswer.elapsed())
                       .arg(hellos.size())));
    qInfo("first audio %lld ms after the answer, %zu hellos", qint64(sinceAnswer.elapsed()), hellos.size());
    spray.stop();
    QCOMPARE(callerFailed.count(), 0);
    QCOMPARE(calleeFailed.count(), 0);
    // the stranger went on all through the set-up
    QVERIFY(stranger.isEmpty() || hellos.size() >= 10);
}

void TestMediaNativeSession::foreignCertificateFailsTheCall()
{
    auto caller = make(End::native);
    auto callee = make(End::native);
    QSignalSpy failed(caller.get(), &MediaSession::failed);
    const QString offer = test::awaitTask(caller->createOffer(MediaDirection::sendrecv));
    QString answer = test::awaitTask(callee->createAnswer(offer));
    // someone on the path swapped the certificate: the answer's fingerprint is not the callee's
    answer.replace(QRegularExpression("a=fingerprint:sha-256 [0-9A-F:]+"),
        "a=fingerprint:sha-256 "
        "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF");
    test::awaitTask(caller->setRemoteAnswer(answer));
    // (the caller, the DTLS server, waits for another hello until the handshake's deadline of
    // ten seconds from when ICE found its path: the one it finished with may have been a
    // stranger's, forwarded by a relay; a loaded machine starts that clock late)
    QVERIFY(failed.wait(20000));
    QVERIFY2(failed.first().first().toString().contains("fingerprint"),
        qPrintable(failed.first().first().toString()));
    QCOMPARE(decoded(caller.get()), 0u);
}

void TestMediaNativeSession::peerGoneFailsTheCall()
{
    auto caller = make(End::native);
    auto callee = make(End::native);
    test::awaitTask(negotiate(*caller, *callee));
    QVERIFY(waitForMoreAudio(caller.get(), 0));
    QSignalSpy failed(caller.get(), &MediaSession::failed);
    callee->close();
    // after the grace that lets a BYE arrive first
    QTest::qWait(1000);
    QCOMPARE(failed.count(), 0);
    QVERIFY(failed.wait(5000));
}

void TestMediaNativeSession::closeReleasesTheMedia()
{
    QTRY_COMPARE(NativeMediaSession::liveSessions(), 0);
    {
        auto caller = make(End::native);
        auto callee = make(End::native);
        test::awaitTask(negotiate(*caller, *callee));
        QVERIFY(waitForMoreAudio(caller.get(), 0));
        QCOMPARE(NativeMediaSession::liveSessions(), 2);
        QSignalSpy started(caller.get(), &MediaSession::remoteAudioStarted);
        QSignalSpy failed(caller.get(), &MediaSession::failed);
        caller->close();
        callee->close();
        QVERIFY(!caller->sendDtmf("1"));
        QTRY_COMPARE_WITH_TIMEOUT(NativeMediaSession::liveSessions(), 0, 3000);
        QTest::qWait(300);
        QCOMPARE(failed.count(), 0);
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error, test::awaitTask(caller->createOffer(MediaDirection::sendrecv)));
    }
    // closed in the middle of its negotiation
    auto caller = make(End::native);
    auto offering = caller->createOffer(MediaDirection::sendrecv);
    caller->close();
    QTRY_COMPARE_WITH_TIMEOUT(NativeMediaSession::liveSessions(), 0, 3000);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::awaitTask(std::move(offering)));
}

QTEST_GUILESS_MAIN(TestMediaNativeSession)
#include "tst_media_native_session.moc"
