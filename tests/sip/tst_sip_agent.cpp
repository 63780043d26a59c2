// The user agent against a scripted peer on a local WebSocket: exact messages, malformed
// input, digest answers, transport reports and the answers to unexpected requests.

#include "sip/sip_digest.h"
#include "sip/sip_grammar.h"
#include "sip/sip_user_agent_impl.h"
#include "sip/sip_websocket_transport.h"
#include "support/sip_fake_media.h"
#include "support/sip_websocket_peer.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <vector>

using namespace qv;
using namespace qv::test;

namespace {

// The upper limit of a wait; a QTRY macro returns as soon as its condition holds. It has to stay
// above the 2 second transaction timeout of init() and the 1 second recovery interval of
// startAgent().
constexpr int waitMs = 5000;

// Builds a request from the far end. The Via branch joins Call-ID, CSeq and method, so "call-2", 1
// and CANCEL give z9hG4bKcall-21CANCEL, and a test that needs a matching CANCEL has to replace it.
// An empty toTag means a request outside a dialog. The extra argument takes whole header lines,
// each with its own line end.
QByteArray peerRequest(const QByteArray &method, const QByteArray &callId, const QByteArray &toTag = {},
    quint32 cseq = 1, const QByteArray &extra = {}, const QByteArray &body = {})
{
    QByteArray text = method + " sip:agent@127.0.0.1 SIP/2.0\r\n"
        + "Via: SIP/2.0/WS peer.invalid;branch=z9hG4bK" + callId + QByteArray::number(cseq) + method + "\r\n"
        + "From: \"Caller\" <sip:380501112233@127.0.0.1>;tag=peer-from\r\n" + "To: <sip:agent@127.0.0.1>"
        + (toTag.isEmpty() ? QByteArray() : ";tag=" + toTag) + "\r\n" + "Call-ID: " + callId + "\r\n"
        + "CSeq: " + QByteArray::number(cseq) + " " + method + "\r\n"
        + "Contact: <sip:380501112233@peer.invalid;transport=ws>\r\n" + "Max-Forwards: 70\r\n" + extra;
    if (!body.isEmpty())
        text += "Content-Type: application/sdp\r\n";
    // The length is taken from the body, so the framing is right by default. Tests of bad framing
    // alter the finished text.
    text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return text;
}

// The SDP that an INVITE needs in order to ring; one without it is answered 488.
const QByteArray offer = SipFakeMediaSession::sdp(MediaDirection::sendrecv, 1).toUtf8();
// The URI from the Contact of peerRequest(), without its brackets. Requests of the agent inside a
// dialog must be addressed to it.
const QByteArray peerContact = "sip:380501112233@peer.invalid;transport=ws";

// The first line of a request replaced, the rest kept.
QByteArray withRequestLine(const QByteArray &request, const QByteArray &line)
{
    // The kept part begins at the first line end, so the replacement is passed without one.
    return line + request.mid(request.indexOf("\r\n"));
}

} // namespace

// Each test gets a fresh peer, fake media engine and agent from init(), which also routes the
// agent's signals into the lists below. startAgent() connects and registers, the test then sends
// raw SIP through m_peer, and it checks both what the peer received and what the agent reported.
// The lists grow during a test, so positions and totals count from its start.
class TestSipAgent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void defaultsMatchTheService();
    void connectsWithTheSipSubprotocol();
    void refusesAServerWithoutTheSubprotocol();
    void tellsALostTransportFromOurClose();
    void answersDigestChallengesOnce();
    void reportsARegistrationConflict();
    void answersRequestsOutsideDialogs_data();
    void answersRequestsOutsideDialogs();
    void answersMalformedRequestsWith400AndDropsMalformedResponses();
    void takesMessages();
    void ringsAndIsCancelled();
    void refusesReferWithControlCharacters();
    void cancelsAfterTheFirstProvisionalAnswer();
    void takesEarlyMediaFrom183();
    void unregistersOnStop();
    void ignoresAStray200ForARingingCall();
    void acknowledgesLateAnswersOfItsOwnInvite();
    void closesTheTransportOnATooLargeMessage();
    void computesTheRefreshInterval_data();
    void computesTheRefreshInterval();
    void boundsTheRegistrationRefresh_data();
    void boundsTheRegistrationRefresh();
    void followsReferOnlyWithinItsDomain_data();
    void followsReferOnlyWithinItsDomain();
    void refersToTargetsInItsSipDomain_data();
    void refersToTargetsInItsSipDomain();
    void answersTortureRequests_data();
    void answersTortureRequests();
    void takesANewInviteOnAReusedBranch();

private:
    void startAgent(
        bool answerRegister = true, const QString &sipUri = QStringLiteral("sip:agent@127.0.0.1"));
    /// An incoming INVITE with that Call-ID, answered and acknowledged: the established call
    /// (null when it did not get there in time) and the tag the agent gave its dialog.
    QPointer<SipCall> establishIncoming(const QByteArray &callId, QByteArray *ourTag);

    std::unique_ptr<SipWebSocketPeer> m_peer;
    std::unique_ptr<SipFakeMediaEngine> m_media;
    std::unique_ptr<SipUserAgentImpl> m_agent;
    QList<SipTransportReport> m_transports;
    QList<SipRegistrationReport> m_registrations;
    // The call is held in a QPointer because a report can outlive its call; the pointer then turns
    // null instead of dangling.
    QList<QPair<QPointer<SipCall>, SipCallReport>> m_reports;
    QList<SipIncomingMessage> m_messages;
    // Tasks of answers begun in establishIncoming(), kept here because that function returns while
    // the call and its test go on.
    std::vector<QCoro::Task<>> m_answers;
};

void TestSipAgent::init()
{
    m_peer = std::make_unique<SipWebSocketPeer>();
    m_media = std::make_unique<SipFakeMediaEngine>();
    m_agent = std::make_unique<SipUserAgentImpl>(*m_media);
    // Shorter than waitMs, so the outcome of a transaction that times out still shows up within
    // one wait.
    m_agent->setTransactionTimeout(std::chrono::seconds(2));
    m_transports.clear();
    m_registrations.clear();
    m_reports.clear();
    m_messages.clear();
    // Connected anew for each agent, since the connections of the previous one went away with it.
    // The reports are copied into lists, so a test can look at the whole sequence and not just at
    // the latest state.
    connect(m_agent.get(), &SipUserAgent::transportStateChanged, this,
        [this](const SipTransportReport &report) { m_transports << report; });
    connect(m_agent.get(), &SipUserAgent::registrationStateChanged, this,
        [this](const SipRegistrationReport &report) { m_registrations << report; });
    connect(m_agent.get(), &SipUserAgent::callStateChanged, this,
        [this](SipCall *call, const SipCallReport &report) {
            m_reports.append({ call, report });
        });
    connect(m_agent.get(), &SipUserAgent::newMessage, this,
        [this](const SipIncomingMessage &message) { m_messages << message; });
}

// The answer tasks go first, then the agent, and the media engine last, because the agent was
// built on it.
void TestSipAgent::cleanup()
{
    m_answers.clear();
    m_agent.reset();
    m_peer.reset();
    m_media.reset();
}

void TestSipAgent::startAgent(bool answerRegister, const QString &sipUri)
{
    // The default peer accepts each REGISTER and leaves other requests unanswered, so the test can
    // reply by hand. With answerRegister false, the responder the test has installed stays in
    // place.
    if (answerRegister) {
        m_peer->responder = [](const SipMessage &request) -> std::optional<SipMessage> {
            if (request.method != "REGISTER")
                return std::nullopt;
            SipMessage ok = SipWebSocketPeer::responseTo(request, 200);
            // Echoing the Contact lists the agent's own binding in the answer, as a registrar
            // does.
            ok.addHeader("Contact", request.header("Contact"));
            return ok;
        };
    }
    SipUserAgentSettings settings;
    // The address is read here, so a test that wants another kind of peer must replace m_peer
    // before calling startAgent().
    settings.webSocketUrl = m_peer->url();
    settings.sipUri = sipUri;
    settings.authorizationUser = QStringLiteral("agent");
    settings.displayName = QStringLiteral("agent");
    settings.password = QStringLiteral("secret");
    settings.userAgent = QStringLiteral("JsSIP L app 1.0.0 main 0123456");
    // One second instead of the default five, so a reconnection fits into waitMs.
    settings.recoveryInterval = std::chrono::seconds(1);
    m_agent->start(settings);
}

