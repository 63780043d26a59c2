// The REFER side of SipCallImpl: transfers we ask for (with their NOTIFY subscription)
// and transfers the far end asks of us.

#include "sip/sip_call_impl.h"

#include "app/app_logs.h"
#include "sip/sip_grammar.h"
#include "sip/sip_header_check.h"
#include "sip/sip_user_agent_impl.h"

namespace qv {

namespace {

// How long a sent REFER may wait for its final NOTIFY before the subscription reports failed(0).
constexpr std::chrono::seconds referTimeout { 64 };

QString text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

} // namespace

// Sends a REFER in the confirmed dialog and returns the subscription that reports its outcome. The
// response callback here only tells whether the REFER was taken; handleNotify() delivers the
// result of the transfer itself.
SipReferSubscription *SipCallImpl::refer(
    const QString &target, std::optional<SipReplaces> replaces, SipHeaderList extraHeaders)
{
    if (m_state != SipSessionState::confirmed || !m_agent)
        return nullptr;
    for (const auto &header : extraHeaders)
        requireSafeHeader(header.first, header.second);
    QByteArray uri = m_agent->referTargetUri(target);
    if (replaces) {
        // Call-ID "a@b" with tags 1 and 2 gives "a@b;to-tag=1;from-tag=2". The value is checked
        // raw and then percent-encoded, because it travels as a header inside the Refer-To URI.
        const QByteArray value = replaces->callId.toUtf8() + ";to-tag=" + replaces->toTag.toUtf8()
            + ";from-tag=" + replaces->fromTag.toUtf8();
        requireSafeHeader("Replaces", value);
        uri += "?Replaces=" + sipPercentEncode(value);
    }
    SipMessage request = inDialogRequest("REFER");
    request.addHeader("Refer-To", "<" + uri + ">");
    for (const auto &header : extraHeaders)
        request.addHeader(header.first, header.second);
    request.addHeader("Referred-By", "<" + m_agent->aor() + ">");
    // A running timer means the earlier REFER has no final result yet. It is failed now because
    // later NOTIFYs go to the new subscription; 0 stands for "no SIP status".
    if (m_referSubscription && m_referTimer.isActive())
        Q_EMIT m_referSubscription->failed(0);
    auto *subscription = new SipReferSubscription(this);
    m_referSubscription = subscription;
    // Remembered for handleNotify(), which ends this call after a successful transfer only when no
    // Replaces was given.
    m_blindRefer = !replaces;
    // Drops the handler of the previous REFER, which would otherwise still fire for the old
    // subscription on each timeout.
    m_referTimer.disconnect();
    connect(&m_referTimer, &QTimer::timeout, this, [subscription] { Q_EMIT subscription->failed(0); });
    m_referTimer.start(referTimeout);
    // The response may arrive after the subscription or the call is gone, so the callback holds
    // guarded pointers to both.
    QPointer<SipReferSubscription> guard(subscription);
    QPointer<SipCallImpl> self(this);
    m_agent->sendRequest(request, [guard, self](const SipMessage &response) {
        if (!guard || !self || response.statusCode < 200)
            return;
        if (response.statusCode < 300) {
            // A 2xx only says that the REFER was accepted, so the timer keeps running until a
            // final NOTIFY.
            Q_EMIT guard->requestAccepted();
        } else {
            self->m_referTimer.stop();
            Q_EMIT guard->failed(response.statusCode);
        }
    });
    return subscription;
}

void SipCallImpl::handleNotify(const SipMessage &request)
{
    const QByteArray event = request.header("Event").trimmed().toLower();
    // The prefix test also matches an event with parameters, such as "refer;id=3". Without a
    // subscription of ours the NOTIFY gets 481.
    if (!event.startsWith("refer") || !m_referSubscription) {
        m_agent->sendResponse(m_agent->makeResponse(request, 481));
        return;
    }
    // Answered before the body is read, so a NOTIFY with an unreadable body still gets its 200.
    m_agent->sendResponse(m_agent->makeResponse(request, 200));
    // message/sipfrag: "SIP/2.0 200 OK"
    const QByteArray body = request.body.trimmed();
    int status = 0;
    // "SIP/2.0 " is 8 characters and the code 3 more, hence the minimum of 11; "SIP/2.0 200 OK"
    // yields 200. Anything unreadable leaves 0, which matches none of the branches below and
    // changes nothing.
    if (body.startsWith("SIP/2.0 ") && body.size() >= 11) {
        bool ok = false;
        status = body.mid(8, 3).toInt(&ok);
        if (!ok)
            status = 0;
    }
    QPointer<SipReferSubscription> subscription = m_referSubscription;
    if (status >= 100 && status < 200) {
        Q_EMIT subscription->progress(status);
    } else if (status >= 200 && status < 300) {
        m_referTimer.stop();
        Q_EMIT subscription->accepted();
        // After a blind transfer the far end has reached its new target, so this call ends, unless
        // a slot of accepted() already ended it.
        if (m_blindRefer && !isFinished())
            terminate();
    } else if (status >= 300) {
        m_referTimer.stop();
        Q_EMIT subscription->failed(status);
    }
}

// Checks the REFER, answers it, reports it, and only for a 202 places the new call, whose progress
// goes back to the far end as NOTIFYs.
void SipCallImpl::handleRefer(const SipMessage &request)
{
    SipIncomingRefer refer;
    const QByteArray referredBy = request.header("Referred-By");
    // exactly one Refer-To (RFC 3515 2.4.1); the target is its URI without the headers
    const QList<QByteArray> referTos = request.headerValues("Refer-To");
    const auto referTo = referTos.size() == 1 ? parseNameAddr(referTos.first()) : std::nullopt;
    const auto uri = referTo ? parseSipUri(referTo->uri) : std::nullopt;
    QByteArray target;
    QByteArray replaces;
    if (uri) {
        target = referTo->uri;
        if (uri->hasHeaders) {
            // Cuts the headers and the "?" before them: for "sip:7@h?Replaces=x" the headers take
            // 10 characters, so 11 are removed and "sip:7@h" remains.
            target.chop(uri->headers.size() + 1);
            for (const QByteArray &pair : uri->headers.split('&')) {
                const qsizetype equals = pair.indexOf('=');
                // Pairs without a name or "=" are skipped, and headers other than Replaces are
                // ignored.
                if (equals > 0 && pair.left(equals).toLower() == "replaces")
                    replaces = sipPercentDecode(pair.mid(equals + 1));
            }
        }
    }
    // These values are copied into the new INVITE. Replaces is checked after decoding, since
    // "%0D%0A" becomes a line break only then.
    const bool readable
        = uri && isSafeHeaderValue(target) && isSafeHeaderValue(replaces) && isSafeHeaderValue(referredBy);
    if (readable) {
        refer.target = text(target);
        refer.replaces = !replaces.isEmpty();
        refer.referredBy = text(referredBy);
    }
    // This case has to come first: isOwnDomain() below dereferences uri, which is empty when
    // Refer-To could not be parsed.
    if (!readable) {
        refer.statusCode = 400;
    } else if (m_state != SipSessionState::confirmed) {
        refer.statusCode = 603;
    } else if (!m_agent->isOwnDomain(*uri)) {
        // a far end must not make this phone dial an address of its choosing
        refer.statusCode = 403;
        log.w(this, QStringLiteral("REFER to %1 refused: outside our SIP domain").arg(refer.target));
    } else {
        refer.statusCode = 202;
    }
    m_agent->sendResponse(m_agent->makeResponse(
        request, refer.statusCode, {}, refer.statusCode == 400 ? "Bad Request - Refer-To" : QByteArray()));
    // Slots of referReceived() and report() may delete or end this call, so both are checked again
    // before members are used.
    QPointer<SipCallImpl> self(this);
    Q_EMIT referReceived(refer);
    if (!self)
        return;
    report(SipCallEvent::refer, refer.statusCode, SipOriginator::remote, refer.target);
    if (!self || refer.statusCode != 202 || isFinished() || !m_agent)
        return;
    // Sent before the call is placed, so the far end hears 100 ahead of any progress of the new
    // call.
    sendNotify(100, "Trying", false);
    SipCallOptions options;
    options.media = mediaOptions(m_options);
    if (!replaces.isEmpty())
        options.extraHeaders.append({ "Replaces", replaces });
    if (!referredBy.isEmpty())
        options.extraHeaders.append({ "Referred-By", referredBy });
    SipCallImpl *next = m_agent->placeCall(target, options);
    m_referredCall = next;
    // Only the current referred call is relayed. Clearing m_referredCall after a final NOTIFY
    // keeps later reports, such as the end of an accepted call, from sending another one.
    connect(next, &SipCall::report, this, [this, next](const SipCallReport &value) {
        if (next != m_referredCall)
            return;
        switch (value.event) {
        case SipCallEvent::progress:
            sendNotify(value.cause.statusCode, value.cause.reason.toUtf8(), false);
            break;
        case SipCallEvent::accepted:
            sendNotify(200, "OK", true);
            m_referredCall = nullptr;
            break;
        case SipCallEvent::failed:
        case SipCallEvent::ended:
            // A final failure needs a failure code: 486 is passed on with its reason, while a
            // cause below 300, such as 0, becomes 503.
            sendNotify(value.cause.statusCode >= 300 ? value.cause.statusCode : 503,
                value.cause.statusCode >= 300 ? value.cause.reason.toUtf8()
                                              : QByteArray("Service Unavailable"),
                true);
            m_referredCall = nullptr;
            break;
        default:
            break;
        }
    });
}

// Reports the state of the referred call in the dialog of this call, so nothing is sent once this
// call is over.
void SipCallImpl::sendNotify(int statusCode, const QByteArray &reason, bool final)
{
    if (!m_agent || isFinished())
        return;
    SipMessage notify = inDialogRequest("NOTIFY");
    notify.addHeader("Event", "refer");
    notify.addHeader("Subscription-State", final ? "terminated;reason=noresource" : "active;expires=60");
    notify.addHeader("Content-Type", "message/sipfrag;version=2.0");
    QByteArray phrase = reason;
    // The reason may come from the other call's far end and becomes part of a status line, so an
    // empty or unsuitable one is replaced by the standard phrase.
    if (phrase.isEmpty() || !isSafeHeaderValue(phrase))
        phrase = sipReasonPhrase(statusCode);
    notify.body = "SIP/2.0 " + QByteArray::number(statusCode) + " " + phrase + "\r\n";
    m_agent->sendRequest(notify, nullptr);
}

} // namespace qv
