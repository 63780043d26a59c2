/*
 * Tests the SDP text handling and the live sessions of a GStreamer media engine. The text tests
 * parse an offer, change it, and often parse the result again, so reading and writing check each
 * other. The offer tests hold the static check and the engine's own verdict against one expected
 * reason. The session tests join a caller and a callee in one process, pass offer and answer
 * between them, and judge the audio by the growth of the decoded buffer count. That count is read
 * as a difference over time, and the last test reads a pipeline count shared by all sessions of
 * the process.
 */
#include "media/gst_offer_check.h"
#include "media/sdp_text.h"
#include "support/media_loopback.h"
#include "support/test_support.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace qv {

namespace {

// Several tests depend on details here: the origin version 2 that a bump turns into 3, the codec
// name in capitals that must still be found as Opus, the single direction line, and the rtcp-fb
// line at the end, behind which new lines of the audio section are expected. It offers no
// telephone events, so a test can add them.
const char kOfferSdp[] = "v=0\r\n"
                         "o=- 4711 2 IN IP4 127.0.0.1\r\n"
                         "s=-\r\n"
                         "t=0 0\r\n"
                         "a=group:BUNDLE audio0\r\n"
                         "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                         "c=IN IP4 0.0.0.0\r\n"
                         "a=setup:actpass\r\n"
                         "a=ice-ufrag:abcd\r\n"
                         "a=mid:audio0\r\n"
                         "a=sendrecv\r\n"
                         "a=rtpmap:111 OPUS/48000/2\r\n"
                         "a=rtcp-fb:111 nack pli\r\n";

// ICE and DTLS-SRTP lines of an offer that webrtcbin takes.
const QString kTransport
    = "a=ice-ufrag:abcd\r\na=ice-pwd:0123456789abcdef012345\r\na=rtcp-mux\r\n"
      "a=fingerprint:sha-256 00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:"
      "66:77:88:99:AA:BB:CC:DD:EE:FF\r\na=setup:actpass\r\n";

// An offer of the independent SIP phone baresip 1.0 (tests/data/sdp), as it wrote it.
QString baresipOffer(const char *name)
{
    // A recording that can't be opened gives an empty string, not an error. offerCheck() therefore
    // rejects an empty offer first; otherwise a missing data file would be judged as if it were an
    // offer.
    QFile file(test::dataFile(QStringLiteral("sdp/baresip-%1.sdp").arg(QLatin1String(name))));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Waits until the session has decoded more buffers than `count`, or the time is up.
bool waitForMoreAudio(const GstMediaSession &session, quint64 count, int timeoutMs = 3000)
{
    // The comparison is strict and the wait ends as soon as it holds. Passing 0 asks for any audio
    // since the session began; passing the present count asks for audio that arrives from now on,
    // which is what a test needs after a mute, a hold or a resume.
    return QTest::qWaitFor([&] { return session.decodedBuffers() > count; }, timeoutMs);
}

// True when no buffer was decoded during `ms` after the pipeline had time to drain.
bool staysSilent(const GstMediaSession &session, int ms = 600)
{
    // Packets already under way when the sender stopped may still be decoded, so the count is read
    // only after this pause. Without it they would look like audio sent after a mute or hold.
    QTest::qWait(400);
    const quint64 before = session.decodedBuffers();
    QTest::qWait(ms);
    // One late buffer is tolerated. A running stream is still told apart: with 40 ms packets about
    // 15 buffers would arrive in the default 600 ms.
    return session.decodedBuffers() <= before + 1;
}

} // namespace

// Qt Test calls the private slots in the order they are declared, and a slot ending in _data fills
// the table for the test of the same name, which then runs once for each row. A new test has to be
// declared here to run at all.
class TestMediaSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sdpTelephoneEvent();
    void sdpTelephoneEventForACodec_data();
    void sdpTelephoneEventForACodec();
    void sdpAnswerCodec_data();
    void sdpAnswerCodec();
    void sdpDirection_data();
    void sdpDirection();
    void sdpVersionAndRole();
    void sdpPacketTime_data();
    void sdpPacketTime();
    void offerCheck_data();
    void offerCheck();
    void offerForWebrtcRepeatsSessionAttributes();
    void sdpDefaultCandidate();
    void reofferKeepsTheDtlsAssociation();

    void answersBaresipDtlsOffer();
    void failedAnswerSaysWhy();

    void audioFlowsBothWays();
    void dtmfArrivesAsTelephoneEvents();
    void muteStopsSending();
    void holdAndResume();
    void offerWithoutEventsRefusesDtmf();
    void packetTimeFollowsThePeer_data();
    void packetTimeFollowsThePeer();
    void closeSilencesTheSession();
    void closeReleasesThePipeline();
};

void TestMediaSession::sdpTelephoneEvent()
{
    SdpText sdp(QString::fromLatin1(kOfferSdp));
    QCOMPARE(sdp.opusPayload(), std::optional<int>(111));
    QCOMPARE(sdp.telephoneEventPayload(), std::nullopt);
    sdp.addTelephoneEvent(101);
    sdp.addTelephoneEvent(101); // once only
    const QString text = sdp.toString();
    QVERIFY(text.contains("m=audio 9 UDP/TLS/RTP/SAVPF 111 101\r\n"));
    QCOMPARE(text.count("a=rtpmap:101 telephone-event/48000\r\n"), 1);
    // The new lines go behind the last attribute of the audio section, in the order rtpmap, then
    // fmtp. The range 0-16 names the event codes that may be sent.
    QVERIFY(
        text.contains("a=rtcp-fb:111 nack pli\r\na=rtpmap:101 telephone-event/48000\r\na=fmtp:101 0-16\r\n"));
    QCOMPARE(SdpText(text).telephoneEventPayload(), std::optional<int>(101));
    // Asking for 8000 finds nothing, because the only event format in the text has a clock of
    // 48000.
    QCOMPARE(SdpText(text).telephoneEventPayload(8000), std::nullopt);
}