// Plays the caller's side of a complete setup: INVITE, the agent's 200, then the ACK that confirms
// the call. The caller must check the result for null before using the call or the tag.
QPointer<SipCall> TestSipAgent::establishIncoming(const QByteArray &callId, QByteArray *ourTag)
{
    // Both lists may already hold entries, so the waits below compare with these starting sizes
    // and not with fixed numbers.
    const qsizetype reports = m_reports.size();
    const qsizetype answers = m_peer->responses(200).size();
    m_peer->send(peerRequest("INVITE", callId, {}, 1, {}, offer));
    // A ringing call brings two reports, initiation and progress. The first of them, at the old
    // end of the list, gives the new call.
    if (!QTest::qWaitFor([&] { return m_reports.size() >= reports + 2; }, waitMs))
        return {};
    QPointer<SipCall> call = m_reports.at(reports).first;
    // Not awaited: the call is confirmed only by the ACK, and this same function sends that
    // further down.
    m_answers.push_back(call->answer({}));
    if (!QTest::qWaitFor([&] { return m_peer->responses(200).size() > answers; }, waitMs))
        return {};
    *ourTag = m_peer->responses(200).last().toTag();
    m_peer->send(peerRequest("ACK", callId, *ourTag, 1));
    // The pointer is tested first, because the call may be gone by the time the condition is
    // evaluated.
    if (!QTest::qWaitFor([&] { return call && call->sessionState() == SipSessionState::confirmed; }, waitMs))
        return {};
    return call;
}

// Pins the defaults that other tests lean on: startAgent() sets no expiry, so the 600 here is the
// Expires value that connectsWithTheSipSubprotocol() finds in the REGISTER.
void TestSipAgent::defaultsMatchTheService()
{
    const SipUserAgentSettings settings;
    QCOMPARE(settings.registerExpires, std::chrono::seconds(600));
    QCOMPARE(settings.recoveryInterval, std::chrono::seconds(5));
    QVERIFY(settings.registerOnStart);
}

void TestSipAgent::connectsWithTheSipSubprotocol()
{
    startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    // Registration needs an open connection, so once the agent is registered both transport
    // reports are in the list and can be read by position.
    QCOMPARE(m_transports.first().state, SipTransportState::connecting);
    QCOMPARE(m_transports.at(1).state, SipTransportState::connected);
    const SipMessage reg = m_peer->requests("REGISTER").first();
    QCOMPARE(reg.header("Expires"), QByteArray("600"));
    QCOMPARE(reg.header("User-Agent"), QByteArray("JsSIP L app 1.0.0 main 0123456"));
    QVERIFY(reg.header("Via").startsWith("SIP/2.0/WS "));
    // A WebSocket client has no address that others could connect to. Following RFC 7118, the
    // Contact names a host under .invalid and says transport=ws.
    QVERIFY(reg.header("Contact").contains(";transport=ws"));
    QVERIFY(reg.header("Contact").contains(".invalid"));
}

void TestSipAgent::refusesAServerWithoutTheSubprotocol()
{
    // This peer does not agree to the SIP subprotocol. It replaces the one from init() before
    // startAgent() reads the address.
    m_peer = std::make_unique<SipWebSocketPeer>(false);
    startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(m_transports.size() >= 2, waitMs);
    // The second report is already disconnected, so connected was never reported in between. The
    // refusal counts as a loss and not as a close of our own.
    QCOMPARE(m_transports.at(1).state, SipTransportState::disconnected);
    QVERIFY(!m_transports.at(1).closedByUs);
    QVERIFY(!m_agent->isConnected());
}

// The closedByUs flag decides what follows: after a loss the agent reconnects and registers again,
// after stop() it stays down. Both ends are tried on the same agent.
void TestSipAgent::tellsALostTransportFromOurClose()
{
    startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    m_peer->dropClient();
    QTRY_COMPARE_WITH_TIMEOUT(m_transports.last().state, SipTransportState::disconnected, waitMs);
    QVERIFY(!m_transports.last().closedByUs);
    QCOMPARE(m_registrations.last().state, SipRegistrationState::unregistered);
    // recovery: a new connection after the interval, registered again
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->connections(), 2, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    // One REGISTER for each of the two connections so far.
    QCOMPARE(m_peer->requests("REGISTER").size(), 2);

    auto stopping = m_agent->stop();
    // Polling isReady() keeps the event loop turning, which stop() needs in order to finish its
    // exchange with the peer.
    QTRY_VERIFY_WITH_TIMEOUT(stopping.isReady(), waitMs);
    QCOMPARE(m_transports.last().state, SipTransportState::disconnected);
    QVERIFY(m_transports.last().closedByUs);
    // no recovery after our own close
    QTest::qWait(1500);
    // The 1500 ms wait is longer than the 1 second recovery interval, so an unwanted reconnection
    // would have been counted by now.
    QCOMPARE(m_peer->connections(), 2);
}

// The first half checks one challenge and its correct answer, the second a registrar that rejects
// the answer too. The agent must then give up with 401 instead of trying for ever.
void TestSipAgent::answersDigestChallengesOnce()
{
    int challenges = 0;
    m_peer->responder = [&](const SipMessage &request) -> std::optional<SipMessage> {
        if (request.method != "REGISTER")
            return std::nullopt;
        if (!request.hasHeader("Authorization")) {
            ++challenges;
            SipMessage challenge = SipWebSocketPeer::responseTo(request, 401);
            challenge.addHeader(
                "WWW-Authenticate", "Digest realm=\"127.0.0.1\", nonce=\"n0nce\", qop=\"auth\"");
            return challenge;
        }
        SipMessage ok = SipWebSocketPeer::responseTo(request, 200);
        ok.addHeader("Contact", request.header("Contact"));
        return ok;
    };
    startAgent(false);
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    QCOMPARE(challenges, 1);
    const auto registers = m_peer->requests("REGISTER");
    QCOMPARE(registers.size(), 2);
    // The authorized REGISTER is a new request and not a repetition, so it needs a higher CSeq and
    // a branch of its own. With the old ones a registrar would take it for a retransmission.
    QVERIFY(registers[1].cseq() > registers[0].cseq());
    QVERIFY(registers[1].topViaBranch() != registers[0].topViaBranch());
    const QByteArray authorization = registers[1].header("Authorization");
    QVERIFY(!authorization.contains("secret"));
    // the response the registrar expects
    SipDigestChallenge challenge;
    challenge.realm = "127.0.0.1";
    challenge.nonce = "n0nce";
    challenge.qopAuth = true;
    // Skips the seven characters of "Digest " and splits the remaining parameters.
    const auto params = splitSipList(authorization.mid(7));
    QByteArray cnonce;
    QByteArray response;
    for (const auto &param : params) {
        // cnonce=" has eight characters and response=" has ten, hence the two offsets; chopped(1)
        // drops the closing quote.
        if (param.startsWith("cnonce="))
            cnonce = param.mid(8).chopped(1);
        if (param.startsWith("response="))
            response = param.mid(10).chopped(1);
    }
    // The cnonce is picked by the agent at run time, so the expected value is computed from the
    // one it sent. The URI in the digest is the registrar's, without a user part.
    QCOMPARE(
        response, sipDigestResponse(challenge, "agent", "secret", "REGISTER", "sip:127.0.0.1", 1, cnonce));

    // a registrar that keeps challenging gets one answer only
    challenges = 0;
    // This responder ignores the Authorization header and challenges each REGISTER. Losing the
    // connection makes the agent register again and meet it.
    m_peer->responder = [&](const SipMessage &request) -> std::optional<SipMessage> {
        ++challenges;
        SipMessage challenge = SipWebSocketPeer::responseTo(request, 401);
        challenge.addHeader("WWW-Authenticate", "Digest realm=\"127.0.0.1\", nonce=\"other\", qop=\"auth\"");
        return challenge;
    };
    m_peer->dropClient();
    QTRY_COMPARE_WITH_TIMEOUT(m_registrations.last().state, SipRegistrationState::failed, waitMs);
    QCOMPARE(m_registrations.last().statusCode, 401);
    // Two challenges: one for the plain REGISTER and one for its single authorized repetition.
    QCOMPARE(challenges, 2);
}

