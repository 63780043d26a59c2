/*
 * Carries one SIP call from its INVITE to its end, for both the calling and the called side. An
 * outgoing call makes a media offer, sends it and follows the responses; an incoming one rings, is
 * answered and waits for the ACK. Both then share the dialog's tags, routes, remote target and
 * CSeq numbers for hold, requests of the far end and the BYE. Each end of a call goes through
 * finish(), which closes the media and reports once. Handlers and suspended coroutines can outlive
 * the call, so a QPointer to it is tested before it is touched again.
 */
#include "sip/sip_call_impl.h"

#include "app/app_logs.h"
#include "sip/sip_call_log.h"
#include "sip/sip_grammar.h"
#include "sip/sip_header_check.h"
#include "sip/sip_sdp.h"
#include "sip/sip_user_agent_impl.h"

#include <QCoro/QCoroSignal>

#include <stdexcept>

namespace qv {

namespace {

// How long an answered incoming call waits for its ACK; 32 seconds is 64 times SIP's default T1 of
// 500 ms.
constexpr std::chrono::seconds ackTimeout { 32 };

QString text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

} // namespace

// --- construction ---

SipCallImpl::SipCallImpl(SipUserAgentImpl *agent, QByteArray targetUri, SipCallOptions options)
    : SipCall(agent)
    , m_agent(agent)
    , m_direction(SipCallDirection::outgoing)
    , m_options(std::move(options))
{
    m_callId = randomSipToken(22);
    m_localTag = randomSipToken(10);
    m_localHeader = agent->localNameAddr(m_localTag);
    // There is no tag yet: the far end chooses it, and the whole header is replaced by the To of
    // its response. Later requests of the dialog copy this header as it stands.
    m_remoteHeader = "<" + targetUri + ">";
    m_remoteTarget = targetUri;
    // This is only the part of the INVITE known from the start. CSeq, Contact and the offer are
    // added in runOutgoing(), and the message is then replaced by the one really sent.
    m_initialInvite = SipMessage::request("INVITE", targetUri);
    m_initialInvite.addHeader("From", m_localHeader);
    m_initialInvite.addHeader("To", m_remoteHeader);
    m_initialInvite.addHeader("Call-ID", m_callId);
    for (const auto &header : m_options.extraHeaders)
        m_initialInvite.addHeader(header.first, header.second);
    m_ackTimer.setSingleShot(true);
    m_referTimer.setSingleShot(true);
}

SipCallImpl::SipCallImpl(SipUserAgentImpl *agent, const SipMessage &invite)
    : SipCall(agent)
    , m_agent(agent)
    , m_direction(SipCallDirection::incoming)
    , m_state(SipSessionState::inviteReceived)
{
    m_initialInvite = invite;
    m_callId = invite.callId();
    m_localTag = randomSipToken(10);
    m_remoteTag = invite.fromTag();
    // In our own requests the roles are swapped: the INVITE's To, completed with our tag, becomes
    // our From, and its From, which already carries the caller's tag, becomes our To.
    m_localHeader = invite.header("To") + ";tag=" + m_localTag;
    m_remoteHeader = invite.header("From");
    if (const auto contact = parseNameAddr(invite.headerValues("Contact").value(0)))
        m_remoteTarget = contact->uri;
    // The called side keeps the Record-Route order as received; the calling side reverses it in
    // establishDialogFromResponse().
    for (const auto &value : invite.headerValues("Record-Route"))
        m_routeSet << value;
    // The INVITE's number is the floor for the far end's later requests, see
    // handleInDialogRequest().
    m_remoteCSeq = invite.cseq();
    m_haveRemoteCSeq = true;
    m_ackTimer.setSingleShot(true);
    m_referTimer.setSingleShot(true);
}

SipCallImpl::~SipCallImpl()
{
    if (m_mediaSession)
        m_mediaSession->close();
}

QString SipCallImpl::remoteUri() const
{
    const auto addr = parseNameAddr(m_remoteHeader);
    return addr ? text(addr->uri) : QString();
}

QString SipCallImpl::remoteUser() const
{
    const auto addr = parseNameAddr(m_remoteHeader);
    if (!addr)
        return {};
    const auto uri = parseSipUri(addr->uri);
    return uri ? text(uri->user) : QString();
}

QString SipCallImpl::remoteDisplayName() const
{
    const auto addr = parseNameAddr(m_remoteHeader);
    return addr ? text(addr->displayName) : QString();
}

QString SipCallImpl::localUri() const
{
    const auto addr = parseNameAddr(m_localHeader);
    return addr ? text(addr->uri) : QString();
}

// The tags are named from the view of the first INVITE, so they stay the same for the whole call
// even when the other side sends a later request.
QString SipCallImpl::fromTag() const
{
    return text(m_direction == SipCallDirection::outgoing ? m_localTag : m_remoteTag);
}

QString SipCallImpl::toTag() const
{
    return text(m_direction == SipCallDirection::outgoing ? m_remoteTag : m_localTag);
}

std::optional<QString> SipCallImpl::initialHeader(const QByteArray &name) const
{
    const auto value = m_initialInvite.findHeader(name);
    if (!value)
        return std::nullopt;
    return text(*value);
}

bool SipCallImpl::matchesDialog(
    const QByteArray &callId, const QByteArray &localTag, const QByteArray &remoteTag) const
{
    // Until the far end's tag is known, any remote tag matches, so a request that overtakes the
    // first tagged response still finds its call.
    return callId == m_callId && localTag == m_localTag
        && (m_remoteTag.isEmpty() || remoteTag == m_remoteTag);
}

bool SipCallImpl::isInviteServerTransaction(const SipMessage &request) const
{
    // a branch alone is not proof: a peer may reuse one (or send the bare magic cookie)
    // for a new request, which must not pass for a retransmission
    if (m_direction != SipCallDirection::incoming || request.callId() != m_callId
        || request.cseq() != m_initialInvite.cseq())
        return false;
    const QByteArray branch = request.topViaBranch();
    // Without a branch there is only a weaker comparison left: the INVITE must have lacked one
    // too, and the caller's tag must agree.
    if (branch.isEmpty())
        return m_initialInvite.topViaBranch().isEmpty() && request.fromTag() == m_remoteTag;
    return branch == m_initialInvite.topViaBranch();
}

MediaOptions SipCallImpl::mediaOptions(const SipCallOptions &options) const
{
    MediaOptions media = options.media;
    // When the call names neither STUN nor TURN servers, the agent's defaults replace all the
    // media options, not just the servers.
    if (media.stunServers.isEmpty() && !media.turn && m_agent)
        media = m_agent->settings().defaultMedia;
    return media;
}

void SipCallImpl::ensureMedia(const SipCallOptions &options)
{
    // The session is made once and then serves the whole call. A failure to make it is thrown, so
    // callers run this inside the try block that also covers their offer or answer.
    if (!m_mediaSession && m_agent) {
        m_mediaSession = m_agent->mediaEngine().createSession(mediaOptions(options));
        if (!m_mediaSession)
            throw std::runtime_error("no media session");
        connect(m_mediaSession.get(), &MediaSession::failed, this, [this](const QString &reason) {
            logCallTrouble(this, QStringLiteral("call %1: media failed: %2").arg(callId(), reason));
            if (!isFinished())
                terminate();
        });
    }
}

// --- reports ---

void SipCallImpl::report(SipCallEvent event, int statusCode, SipOriginator originator, const QString &reason)
{
    const SipCallReport value { event, SipCause { statusCode, reason, originator } };
    // A handler of the signal may delete this call; the agent is told afterwards only if the call
    // still exists.
    QPointer<SipCallImpl> self(this);
    Q_EMIT SipCall::report(value);
    if (self && m_agent)
        m_agent->forwardReport(this, value);
}

void SipCallImpl::finish(SipSessionState state, SipCallEvent event, int statusCode, SipOriginator originator,
    const QString &reason)
{
    // The first end wins. A BYE, a time-out and a local hang-up may meet, and the later ones
    // return here without a second report.
    if (isFinished())
        return;
    // The state changes before anything is emitted, so a handler that calls terminate() or
    // finish() from its slot finds the call finished and does nothing.
    m_state = state;
    m_ackTimer.stop();
    if (m_mediaSession)
        m_mediaSession->close();
    if (m_referredCall || m_referSubscription) {
        // a subscription that never finished fails with its dialog
        if (m_referSubscription && m_referTimer.isActive()) {
            m_referTimer.stop();
            Q_EMIT m_referSubscription->failed(0);
        }
    }
    QPointer<SipCallImpl> self(this);
    report(event, statusCode, originator, reason);
    // This comes after the report, so the agent hears of the end last. Code that calls finish()
    // must not rely on the call still existing when it returns.
    if (self && m_agent)
        m_agent->callFinished(this);
}

void SipCallImpl::fail(int statusCode, SipOriginator originator, const QString &reason)
{
    finish(SipSessionState::failed, SipCallEvent::failed, statusCode, originator, reason);
}

// --- outgoing ---

void SipCallImpl::startOutgoing()
{
    report(SipCallEvent::initiation, 0, SipOriginator::local, QString());
    runOutgoing();
}

QCoro::Task<> SipCallImpl::runOutgoing()
{
    QPointer<SipCallImpl> self(this);
    QString offer;
    try {
        // Making the session belongs in the try block: a missing session then ends the call as a
        // WebRTC error just like a failed offer.
        ensureMedia(m_options);
        offer = co_await m_mediaSession->createOffer(MediaDirection::sendrecv);
    } catch (const std::exception &error) {
        if (self) {
            logCallTrouble(
                this, QStringLiteral("call %1: no offer could be made").arg(callId()), LogError(error));
            fail(0, SipOriginator::system, QStringLiteral("WebRTC Error"));
        }
        co_return;
    }
    // The call may have been deleted or hung up while the offer was being made; nothing has been
    // sent by then, so there is nothing to cancel.
    if (!self || !m_agent || isFinished())
        co_return;
    if (m_cancelPending) {
        fail(0, SipOriginator::local, QStringLiteral("Canceled"));
        co_return;
    }
    SipMessage invite = m_initialInvite;
    invite.addHeader("CSeq", QByteArray::number(m_agent->nextCSeq(m_callId)) + " INVITE");
    invite.addHeader("Contact", "<" + m_agent->contactUri() + ">");
    invite.addHeader("Allow", m_agent->allowHeader());
    invite.addHeader("Supported", "replaces");
    invite.addHeader("Content-Type", "application/sdp");
    invite.body = offer.toUtf8();
    // The state is set before the report because a handler may hang up at once. With no
    // transaction yet, terminate() fails the call directly, and the test below keeps the INVITE
    // from going out.
    m_state = SipSessionState::inviteSent;
    report(SipCallEvent::connecting, 0, SipOriginator::local, QString());
    if (!self || isFinished())
        co_return;
    m_inviteTransaction = m_agent->sendRequest(invite, [self](const SipMessage &response) {
        if (self)
            self->onInviteResponse(response);
    });
    // From here on the message is the one the transaction sent. Its CSeq is what the ACK must
    // repeat and what late answers are compared with.
    m_initialInvite = m_inviteTransaction->request;
    m_sentInviteCSeqs << m_initialInvite.cseq();
}

void SipCallImpl::onInviteResponse(const SipMessage &response)
{
    if (m_inviteTransaction) {
        m_initialInvite = m_inviteTransaction->request; // a digest retry changed CSeq and Via
        // Every number used is remembered, since takeLateInviteAnswer() accepts only answers to
        // numbers in this list. With a digest retry from 1 to 2, both stay in it.
        if (!m_sentInviteCSeqs.contains(m_initialInvite.cseq()))
            m_sentInviteCSeqs << m_initialInvite.cseq();
    }
    if (isFinished() || m_state == SipSessionState::confirmed)
        return;
    const int code = response.statusCode;
    if (code < 200) {
        // any provisional answer, 100 included, lets a waiting CANCEL go (RFC 3261 9.1)
        m_provisionalSeen = true;
        if (m_cancelPending) {
            sendCancel();
            return;
        }
        if (code == 100)
            return;
        // Only the first tag is kept. Another branch of a forked INVITE may ring with a different
        // tag, and the one that answers replaces it in establishDialogFromResponse().
        if (!response.toTag().isEmpty() && m_remoteTag.isEmpty()) {
            // early dialog: keep the remote tag for matching requests of this dialog
            m_remoteTag = response.toTag();
            m_remoteHeader = response.header("To");
        }
        m_state = SipSessionState::progress;
        // A provisional answer may already carry SDP. applyAnswer() sets m_remoteSdpApplied before
        // it first suspends, so the SDP of a later response, the 200 included, is not applied a
        // second time.
        if (!response.body.isEmpty() && !m_remoteSdpApplied) {
            m_earlyMedia = true;
            applyAnswer(response.body, false);
        }
        report(SipCallEvent::progress, code, SipOriginator::remote, text(response.reason));
        return;
    }
    if (code < 300) {
        // The dialog must be set up before the ACK, which takes its target, its routes and its To
        // header, tag included, from it.
        establishDialogFromResponse(response);
        m_dialogConfirmed = true;
        sendAckFor(m_initialInvite);
        if (m_cancelPending) {
            // the answer crossed our CANCEL: end it at once
            m_state = SipSessionState::confirmed;
            sendBye();
            finish(SipSessionState::failed, SipCallEvent::failed, 487, SipOriginator::local,
                QStringLiteral("Canceled"));
            return;
        }
        m_state = SipSessionState::confirmed;
        QPointer<SipCallImpl> self(this);
        // For an outgoing call acceptance and confirmation fall together, because our ACK is
        // already sent. A handler of the first report may still hang up, hence the test before the
        // second.
        report(SipCallEvent::accepted, code, SipOriginator::remote, text(response.reason));
        if (!self || isFinished())
            return;
        report(SipCallEvent::confirmed, code, SipOriginator::remote, text(response.reason));
        if (!self || isFinished())
            return;
        if (!response.body.isEmpty() && !m_remoteSdpApplied) {
            applyAnswer(response.body, true);
        } else if (!m_remoteSdpApplied && !m_earlyMedia) {
            // A 200 without SDP is fine when an earlier response brought it; with none at all
            // there is no media to connect, and the call, already acknowledged, needs a BYE.
            sendBye();
            finish(SipSessionState::ended, SipCallEvent::ended, 0, SipOriginator::system,
                QStringLiteral("Missing SDP"));
        }
        return;
    }
    // After our own cancel any failure counts as "Canceled": a 486 that crosses the CANCEL is
    // reported with code 486 but with the local side as originator. A 487 we did not ask for is
    // laid to the remote side.
    if (m_cancelPending || code == 487) {
        fail(
            code, m_cancelPending ? SipOriginator::local : SipOriginator::remote, QStringLiteral("Canceled"));
        return;
    }
    // our own time-out and transport failures are answered by the transaction layer
    const bool generatedHere = !response.hasHeader("Server") && !response.hasHeader("User-Agent")
        && (code == 408 || code == 503) && response.toTag().isEmpty();
    // A bare 408 without To tag, Server or User-Agent is reported as coming from the system; the
    // same 408 with a Server header is reported as the far end's.
    fail(code, generatedHere ? SipOriginator::system : SipOriginator::remote, text(response.reason));
}

QCoro::Task<> SipCallImpl::applyAnswer(QByteArray sdp, bool final)
{
    QPointer<SipCallImpl> self(this);
    // Set before the first suspension and not undone on failure, so that no other response starts
    // a second attempt while this one runs.
    m_remoteSdpApplied = true;
    try {
        co_await m_mediaSession->setRemoteAnswer(QString::fromUtf8(sdp));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        logCallTrouble(this,
            QStringLiteral("call %1: the answer of %2 is not taken").arg(callId(), remoteUri()),
            LogError(error));
        // The state is read again after the wait, since a call that was ringing when the early SDP
        // arrived may have been answered meanwhile. An established call needs a BYE; one still
        // ringing is cancelled through terminate(). A final answer to a call that has ended needs
        // neither.
        if (m_state == SipSessionState::confirmed) {
            sendBye();
            finish(SipSessionState::ended, SipCallEvent::ended, 488, SipOriginator::system,
                QStringLiteral("Bad Media Description"));
        } else if (!final) {
            terminate();
        }
    }
}

void SipCallImpl::establishDialogFromResponse(const SipMessage &response)
{
    // The answering branch decides: its tag, contact and routes replace those of any early dialog.
    m_remoteTag = response.toTag();
    m_remoteHeader = response.header("To");
    if (const auto contact = parseNameAddr(response.headerValues("Contact").value(0)))
        m_remoteTarget = contact->uri;
    m_routeSet.clear();
    const auto recordRoutes = response.headerValues("Record-Route");
    // Each proxy puts its entry in front, so the list starts at the far end. With P1 next to us
    // and P2 behind it the response lists P2, P1, and the reversed route set sends our requests to
    // P1 first.
    for (auto it = recordRoutes.crbegin(); it != recordRoutes.crend(); ++it)
        m_routeSet << *it;
}

// Acknowledges a 2xx within the dialog. Only the CSeq number of the argument is read, which is why
// takeLateInviteAnswer() can pass a response instead of an INVITE.
void SipCallImpl::sendAckFor(const SipMessage &invite)
{
    if (!m_agent)
        return;
    SipMessage ack = SipMessage::request("ACK", m_remoteTarget);
    for (const auto &route : m_routeSet)
        ack.addHeader("Route", route);
    ack.addHeader("From", m_localHeader);
    ack.addHeader("To", m_remoteHeader);
    ack.addHeader("Call-ID", m_callId);
    ack.addHeader("CSeq", QByteArray::number(invite.cseq()) + " ACK");
    // Kept under the INVITE's number, so that a repeated 200 gets the identical ACK again.
    m_sentAcks.insert(invite.cseq(), m_agent->sendAck(ack));
}

bool SipCallImpl::takeLateInviteAnswer(const SipMessage &response)
{
    // The From of a response is that of our request, so our local tag is expected there, also for
    // a re-INVITE sent within an incoming call.
    if (!m_agent || response.callId() != m_callId || response.fromTag() != m_localTag)
        return false;
    const quint32 cseq = response.cseq();
    if (!m_sentInviteCSeqs.contains(cseq))
        return false; // not an answer to anything we sent: nothing to acknowledge
    const QByteArray tag = response.toTag();
    // For an outgoing call the tag alone is not enough, because it may come from a mere ringing
    // response; the dialog is ours only after its 2xx was taken. An incoming call has its dialog
    // from the start.
    const bool ourDialog = !tag.isEmpty() && tag == m_remoteTag
        && (m_direction == SipCallDirection::incoming || m_dialogConfirmed);
    if (ourDialog) {
        // the far end did not get our ACK: the same one again, nothing else changes
        if (const auto ack = m_sentAcks.constFind(cseq); ack != m_sentAcks.cend())
            m_agent->sendAck(*ack);
        else
            sendAckFor(response); // our re-INVITE had given up before this answer came
        return true;
    }
    // Only the first INVITE of an outgoing call can create foreign dialogs. An answer without a
    // tag creates none and is just reported as dealt with.
    if (!tag.isEmpty() && m_direction == SipCallDirection::outgoing && cseq == m_initialInvite.cseq())
        endUnwantedDialog(response);
    return true;
}

void SipCallImpl::endUnwantedDialog(const SipMessage &response)
{
    // another branch of our INVITE answered, or one answered after we gave up: the dialog
    // it creates is acknowledged and ended at once (RFC 3261 13.2.2.4), ours stays as it is
    QByteArray target = m_initialInvite.requestUri;
    if (const auto contact = parseNameAddr(response.headerValues("Contact").value(0)))
        target = contact->uri;
    const auto recordRoutes = response.headerValues("Record-Route");
    const quint32 cseq = response.cseq();
    // The ACK must precede the BYE: the far end first has to see its 200 acknowledged.
    for (const QByteArray &method : { QByteArray("ACK"), QByteArray("BYE") }) {
        SipMessage request = SipMessage::request(method, target);
        for (auto it = recordRoutes.crbegin(); it != recordRoutes.crend(); ++it)
            request.addHeader("Route", *it);
        request.addHeader("From", m_localHeader);
        request.addHeader("To", response.header("To"));
        request.addHeader("Call-ID", m_callId);
        // The ACK repeats the INVITE's number and the BYE takes the next one: INVITE 5 gives "5
        // ACK" and "6 BYE". The count belongs to this foreign dialog, so the agent's counter for
        // our own is left alone.
        request.addHeader("CSeq", QByteArray::number(method == "ACK" ? cseq : cseq + 1) + " " + method);
        if (method == "ACK")
            m_agent->sendAck(request);
        else
            m_agent->sendRequest(request, nullptr);
    }
}

void SipCallImpl::sendCancel()
{
    // Both onInviteResponse(), on each provisional answer, and terminate() may ask for the CANCEL;
    // the flag lets just one out.
    if (!m_agent || !m_inviteTransaction || m_cancelSent)
        return;
    m_cancelSent = true;
    // The transaction's request is used because a digest retry changes CSeq and Via, and the
    // CANCEL has to match the INVITE that is now pending.
    const SipMessage &invite = m_inviteTransaction->request;
    SipMessage cancel = SipMessage::request("CANCEL", invite.requestUri);
    for (const auto &header : invite.headers) {
        if (sameHeaderName(header.first, "Route"))
            cancel.addHeader("Route", header.second);
    }
    cancel.addHeader("From", invite.header("From"));
    cancel.addHeader("To", invite.header("To"));
    cancel.addHeader("Call-ID", invite.header("Call-ID"));
    cancel.addHeader("CSeq", QByteArray::number(invite.cseq()) + " CANCEL");
    // a CANCEL travels on the INVITE's branch: sent raw with the INVITE's Via
    cancel.headers.prepend({ "Via", invite.header("Via") });
    cancel.addHeader("Max-Forwards", "70");
    m_agent->sendAck(cancel);
}

// --- incoming ---

void SipCallImpl::setReplacing(SipCallImpl *replaced)
{
    // This must be set before startIncoming(), which looks at it to decide between ringing and
    // answering at once.
    m_replaced = replaced;
    m_replacesCallId = replaced->callId();
}

void SipCallImpl::startIncoming()
{
    QPointer<SipCallImpl> self(this);
    report(SipCallEvent::initiation, 0, SipOriginator::remote, QString());
    if (!self || isFinished() || !m_agent)
        return;
    if (m_replaced) {
        // an attended transfer joins the far end to us: answer and drop the replaced call
        answer(SipCallOptions {});
        return;
    }
    SipMessage ringing = m_agent->makeResponse(m_initialInvite, 180, m_localTag);
    ringing.addHeader("Contact", "<" + m_agent->contactUri() + ">");
    // The caller builds its route set from the Record-Route headers in our responses, so they are
    // returned unchanged and in the same order.
    for (const auto &value : m_initialInvite.headerValues("Record-Route"))
        ringing.addHeader("Record-Route", value);
    m_agent->sendResponse(ringing);
    report(SipCallEvent::progress, 180, SipOriginator::local, QStringLiteral("Ringing"));
}

QCoro::Task<> SipCallImpl::answer(SipCallOptions options)
{
    // Since this is a coroutine, the exception reaches the caller when it awaits the task.
    if (m_direction != SipCallDirection::incoming || m_state != SipSessionState::inviteReceived)
        throw std::logic_error("SipCall::answer: the call is not ringing here");
    QPointer<SipCallImpl> self(this);
    // Changed before the first suspension, so a second answer() during the wait is refused by the
    // test above.
    m_state = SipSessionState::answered;
    m_options = options;
    QString answerSdp;
    try {
        ensureMedia(options);
        answerSdp = co_await m_mediaSession->createAnswer(QString::fromUtf8(m_initialInvite.body));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        logCallTrouble(this,
            QStringLiteral("call %1 from %2: the answer failed; 488 sent").arg(callId(), remoteUri()),
            LogError(error));
        if (!isFinished() && m_agent) {
            m_agent->sendResponse(m_agent->makeResponse(m_initialInvite, 488, m_localTag));
            fail(488, SipOriginator::system, QStringLiteral("WebRTC Error"));
        }
        // The call has been failed and reported by now; the exception is passed on so that whoever
        // awaits the answer learns of it as well.
        throw;
    }
    // A CANCEL may have arrived while the answer was being made. handleCancel() has then sent the
    // 487 and finished the call, and a 200 must not follow.
    if (!self || isFinished() || !m_agent)
        co_return;
    // A call that starts without two-way audio counts as held by the far end, so a later sendrecv
    // re-INVITE is reported as its end of hold.
    m_remoteHold = sdpAudioDirection(m_initialInvite.body) != MediaDirection::sendrecv;
    SipMessage ok = m_agent->makeResponse(m_initialInvite, 200, m_localTag);
    ok.addHeader("Contact", "<" + m_agent->contactUri() + ">");
    for (const auto &value : m_initialInvite.headerValues("Record-Route"))
        ok.addHeader("Record-Route", value);
    ok.addHeader("Allow", m_agent->allowHeader());
    ok.addHeader("Supported", "replaces");
    ok.addHeader("Content-Type", "application/sdp");
    if (!m_agent->settings().userAgent.isEmpty())
        ok.addHeader("User-Agent", m_agent->settings().userAgent.toUtf8());
    ok.body = answerSdp.toUtf8();
    // Stored before sending: its non-empty body tells handleCancel() that the 200 is out and a
    // CANCEL comes too late.
    m_lastInviteResponse = ok;
    m_agent->sendResponse(ok);
    m_ackTimer.disconnect();
    connect(&m_ackTimer, &QTimer::timeout, this, [this] {
        if (m_state != SipSessionState::answered)
            return;
        log.w(this, QStringLiteral("no ACK for our 200: ending the call"));
        sendBye();
        finish(SipSessionState::ended, SipCallEvent::ended, 408, SipOriginator::system,
            QStringLiteral("No ACK"));
    });
    m_ackTimer.start(ackTimeout);
    report(SipCallEvent::accepted, 200, SipOriginator::local, QStringLiteral("OK"));
}

void SipCallImpl::handleCancel(const SipMessage &cancel)
{
    if (!m_agent)
        return;
    // The CANCEL is a request of its own and always gets its 200 here, even when it comes too
    // late; the INVITE is answered separately with 487.
    m_agent->sendResponse(m_agent->makeResponse(cancel, 200, m_localTag));
    if (m_state != SipSessionState::inviteReceived && m_state != SipSessionState::answered)
        return;
    if (m_state == SipSessionState::answered && !m_lastInviteResponse.body.isEmpty())
        return; // our 200 is out: the caller will ACK and BYE
    // This is also reached in the answered state while the SDP answer is still being made.
    // Finishing the call here stops answer() from sending its 200 afterwards.
    m_agent->sendResponse(m_agent->makeResponse(m_initialInvite, 487, m_localTag));
    fail(487, SipOriginator::remote, QStringLiteral("Canceled"));
}

// --- in-dialog ---

SipMessage SipCallImpl::inDialogRequest(const QByteArray &method)
{
    SipMessage request = SipMessage::request(method, m_remoteTarget);
    for (const auto &route : m_routeSet)
        request.addHeader("Route", route);
    request.addHeader("From", m_localHeader);
    request.addHeader("To", m_remoteHeader);
    request.addHeader("Call-ID", m_callId);
    // Each call takes a new CSeq number from the agent, so build a request only when it will be
    // sent. The agent must exist; the callers test that.
    request.addHeader("CSeq", QByteArray::number(m_agent->nextCSeq(m_callId)) + " " + method);
    request.addHeader("Contact", "<" + m_agent->contactUri() + ">");
    return request;
}

void SipCallImpl::handleInDialogRequest(const SipMessage &request)
{
    if (!m_agent)
        return;
    const QByteArray method = request.method;
    if (method == "ACK") {
        // Only the ACK with the first INVITE's number confirms the call. One for a later re-INVITE
        // finds the call confirmed already and changes nothing; an ACK never gets a response.
        if (m_state == SipSessionState::answered && request.cseq() == m_initialInvite.cseq()) {
            m_ackTimer.stop();
            m_state = SipSessionState::confirmed;
            QPointer<SipCallImpl> self(this);
            report(SipCallEvent::confirmed, 200, SipOriginator::remote, QStringLiteral("ACK"));
            // The replaced call is dropped only now that the new one stands, so a failed transfer
            // leaves the old call in place.
            if (self && m_replaced && !m_replaced->isFinished()) {
                m_replaced->terminate();
            }
        }
        return;
    }
    // requests of the far end come in CSeq order; an older one is refused
    const quint32 cseq = request.cseq();
    // After an INVITE with number 10, a BYE with 10 or 9 is refused while 12 passes, for gaps are
    // allowed. An outgoing call has no remote number at first and takes whatever the first request
    // brings.
    if (m_haveRemoteCSeq && cseq <= m_remoteCSeq && method != "CANCEL") {
        m_agent->sendResponse(
            m_agent->makeResponse(request, 500, {}, "Server Internal Error - CSeq out of order"));
        return;
    }
    m_remoteCSeq = cseq;
    m_haveRemoteCSeq = true;
    if (method == "BYE") {
        handleBye(request);
    } else if (method == "INVITE") {
        handleReinvite(request);
    } else if (method == "REFER") {
        handleRefer(request);
    } else if (method == "NOTIFY") {
        handleNotify(request);
    } else if (method == "OPTIONS") {
        SipMessage response = m_agent->makeResponse(request, 200);
        response.addHeader("Allow", m_agent->allowHeader());
        m_agent->sendResponse(response);
    } else if (method == "MESSAGE") {
        m_agent->sendResponse(m_agent->makeResponse(request, 200));
        SipIncomingMessage message;
        message.from = remoteUri();
        message.fromUser = remoteUser();
        message.contentType = request.header("Content-Type");
        message.body = request.body;
        message.headers = request.headers;
        Q_EMIT m_agent->newMessage(message);
    } else {
        SipMessage response = m_agent->makeResponse(request, 405);
        response.addHeader("Allow", m_agent->allowHeader());
        m_agent->sendResponse(response);
    }
}

void SipCallImpl::handleBye(const SipMessage &request)
{
    m_agent->sendResponse(m_agent->makeResponse(request, 200));
    // The state decides how the end is told: a call that was answered has ended, one that was not
    // has failed.
    if (m_state == SipSessionState::confirmed || m_state == SipSessionState::answered)
        finish(SipSessionState::ended, SipCallEvent::ended, 0, SipOriginator::remote, QStringLiteral("BYE"));
    else
        fail(0, SipOriginator::remote, QStringLiteral("BYE"));
}

// The request is taken by value because the coroutine still needs it after the wait, when the
// caller's message may be gone.
QCoro::Task<> SipCallImpl::handleReinvite(SipMessage request)
{
    QPointer<SipCallImpl> self(this);
    if (m_state != SipSessionState::confirmed || !m_mediaSession) {
        m_agent->sendResponse(m_agent->makeResponse(request, 491));
        co_return;
    }
    // This also covers an offer of our own under way: both sides would change the session at once,
    // and 491 asks the far end to try again later.
    if (m_reinvitePending) {
        m_agent->sendResponse(m_agent->makeResponse(request, 491));
        co_return;
    }
    if (request.body.isEmpty()) {
        m_agent->sendResponse(m_agent->makeResponse(request, 488, {}, "Not Acceptable Here - no SDP offer"));
        co_return;
    }
    if (!isSdpBody(request)) {
        SipMessage response = m_agent->makeResponse(request, 415);
        response.addHeader("Accept", "application/sdp");
        m_agent->sendResponse(response);
        co_return;
    }
    setReinvitePending(true);
    QString answerSdp;
    try {
        answerSdp = co_await m_mediaSession->createAnswer(QString::fromUtf8(request.body));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // Released on failure too, or each later hold, resume and re-INVITE would meet a pending
        // offer. The call itself goes on with its former media.
        setReinvitePending(false);
        logCallTrouble(this,
            QStringLiteral("call %1: the re-INVITE's offer is refused with 488").arg(callId()),
            LogError(error));
        if (m_agent)
            m_agent->sendResponse(m_agent->makeResponse(request, 488));
        co_return;
    }
    if (!self || !m_agent || isFinished())
        co_return;
    setReinvitePending(false);
    // The new contact is adopted only once the offer is accepted, so a refused re-INVITE leaves
    // our later requests going to the old target.
    if (const auto contact = parseNameAddr(request.headerValues("Contact").value(0)))
        m_remoteTarget = contact->uri;
    SipMessage ok = m_agent->makeResponse(request, 200);
    ok.addHeader("Contact", "<" + m_agent->contactUri() + ">");
    ok.addHeader("Allow", m_agent->allowHeader());
    ok.addHeader("Content-Type", "application/sdp");
    ok.body = answerSdp.toUtf8();
    m_agent->sendResponse(ok);
    // Hold means that the far end does not want to hear us: sendonly or inactive. A recvonly offer
    // is not a hold.
    const bool held = sdpAudioDirection(request.body) == MediaDirection::sendonly
        || sdpAudioDirection(request.body) == MediaDirection::inactive;
    // A re-INVITE that only refreshes the session or changes the contact leaves the hold state
    // alone and is not reported.
    if (held != m_remoteHold) {
        m_remoteHold = held;
        report(held ? SipCallEvent::hold : SipCallEvent::unhold, 0, SipOriginator::remote, QString());
    }
}

QCoro::Task<> SipCallImpl::hold()
{
    co_await reinvite(MediaDirection::sendonly);
}

QCoro::Task<> SipCallImpl::unhold()
{
    co_await reinvite(MediaDirection::sendrecv);
}

void SipCallImpl::setReinvitePending(bool pending)
{
    // The flag is cleared before the signal, because the signal resumes a reinvite() that waits
    // and tests it at once.
    m_reinvitePending = pending;
    if (!pending)
        Q_EMIT reinviteFinished();
}

QCoro::Task<> SipCallImpl::reinvite(MediaDirection direction)
{
    QPointer<SipCallImpl> self(this);
    // one offer at a time: a second hold or resume waits for the first (bounded)
    for (int round = 0; round < 3 && m_reinvitePending; ++round) {
        // One wait may not be enough: another waiting call can take the turn first. Three rounds
        // of 40 seconds bound the whole wait to about two minutes.
        co_await qCoro(this, &SipCallImpl::reinviteFinished, std::chrono::seconds(40));
        if (!self)
            co_return;
    }
    if (m_state != SipSessionState::confirmed || !m_mediaSession || !m_agent)
        throw std::logic_error("SipCall: hold needs an established call");
    if (m_reinvitePending)
        throw std::logic_error("SipCall: a re-INVITE is pending");
    const bool holding = direction != MediaDirection::sendrecv;
    // Tested after the wait, since the offer before this one may already have brought the wanted
    // state; then nothing is sent.
    if (holding == m_localHold)
        co_return;
    setReinvitePending(true);
    QString offer;
    try {
        offer = co_await m_mediaSession->createOffer(direction);
    } catch (...) {
        if (self)
            setReinvitePending(false);
        throw;
    }
    if (!self || !m_agent || isFinished()) {
        if (self)
            setReinvitePending(false);
        co_return;
    }
    SipMessage invite = inDialogRequest("INVITE");
    invite.addHeader("Allow", m_agent->allowHeader());
    invite.addHeader("Content-Type", "application/sdp");
    invite.body = offer.toUtf8();
    auto waiter = std::make_unique<SipTransactionWaiter>();
    // The waiter lives in this coroutine and is gone after a time-out, while the response callback
    // may still run. The guard turns to null then, and the answer is shared for the same reason.
    QPointer<SipTransactionWaiter> waiterGuard(waiter.get());
    auto answer = std::make_shared<SipMessage>();
    auto transaction = m_agent->sendRequest(invite, [self, waiterGuard, answer](const SipMessage &response) {
        // Recorded even for a provisional response, so that a 200 arriving after we gave up is
        // still known as an answer to us and gets its ACK.
        if (self && !self->m_sentInviteCSeqs.contains(response.cseq()))
            self->m_sentInviteCSeqs << response.cseq(); // a digest retry took a new number
        if (response.statusCode < 200)
            return;
        if (self && response.statusCode < 300) {
            if (const auto contact = parseNameAddr(response.headerValues("Contact").value(0)))
                self->m_remoteTarget = contact->uri;
        }
        *answer = response;
        if (waiterGuard) {
            waiterGuard->statusCode = response.statusCode;
            Q_EMIT waiterGuard->finished();
        }
    });
    m_sentInviteCSeqs << transaction->request.cseq();
    // If the transaction is done already, its signal has been emitted before anyone listened, and
    // waiting for it would last the full 40 seconds.
    if (!transaction->done)
        co_await qCoro(waiter.get(), &SipTransactionWaiter::finished, std::chrono::seconds(40));
    if (!self)
        co_return;
    const int status = waiter->statusCode;
    if (status >= 200 && status < 300) {
        // The ACK follows before the answer is applied: the far end repeats its 200 until it
        // comes, whatever the media does with the SDP.
        sendAckFor(transaction->request);
        m_localHold = holding;
        try {
            if (!answer->body.isEmpty())
                co_await m_mediaSession->setRemoteAnswer(QString::fromUtf8(answer->body));
        } catch (const std::exception &error) {
            if (self)
                logCallTrouble(this,
                    QStringLiteral("call %1: the answer to our re-INVITE is not taken").arg(callId()),
                    LogError(error));
        }
        if (!self)
            co_return;
        // The turn is given up only after the answer was tried, so the next offer doesn't start in
        // the middle of this negotiation.
        setReinvitePending(false);
        if (isFinished())
            co_return;
        report(holding ? SipCallEvent::hold : SipCallEvent::unhold, status, SipOriginator::local, QString());
        co_return;
    }
    setReinvitePending(false);
    // The media session has made an offer that will get no answer; it is told so before anything
    // else is negotiated.
    if (m_mediaSession)
        m_mediaSession->offerRefused();
    if (status == 408 || status == 481) {
        // the dialog is gone (RFC 3261 12.2.1.2)
        sendBye();
        finish(SipSessionState::ended, SipCallEvent::ended, status, SipOriginator::system,
            QStringLiteral("Dialog Error"));
    }
    // With another failure, such as 488, the call goes on and m_localHold keeps its old value, so
    // the hold can be tried again. The exception is thrown as well after a dialog that was just
    // ended.
    throw std::runtime_error(QStringLiteral("re-INVITE failed with %1").arg(status).toStdString());
}

// --- ending ---

void SipCallImpl::terminate(int statusCode)
{
    if (isFinished() || !m_agent)
        return;
    switch (m_state) {
    case SipSessionState::initial:
    case SipSessionState::inviteSent:
    case SipSessionState::progress:
        if (m_direction == SipCallDirection::outgoing) {
            // Stays set until a response comes: onInviteResponse() sends the waiting CANCEL on the
            // first provisional answer, and ends the call with a BYE if a 200 arrives instead.
            m_cancelPending = true;
            if (m_provisionalSeen) {
                sendCancel();
            } else if (!m_inviteTransaction) {
                // no INVITE out yet (the offer is being built)
                fail(0, SipOriginator::local, QStringLiteral("Canceled"));
            }
            // without a provisional answer the CANCEL waits for one (RFC 3261 9.1)
            return;
        }
        break;
    case SipSessionState::inviteReceived: {
        // Only a failure code may refuse a ringing call: 603 is used as given, while 0 or 200
        // becomes 486.
        const int code = statusCode >= 300 && statusCode <= 699 ? statusCode : 486;
        m_agent->sendResponse(m_agent->makeResponse(m_initialInvite, code, m_localTag));
        fail(code, SipOriginator::local, text(sipReasonPhrase(code)));
        return;
    }
    case SipSessionState::answered:
    case SipSessionState::confirmed:
        // The BYE goes out before finish(), whose handlers may delete the call. The call counts as
        // ended at once, without waiting for the response.
        sendBye();
        finish(SipSessionState::ended, SipCallEvent::ended, 0, SipOriginator::local, QStringLiteral("BYE"));
        return;
    default:
        break;
    }
}

void SipCallImpl::sendBye()
{
    if (!m_agent)
        return;
    SipMessage bye = inDialogRequest("BYE");
    // No callback is needed; the transaction is kept so that isHangUpPending() and hangUpMissing()
    // can read how the BYE fared.
    m_byeTransaction = m_agent->sendRequest(bye, nullptr);
}

bool SipCallImpl::isHangUpPending() const
{
    // A finished call is still pending while its BYE is unanswered. One that ended without a BYE
    // of ours, by a refusal or the far end's BYE, is done as soon as it is finished.
    return !isFinished() || (m_byeTransaction && !m_byeTransaction->done);
}

QString SipCallImpl::hangUpMissing() const
{
    if (!isFinished()) {
        const bool ringingOut = m_direction == SipCallDirection::outgoing
            && (m_state == SipSessionState::initial || m_state == SipSessionState::inviteSent
                || m_state == SipSessionState::progress);
        if (!ringingOut)
            return QStringLiteral("not ended");
        // without a provisional answer the CANCEL may not go out yet (RFC 3261 9.1)
        return m_cancelSent ? QStringLiteral("CANCEL not answered")
                            : QStringLiteral("not cancelled: its INVITE got no answer yet");
    }
    if (!m_byeTransaction)
        return {};
    if (!m_byeTransaction->done)
        return QStringLiteral("BYE not answered");
    // Done without being answered means the transaction gave up, and its final reason says why.
    if (!m_byeTransaction->answered)
        return QStringLiteral("BYE not answered: ") + QString::fromUtf8(m_byeTransaction->finalReason);
    return {};
}

// --- mute, DTMF ---

void SipCallImpl::mute()
{
    // A repeated mute does nothing, so each report stands for a real change.
    if (m_muted)
        return;
    m_muted = true;
    if (m_mediaSession)
        m_mediaSession->setMuted(true);
    report(SipCallEvent::muted, 0, SipOriginator::local, QString());
}

void SipCallImpl::unmute()
{
    if (!m_muted)
        return;
    m_muted = false;
    if (m_mediaSession)
        m_mediaSession->setMuted(false);
    report(SipCallEvent::unmuted, 0, SipOriginator::local, QString());
}

bool SipCallImpl::sendDtmf(const QString &tones)
{
    // The whole string is checked before anything is sent: "12x" is refused entirely rather than
    // sent as "12". Small letters a to d are accepted and raised to capitals for the media
    // session.
    static const QString allowed = QStringLiteral("0123456789*#ABCDabcd");
    for (QChar c : tones) {
        if (!allowed.contains(c))
            return false;
    }
    if (m_state != SipSessionState::confirmed || !m_mediaSession || tones.isEmpty())
        return false;
    return m_mediaSession->sendDtmf(tones.toUpper());
}

bool SipCallImpl::carriesDtmf() const
{
    // Asks more than sendDtmf() tests itself: the media must also have agreed on DTMF with the far
    // end.
    return m_state == SipSessionState::confirmed && m_mediaSession && m_mediaSession->isDtmfNegotiated();
}

} // namespace qv