void TestMediaSession::sdpTelephoneEventForACodec_data()
{
    // An event format with the codec's own clock rate wins: with both on offer, Opus takes 101 at
    // 48000 and G.711 takes 126 at 8000. When no rate matches, the one that is there is still
    // found. The last column is stricter, as it accepts only a rate we offer beside that codec:
    // 8000 beside Opus counts, 48000 beside G.711 does not.
    QTest::addColumn<QString>("events"); // rtpmap lines of the audio section
    QTest::addColumn<int>("codecRate");
    QTest::addColumn<int>("payload"); // -1: none
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("answersOurOffer"); // one of the rates we offer beside the codec
    const QString both = "a=rtpmap:101 telephone-event/48000\r\na=rtpmap:126 telephone-event/8000\r\n";
    QTest::newRow("Opus with both") << both << 48000 << 101 << 48000 << true;
    QTest::newRow("G.711 with both") << both << 8000 << 126 << 8000 << true;
    QTest::newRow("Opus with 8 kHz events only") << "a=rtpmap:101 telephone-event/8000\r\n"
                                                 << 48000 << 101 << 8000 << true;
    QTest::newRow("G.711 with 48 kHz events only") << "a=rtpmap:101 telephone-event/48000\r\n"
                                                   << 8000 << 101 << 48000 << false;
    QTest::newRow("Opus with 16 kHz events") << "a=rtpmap:97 TELEPHONE-EVENT/16000\r\n"
                                             << 48000 << 97 << 16000 << false;
    QTest::newRow("none") << "" << 48000 << -1 << 0 << false;
}

void TestMediaSession::sdpTelephoneEventForACodec()
{
    QFETCH(QString, events);
    QFETCH(int, codecRate);
    QFETCH(int, payload);
    QFETCH(int, rate);
    QFETCH(bool, answersOurOffer);
    // The format list names every payload type used by the rows, so a row decides by its rtpmap
    // lines alone which of them are events.
    const SdpText sdp(
        QStringLiteral("v=0\r\nm=audio 9 RTP/AVP 111 0 101 126 97\r\na=rtpmap:111 opus/48000/2\r\n")
        + events);
    const auto found = sdp.telephoneEventFor(codecRate);
    // A payload of -1 in the row stands for no result; the row's rate is then not looked at.
    QCOMPARE(found.has_value(), payload >= 0);
    if (found)
        QCOMPARE(*found, (TelephoneEventFormat { payload, rate }));
    QCOMPARE(sdp.answeredTelephoneEvent(codecRate).has_value(), answersOurOffer);
    // Beside a 48 kHz codec two event formats are offered, the one at the codec's rate first and
    // the 8 kHz one second. Beside an 8 kHz codec the two rates would be the same, so one entry on
    // 101 is enough.
    QCOMPARE(SdpText::offeredTelephoneEvents(48000),
        (QList<TelephoneEventFormat> { { 101, 48000 }, { kNarrowbandEventPayload, 8000 } }));
    QCOMPARE(SdpText::offeredTelephoneEvents(8000), (QList<TelephoneEventFormat> { { 101, 8000 } }));
}

void TestMediaSession::sdpAnswerCodec_data()
{
    // Opus wins wherever it stands in the list; without it the offerer's order decides between
    // PCMU and PCMA, so "8 0" gives PCMA. Names are compared without regard to case, and the clock
    // rate has to fit as well: PCMU at 16000 is no match.
    QTest::addColumn<QString>("formats"); // of the m=audio line
    QTest::addColumn<QString>("rtpmaps");
    QTest::addColumn<QString>("codec"); // empty: none
    QTest::addColumn<int>("payload");
    QTest::newRow("opus") << "111 101"
                          << "a=rtpmap:111 opus/48000/2\r\n"
                          << "OPUS" << 111;
    QTest::newRow("opus wins over PCMU") << "0 111"
                                         << "a=rtpmap:0 PCMU/8000\r\na=rtpmap:111 OPUS/48000/2\r\n"
                                         << "OPUS" << 111;
    QTest::newRow("PCMU") << "0 101"
                          << "a=rtpmap:0 PCMU/8000\r\na=rtpmap:101 telephone-event/8000\r\n"
                          << "PCMU" << 0;
    // Payload types 0 and 8 have a fixed meaning in the RTP audio profile, so they need no rtpmap
    // line.
    QTest::newRow("PCMA without rtpmap") << "8"
                                         << ""
                                         << "PCMA" << 8;
    QTest::newRow("the offerer's order") << "8 0"
                                         << ""
                                         << "PCMA" << 8;
    QTest::newRow("dynamic PCMU") << "96"
                                  << "a=rtpmap:96 pcmu/8000\r\n"
                                  << "PCMU" << 96;
    QTest::newRow("G.722 only") << "9"
                                << "a=rtpmap:9 G722/8000\r\n"
                                << "" << 0;
    QTest::newRow("PCMU at another rate") << "97"
                                          << "a=rtpmap:97 PCMU/16000\r\n"
                                          << "" << 0;
    // An rtpmap line overrides the fixed meaning of a payload type. Type 0 would be PCMU by its
    // number, but here it is declared as G729, so no codec is chosen.
    QTest::newRow("static type renamed") << "0"
                                         << "a=rtpmap:0 G729/8000\r\n"
                                         << "" << 0;
}