// A final refusal is reported as failed together with the registrar's own status code, so a
// conflict can be told from other failures.
void TestSipAgent::reportsARegistrationConflict()
{
    m_peer->responder = [](const SipMessage &request) -> std::optional<SipMessage> {
        return SipWebSocketPeer::responseTo(request, 409);
    };
    startAgent(false);
    QTRY_VERIFY_WITH_TIMEOUT(!m_registrations.isEmpty(), waitMs);
    QCOMPARE(m_registrations.last().state, SipRegistrationState::failed);
    QCOMPARE(m_registrations.last().statusCode, 409);
}

// Requests that belong to no call of the agent, with the one status each must get. 405 stands for
// a method the agent does not take, 481 for a dialog or transaction it does not know.
void TestSipAgent::answersRequestsOutsideDialogs_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("OPTIONS") << peerRequest("OPTIONS", "o1") << 200;
    QTest::newRow("SUBSCRIBE") << peerRequest("SUBSCRIBE", "s1", {}, 1, "Event: presence\r\n") << 405;
    QTest::newRow("INFO") << peerRequest("INFO", "i1") << 405;
    QTest::newRow("BYE without dialog") << peerRequest("BYE", "b1") << 481;
    QTest::newRow("NOTIFY without subscription")
        << peerRequest("NOTIFY", "n1", {}, 1, "Event: refer\r\n") << 481;
    // The same method without a To tag gets 405 in the row above. With a tag the unknown dialog
    // decides, so the answer becomes 481.
    QTest::newRow("request in an unknown dialog") << peerRequest("INFO", "u1", "no-such-tag") << 481;
    QTest::newRow("CANCEL of nothing") << peerRequest("CANCEL", "c1") << 481;
    QTest::newRow("INVITE without offer") << peerRequest("INVITE", "v1") << 488;
    // The offer is valid here, so the 481 comes from the Replaces header, which names no existing
    // call. The INVITE must not ring as an ordinary one.
    QTest::newRow("Replaces of an unknown call")
        << peerRequest("INVITE", "r1", {}, 1, "Replaces: nope;to-tag=a;from-tag=b\r\n", offer) << 481;
}

void TestSipAgent::answersRequestsOutsideDialogs()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    m_peer->send(request);
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(status).size(), 1, waitMs);
    const SipMessage response = m_peer->responses(status).first();
    // The test parses its own request to get the Call-ID, which ties the answer to that request.
    QCOMPARE(response.callId(), parseSipMessage(request).message->callId());
    // RFC 3261 asks for the Allow header in a 405. The agent also lists its methods when it
    // answers OPTIONS.
    if (status == 200 || status == 405)
        QVERIFY(response.header("Allow").contains("INVITE"));
    // None of these requests may create a call or show up as a call event.
    QVERIFY(m_reports.isEmpty());
}

void TestSipAgent::answersMalformedRequestsWith400AndDropsMalformedResponses()
{
    startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    // a call in progress must survive the garbage around it
    m_peer->send(peerRequest("INVITE", "call-1", {}, 1, {}, offer));
    QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 2, waitMs);
    QPointer<SipCall> call = m_reports.first().first;
    QCOMPARE(call->sessionState(), SipSessionState::inviteReceived);

    QByteArray badLength = peerRequest("MESSAGE", "m1", {}, 1, {}, "hello");
    // The body has 5 bytes while the header promises 50, so the message ends too early. Its
    // headers are still readable, which is why a 400 can be sent.
    badLength.replace("Content-Length: 5", "Content-Length: 50");
    m_peer->send(badLength);
    QByteArray badHeader = peerRequest("MESSAGE", "m2");
    // Removes the colon, which leaves a line that is not a header.
    badHeader.replace("Max-Forwards: 70\r\n", "Max-Forwards 70\r\n");
    m_peer->send(badHeader);
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(400).size(), 2, waitMs);
    QCOMPARE(m_peer->responses(400).first().callId(), QByteArray("m1"));
    // no Via: nothing to answer to
    QByteArray noVia = peerRequest("MESSAGE", "m3");
    // Cuts the whole Via line: from "Via:" up to the next line end, plus the two characters of
    // that line end.
    noVia.replace(noVia.mid(noVia.indexOf("Via:"),
                      noVia.indexOf("\r\n", noVia.indexOf("Via:")) + 2 - noVia.indexOf("Via:")),
        "");
    m_peer->send(noVia);
    // responses that cannot be read are dropped
    m_peer->send("SIP/2.0 200 OK\r\nVia: x\r\n\r\n");
    // A status code has three digits, so this status line with four cannot be read.
    m_peer->send("SIP/2.0 2000 OK\r\n\r\n");
    // The length is given explicitly because the first byte is a NUL, which would end a plain
    // string at once.
    m_peer->send(QByteArray("\x00\x01\x02", 3));
    // Works as a marker: messages on one WebSocket arrive in order, so when this request is
    // answered, the garbage before it has been handled and the counts that follow are final.
    m_peer->send(peerRequest("OPTIONS", "after"));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(200).size(), 1, waitMs); // the OPTIONS
    QCOMPARE(m_peer->responses(400).size(), 2);
    QVERIFY(m_messages.isEmpty());

    // the ringing call goes on
    QVERIFY(call);
    QCOMPARE(call->sessionState(), SipSessionState::inviteReceived);
    auto answering = call->answer({});
    // The second 200, because the first one answered the OPTIONS.
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(200).size(), 2, waitMs);
    const SipMessage ok = m_peer->responses(200).last();
    QCOMPARE(ok.callId(), QByteArray("call-1"));
    m_peer->send(peerRequest("ACK", "call-1", ok.toTag(), 1));
    QTRY_COMPARE_WITH_TIMEOUT(call->sessionState(), SipSessionState::confirmed, waitMs);
    // an in-dialog request of an older CSeq is refused
    m_peer->send(peerRequest("BYE", "call-1", ok.toTag(), 1));
    // The INVITE used CSeq 1, so a BYE that also carries 1 is out of order and gets 500 without
    // ending the call. With 2 it ends the call.
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(500).size(), 1, waitMs);
    QCOMPARE(call->sessionState(), SipSessionState::confirmed);
    m_peer->send(peerRequest("BYE", "call-1", ok.toTag(), 2));
    QTRY_COMPARE_WITH_TIMEOUT(call->sessionState(), SipSessionState::ended, waitMs);
}

void TestSipAgent::takesMessages()
{
    startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    QByteArray message = peerRequest("MESSAGE", "msg-1", {}, 1, "Content-Type: text/plain\r\n");
    // Puts the body in by hand, since peerRequest() would label it as SDP. The new length must
    // match: 8 characters for the quoted name, 1 colon and 14 for the quoted value make 23.
    message.replace("Content-Length: 0\r\n\r\n", "Content-Length: 23\r\n\r\n\"scheme\":\"0J/RgNC40LI=\"");
    m_peer->send(message);
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, waitMs);
    // The body has to arrive byte for byte, with its quotes and the trailing equals sign.
    QCOMPARE(m_messages.first().body, QByteArray("\"scheme\":\"0J/RgNC40LI=\""));
    QCOMPARE(m_messages.first().fromUser, QStringLiteral("380501112233"));
    // The 200 reaches the peer over the socket after the agent has reported the message.
    QTRY_VERIFY_WITH_TIMEOUT(!m_peer->responses(200).isEmpty(), waitMs);
    QCOMPARE(m_peer->responses(200).last().callId(), QByteArray("msg-1"));
}

