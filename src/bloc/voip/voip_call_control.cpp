/*
 * Carries out what is asked of a call (answer, decline, end, mute, hold, switch, key tones) on its
 * live SIP session, then publishes the matching telephony state. The usual path looks the id up in
 * the state's calls, gets the session from liveCalls, acts on it and emits a state read afresh
 * after the action. Steps that belong to other handlers go out as requests through m_host.raise.
 * In accept, decline, end, mute and hold, an unlisted id ends the method early, while a listed
 * call without a session throws callGone into the method's own catch.
 */
#include "bloc/voip/voip_call_control.h"

#include "app/app_logs.h"
#include "app/notifications/app_notifications_manager.h"
#include "bloc/voip/voip_environment.h"
#include "bloc/voip/voip_live_calls.h"
#include "bloc/voip/voip_sounds.h"
#include "media/media_session.h"
#include "repositories/sip_ua_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "services/helpers/timer_source.h"

#include <QPointer>

#include <stdexcept>

namespace qv {

using namespace voip_internal;

namespace {

// Returns the error instead of throwing it: callers throw it inside their try block, so a missing
// session takes the same path as a failed SIP action.
std::runtime_error callGone(const QString &id)
{
    return std::runtime_error(("the user agent no longer knows the call " + id).toStdString());
}

} // namespace

VoIPCallControl::VoIPCallControl(Collaborators collaborators, Host host)
    : m_c(std::move(collaborators))
    , m_host(std::move(host))
{
    // The power dialer alone may be null, which is why it is tested at its use while the others
    // are dereferenced directly. dialerCallEnded is tested here because calling an empty
    // std::function throws.
    if (!m_c.sipUa || !m_c.telephonyData || !m_c.notifications || !m_c.timers || !m_c.sounds || !m_c.liveCalls
        || !m_c.dialerCallEnded || !m_host.isComplete())
        throw std::invalid_argument(
            "VoIPCallControl: the repositories, services and controller are required");
}

QCoro::Task<> VoIPCallControl::accept(AcceptCallControlVoIPEvent event, Out out)
{
    const QString id = event.callId;
    log.d(m_host.owner,
        QStringLiteral("_acceptCallControlVoIPEvent ") + id + (event.fromCallPage ? " true" : " false"));
    const qint64 now = m_c.timers->nowMs();
    const auto last = m_acceptTimes.constFind(id);
    // With the 5000 ms throttle, an accept recorded at 10000 blocks one at 14999 and lets one at
    // 15000 through. A skipped accept does not renew the time, so repeated presses cannot extend
    // the block.
    if (last != m_acceptTimes.constEnd() && now - *last < acceptThrottle.count()) {
        log.d(m_host.owner,
            QStringLiteral("_acceptCallControlVoIPEvent ") + id + QStringLiteral(" skipped, throttled"));
        co_return;
    }
    // Recorded before the first wait: a second accept (notification, call bar, hotkey) that
    // arrives meanwhile is throttled.
    m_acceptTimes.insert(id, now);
    try {
        co_await m_c.notifications->clearByStringId(id);
        if (out.isDone())
            co_return;
        // The state is read only after the wait, because the call may have ended while the
        // notification was being cleared.
        const VoIPState current = m_host.state();
        const std::optional<ExtendedCall> call = current.calls.value(id);
        if (!call) {
            log.d(m_host.owner,
                QStringLiteral("_acceptCallControlVoIPEvent id:%1 doesn't exist in calls").arg(id));
            co_return;
        }
        m_host.raise(HoldCallControlVoipEvent { current.previousActiveCallId });
        m_host.raise(UnmuteCallControlVoipEvent { id, false });
        m_host.raise(EndSpyCallEvent {});

        // The TURN configuration replaces just the pcConfig entry; the other call options stay as
        // the user agent gave them.
        Json options = m_c.sipUa->getCallOptions();
        if (const std::optional<Json> turn = m_c.sipUa->getTurnConfig())
            options["pcConfig"] = (*turn)["pcConfig"];
        SipCall *sipCall = m_c.liveCalls->of(*call);
        if (!sipCall)
            throw callGone(id);
        SipCallOptions callOptions;
        callOptions.media = SIPUARepository::mediaOptionsFromCallOptions(options);
        co_await sipCall->answer(callOptions);
        if (out.isDone())
            co_return;

        // Answering takes time and other events may have changed the state meanwhile. Emitting the
        // copy taken before the wait would undo their changes.
        VoIPState next = m_host.state();
        // Only a call still listed is set up: one that ended during the answer stays gone.
        if (const ExtendedCall *listed = next.calls.find(id)) {
            next.callingCalls = next.callingCalls.with(*listed);
            out(next);
        }
        // Reached once the answer has succeeded, whether or not the call is still listed, so a
        // failed answer leaves the dialer unpaused by this method.
        if ((m_c.powerDialer && m_c.powerDialer->isPowerDialerStarted()))
            m_c.powerDialer->setPause();
    } catch (...) {
        // Frees the id, so the agent can try again at once after a failure instead of waiting out
        // the throttle.
        m_acceptTimes.remove(id);
        m_host.reportFailure(QStringLiteral("_acceptCallControlVoIPEvent: id:%1 calls:%2")
                                 .arg(id)
                                 .arg(m_host.state().calls.size()),
            std::current_exception());
    }
}

QCoro::Task<> VoIPCallControl::decline(DeclineCallControlVoIPEvent event, Out out)
{
    const QString id = event.callId;
    log.d(m_host.owner, QStringLiteral("_declineCallControlVoIPEvent id:") + id + QLatin1Char(' '));
    // A notification that cannot be cleared is only logged; the caller must still get an answer,
    // so the decline goes on.
    try {
        co_await m_c.notifications->clearByStringId(id);
    } catch (...) {
        log.e(m_host.owner, QStringLiteral("_declineCallControlVoIPEvent: notification"),
            LogError::withStack(std::current_exception()));
    }
    if (out.isDone())
        co_return;
    // Copied out of the state after the wait. The copy also keeps the number at hand for the catch
    // block below, whatever happens to the list.
    const std::optional<ExtendedCall> call = m_host.state().calls.value(id);
    if (!call) {
        log.d(m_host.owner,
            QStringLiteral("_declineCallControlVoIPEvent id:%1 doesn't exist in calls").arg(id));
        co_return;
    }
    SipCall *sipCall = m_c.liveCalls->of(*call);
    // 486 in every case: a 603 would end the caller's attempt everywhere, while 486 leaves
    // the service free to offer the call to someone else.
    bool talking = false;
    for (const ExtendedCall &listed : m_host.state().calls)
        talking = talking || listed.extendedStatus() == ExtendedCallStatuses::progress;
    log.d(m_host.owner,
        QStringLiteral("_declineCallControlVoIPEvent id:%1 callState: %2 declineStatus: %3")
            .arg(id, sipCall ? toLogString(sipCall->sessionState()) : QStringLiteral("null"))
            .arg(!talking && event.byAgent ? 603 : 486));
    try {
        if (!sipCall)
            throw callGone(id);
        sipCall->terminate(486);
        // Runs only if terminate() did not throw. The call leaves callingCalls here but stays in
        // calls, whose clean-up belongs to the end-of-call event.
        VoIPState next = m_host.state();
        next.callingCalls = next.callingCalls.without(id);
        out(next);
    } catch (...) {
        log.e(m_host.owner,
            QStringLiteral("_declineCallControlVoIPEvent: id:%1 calls:%2")
                .arg(id)
                .arg(m_host.state().calls.size()),
            LogError::withStack(std::current_exception()));
        // With no session, or one that failed to terminate, no end report can be counted on. The
        // end is raised by hand so that the record does not linger; false means the active call is
        // not to be kept.
        m_host.raise(EndCallVoIPEvent { id, call->number(), false });
    }
}

void VoIPCallControl::end(EndCallControlVoIPEvent event, Out)
{
    const QString id = event.callId;
    log.d(m_host.owner, QStringLiteral("_endCallControlVoIPEvent id: ") + id);
    // One snapshot serves the whole method, so the call being ended and the active call are judged
    // by the same state.
    const VoIPState current = m_host.state();
    const std::optional<ExtendedCall> call = current.calls.value(id);
    if (!call) {
        log.d(m_host.owner, QStringLiteral("_endCallControlVoIPEvent id:%1 doesn't exist in calls").arg(id));
        return;
    }
    SipCall *sipCall = m_c.liveCalls->of(*call);
    log.d(m_host.owner,
        QStringLiteral("_endCallControlVoIPEvent id:%1 callState: %2")
            .arg(id, sipCall ? toLogString(sipCall->sessionState()) : QStringLiteral("null")));
    try {
        if (!sipCall)
            throw callGone(id);
        // The test looks at the active call, not at the call being ended.
        SipCall *activeSip = current.activeCall ? m_c.liveCalls->of(*current.activeCall) : nullptr;
        // Without an active session, or with one not confirmed yet, the call is ended with 486.
        // Once the active session is confirmed, terminate() runs without a status and leaves the
        // choice to the session.
        if (!activeSip || activeSip->sessionState() != SipSessionState::confirmed)
            sipCall->terminate(486);
        else
            sipCall->terminate();
    } catch (...) {
        log.e(m_host.owner,
            QStringLiteral("_endCallControlVoIPEvent: id:%1 calls:%2").arg(id).arg(current.calls.size()),
            LogError::withStack(std::current_exception()));
        // Stands in for the end report that a missing or failing session may never send, as in
        // decline().
        m_host.raise(EndCallVoIPEvent { id, call->number(), false });
    }
}

void VoIPCallControl::emitCallFlags(const QString &callId, Out &out)
{
    // An empty result means there is nothing to publish, so no state is emitted.
    if (std::optional<VoIPState> next = m_c.liveCalls->withFlagsOf(m_host.state(), callId))
        out(*next);
}

void VoIPCallControl::setMuted(const QString &callId, bool muted, Out out)
{
    const QString name
        = muted ? QStringLiteral("_muteCallControlVoipEvent") : QStringLiteral("_unmuteCallControlVoipEvent");
    log.d(m_host.owner, name);
    try {
        const std::optional<ExtendedCall> call = m_host.state().calls.value(callId);
        // A call that is gone has no microphone to switch, so this is not reported as a failure,
        // unlike a listed call without a session.
        if (!call)
            return;
        SipCall *sipCall = m_c.liveCalls->of(*call);
        if (!sipCall)
            throw callGone(callId);
        if (muted)
            sipCall->mute();
        else
            sipCall->unmute();
        // Comes after the switch because the flags are read back from the live call, not taken
        // from the muted argument.
        emitCallFlags(callId, out);
    } catch (...) {
        m_host.reportFailure(
            name + QStringLiteral(": id:%1 calls:%2").arg(callId).arg(m_host.state().calls.size()),
            std::current_exception());
    }
}

// The id is taken by value: the coroutine outlives the calling expression, and a reference could
// dangle after the first wait.
QCoro::Task<> VoIPCallControl::holdOrResume(QString callId, bool hold, Out out)
{
    const QString name
        = hold ? QStringLiteral("_holdCallControlVoipEvent") : QStringLiteral("_unholdCallControlVoipEvent");
    log.d(m_host.owner, name + QStringLiteral(" id:") + callId);
    const std::optional<ExtendedCall> call = m_host.state().calls.value(callId);
    if (!call) {
        log.d(m_host.owner, name + QStringLiteral(" id:%1 doesn't exist in calls").arg(callId));
        co_return;
    }
    try {
        // The session may be deleted while hold() or unhold() is awaited. QPointer then turns
        // null, and the test after the wait sees it, which a raw pointer would not allow.
        QPointer<SipCall> sipCall = m_c.liveCalls->of(*call);
        if (!sipCall)
            throw callGone(callId);
        if (hold)
            co_await sipCall->hold();
        else
            co_await sipCall->unhold();
        if (out.isDone() || !sipCall)
            co_return;
        // A held call's far end is no longer heard; a resumed one is heard again. (Its media
        // stopped sending the microphone itself, from the moment the hold was offered.)
        switchMediaStreamAudioTrackState(sipCall, !hold);
        // Still runs when the audio switch above fails, since that helper catches its own
        // exceptions. The record therefore shows the new hold state either way.
        emitCallFlags(callId, out);
    } catch (...) {
        // Reached before the audio or the flags are touched if the hold or resume itself fails, so
        // both stay as they were.
        log.e(m_host.owner,
            name + QStringLiteral(": id:%1 calls:%2").arg(callId).arg(m_host.state().calls.size()),
            LogError::withStack(std::current_exception()));
    }
}

void VoIPCallControl::switchMediaStreamAudioTrackState(SipCall *call, bool enabled)
{
    log.d(m_host.owner,
        QStringLiteral("_switchMediaStreamAudioTrackState:  id:%1, isEnabled:%2")
            .arg(call->callId(), enabled ? "true" : "false"));
    try {
        // A session may have no media yet or any more; that is logged and does not disturb the
        // hold or resume in progress.
        if (MediaSession *media = call->media())
            media->setRemoteAudioEnabled(enabled);
        else
            log.d(m_host.owner,
                QStringLiteral("_switchMediaStreamAudioTrackState: no remote stream found for the call."));
    } catch (...) {
        log.e(m_host.owner, QStringLiteral("_switchMediaStreamAudioTrackState: id:") + call->callId(),
            LogError::withStack(std::current_exception()));
    }
}

void VoIPCallControl::changeActive(ChangeActiveControlVoipEvent event, Out out)
{
    log.d(m_host.owner,
        QStringLiteral("_changeActiveControlVoipEvent id: %1, unHoldActiveCall: %2")
            .arg(event.callId, event.unHoldActiveCall ? "true" : "false"));
    try {
        const VoIPState current = m_host.state();
        if (current.calls.isEmpty())
            return;
        // With A talking and B listed, a switch to B asks for A to be held and B to be resumed. If
        // A is not in progress, neither request goes out and only the active call changes.
        if (current.calls.size() > 1 && current.activeCall
            && current.activeCall->extendedStatus() == ExtendedCallStatuses::progress) {
            m_host.raise(HoldCallControlVoipEvent { current.activeCall->callId() });
            m_host.raise(UnholdCallControlVoipEvent { event.callId });
        } else if (current.calls.size() == 1 && event.unHoldActiveCall) {
            m_host.raise(UnholdCallControlVoipEvent { event.callId });
        }
        // Taken again after the requests, so the emitted state builds on whatever is current now;
        // the earlier copy still tells which call was active before the switch.
        VoIPState next = m_host.state();
        const ExtendedCall *call = next.calls.find(event.callId);
        if (!call)
            return;
        const QString clientId = m_c.telephonyData->getTelephonyData(call->number()).clientId();
        // The pointer leads into next.calls, so the record is copied before that list is replaced
        // on the next line.
        const ExtendedCall copy = call->copyWith({ .clientId = valueOf<QString>(clientId) });
        next.calls = next.calls.with(copy);
        // Uses the state from before the switch: going from A to B stores A here. Without an
        // active call the earlier value is kept.
        if (current.activeCall)
            next.previousActiveCallId = current.activeCall->callId();
        // The same copy goes into the list and into activeCall, so the two agree on the client id.
        next.activeCall = copy;
        out(next);
    } catch (...) {
        log.e(m_host.owner,
            QStringLiteral("_changeActiveControlVoipEvent: id:%1 calls:%2")
                .arg(event.callId)
                .arg(m_host.state().calls.size()),
            LogError::withStack(std::current_exception()));
    }
}

void VoIPCallControl::sendDtmf(SendDTMFVoipEvent event, Out)
{
    log.d(m_host.owner, QStringLiteral("_sendDTMFVoipEvent"));
    const std::optional<ExtendedCall> active = m_host.state().activeCall;
    // Digits go only to the active call, and only while it is in progress; in any other status the
    // key press is dropped without a message.
    if (!active || active->extendedStatus() != ExtendedCallStatuses::progress)
        return;
    try {
        SipCall *sipCall = m_c.liveCalls->of(*active);
        // Support for telephone-events is judged only on a confirmed session. One that is not
        // confirmed goes on to sendDtmf(), whose result decides what is logged.
        if (sipCall && sipCall->sessionState() == SipSessionState::confirmed && !sipCall->carriesDtmf()) {
            log.w(m_host.owner, QStringLiteral("_sendDTMFVoipEvent: the call carries no telephone-events"));
            // The id is remembered, so typing 1234 on such a call shows the error once, not four
            // times. forget() removes it when the call leaves the list.
            if (!m_toldNoKeyTones.contains(active->callId())) {
                m_toldNoKeyTones.insert(active->callId());
                m_host.present(VoIPError::noKeyTonesError);
            }
            return;
        }
        if (!sipCall || !sipCall->sendDtmf(event.key))
            log.w(m_host.owner, QStringLiteral("_sendDTMFVoipEvent: nothing sent"));
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_sendDTMFVoipEvent"), std::current_exception());
    }
}

void VoIPCallControl::endAllCalls(EndAllCallsVoIPEvent, Out)
{
    log.d(m_host.owner, QStringLiteral("_endAllCalls"));
    m_c.sounds->stop();
    // A copy of the list, so the loop does not depend on what the raised events do to the state.
    const CallList calls = m_host.state().calls;
    for (const ExtendedCall &call : calls) {
        // The dialer is told directly, with the state ended, instead of waiting for the session to
        // report its end.
        m_c.dialerCallEnded(call, SipSessionState::ended);
        m_host.raise(EndCallControlVoIPEvent { call.callId(), false });
        // Raised along with the request to terminate, so that clearing the record does not hang on
        // a report from the session.
        m_host.raise(EndCallVoIPEvent { call.callId(), call.number(), false });
    }
}

void VoIPCallControl::muteReport(MuteCallVoipEvent event, Out out)
{
    log.d(m_host.owner, QStringLiteral("_muteCallVoipEvent"));
    emitCallFlags(event.callId, out);
    // The flags above belong to the reported call, while the mute below goes to the active one;
    // the two ids may differ.
    const std::optional<ExtendedCall> active = m_host.state().activeCall;
    if (!active)
        return;
    try {
        SipCall *sipCall = m_c.liveCalls->of(*active);
        // The agent mutes only a call that is not muted already (a mute reports again).
        if (sipCall && !sipCall->isMuted())
            sipCall->mute();
    } catch (...) {
        log.e(m_host.owner, QStringLiteral("_muteCallVoipEvent"),
            LogError::withStack(std::current_exception()));
    }
}

// Only refreshes the flags of the reported call. Unlike muteReport() it leaves the active call's
// microphone alone.
void VoIPCallControl::unmuteReport(UnmuteCallVoipEvent event, Out out)
{
    log.d(m_host.owner, QStringLiteral("_unmuteCallVoipEvent"));
    emitCallFlags(event.callId, out);
}

// --- auto-answer of mobile builds: never raised here ---

void VoIPCallControl::autoAccept(AutoAcceptCallVoIPEvent event, Out out)
{
    log.d(m_host.owner, QStringLiteral("_autoAcceptCallVoIPEvent id: ") + event.callId);
    m_host.raise(AutoRouteToCallViewEvent { true });
    // A call already in callingCalls can be accepted now. For one that has not arrived, the id is
    // kept in awaitedCallId instead.
    if (m_host.state().callingCalls.contains(event.callId)) {
        m_host.raise(AcceptCallControlVoIPEvent { event.callId, false });
        return;
    }
    VoIPState next = m_host.state();
    next.awaitedCallId = event.callId;
    // A decline remembered earlier is dropped, so the later wish to accept is the one that stands.
    next.awaitedIOSDeclineCallId.reset();
    out(next);
}

void VoIPCallControl::autoDecline(AutoDeclineCallVoIPEvent event, Out out)
{
    log.d(m_host.owner, QStringLiteral("_autoDeclineCallVoIPEvent id: ") + event.callId);
    // Mirrors autoAccept(): decline a call that is already there, or remember its id until it
    // arrives.
    if (m_host.state().callingCalls.contains(event.callId)) {
        m_host.raise(DeclineCallControlVoIPEvent { event.callId, false });
        return;
    }
    VoIPState next = m_host.state();
    next.awaitedIOSDeclineCallId = event.callId;
    out(next);
}

void VoIPCallControl::autoCall(AutoCallVoIPEvent event, Out out)
{
    log.d(m_host.owner, QStringLiteral("_autoCallVoIPEvent id: ") + event.number);
    // A call can be placed only over a connected transport; until then the number is parked in
    // awaitedIOSDirection.
    if (m_host.state().kamailioTransportStatus == KamailioTransportStatus::connected) {
        m_host.raise(CallTheNumberVoipEvent { event.number, QString(), ExtendedCallTypes::outgoing });
        return;
    }
    VoIPState next = m_host.state();
    next.awaitedIOSDirection = event.number;
    out(next);
}

void VoIPCallControl::clearAutoAccept(ClearAutoAcceptCallVoIPEvent, Out out)
{
    log.d(m_host.owner, QStringLiteral("_clearAutoAcceptCallVoIPEvent"));
    VoIPState next = m_host.state();
    next.awaitedCallId.reset();
    out(next);
}

void VoIPCallControl::setAwaitedIOSDeclineCallId(SetAwaitedIOSDeclineCallIdEvent event, Out out)
{
    log.d(m_host.owner, QStringLiteral("_setAwaitedIOSDeclineCallIdEvent"));
    VoIPState next = m_host.state();
    // Despite its name the method sets no awaited id. It takes the call out of callingCalls and
    // clears the awaited decline, whichever id that held.
    next.callingCalls = next.callingCalls.without(event.callId);
    next.awaitedIOSDeclineCallId.reset();
    out(next);
}

void VoIPCallControl::setAwaitedNumber(SetAwaitedNumberEvent event, Out out)
{
    log.d(m_host.owner, QStringLiteral("_setAwaitedNumberEvent"));
    VoIPState next = m_host.state();
    next.awaitedNumber = event.number;
    out(next);
}

} // namespace qv