void TestMediaSession::sdpAnswerCodec()
{
    QFETCH(QString, formats);
    QFETCH(QString, rtpmaps);
    QFETCH(QString, codec);
    QFETCH(int, payload);
    // The transport lines are complete, so the codec is the only thing that can make canAnswer()
    // refuse. That lets the test demand that the engine's verdict agrees with answerCodec() for
    // each row.
    const QString sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF "
        + formats + "\r\nc=IN IP4 0.0.0.0\r\n" + kTransport + rtpmaps + "a=sendrecv\r\n";
    const auto chosen = SdpText(sdp).answerCodec();
    QCOMPARE(chosen.has_value(), !codec.isEmpty());
    GstMediaEngine engine(test::loopbackMediaConfig());
    QCOMPARE(engine.canAnswer(sdp), !codec.isEmpty());
    if (!chosen)
        return;
    QCOMPARE(chosen->encodingName(), codec);
    QCOMPARE(chosen->payload, payload);
}

void TestMediaSession::sdpDirection_data()
{
    // An answer mirrors the offer, so sendonly is answered with recvonly. A side that holds the
    // call takes receiving out of that answer: sendrecv becomes sendonly, and sendonly, which
    // would leave only receiving, becomes inactive.
    QTest::addColumn<QString>("set");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("answerWhileHolding"); // of a side that holds the call (sendonly)
    QTest::newRow("sendrecv") << "a=sendrecv" << int(MediaDirection::sendrecv)
                              << int(MediaDirection::sendrecv) << int(MediaDirection::sendonly);
    QTest::newRow("sendonly") << "a=sendonly" << int(MediaDirection::sendonly)
                              << int(MediaDirection::recvonly) << int(MediaDirection::inactive);
    QTest::newRow("recvonly") << "a=recvonly" << int(MediaDirection::recvonly)
                              << int(MediaDirection::sendonly) << int(MediaDirection::sendonly);
    QTest::newRow("inactive") << "a=inactive" << int(MediaDirection::inactive)
                              << int(MediaDirection::inactive) << int(MediaDirection::inactive);
}

void TestMediaSession::sdpDirection()
{
    QFETCH(QString, set);
    QFETCH(int, direction);
    QFETCH(int, answer);
    QFETCH(int, answerWhileHolding);
    SdpText sdp(QString::fromLatin1(kOfferSdp));
    sdp.setDirection(MediaDirection(direction));
    const QString text = sdp.toString();
    QVERIFY(text.contains(set + "\r\n"));
    // Exactly one direction line may remain. A set that added a line without removing the old
    // sendrecv would leave two that contradict each other.
    QCOMPARE(text.count(QRegularExpression("a=(sendrecv|sendonly|recvonly|inactive)")), 1);
    QCOMPARE(int(SdpText(text).direction()), direction);
    QCOMPARE(int(SdpText::answerTo(MediaDirection(direction))), answer);
    // Naming sendrecv as the own direction must give the same answer as leaving it out, so a side
    // that does not hold can use either form.
    QCOMPARE(int(SdpText::answerTo(MediaDirection(direction), MediaDirection::sendrecv)), answer);
    QCOMPARE(int(SdpText::answerTo(MediaDirection(direction), MediaDirection::sendonly)), answerWhileHolding);

    // A session-level attribute counts when the section has none, and is replaced by a set.
    QString sessionLevel = QString::fromLatin1(kOfferSdp);
    // Moves the direction from the audio section to the session level: the section's line is taken
    // out and the row's line is put behind the t= line, ahead of the first m= line.
    sessionLevel.replace("a=sendrecv\r\n", "");
    sessionLevel.replace("t=0 0\r\n", "t=0 0\r\n" + set + "\r\n");
    QCOMPARE(int(SdpText(sessionLevel).direction()), direction);
    SdpText changed(sessionLevel);
    changed.setDirection(MediaDirection::sendrecv);
    QCOMPARE(int(SdpText(changed.toString()).direction()), int(MediaDirection::sendrecv));
}

void TestMediaSession::sdpVersionAndRole()
{
    SdpText sdp(QString::fromLatin1(kOfferSdp));
    QCOMPARE(sdp.setupRole(), QString("actpass"));
    QCOMPARE(sdp.iceUfrag(), QString("abcd"));
    // Only the version, the second number of the o= line, goes up, here from 2 to 3; the session
    // id 4711 stays. A peer recognises a changed description of the same session by this.
    sdp.bumpVersion();
    sdp.setSetupRole("passive");
    const QString text = sdp.toString();
    QVERIFY(text.contains("o=- 4711 3 IN IP4 127.0.0.1\r\n"));
    QVERIFY(text.contains("a=setup:passive\r\n"));
    QVERIFY(text.endsWith("\r\n"));
}