void TestSipAgent::ringsAndIsCancelled()
{
    startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    // The two extra headers are read back through initialHeader(), which gives later code access
    // to the headers the call arrived with.
    m_peer->send(peerRequest("INVITE", "call-2", {}, 1,
        "X-Uniqueid: 1700.5\r\nDiversion: <sip:380441110000@127.0.0.1>;reason=unconditional\r\n", offer));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(180).size(), 1, waitMs);
    QCOMPARE(m_reports.first().second.event, SipCallEvent::initiation);
    QPointer<SipCall> call = m_reports.first().first;
    QCOMPARE(call->remoteUser(), QStringLiteral("380501112233"));
    QCOMPARE(call->remoteDisplayName(), QStringLiteral("Caller"));
    QCOMPARE(call->initialHeader("X-Uniqueid"), std::optional<QString>(QStringLiteral("1700.5")));
    QVERIFY(call->initialHeader("Diversion")->contains(QLatin1String("380441110000")));
    QCOMPARE(m_reports.at(1).second.event, SipCallEvent::progress);
    // the same INVITE again is not a second call
    m_peer->send(peerRequest("INVITE", "call-2", {}, 1, {}, offer));
    // A CANCEL is matched to its INVITE by the Via branch. peerRequest() writes the method into
    // the branch, so that end is changed back to INVITE.
    m_peer->send(
        peerRequest("CANCEL", "call-2", {}, 1).replace("z9hG4bKcall-21CANCEL", "z9hG4bKcall-21INVITE"));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(487).size(), 1, waitMs);
    QCOMPARE(m_reports.last().second.event, SipCallEvent::failed);
    // The caller gave up, so the failure is attributed to the remote side. In
    // cancelsAfterTheFirstProvisionalAnswer() we hang up, and it is local.
    QCOMPARE(m_reports.last().second.cause.originator, SipOriginator::remote);
    // Checked at the end, when the repeated INVITE has been handled as well: it brought no second
    // 180.
    QCOMPARE(m_peer->responses(180).size(), 1);
    QVERIFY(m_agent->calls().isEmpty());
}

void TestSipAgent::refusesReferWithControlCharacters()
{
    startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    QByteArray tag;
    QVERIFY(establishIncoming("call-3", &tag));
    // The escapes %0D%0A decode to a line end. Copied into the Replaces header of a new INVITE
    // they would begin a header line of their own, so the REFER is refused with 400 and nothing is
    // dialled.
    m_peer->send(peerRequest("REFER", "call-3", tag, 2,
        "Refer-To: <sip:c@127.0.0.1?Replaces=x%0D%0AVia%3A%20evil%3Bto-tag%3Da%3Bfrom-tag%3Db>\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(400).size(), 1, waitMs);
    QCOMPARE(m_agent->calls().size(), 1);
    QVERIFY(m_peer->requests("INVITE").isEmpty());
    // a sound REFER is taken: 202 and a NOTIFY of the attempt
    m_peer->send(peerRequest("REFER", "call-3", tag, 3, "Refer-To: <sip:c@127.0.0.1>\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(202).size(), 1, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_peer->requests("NOTIFY").isEmpty(), waitMs);
    // The NOTIFY reports progress as a SIP status line in its body. 100 Trying is the first such
    // report, for an INVITE that has just been started.
    QCOMPARE(m_peer->requests("NOTIFY").first().body, QByteArray("SIP/2.0 100 Trying\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests("INVITE").size(), 1, waitMs);
    QCOMPARE(m_peer->requests("INVITE").first().requestUri, QByteArray("sip:c@127.0.0.1"));
}

void TestSipAgent::cancelsAfterTheFirstProvisionalAnswer()
{
    startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    // Installed after the registration, so the REGISTER was still answered by the default
    // responder.
    m_peer->responder = [](const SipMessage &request) -> std::optional<SipMessage> {
        if (request.method == "INVITE")
            return std::nullopt; // silent until the test speaks
        // This 200 answers the CANCEL alone. The call ends only when the INVITE gets its own final
        // answer, the 487 sent below.
        if (request.method == "CANCEL")
            return SipWebSocketPeer::responseTo(request, 200, {});
        return std::nullopt;
    };
    QPointer<SipCall> call = m_agent->call(QStringLiteral("380501112233"), {});
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests("INVITE").size(), 1, waitMs);
    const SipMessage invite = m_peer->requests("INVITE").first();
    // hanging up before any answer: the CANCEL waits for one
    call->terminate();
    QTest::qWait(100);
    // RFC 3261 allows a CANCEL only after a provisional answer. The hang-up is remembered and
    // takes effect when the 100 arrives.
    QVERIFY(m_peer->requests("CANCEL").isEmpty());
    m_peer->send(SipWebSocketPeer::responseTo(invite, 100, {}).serialize());
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests("CANCEL").size(), 1, waitMs);
    const SipMessage cancel = m_peer->requests("CANCEL").first();
    // Branch, CSeq number and Request-URI must equal those of the INVITE, or the far end could not
    // tell which request is being cancelled.
    QCOMPARE(cancel.topViaBranch(), invite.topViaBranch());
    QCOMPARE(cancel.cseq(), invite.cseq());
    QCOMPARE(cancel.requestUri, invite.requestUri);
    m_peer->send(SipWebSocketPeer::responseTo(invite, 487).serialize());
    QTRY_COMPARE_WITH_TIMEOUT(call->sessionState(), SipSessionState::failed, waitMs);
    QCOMPARE(m_reports.last().second.cause.originator, SipOriginator::local);
    // the error answer is acknowledged on the INVITE's branch
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests("ACK").size(), 1, waitMs);
    // The ACK of an error answer belongs to the INVITE transaction and therefore reuses its
    // branch, unlike the ACK of a 200.
    QCOMPARE(m_peer->requests("ACK").first().topViaBranch(), invite.topViaBranch());
}

void TestSipAgent::takesEarlyMediaFrom183()
{
    startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    // No automatic answers from here on; the test sends the 183 and the 200 itself.
    m_peer->responder = nullptr;
    QPointer<SipCall> call = m_agent->call(QStringLiteral("380501112233"), {});
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests("INVITE").size(), 1, waitMs);
    const SipMessage invite = m_peer->requests("INVITE").first();
    QVERIFY(invite.header("Contact").contains(";transport=ws"));
    QCOMPARE(invite.header("Content-Type"), QByteArray("application/sdp"));
    const QByteArray answer = SipFakeMediaSession::sdp(MediaDirection::sendrecv, 7).toUtf8();
    SipMessage early = SipWebSocketPeer::responseTo(invite, 183);
    early.addHeader("Contact", "<sip:380501112233@peer.invalid;transport=ws>");
    early.addHeader("Content-Type", "application/sdp");
    // The 183 carries a full SDP answer, so media can start before the call is accepted.
    early.body = answer;
    m_peer->send(early.serialize());
    QTRY_VERIFY_WITH_TIMEOUT(
        !m_reports.isEmpty() && m_reports.last().second.event == SipCallEvent::progress, waitMs);
    // The status code in the cause tells this progress report from that of a plain 180.
    QCOMPARE(m_reports.last().second.cause.statusCode, 183);
    QTRY_COMPARE_WITH_TIMEOUT(m_media->last()->remoteAnswers.size(), 1, waitMs);
    // the answer of the 200 repeats the early one: applied once
    SipMessage ok = SipWebSocketPeer::responseTo(invite, 200);
    ok.addHeader("Contact", "<sip:380501112233@peer.invalid;transport=ws>");
    // The recorded proxy becomes the dialog's route. Its lr parameter means loose routing, so the
    // Request-URI stays the peer's Contact and the proxy appears in the Route header.
    ok.addHeader("Record-Route", "<sip:proxy.invalid;lr>");
    ok.addHeader("Content-Type", "application/sdp");
    ok.body = answer;
    m_peer->send(ok.serialize());
    QTRY_COMPARE_WITH_TIMEOUT(call->sessionState(), SipSessionState::confirmed, waitMs);
    // Still one: the SDP in the 200 equals the early one and is not applied a second time.
    QCOMPARE(m_media->last()->remoteAnswers.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests("ACK").size(), 1, waitMs);
    const SipMessage ack = m_peer->requests("ACK").first();
    QCOMPARE(ack.requestUri, QByteArray("sip:380501112233@peer.invalid;transport=ws"));
    QCOMPARE(ack.header("Route"), QByteArray("<sip:proxy.invalid;lr>"));
    // An ACK repeats the CSeq number of its INVITE, whereas the BYE below is a new request and
    // needs a higher one.
    QCOMPARE(ack.cseq(), invite.cseq());
    QCOMPARE(ack.toTag(), QByteArray("peer-tag"));
    // the BYE follows the dialog's route too
    call->terminate();
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests("BYE").size(), 1, waitMs);
    QCOMPARE(m_peer->requests("BYE").first().header("Route"), QByteArray("<sip:proxy.invalid;lr>"));
    QVERIFY(m_peer->requests("BYE").first().cseq() > invite.cseq());
}

void TestSipAgent::unregistersOnStop()
{
    startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    auto stopping = m_agent->stop();
    QTRY_VERIFY_WITH_TIMEOUT(stopping.isReady(), waitMs);
    const auto registers = m_peer->requests("REGISTER");
    // The first REGISTER created the binding and the second removes it: an expiry of 0 deletes a
    // registration. stop() sends it before it closes the connection.
    QCOMPARE(registers.size(), 2);
    QCOMPARE(registers.last().header("Expires"), QByteArray("0"));
    QVERIFY(registers.last().header("Contact").contains("expires=0"));
    QVERIFY(!m_agent->isRegistered());
    QVERIFY(!m_agent->isStarted());
    // Calling on a stopped agent throws instead of returning a null call.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, m_agent->call(QStringLiteral("b"), {}));
}

void TestSipAgent::ignoresAStray200ForARingingCall()
{
    startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    m_peer->send(peerRequest("INVITE", "ringing", {}, 1, {}, offer));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(180).size(), 1, waitMs);
    QPointer<SipCall> call = m_reports.first().first;
    // Our dialog tag is taken from the 180. The forged answer needs it to look like part of this
    // dialog.
    const QByteArray ourTag = m_peer->responses(180).first().toTag();
    // a 200 dressed as the answer to an INVITE of ours in this dialog: we sent none
    SipMessage stray = SipMessage::response(200, {});
    stray.addHeader("Via", "SIP/2.0/WS agent.invalid;branch=z9hG4bKnothing-of-ours");
    // In an answer to a request of ours, our tag stands in From and the caller's in To, the
    // reverse of the incoming INVITE. Call-ID and tags fit the ringing dialog, but the branch
    // belongs to no request we sent.
    stray.addHeader("From", "<sip:agent@127.0.0.1>;tag=" + ourTag);
    stray.addHeader("To", "\"Caller\" <sip:380501112233@127.0.0.1>;tag=peer-from");
    stray.addHeader("Call-ID", "ringing");
    stray.addHeader("CSeq", "1 INVITE");
    // A different target on purpose: if the agent took it over, the BYE at the end would go there
    // and not to peerContact.
    stray.addHeader("Contact", "<sip:elsewhere@far.invalid;transport=ws>");
    stray.addHeader("Content-Type", "application/sdp");
    stray.body = offer;
    m_peer->send(stray.serialize());
    // The answer to this OPTIONS shows that the stray 200 has already been processed.
    m_peer->send(peerRequest("OPTIONS", "after-stray"));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(200).size(), 1, waitMs);
    QVERIFY(call);
    QCOMPARE(call->sessionState(), SipSessionState::inviteReceived);
    QCOMPARE(m_reports.size(), 2); // initiation and progress only
    QVERIFY(m_peer->requests("ACK").isEmpty());
    QVERIFY(m_peer->requests("BYE").isEmpty());

    // the call goes on as if nothing had come: answered, and ended towards the far end's
    // own Contact
    auto answering = call->answer({});
    // The 200 for the call is the second one; the first answered the OPTIONS.
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(200).size(), 2, waitMs);
    m_peer->send(peerRequest("ACK", "ringing", ourTag, 1));
    QTRY_COMPARE_WITH_TIMEOUT(call->sessionState(), SipSessionState::confirmed, waitMs);
    call->terminate();
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests("BYE").size(), 1, waitMs);
    QCOMPARE(m_peer->requests("BYE").first().requestUri, peerContact);
}

// Several 200 answers can reach one INVITE. The test sends a repetition, one from a forked branch
// and two that match nothing, and counts ACK and BYE after each group. The established call must
// come through unchanged.
void TestSipAgent::acknowledgesLateAnswersOfItsOwnInvite()
{
    startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    QPointer<SipCall> call = m_agent->call(QStringLiteral("380501112233"), {});
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests("INVITE").size(), 1, waitMs);
    const SipMessage invite = m_peer->requests("INVITE").first();
    SipMessage ok = SipWebSocketPeer::responseTo(invite, 200);
    ok.addHeader("Contact", "<" + peerContact + ">");
    ok.addHeader("Content-Type", "application/sdp");
    ok.body = SipFakeMediaSession::sdp(MediaDirection::sendrecv, 7).toUtf8();
    m_peer->send(ok.serialize());
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests("ACK").size(), 1, waitMs);
    QCOMPARE(call->sessionState(), SipSessionState::confirmed);
    const SipMessage ack = m_peer->requests("ACK").first();

    // the 200 again (our ACK got lost), with another Contact: the same ACK again, and the
    // dialog keeps its target
    SipMessage again = ok;
    again.setHeader("Contact", "<sip:moved@elsewhere.invalid;transport=ws>");
    m_peer->send(again.serialize());
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests("ACK").size(), 2, waitMs);
    // The whole text is compared, so the repeated ACK keeps its branch and its target although the
    // second 200 named another Contact.
    QCOMPARE(m_peer->requests("ACK").at(1).serialize(), ack.serialize());

    // the 200 of a second branch of the forked INVITE: that dialog is acknowledged and
    // ended at once, ours stays
    SipMessage fork = SipWebSocketPeer::responseTo(invite, 200, "fork-tag");
    // The answer has the same Call-ID but another To tag, which makes it a second dialog with its
    // own Contact and route.
    fork.addHeader("Contact", "<sip:fork@fork.invalid;transport=ws>");
    fork.addHeader("Record-Route", "<sip:proxy.invalid;lr>");
    m_peer->send(fork.serialize());
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests("BYE").size(), 1, waitMs);
    const SipMessage forkAck = m_peer->requests("ACK").last();
    const SipMessage forkBye = m_peer->requests("BYE").first();
    // Three so far: the first 200, its repetition and the fork.
    QCOMPARE(m_peer->requests("ACK").size(), 3);
    QCOMPARE(forkAck.toTag(), QByteArray("fork-tag"));
    QCOMPARE(forkAck.requestUri, QByteArray("sip:fork@fork.invalid;transport=ws"));
    QCOMPARE(forkAck.cseq(), invite.cseq());
    QCOMPARE(forkBye.toTag(), QByteArray("fork-tag"));
    QCOMPARE(forkBye.requestUri, QByteArray("sip:fork@fork.invalid;transport=ws"));
    QCOMPARE(forkBye.header("Route"), QByteArray("<sip:proxy.invalid;lr>"));
    // The fork's dialog starts counting at the INVITE's CSeq, so its first request of its own is
    // one higher.
    QCOMPARE(forkBye.cseq(), invite.cseq() + 1);

    // a 200 to an INVITE we never sent (another CSeq), and a 200 of another call: nothing
    SipMessage unknown = ok;
    // Same Call-ID and tags as the real call, but no INVITE of ours had this number, so the answer
    // is dropped without an ACK.
    unknown.setHeader("CSeq", "77 INVITE");
    m_peer->send(unknown.serialize());
    SipMessage otherCall = ok;
    otherCall.setHeader("Call-ID", "no-such-call");
    m_peer->send(otherCall.serialize());
    m_peer->send(peerRequest("OPTIONS", "after-strays"));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(200).size(), 1, waitMs);
    QCOMPARE(m_peer->requests("ACK").size(), 3);
    QCOMPARE(m_peer->requests("BYE").size(), 1);

    QCOMPARE(call->sessionState(), SipSessionState::confirmed);
    // Neither the repetition nor the fork may report the call as accepted a second time.
    QCOMPARE(std::count_if(m_reports.cbegin(), m_reports.cend(),
                 [](const auto &entry) { return entry.second.event == SipCallEvent::accepted; }),
        1);
    QCOMPARE(call->toTag(), QStringLiteral("peer-tag"));
    call->terminate();
    // The first BYE went to the fork and this second one ends the real call, towards its original
    // Contact and tag.
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests("BYE").size(), 2, waitMs);
    QCOMPARE(m_peer->requests("BYE").last().requestUri, peerContact);
    QCOMPARE(m_peer->requests("BYE").last().toTag(), QByteArray("peer-tag"));
}