void TestMediaSession::offerCheck_data()
{
    QTest::addColumn<QString>("offer");
    QTest::addColumn<QString>("refusal"); // words of the reason; empty: answered
    // The written offers are built from this head and kTransport and differ from an acceptable
    // offer in one point each, so the expected reason can come from that point only. The one for
    // UDP/TLS/RTP/SAVP is meant to pass.
    const QString head = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";
    QTest::newRow("baresip, ICE and DTLS-SRTP (UDP/TLS/RTP/SAVPF), RTCP apart") << baresipOffer(
        "ice-dtls-savpf") << "RTCP on a port of its own (no a=rtcp-mux, \"a=rtcp:36047 IN IP4 198.18.0.1\")";
    QTest::newRow("baresip, ICE and DTLS-SRTP, rtcp-mux") << baresipOffer("ice-dtls-savpf-mux") << "";
    QTest::newRow("baresip, ICE and SDES (RTP/SAVP)") << baresipOffer(
        "ice-sdes-savp") << "SRTP keys in the SDP (\"a=crypto:1 AES_CM_128_HMAC_SHA1_80\", SDES)";
    QTest::newRow("baresip, ICE and SDES (RTP/SAVPF)") << baresipOffer(
        "ice-sdes-savpf") << "SRTP keys in the SDP (\"a=crypto:1 AES_CM_128_HMAC_SHA1_80\", SDES)";
    QTest::newRow("baresip, plain RTP")
        << baresipOffer("rtp-avp") << "plain RTP without DTLS-SRTP in \"m=audio 36038 RTP/AVP 0 8 96 101\"";
    QTest::newRow("DTLS-SRTP over UDP/TLS/RTP/SAVP")
        << head + "m=audio 9 UDP/TLS/RTP/SAVP 0\r\nc=IN IP4 127.0.0.1\r\n" + kTransport << "";
    // Payload types 9 and 18 are well formed but neither is a codec we answer with. The reason
    // lists them by number and name, so a reader of the log sees what the peer had to offer.
    QTest::newRow("no codec of ours") << head + "m=audio 9 UDP/TLS/RTP/SAVPF 9 18\r\n" + kTransport
            + "a=rtpmap:9 G722/8000\r\na=rtpmap:18 G729/8000\r\n"
                                      << "among the offered formats: 9 G722/8000, 18 G729/8000";
    // Works on a copy, because remove() changes the string in place and kTransport is shared by
    // the other rows. The pattern takes out both the ice-ufrag and the ice-pwd line.
    QTest::newRow("no ICE") << head + "m=audio 9 UDP/TLS/RTP/SAVPF 0\r\n"
            + QString(kTransport).remove(QRegularExpression("a=ice-[^\r]*\r\n"))
                            << "no ICE credentials (a=ice-ufrag, a=ice-pwd)";
    // Port 0 in an m= line means that the stream is switched off, so this offer has an audio
    // section and still nothing to answer.
    QTest::newRow("audio switched off")
        << head + "m=audio 0 UDP/TLS/RTP/SAVPF 0\r\n" + kTransport << "the offer's audio is switched off";
    QTest::newRow("no audio") << head + "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n" + kTransport
                              << "no audio section";
    QTest::newRow("DTLS held back") << head + "m=audio 9 UDP/TLS/RTP/SAVPF 0\r\n"
            + QString(kTransport).replace("actpass", "holdconn")
                                    << "\"a=setup:holdconn\"";
}

void TestMediaSession::offerCheck()
{
    QFETCH(QString, offer);
    QFETCH(QString, refusal);
    QVERIFY(!offer.isEmpty());
    const QString reason = GstOfferCheck::refusal(offer);
    // The empty case needs its own branch: every string contains the empty string, so contains()
    // alone would let a row that expects no refusal pass with any reason.
    QVERIFY2(refusal.isEmpty() ? reason.isEmpty() : reason.contains(refusal), qPrintable(reason));
    GstMediaEngine engine(test::loopbackMediaConfig());
    // The engine has to give the same words as the static check, and canAnswer() has to be true
    // exactly when there are none. Otherwise a call could be accepted by one and fail at the
    // other.
    QCOMPARE(engine.answerRefusal(offer), reason);
    QCOMPARE(engine.canAnswer(offer), reason.isEmpty());
    // SDES keys are secrets: a reason never carries one.
    QVERIFY(!reason.contains("inline:"));
}

void TestMediaSession::offerForWebrtcRepeatsSessionAttributes()
{
    const QString offer = baresipOffer("ice-dtls-savpf");
    const SdpText prepared(GstOfferCheck::forWebrtc(offer));
    // These attributes must be present in the audio section itself after the preparation, even
    // where the offer gave them for the whole session. The lines below check that the values are
    // carried over and not made up anew.
    for (const char *name : { "ice-ufrag", "ice-pwd", "fingerprint", "setup", "mid" })
        QVERIFY2(prepared.audioHasAttribute(QLatin1String(name)), name);
    QCOMPARE(prepared.attributeLine("ice-ufrag"), SdpText(offer).attributeLine("ice-ufrag"));
    QCOMPARE(prepared.attributeLine("setup"), QString("a=setup:actpass"));
    // what the section had stays once
    QCOMPARE(GstOfferCheck::forWebrtc(prepared.toString()), prepared.toString());
    // no role at all: an active one
    QString roleless = offer;
    roleless.remove("a=setup:actpass\r\n");
    QCOMPARE(SdpText(GstOfferCheck::forWebrtc(roleless)).attributeLine("setup"), QString("a=setup:active"));
}