void TestSipAgent::closesTheTransportOnATooLargeMessage()
{
    startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    const QByteArray text = "Content-Type: text/plain\r\n";
    // The body alone has the maximum size, so with the headers added the message is over the
    // limit.
    m_peer->send(
        peerRequest("MESSAGE", "huge", {}, 1, text, QByteArray(SipWebSocketTransport::maxMessageSize, 'x')));
    QTRY_COMPARE_WITH_TIMEOUT(m_transports.last().state, SipTransportState::disconnected, waitMs);
    QCOMPARE(m_transports.last().reason, SipWebSocketTransport::tooLargeReason());
    // The close counts as a loss and not as our own decision, which is why the recovery below sets
    // in.
    QVERIFY(!m_transports.last().closedByUs);
    QVERIFY(m_messages.isEmpty());
    // the line comes back as after any loss, and a message of a real size gets through
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->connections(), 2, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    // 65536 bytes must pass, so the limit cannot be lowered to that size or less without failing
    // here.
    m_peer->send(peerRequest("MESSAGE", "large", {}, 1, text, QByteArray(qsizetype(64) * 1024, 'x')));
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, waitMs);
    QCOMPARE(m_messages.first().body.size(), 64 * 1024);
}

// The refresh normally comes 10 seconds before the registration ends: 600 gives 590 and 120 gives
// 110. Very short grants use half the time, 4 gives 2, and one second is the lowest result.
void TestSipAgent::computesTheRefreshInterval_data()
{
    QTest::addColumn<qint64>("granted"); // -1: the registrar did not say
    QTest::addColumn<qint64>("requested");
    QTest::addColumn<qint64>("refresh");
    QTest::newRow("as asked") << qint64(600) << qint64(600) << qint64(590);
    QTest::newRow("shortened by the registrar") << qint64(120) << qint64(600) << qint64(110);
    QTest::newRow("short: at half time") << qint64(4) << qint64(4) << qint64(2);
    QTest::newRow("one second") << qint64(1) << qint64(600) << qint64(1);
    QTest::newRow("not said") << qint64(-1) << qint64(600) << qint64(590);
    // A grant of zero is treated like a missing one, and the requested time is used. Otherwise the
    // agent would refresh without a pause.
    QTest::newRow("zero") << qint64(0) << qint64(600) << qint64(590);
    QTest::newRow("longer than asked") << qint64(3600) << qint64(600) << qint64(590);
    // 536870922 - 10 is 2^29, and 2^29 * 1000 is a multiple of 2^32, so a 32-bit millisecond value
    // would be exactly 0. The requested 600 limits the grant first.
    QTest::newRow("milliseconds wrap to zero in 32 bits") << qint64(536870922) << qint64(600) << qint64(590);
    // 2147484 * 1000 = 2147484000, just above the largest 32-bit int, 2147483647.
    QTest::newRow("milliseconds beyond int") << qint64(2147484) << qint64(600) << qint64(590);
    QTest::newRow("beyond 32 bits") << qint64(4294967296) << qint64(600) << qint64(590);
    // The time is capped at one day: 86400 - 10 = 86390.
    QTest::newRow("asked for more than a day") << qint64(-1) << qint64(1000000000) << qint64(86390);
}

void TestSipAgent::computesTheRefreshInterval()
{
    QFETCH(qint64, granted);
    QFETCH(qint64, requested);
    QFETCH(qint64, refresh);
    // The table writes a missing grant as -1, and here it becomes an empty optional.
    const auto value = registrationRefreshInterval(
        granted < 0 ? std::nullopt : std::optional<qint64>(granted), std::chrono::seconds(requested));
    QCOMPARE(value.count(), refresh);
}

// The same limits as in the table above, but read from a real REGISTER answer and checked on the
// agent's timer in milliseconds.
void TestSipAgent::boundsTheRegistrationRefresh_data()
{
    QTest::addColumn<QByteArray>("contactExpires"); // empty: our Contact is not listed
    QTest::addColumn<QByteArray>("expiresHeader"); // empty: none
    QTest::addColumn<int>("refreshMs");
    QTest::newRow("granted as asked") << QByteArray("600") << QByteArray() << 590000;
    QTest::newRow("granted shorter") << QByteArray("120") << QByteArray() << 110000;
    QTest::newRow("huge grant, milliseconds wrap to zero")
        << QByteArray("536870922") << QByteArray() << 590000;
    QTest::newRow("huge grant, milliseconds beyond int") << QByteArray("2147484") << QByteArray() << 590000;
    // Our Contact is not listed in this answer, so the grant comes from the Expires header: 300 -
    // 10 = 290 seconds.
    QTest::newRow("Expires header only") << QByteArray() << QByteArray("300") << 290000;
    QTest::newRow("huge Expires header") << QByteArray() << QByteArray("536870922") << 590000;
}

void TestSipAgent::boundsTheRegistrationRefresh()
{
    QFETCH(QByteArray, contactExpires);
    QFETCH(QByteArray, expiresHeader);
    QFETCH(int, refreshMs);
    m_peer->responder = [=](const SipMessage &request) -> std::optional<SipMessage> {
        if (request.method != "REGISTER")
            return std::nullopt;
        SipMessage ok = SipWebSocketPeer::responseTo(request, 200);
        // The Contact is rebuilt from the URI the agent sent, so it recognises the binding as its
        // own and reads the expiry attached to it.
        if (!contactExpires.isEmpty())
            ok.addHeader("Contact",
                "<" + parseNameAddr(request.header("Contact"))->uri + ">;expires=" + contactExpires);
        if (!expiresHeader.isEmpty())
            ok.addHeader("Expires", expiresHeader);
        return ok;
    };
    startAgent(false);
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    QCOMPARE(m_agent->registrationRefreshIn(), std::chrono::milliseconds(refreshMs));
    // no storm of refreshes
    QTest::qWait(300);
    // A timer that had wrapped to zero would have sent more REGISTER requests during the 300 ms
    // wait. One means the interval really holds.
    QCOMPARE(m_peer->requests("REGISTER").size(), 1);
    QCOMPARE(m_agent->registrationCount(), 1);
}

// Each row gives the Refer-To lines, the answer, the target reported to listeners and the Replaces
// value of the new INVITE. Targets outside the agent's domain are refused with 403 but still
// reported; unreadable ones get 400 and an empty target.
void TestSipAgent::followsReferOnlyWithinItsDomain_data()
{
    QTest::addColumn<QByteArray>("referTo"); // header lines
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("replaces"); // the Replaces header of the INVITE placed
    // The escaped form inside the URI. Decoded, with %40 as @, %3B as ; and %3D as =, it reads
    // abc@h;to-tag=a;from-tag=b, the value expected in the INVITE.
    const QByteArray replaces = "?Replaces=abc%40h%3Bto-tag%3Da%3Bfrom-tag%3Db";
    QTest::newRow("our domain") << QByteArray("Refer-To: <sip:c@127.0.0.1>\r\n") << 202
                                << QStringLiteral("sip:c@127.0.0.1") << QByteArray();
    QTest::newRow("our domain, port and parameters")
        << QByteArray("Refer-To: <sip:c@127.0.0.1:5071;transport=ws>\r\n") << 202
        << QStringLiteral("sip:c@127.0.0.1:5071;transport=ws") << QByteArray();
    // "r" is the compact name of Refer-To and has to be understood in the same way.
    QTest::newRow("our domain, attended")
        << QByteArray("r: <sip:c@127.0.0.1" + replaces + ">\r\n") << 202 << QStringLiteral("sip:c@127.0.0.1")
        << QByteArray("abc@h;to-tag=a;from-tag=b");
    QTest::newRow("another domain") << QByteArray("Refer-To: <sip:premium@evil.example.com>\r\n") << 403
                                    << QStringLiteral("sip:premium@evil.example.com") << QByteArray();
    QTest::newRow("another domain, attended")
        << QByteArray("Refer-To: <sip:premium@evil.example.com" + replaces + ">\r\n") << 403
        << QStringLiteral("sip:premium@evil.example.com") << QByteArray();
    QTest::newRow("another domain, sips")
        << QByteArray("Refer-To: <sips:premium@evil.example.com>\r\n") << 403
        << QStringLiteral("sips:premium@evil.example.com") << QByteArray();
    // The host is ours, but maddr would send the request to another machine, so the domain check
    // must look at it too.
    QTest::newRow("our host, maddr elsewhere")
        << QByteArray("Refer-To: <sip:c@127.0.0.1;maddr=evil.example.com>\r\n") << 403
        << QStringLiteral("sip:c@127.0.0.1;maddr=evil.example.com") << QByteArray();
    QTest::newRow("not a SIP URI") << QByteArray("Refer-To: <tel:+15551234567>\r\n") << 400 << QString()
                                   << QByteArray();
    // With two Refer-To headers it is unclear which one is meant, so neither is followed.
    QTest::newRow("two targets") << QByteArray(
        "Refer-To: <sip:c@127.0.0.1>\r\nRefer-To: <sip:d@127.0.0.1>\r\n")
                                 << 400 << QString() << QByteArray();
}

void TestSipAgent::refersToTargetsInItsSipDomain_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("replaces");
    QTest::addColumn<QByteArray>("referTo");
    QTest::newRow("blind") << QStringLiteral("2002") << false << QByteArray("<sip:2002@127.0.0.1>");
    QTest::newRow("attended") << QStringLiteral("2002") << true
                              << QByteArray(
                                     "<sip:2002@127.0.0.1?Replaces=c-9%3Bto-tag%3Dtheirs%3Bfrom-tag%3Dours>");
    // A target that is already a full SIP URI is passed on as it is, with its own host and port.
    QTest::newRow("a full SIP URI") << QStringLiteral("sip:2002@pbx.example.com:5080") << false
                                    << QByteArray("<sip:2002@pbx.example.com:5080>");
}

// The party we refer dials the target over its own transport (a desk phone over UDP): the
// Refer-To names the target in our SIP domain, never the host and port of our WebSocket.
void TestSipAgent::refersToTargetsInItsSipDomain()
{
    QFETCH(QString, target);
    QFETCH(bool, replaces);
    QFETCH(QByteArray, referTo);
    // The agent's address carries a port here, so the test can tell a Refer-To without it from a
    // Request-URI that keeps it.
    startAgent(true, QStringLiteral("sip:agent@127.0.0.1:5071"));
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    QByteArray tag;
    QPointer<SipCall> call = establishIncoming("customer", &tag);
    QVERIFY(call);

    std::optional<SipReplaces> dialog;
    // The initialiser gives our tag before theirs, while the header written from it has their tag
    // as to-tag and ours as from-tag.
    if (replaces)
        dialog = SipReplaces { QStringLiteral("c-9"), QStringLiteral("ours"), QStringLiteral("theirs") };
    QVERIFY(call->refer(target, dialog));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests("REFER").size(), 1, waitMs);
    QCOMPARE(m_peer->requests("REFER").first().header("Refer-To"), referTo);
    // requests we send ourselves still go to the registrar's port
    QPointer<SipCall> placed = m_agent->call(QStringLiteral("2002"), {});
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests("INVITE").size(), 1, waitMs);
    QCOMPARE(m_peer->requests("INVITE").first().requestUri, QByteArray("sip:2002@127.0.0.1:5071"));
    placed->terminate();
}