// webrtcbin's SDP says "m=audio 9" and "c=IN IP4 0.0.0.0", which a relay without ICE took for
// an old-style hold; a complete SDP names its default candidate there.
void TestMediaSession::sdpDefaultCandidate()
{
    SdpText sdp("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                "c=IN IP4 0.0.0.0\r\na=mid:0\r\n"
                "a=candidate:1 1 UDP 100 127.0.0.1 5000 typ host\r\n"
                "a=candidate:2 1 TCP 900 127.0.0.1 9 typ host tcptype active\r\n"
                "a=candidate:3 1 UDP 300 198.18.0.1 6000 typ host\r\n"
                "a=candidate:4 2 UDP 800 198.18.0.1 6001 typ host\r\n");
    QVERIFY(sdp.useDefaultCandidate());
    QCOMPARE(sdp.audioLine(), QString("m=audio 6000 UDP/TLS/RTP/SAVPF 111"));
    QVERIFY(sdp.toString().contains("m=audio 6000 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 198.18.0.1\r\n"));
    QCOMPARE(sdp.toString().count("c=IN"), 1);
    // Without any candidate there is nothing to name: the call returns false and leaves the m=
    // line with its port 9.
    SdpText none("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\n");
    QVERIFY(!none.useDefaultCandidate());
    QCOMPARE(none.audioLine(), QString("m=audio 9 UDP/TLS/RTP/SAVPF 111"));
}

// A re-offer (hold, resume) keeps the DTLS association: "actpass", as browsers require of an
// offer; the answer keeps the role its side took.
void TestMediaSession::reofferKeepsTheDtlsAssociation()
{
    test::MediaLoopbackPair pair;
    test::awaitTask(pair.connect());
    // The callee was the answering side when the pair connected, and it still has to write actpass
    // when it is the one to offer.
    const QString role
        = SdpText(test::awaitTask(pair.callee->createOffer(MediaDirection::sendrecv))).setupRole();
    QCOMPARE(role, QString("actpass"));
    const QString answer = test::awaitTask(
        test::MediaLoopbackPair::reoffer(*pair.caller, *pair.callee, MediaDirection::sendonly));
    const QString answerRole = SdpText(answer).setupRole();
    // Which of the two roles it is depends on the first negotiation, so both are accepted. An
    // answer with actpass would leave open who starts the handshake.
    QVERIFY2(answerRole == "active" || answerRole == "passive", qPrintable(answerRole));
}