void TestSipAgent::followsReferOnlyWithinItsDomain()
{
    QFETCH(QByteArray, referTo);
    QFETCH(int, status);
    QFETCH(QString, target);
    QFETCH(QByteArray, replaces);
    startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    m_peer->send(peerRequest("INVITE", "transfer", {}, 1, {}, offer));
    QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 2, waitMs);
    QPointer<SipCall> call = m_reports.first().first;
    // Created before the REFER is sent, so the signal cannot be missed.
    QSignalSpy refers(call.data(), &SipCall::referReceived);
    auto answering = call->answer({});
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(200).size(), 1, waitMs);
    const QByteArray tag = m_peer->responses(200).first().toTag();
    m_peer->send(peerRequest("ACK", "transfer", tag, 1));
    QTRY_COMPARE_WITH_TIMEOUT(call->sessionState(), SipSessionState::confirmed, waitMs);

    // Not just for a quiet log: Qt Test fails the function if the announced message does not
    // appear, so this also checks that the refusal is logged.
    if (status == 403)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("REFER to .* refused: outside our SIP domain"));
    m_peer->send(peerRequest("REFER", "transfer", tag, 2, referTo + "Referred-By: <sip:boss@127.0.0.1>\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(status).size(), 1, waitMs);
    // every REFER reaches the call's listeners, followed or not
    QCOMPARE(refers.size(), 1);
    const auto refer = refers.first().first().value<SipIncomingRefer>();
    QCOMPARE(refer.statusCode, status);
    QCOMPARE(refer.target, target);
    QCOMPARE(refer.replaces, referTo.contains("?Replaces="));
    // A REFER answered with 400 is reported without its Referred-By, even though the header was
    // sent.
    QCOMPARE(refer.referredBy, status == 400 ? QString() : QStringLiteral("<sip:boss@127.0.0.1>"));
    // The same REFER also goes through the agent's general call reports, where the cause carries
    // the status code and, in its reason, the target.
    const auto entry = std::find_if(m_reports.cbegin(), m_reports.cend(),
        [](const auto &value) { return value.second.event == SipCallEvent::refer; });
    QVERIFY(entry != m_reports.cend());
    QCOMPARE(entry->first, call);
    const SipCallReport report = entry->second;
    QCOMPARE(report.cause.statusCode, status);
    QCOMPARE(report.cause.reason, target);
    QCOMPARE(report.cause.originator, SipOriginator::remote);
    // Being referred does not end the call, whatever the answer was.
    QCOMPARE(call->sessionState(), SipSessionState::confirmed);
    // The refused rows stop here; what follows is about the INVITE that a 202 leads to.
    if (status != 202) {
        // nothing dialled: no second call exists
        QCOMPARE(m_agent->calls().size(), 1);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests("INVITE").size(), 1, waitMs);
    const SipMessage invite = m_peer->requests("INVITE").first();
    QCOMPARE(QString::fromUtf8(invite.requestUri), target);
    // For a blind transfer the expected value is empty, which means the INVITE has no Replaces
    // content.
    QCOMPARE(invite.header("Replaces"), replaces);
    QCOMPARE(invite.header("Referred-By"), QByteArray("<sip:boss@127.0.0.1>"));
}

void TestSipAgent::answersTortureRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("header"); // "Name: value" the answer must carry, or empty
    // Two sound requests that the rows damage in one place. replace() works in place, so a row
    // that uses it does so on a copy.
    const QByteArray invite = peerRequest("INVITE", "t-invite", {}, 1, {}, offer);
    const QByteArray options = peerRequest("OPTIONS", "t-options");
    // The control characters are escaped inside the quoted name and therefore legal, so this
    // INVITE rings. The NUL is added as a separate array because it would end a string literal.
    QTest::newRow("quoted-pair controls in the display name rings") << QByteArray(invite).replace(
        "\"Caller\"", "\"BEL:\\\x07 NUL:\\" + QByteArray(1, '\0') + " DEL:\\\x7f\"")
                                                                    << 180 << QByteArray();
    // Unsupported names only the option from Require. The one in Proxy-Require is meant for
    // proxies and does not count here.
    QTest::newRow("unknown Require option") << peerRequest("OPTIONS", "t-require", {}, 1,
        "Require: nothingSupportedHere\r\nProxy-Require: noProxiesSupportThis\r\n")
                                            << 420 << QByteArray("Unsupported: nothingSupportedHere");
    // The agent knows "replaces", so only 100rel is returned as unsupported.
    QTest::newRow("unknown Require option of an INVITE") << peerRequest("INVITE", "t-100rel", {}, 1,
        "Require: replaces, 100rel\r\n", offer) << 420 << QByteArray("Unsupported: 100rel");
    QTest::newRow("unknown URI scheme")
        << withRequestLine(options, "OPTIONS nobodyKnowsThisScheme:totallyopaquecontent SIP/2.0") << 416
        << QByteArray();
    QTest::newRow("tel URI INVITE") << withRequestLine(invite, "INVITE tel:+15551234567 SIP/2.0") << 416
                                    << QByteArray();
    // The 415 has to say in Accept which body type would have been taken.
    QTest::newRow("INVITE body of an unknown type") << QByteArray(invite).replace(
        "Content-Type: application/sdp", "Content-Type: application/unknownformat")
                                                    << 415 << QByteArray("Accept: application/sdp");
    QTest::newRow("unknown SIP version")
        << withRequestLine(options, "OPTIONS sip:agent@127.0.0.1 SIP/7.0") << 505 << QByteArray();
    QTest::newRow("Request-URI in <>")
        << withRequestLine(invite, "INVITE <sip:agent@127.0.0.1> SIP/2.0") << 400 << QByteArray();
    QTest::newRow("escaped headers in the Request-URI")
        << withRequestLine(invite, "INVITE sip:agent@127.0.0.1?Route=%3Csip:example.com%3E SIP/2.0") << 400
        << QByteArray();
    QTest::newRow("blank inside the Request-URI")
        << withRequestLine(invite, "INVITE sip:agent@127.0.0.1; lr SIP/2.0") << 400 << QByteArray();
    QTest::newRow("several blanks between the parts")
        << withRequestLine(invite, "INVITE  sip:agent@127.0.0.1  SIP/2.0") << 400 << QByteArray();
    QTest::newRow("blanks at the end of the request line")
        << withRequestLine(options, "OPTIONS sip:agent@127.0.0.1 SIP/2.0  ") << 400 << QByteArray();
    QTest::newRow("blank before the method")
        << withRequestLine(invite, " INVITE sip:agent@127.0.0.1 SIP/2.0") << 400 << QByteArray();
    QTest::newRow("two Call-ID") << QByteArray(invite).replace(
        "Call-ID: t-invite\r\n", "Call-ID: t-invite\r\nCall-ID: t-other\r\n")
                                 << 400 << QByteArray();
    // "t" is the compact form of To, so this is a second To header although the names look
    // different.
    QTest::newRow("two To") << QByteArray(invite).replace(
        "To: <sip:agent@127.0.0.1>\r\n", "To: <sip:agent@127.0.0.1>\r\nt: <sip:other@127.0.0.1>\r\n")
                            << 400 << QByteArray();
    QTest::newRow("two From") << QByteArray(invite).replace(
        "Call-ID:", "From: <sip:other@127.0.0.1>;tag=2\r\nCall-ID:")
                              << 400 << QByteArray();
    QTest::newRow("two CSeq") << QByteArray(invite).replace(
        "CSeq: 1 INVITE\r\n", "CSeq: 1 INVITE\r\nCSeq: 2 INVITE\r\n")
                              << 400 << QByteArray();
    QTest::newRow("separators without parameters")
        << QByteArray(invite).replace("Contact: <sip:380501112233@peer.invalid;transport=ws>",
               "Contact: \"Joe\" <sip:380501112233@peer.invalid;transport=ws>;;;;")
        << 400 << QByteArray();
}

void TestSipAgent::answersTortureRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, header);
    startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    m_peer->send(request);
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(status).size(), 1, waitMs);
    const SipMessage response = m_peer->responses(status).first();
    // The Call-ID is cut out of the raw bytes, because some of these requests cannot be parsed.
    // "Call-ID: " has 9 characters and the value ends at the carriage return. With two such
    // headers the first one is expected.
    QCOMPARE(response.callId(), request.mid(request.indexOf("Call-ID: ") + 9).split('\r').first());
    QVERIFY(!response.toTag().isEmpty());
    if (!header.isEmpty()) {
        const qsizetype colon = header.indexOf(':');
        // Skips the colon and the blank after it, so "Unsupported: 100rel" is compared as 100rel.
        QCOMPARE(response.header(header.left(colon)), header.mid(colon + 2));
    }
    // only the sound INVITE rings; the others get their one answer and nothing else
    QCOMPARE(m_reports.isEmpty(), status != 180);
    // Besides its REGISTER requests the agent sent exactly one message, so nothing was answered
    // twice.
    QCOMPARE(m_peer->received.size(), m_peer->requests("REGISTER").size() + 1);
}

// A repeated branch alone does not make a retransmission; Call-ID and CSeq have to agree as well.
// Otherwise a new call from a peer that reuses branches would be swallowed.
void TestSipAgent::takesANewInviteOnAReusedBranch()
{
    startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->isRegistered(), waitMs);
    // The branch peerRequest() gives the first INVITE: Call-ID "first", CSeq 1 and the method
    // joined together.
    const QByteArray branch = "branch=z9hG4bKfirst1INVITE";
    m_peer->send(peerRequest("INVITE", "first", {}, 1, {}, offer));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(180).size(), 1, waitMs);
    // the same INVITE again is a retransmission
    m_peer->send(peerRequest("INVITE", "first", {}, 1, {}, offer));
    // the branch again with another Call-ID, or another CSeq, is a new request
    m_peer->send(
        peerRequest("INVITE", "second", {}, 1, {}, offer).replace("branch=z9hG4bKsecond1INVITE", branch));
    m_peer->send(
        peerRequest("INVITE", "first", {}, 2, {}, offer).replace("branch=z9hG4bKfirst2INVITE", branch));
    // Four INVITEs were sent and three ring, because the exact repetition adds no 180.
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(180).size(), 3, waitMs);
    QCOMPARE(m_agent->calls().size(), 3);
    QCOMPARE(m_peer->responses(180).at(1).callId(), QByteArray("second"));
    QCOMPARE(m_peer->responses(180).at(2).cseq(), 2u);
    // a CANCEL on that branch ends the call of its own Call-ID and CSeq only
    m_peer->send(peerRequest("CANCEL", "second", {}, 1).replace("branch=z9hG4bKsecond1CANCEL", branch));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->responses(487).size(), 1, waitMs);
    QCOMPARE(m_peer->responses(487).first().callId(), QByteArray("second"));
    // The two calls of "first", with CSeq 1 and 2, are still there although they share the
    // cancelled call's branch.
    QCOMPARE(m_agent->calls().size(), 2);
}

// The slots run in the order of their declaration, each between init() and cleanup(), on a
// QCoreApplication without a display.
QTEST_GUILESS_MAIN(TestSipAgent)
#include "tst_sip_agent.moc"