// baresip's offer with ICE and DTLS-SRTP (here with RTP and RTCP on one port) has its ICE
// credentials and DTLS attributes at the session level and names no media: webrtcbin refused
// it ("media 0 is missing or contains an empty 'mid' attribute"), and the agent's pick-up sent
// 488 after the call had rung.
void TestMediaSession::answersBaresipDtlsOffer()
{
    GstMediaEngine engine(test::loopbackMediaConfig());
    auto session = engine.createGstSession({});
    const QString offer = baresipOffer("ice-dtls-savpf-mux");
    QString answer;
    // A failed negotiation arrives as an exception out of the awaited task. Catching it here puts
    // the engine's own message into the test report.
    try {
        answer = test::awaitTask(session->createAnswer(offer));
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    const SdpText sdp(answer);
    QCOMPARE(sdp.audioProfile(), QString("UDP/TLS/RTP/SAVPF"));
    QVERIFY(!sdp.attributeLine("fingerprint").isEmpty());
    // The answering side takes the active role, which means that it starts the DTLS handshake.
    QCOMPARE(sdp.setupRole(), QString("active"));
    QVERIFY(answer.contains("a=candidate:"));
    // the offer named no media: neither does the answer
    QVERIFY(!sdp.audioHasAttribute("mid"));
    QVERIFY(!answer.contains("a=group:"));
    // Opus, on the offer's payload type
    QCOMPARE(int(session->codec().kind), int(AudioCodecKind::opus));
    QCOMPARE(session->codec().payload, 96);
    QVERIFY(sdp.audioLine().startsWith("m=audio "));
    QVERIFY(sdp.audioLine().contains(" 96"));
    session->close();
}

void TestMediaSession::failedAnswerSaysWhy()
{
    GstMediaEngine engine(test::loopbackMediaConfig());
    auto session = engine.createGstSession({});
    // Stays empty when createAnswer() does not throw, so the check at the end also fails if the
    // plain RTP offer is accepted.
    QString why;
    try {
        test::awaitTask(session->createAnswer(baresipOffer("rtp-avp")));
    } catch (const std::exception &error) {
        why = QString::fromUtf8(error.what());
    }
    QVERIFY2(why.contains("plain RTP without DTLS-SRTP in \"m=audio 36038 RTP/AVP"), qPrintable(why));
}

void TestMediaSession::audioFlowsBothWays()
{
    test::MediaLoopbackPair pair;
    // The spies are set up before connect(), since the first audio may arrive while the
    // negotiation is still being awaited.
    QSignalSpy callerStarted(pair.caller.get(), &MediaSession::remoteAudioStarted);
    QSignalSpy calleeStarted(pair.callee.get(), &MediaSession::remoteAudioStarted);
    QSignalSpy callerFailed(pair.caller.get(), &MediaSession::failed);
    test::awaitTask(pair.connect());
    QVERIFY(pair.caller->isEstablished());
    QVERIFY(pair.callee->isEstablished());
    QVERIFY(callerStarted.wait(5000) || callerStarted.count() == 1);
    // wait() reports only a signal that comes from now on; the count covers one that was emitted
    // earlier.
    QVERIFY(calleeStarted.count() == 1 || calleeStarted.wait(5000));
    // Audio may have been flowing for some time, so only the growth over the next 500 ms is
    // judged. The floor of 10 also leaves room for 40 ms packets, of which about 12 fit into that
    // time.
    const quint64 callerCount = pair.caller->decodedBuffers();
    const quint64 calleeCount = pair.callee->decodedBuffers();
    QTest::qWait(500);
    // 20 ms frames: about 25 buffers in half a second.
    QVERIFY2(pair.caller->decodedBuffers() >= callerCount + 10,
        qPrintable(QString::number(pair.caller->decodedBuffers())));
    QVERIFY(pair.callee->decodedBuffers() >= calleeCount + 10);
    QCOMPARE(callerStarted.count(), 1);
    QCOMPARE(callerFailed.count(), 0);
}

void TestMediaSession::dtmfArrivesAsTelephoneEvents()
{
    test::MediaLoopbackPair pair;
    test::awaitTask(pair.connect());
    QVERIFY(pair.caller->isDtmfNegotiated());
    QVERIFY(pair.callee->isDtmfNegotiated());
    QVERIFY(waitForMoreAudio(*pair.callee, 0));

    QString heardByCallee;
    QString heardByCaller;
    connect(pair.callee.get(), &MediaSession::dtmfReceived, this, [&](QChar tone) { heardByCallee += tone; });
    connect(pair.caller.get(), &MediaSession::dtmfReceived, this, [&](QChar tone) { heardByCaller += tone; });
    // All 16 DTMF tones, in the order of their event codes 0 to 15, so a wrong mapping of any one
    // of them shows up as a changed character.
    const QString all = "0123456789*#ABCD";
    QVERIFY(pair.caller->sendDtmf(all, 60, 40));
    QVERIFY(pair.callee->sendDtmf("5#", 80, 50));
    // One invalid character refuses the whole string. The valid "1" before it must not be sent
    // either, or the callee would hear 17 tones and the comparison below would fail.
    QVERIFY(!pair.caller->sendDtmf("1x"));
    QVERIFY(QTest::qWaitFor(
        [&] { return heardByCallee.size() >= all.size() && heardByCaller.size() >= 2; }, 10000));
    // The wait above ends as soon as enough tones are there. This pause gives repeated or surplus
    // tones time to arrive, so that the exact comparisons can catch them.
    QTest::qWait(300);
    QCOMPARE(heardByCallee, all);
    QCOMPARE(heardByCaller, QString("5#"));
    // Opus still flows after the events.
    QVERIFY(waitForMoreAudio(*pair.callee, pair.callee->decodedBuffers()));
}

void TestMediaSession::muteStopsSending()
{
    test::MediaLoopbackPair pair;
    test::awaitTask(pair.connect());
    QVERIFY(waitForMoreAudio(*pair.callee, 0));
    pair.caller->setMuted(true);
    QVERIFY(pair.caller->isMuted());
    QVERIFY(!pair.caller->isSending());
    // Mute stops the packets themselves, so the callee's count stands still. This differs from a
    // hold, where the holder's packets keep going.
    QVERIFY(staysSilent(*pair.callee));
    // The other direction is untouched.
    QVERIFY(waitForMoreAudio(*pair.caller, pair.caller->decodedBuffers()));
    pair.caller->setMuted(false);
    QVERIFY(waitForMoreAudio(*pair.callee, pair.callee->decodedBuffers()));
}

void TestMediaSession::holdAndResume()
{
    test::MediaLoopbackPair pair;
    test::awaitTask(pair.connect());
    QVERIFY(waitForMoreAudio(*pair.caller, 0));
    QSignalSpy failed(pair.caller.get(), &MediaSession::failed);

    // The caller holds: it stops playing the far end, and the far end stops sending. The
    // caller's packets still go, with nothing of its microphone in them.
    pair.caller->setRemoteAudioEnabled(false);
    const QString holdAnswer = test::awaitTask(
        test::MediaLoopbackPair::reoffer(*pair.caller, *pair.callee, MediaDirection::sendonly));
    // The answer mirrors the sendonly offer. From here on the callee only receives.
    QVERIFY(holdAnswer.contains("a=recvonly\r\n"));
    QVERIFY(!pair.callee->isSending());
    QVERIFY(pair.callee->isReceiving());
    QVERIFY(!pair.caller->isReceiving());
    // isSending() is false although packets of the holder still arrive at the callee, as the check
    // of its count below shows. Buffers decoded at the far end are therefore no proof that
    // isSending() is true.
    QVERIFY(!pair.caller->isSending());
    QVERIFY(pair.caller->isHeld() && pair.callee->isHeld());
    QVERIFY(staysSilent(*pair.caller));
    QVERIFY(waitForMoreAudio(*pair.callee, pair.callee->decodedBuffers()));

    // An offer of the held side does not resume the call: the holder answers it held.
    const QString kept = test::awaitTask(
        test::MediaLoopbackPair::reoffer(*pair.callee, *pair.caller, MediaDirection::sendrecv));
    // The offer says sendrecv, but the caller still holds, so its answer drops receiving and gives
    // sendonly.
    QVERIFY(kept.contains("a=sendonly\r\n"));
    QVERIFY(!pair.caller->isSending());

    // The callee puts the caller on hold too: nothing flows.
    const QString both = test::awaitTask(
        test::MediaLoopbackPair::reoffer(*pair.callee, *pair.caller, MediaDirection::inactive));
    QVERIFY(both.contains("a=inactive\r\n"));
    QVERIFY(staysSilent(*pair.callee));

    // Both resume with sendrecv: audio flows both ways over the same transport.
    pair.caller->setRemoteAudioEnabled(true);
    test::awaitTask(test::MediaLoopbackPair::reoffer(*pair.caller, *pair.callee, MediaDirection::sendrecv));
    // The callee's inactive offer was a hold of its own, so the caller's resume ends only the
    // caller's hold. It takes a sendrecv offer from the callee as well before either side stops
    // counting as held.
    QVERIFY(pair.callee->isHeld() && !pair.callee->isSending()); // the callee still holds
    test::awaitTask(test::MediaLoopbackPair::reoffer(*pair.callee, *pair.caller, MediaDirection::sendrecv));
    QVERIFY(pair.caller->isSending() && pair.caller->isReceiving());
    QVERIFY(!pair.caller->isHeld() && !pair.callee->isHeld());
    QVERIFY(waitForMoreAudio(*pair.caller, pair.caller->decodedBuffers()));
    QVERIFY(waitForMoreAudio(*pair.callee, pair.callee->decodedBuffers()));
    QCOMPARE(failed.count(), 0);
}

void TestMediaSession::offerWithoutEventsRefusesDtmf()
{
    test::MediaLoopbackPair pair;
    QString offer = test::awaitTask(pair.caller->createOffer(MediaDirection::sendrecv));
    QVERIFY(offer.contains("telephone-event/48000"));
    // The offer already carries its candidates, so it can be edited and handed over as one text.
    QVERIFY(offer.contains("a=candidate:"));
    // A peer that offers no events: the answer carries none and DTMF is refused.
    offer.remove(QRegularExpression("a=(rtpmap|fmtp):(101|126) [^\r]*\r\n"));
    // The event payload types leave the m= line along with their rtpmap and fmtp lines; otherwise
    // the offer would still list formats that nothing describes.
    offer.replace(" 111 101 126\r\n", " 111\r\n");
    const QString answer = test::awaitTask(pair.callee->createAnswer(offer));
    QVERIFY(!answer.contains("telephone-event"));
    QVERIFY(!pair.callee->isDtmfNegotiated());
    QVERIFY(!pair.callee->sendDtmf("1"));
}

void TestMediaSession::sdpPacketTime_data()
{
    // The Opus frame is the longest of 10, 20, 40 and 60 ms that exceeds neither the wanted time
    // nor the maximum. A wish of 30 gives 20, and 60 with a maximum of 40 gives 40. Without a
    // readable wish it is 20, and a wish below every frame gives the shortest, 10.
    QTest::addColumn<QString>("attributes"); // of the audio section
    QTest::addColumn<int>("ptime"); // 0: none
    QTest::addColumn<int>("opusFrame");
    QTest::newRow("none: 20 ms") << "" << 0 << 20;
    QTest::newRow("20") << "a=ptime:20\r\n" << 20 << 20;
    QTest::newRow("40") << "a=ptime:40\r\n" << 40 << 40;
    QTest::newRow("30: the longest frame below") << "a=ptime:30\r\n" << 30 << 20;
    QTest::newRow("120: Opus frames end at 60") << "a=ptime:120\r\n" << 120 << 60;
    QTest::newRow("maximum below the wish") << "a=ptime:60\r\na=maxptime:40\r\n" << 60 << 40;
    QTest::newRow("maximum alone") << "a=maxptime:120\r\n" << 0 << 20;
    QTest::newRow("10") << "a=ptime:10\r\n" << 10 << 10;
    QTest::newRow("below every frame") << "a=ptime:5\r\n" << 5 << 10;
    QTest::newRow("unreadable") << "a=ptime:soon\r\n" << 0 << 20;
}

void TestMediaSession::sdpPacketTime()
{
    QFETCH(QString, attributes);
    QFETCH(int, ptime);
    QFETCH(int, opusFrame);
    // a session-level ptime is not the audio section's
    const QString text = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\na=ptime:60\r\nt=0 0\r\n"
                         "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\n"
        + attributes + "a=sendrecv\r\n";
    SdpText sdp(text);
    QCOMPARE(sdp.packetTime(), ptime ? std::optional<int>(ptime) : std::nullopt);
    QCOMPARE(sdp.opusSendFrameMs(), opusFrame);
    // Setting the time must leave one ptime:40 line in the audio section, whether the row had a
    // ptime there or not, and must not touch the 60 at the session level.
    sdp.setPacketTime(40);
    QCOMPARE(sdp.packetTime(), std::optional<int>(40));
    QCOMPARE(sdp.toString().count("a=ptime:40\r\n"), 1);
    QVERIFY(sdp.toString().contains("a=ptime:60\r\nt=0 0\r\n"));
}

void TestMediaSession::packetTimeFollowsThePeer_data()
{
    // The offer's ptime tells the callee how long its packets should be, so the second column is
    // what arrives at the caller. The other direction follows the answer and stays at 40 ms in
    // each row.
    QTest::addColumn<QString>("offeredPtime"); // what the offer's ptime line becomes; empty: removed
    QTest::addColumn<int>("callerFrameMs"); // what the caller receives
    QTest::newRow("ours: 40 ms both ways") << "a=ptime:40" << 40;
    QTest::newRow("a peer asking for 20 ms") << "a=ptime:20" << 20;
    QTest::newRow("a peer naming none") << "" << 20;
}

// Each end sends the packets the other asks for; ours ask for 40 ms.
void TestMediaSession::packetTimeFollowsThePeer()
{
    QFETCH(QString, offeredPtime);
    QFETCH(int, callerFrameMs);
    test::MediaLoopbackPair pair;
    QString offer = test::awaitTask(pair.caller->createOffer(MediaDirection::sendrecv));
    QVERIFY(offer.contains("a=ptime:40\r\n"));
    // The offer is changed on its way, after the caller made it, so the callee sees a different
    // wish from the one the caller wrote.
    offer.replace("a=ptime:40\r\n", offeredPtime.isEmpty() ? QString() : offeredPtime + "\r\n");
    const QString answer = test::awaitTask(pair.callee->createAnswer(offer));
    QVERIFY(answer.contains("a=ptime:40\r\n"));
    test::awaitTask(pair.caller->setRemoteAnswer(answer));
    QVERIFY(waitForMoreAudio(*pair.caller, 0) && waitForMoreAudio(*pair.callee, 0));
    // Lets the start of the stream pass, so that a burst or gap of the first packets does not
    // distort the measured rate.
    QTest::qWait(300);
    // one decoded buffer per packet: the count over two seconds tells the packet length
    const quint64 callerBefore = pair.caller->decodedBuffers();
    const quint64 calleeBefore = pair.callee->decodedBuffers();
    QTest::qWait(2000);
    const auto perSecond = [](quint64 count) { return double(count) / 2.0; };
    const double callerRate = perSecond(pair.caller->decodedBuffers() - callerBefore);
    const double calleeRate = perSecond(pair.callee->decodedBuffers() - calleeBefore);
    // 40 ms packets give 25 buffers a second and 20 ms packets give 50. With 30 percent either way
    // the ranges are 17.5 to 32.5 and 35 to 65; they do not overlap, so a stream with the wrong
    // packet length can't pass.
    const double callerExpected = 1000.0 / callerFrameMs;
    QVERIFY2(callerRate > callerExpected * 0.7 && callerRate < callerExpected * 1.3,
        qPrintable(QString::number(callerRate)));
    // the answer asked for 40 ms
    QVERIFY2(calleeRate > 25 * 0.7 && calleeRate < 25 * 1.3, qPrintable(QString::number(calleeRate)));
}

void TestMediaSession::closeSilencesTheSession()
{
    test::MediaLoopbackPair pair;
    test::awaitTask(pair.connect());
    // Set up after connect(), so the spies see only what is emitted from here on. Neither a start
    // of audio nor a failure may be reported once the session is closed by its owner.
    QSignalSpy started(pair.caller.get(), &MediaSession::remoteAudioStarted);
    QSignalSpy failed(pair.caller.get(), &MediaSession::failed);
    pair.caller->close();
    QVERIFY(!pair.caller->sendDtmf("1"));
    QTest::qWait(300);
    QCOMPARE(started.count(), 0);
    QCOMPARE(failed.count(), 0);
    // A closed session can't be used again: the offer ends in an exception, which awaitTask()
    // passes on.
    QVERIFY_THROWS_EXCEPTION(
        std::runtime_error, test::awaitTask(pair.caller->createOffer(MediaDirection::sendrecv)));
}

void TestMediaSession::closeReleasesThePipeline()
{
    // The count covers every session in the process, so pipelines left by earlier tests have to be
    // gone before exact numbers can be compared. The macro keeps events running while it waits,
    // which lets a pending release finish.
    QTRY_COMPARE(GstMediaSession::livePipelines(), 0);
    {
        test::MediaLoopbackPair pair;
        test::awaitTask(pair.connect());
        QVERIFY(waitForMoreAudio(*pair.caller, 0) && waitForMoreAudio(*pair.callee, 0));
        // One pipeline for each of the two sessions.
        QCOMPARE(GstMediaSession::livePipelines(), 2);
        // closed, not yet destroyed: the pipelines with every element are gone
        pair.caller->close();
        pair.callee->close();
        // Checked inside the block, while both session objects still exist. After the block it
        // could not be told whether close() or the destructor had released the pipelines.
        QTRY_COMPARE_WITH_TIMEOUT(GstMediaSession::livePipelines(), 0, 3000);
    }
    // a session closed in the middle of its negotiation releases its pipeline too
    test::MediaLoopbackPair pair;
    // The task is kept and not awaited, so the negotiation is still open. The pipeline exists as
    // soon as createOffer() has returned, which the count of 1 confirms.
    auto offering = pair.caller->createOffer(MediaDirection::sendrecv);
    QCOMPARE(GstMediaSession::livePipelines(), 1);
    pair.caller->close();
    QTRY_COMPARE_WITH_TIMEOUT(GstMediaSession::livePipelines(), 0, 3000);
    // The interrupted task must end with an exception. If close() left it pending, whoever awaits
    // the offer would never get an answer.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::awaitTask(std::move(offering)));
}

} // namespace qv

// Runs the tests with a core application and no display. The waits in the tests need its event
// handling. The moc output is included below because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(qv::TestMediaSession)
#include "tst_media_session.moc"
