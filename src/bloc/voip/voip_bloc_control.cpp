// Call control: accept, decline, end, mute, hold, switching the active call, a busy answer,
// DTMF and the end of every call.

#include "app/notifications/app_notifications_manager.h"
#include "bloc/voip/voip_bloc.h"
#include "media/media_session.h"
#include "repositories/call_history_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "services/audioplayer/app_player.h"
#include "services/helpers/timer_source.h"

#include <stdexcept>

namespace qv {

using namespace voip_internal;

namespace {

// Returns the error instead of throwing it, so the throw stays visible at the call site and lands
// in that method's own catch block. It is used when a call is still in the state's list but
// sipCallOf finds no SIP call behind it.
std::runtime_error callGone(const QString &id)
{
    return std::runtime_error(("the user agent no longer knows the call " + id).toStdString());
}

} // namespace

// Each wait can outlast the handler or change the call list, so after every co_await the method
// checks out.isDone() and reads state() again instead of going on with an older copy.
QCoro::Task<> VoIPBloc::onAccept(AcceptCallControlVoIPEvent event, Out out)
{
    const QString id = event.callId;
    log.d(this,
        QStringLiteral("_acceptCallControlVoIPEvent ") + id + (event.fromCallPage ? " true" : " false"));
    const qint64 now = m_env.timers->nowMs();
    const auto last = m_acceptTimes.constFind(id);
    // The comparison is strict: with a throttle of T ms, a repeat after T - 1 ms is skipped and
    // one after exactly T ms goes through. The time is kept per call id, so accepting one call
    // does not throttle another.
    if (last != m_acceptTimes.constEnd() && now - *last < acceptThrottle.count()) {
        log.d(this,
            QStringLiteral("_acceptCallControlVoIPEvent ") + id + QStringLiteral(" skipped, throttled"));
        co_return;
    }
    // Recorded before the first wait: a second accept (notification, call bar, hotkey) that
    // arrives meanwhile is throttled.
    m_acceptTimes.insert(id, now);
    try {
        co_await m_env.notifications->clearByStringId(id);
        if (out.isDone())
            co_return;
        const VoIPState current = state();
        const std::optional<ExtendedCall> call = current.calls.value(id);
        if (!call) {
            log.d(this, QStringLiteral("_acceptCallControlVoIPEvent id:%1 doesn't exist in calls").arg(id));
            co_return;
        }
        // The call to hold is the previously active one, as onChangeActive recorded it. If no
        // listed call has that id, holdOrResume logs it and returns.
        add(HoldCallControlVoipEvent { current.previousActiveCallId });
        add(UnmuteCallControlVoipEvent { id, false });
        add(EndSpyCallEvent {});

        Json options = m_c.sipUa->getCallOptions();
        // Only the pcConfig entry is taken over from the TURN configuration; the other call
        // options stay as the user agent gave them. Without a TURN configuration nothing is
        // replaced.
        if (const std::optional<Json> turn = m_c.sipUa->getTurnConfig())
            options["pcConfig"] = (*turn)["pcConfig"];
        SipCall *sipCall = sipCallOf(*call);
        if (!sipCall)
            throw callGone(id);
        SipCallOptions callOptions;
        callOptions.media = SIPUARepository::mediaOptionsFromCallOptions(options);
        co_await sipCall->answer(callOptions);
        if (out.isDone())
            co_return;

        // The snapshot taken before the answer is stale by now; publishing it would undo changes
        // that other handlers made during the wait.
        VoIPState next = state();
        // Only a call still listed is set up: one that ended during the answer stays gone.
        if (const ExtendedCall *listed = next.calls.find(id)) {
            next.callingCalls = next.callingCalls.with(*listed);
            out(next);
        }
        // Reached only when the answer came back without an error, so a failed accept does not
        // pause the dialer here.
        if (isPowerDialerRunning())
            m_env.powerDialer->setPause();
    } catch (...) {
        // Forgets the recorded time, so the agent can accept again at once after a failure;
        // otherwise the next try would be skipped until the throttle had run out.
        m_acceptTimes.remove(id);
        reportFailure(
            QStringLiteral("_acceptCallControlVoIPEvent: id:%1 calls:%2").arg(id).arg(state().calls.size()),
            std::current_exception());
    }
}

// Hangs up through the SIP call and takes the call out of callingCalls only; its entry in calls is
// left alone here. If the SIP call is missing or terminate throws, an EndCallVoIPEvent is queued
// instead.
QCoro::Task<> VoIPBloc::onDecline(DeclineCallControlVoIPEvent event, Out out)
{
    const QString id = event.callId;
    log.d(this, QStringLiteral("_declineCallControlVoIPEvent id:") + id + QLatin1Char(' '));
    try {
        co_await m_env.notifications->clearByStringId(id);
    } catch (...) {
        // A notification that cannot be cleared must not keep the call from being declined, so
        // this failure is logged and the method goes on.
        log.e(this, QStringLiteral("_declineCallControlVoIPEvent: notification"),
            LogError::withStack(std::current_exception()));
    }
    if (out.isDone())
        co_return;
    const std::optional<ExtendedCall> call = state().calls.value(id);
    if (!call) {
        log.d(this, QStringLiteral("_declineCallControlVoIPEvent id:%1 doesn't exist in calls").arg(id));
        co_return;
    }
    SipCall *sipCall = sipCallOf(*call);
    // 486 in every case: a 603 would end the caller's attempt everywhere, while 486 leaves
    // the service free to offer the call to someone else.
    bool talking = false;
    // Becomes true as soon as one listed call is in progress. The result feeds the log line only
    // and has no influence on the code passed to terminate.
    for (const ExtendedCall &listed : state().calls)
        talking = talking || listed.extendedStatus() == ExtendedCallStatuses::progress;
    log.d(this,
        QStringLiteral("_declineCallControlVoIPEvent id:%1 callState: %2 declineStatus: %3")
            .arg(id, sipCall ? toLogString(sipCall->sessionState()) : QStringLiteral("null"))
            .arg(!talking && event.byAgent ? 603 : 486));
    try {
        if (!sipCall)
            throw callGone(id);
        sipCall->terminate(486);
        VoIPState next = state();
        next.callingCalls = next.callingCalls.without(id);
        out(next);
    } catch (...) {
        log.e(this,
            QStringLiteral("_declineCallControlVoIPEvent: id:%1 calls:%2").arg(id).arg(state().calls.size()),
            LogError::withStack(std::current_exception()));
        // The number comes from the copy taken before the attempt, so the event can be built even
        // when the user agent has lost the call.
        add(EndCallVoIPEvent { id, call->number(), false });
    }
}

// There is no wait in this method, so one snapshot of the state serves it throughout. It publishes
// nothing itself: it either terminates the SIP call or, on failure, queues an EndCallVoIPEvent.
void VoIPBloc::onEnd(EndCallControlVoIPEvent event, Out)
{
    const QString id = event.callId;
    log.d(this, QStringLiteral("_endCallControlVoIPEvent id: ") + id);
    const VoIPState current = state();
    const std::optional<ExtendedCall> call = current.calls.value(id);
    if (!call) {
        log.d(this, QStringLiteral("_endCallControlVoIPEvent id:%1 doesn't exist in calls").arg(id));
        return;
    }
    SipCall *sipCall = sipCallOf(*call);
    log.d(this,
        QStringLiteral("_endCallControlVoIPEvent id:%1 callState: %2")
            .arg(id, sipCall ? toLogString(sipCall->sessionState()) : QStringLiteral("null")));
    try {
        if (!sipCall)
            throw callGone(id);
        // The test looks at the active call, not at the call being ended.
        SipCall *activeSip = current.activeCall ? sipCallOf(*current.activeCall) : nullptr;
        // Example: while call A is active and confirmed, ending a second call B uses terminate()
        // without a code. With no active call, or with an active one that is not confirmed yet,
        // the same request sends 486.
        if (!activeSip || activeSip->sessionState() != SipSessionState::confirmed)
            sipCall->terminate(486);
        else
            sipCall->terminate();
    } catch (...) {
        log.e(this,
            QStringLiteral("_endCallControlVoIPEvent: id:%1 calls:%2").arg(id).arg(current.calls.size()),
            LogError::withStack(std::current_exception()));
        add(EndCallVoIPEvent { id, call->number(), false });
    }
}

// Copies the hold, remote hold and mute flags from the SIP call into the state, so the user agent
// stays the source of these flags and the events only say which call to look at. A call that is
// not listed, or has no SIP call, is passed over silently.
void VoIPBloc::emitCallFlags(const QString &callId, Out &out)
{
    VoIPState next = state();
    const ExtendedCall *call = next.calls.find(callId);
    if (!call)
        return;
    SipCall *sipCall = sipCallOf(*call);
    if (!sipCall)
        return;
    const ExtendedCall copy = call->copyWith({ .onHold = sipCall->isOnHold(),
        .remoteHold = sipCall->isRemoteHold(),
        .muted = sipCall->isMuted() });
    // Nothing is published when no flag differs. A mute made by setMuted and then reported again
    // through onMuteReport therefore causes no second update if the flags are still the same.
    if (copy == *call)
        return;
    next.calls = next.calls.with(copy);
    // The state holds the call by value in up to three places: calls, callingCalls and activeCall.
    // A change written to just one of them would let the others show old flags. The call is
    // replaced in callingCalls only if it is there already, so this never adds it.
    if (next.callingCalls.contains(callId))
        next.callingCalls = next.callingCalls.with(copy);
    if (next.activeCall && next.activeCall->callId() == callId)
        next.activeCall = copy;
    out(next);
}

void VoIPBloc::onMute(MuteCallControlVoipEvent event, Out out)
{
    setMuted(event.callId, true, out);
}

void VoIPBloc::onUnmute(UnmuteCallControlVoipEvent event, Out out)
{
    setMuted(event.callId, false, out);
}

// Shared by both mute handlers. It acts on the SIP call first and then lets emitCallFlags read the
// result back, so the state shows what the user agent reports and not what was asked for. An
// unlisted call is ignored.
void VoIPBloc::setMuted(const QString &callId, bool muted, Out &out)
{
    const QString name
        = muted ? QStringLiteral("_muteCallControlVoipEvent") : QStringLiteral("_unmuteCallControlVoipEvent");
    log.d(this, name);
    try {
        const std::optional<ExtendedCall> call = state().calls.value(callId);
        if (!call)
            return;
        SipCall *sipCall = sipCallOf(*call);
        if (!sipCall)
            throw callGone(callId);
        if (muted)
            sipCall->mute();
        else
            sipCall->unmute();
        emitCallFlags(callId, out);
    } catch (...) {
        reportFailure(name + QStringLiteral(": id:%1 calls:%2").arg(callId).arg(state().calls.size()),
            std::current_exception());
    }
}

QCoro::Task<> VoIPBloc::onHold(HoldCallControlVoipEvent event, Out out)
{
    // Out is moved on because holdOrResume takes it by value and needs it after its own wait.
    co_await holdOrResume(event.callId, true, std::move(out));
}

QCoro::Task<> VoIPBloc::onUnhold(UnholdCallControlVoipEvent event, Out out)
{
    co_await holdOrResume(event.callId, false, std::move(out));
}

// The parameters are taken by value on purpose: a coroutine keeps its own copies across a wait,
// while a reference could point to something already destroyed when it resumes.
QCoro::Task<> VoIPBloc::holdOrResume(QString callId, bool hold, Out out)
{
    const QString name
        = hold ? QStringLiteral("_holdCallControlVoipEvent") : QStringLiteral("_unholdCallControlVoipEvent");
    log.d(this, name + QStringLiteral(" id:") + callId);
    const std::optional<ExtendedCall> call = state().calls.value(callId);
    if (!call) {
        log.d(this, name + QStringLiteral(" id:%1 doesn't exist in calls").arg(callId));
        co_return;
    }
    try {
        // QPointer turns null when the object is deleted, which can happen while hold() or
        // unhold() is waiting. A plain pointer would dangle at the check after the wait.
        QPointer<SipCall> sipCall = sipCallOf(*call);
        if (!sipCall)
            throw callGone(callId);
        if (hold)
            co_await sipCall->hold();
        else
            co_await sipCall->unhold();
        if (out.isDone() || !sipCall)
            co_return;
        // A held call sends no audio; a resumed one sends again.
        switchMediaStreamAudioTrackState(sipCall, !hold);
        emitCallFlags(callId, out);
    } catch (...) {
        log.e(this, name + QStringLiteral(": id:%1 calls:%2").arg(callId).arg(state().calls.size()),
            LogError::withStack(std::current_exception()));
    }
}

// Passes the flag to the media session's remote audio. Errors are caught here, so a failure in the
// media layer does not keep holdOrResume from publishing the new hold flags afterwards.
void VoIPBloc::switchMediaStreamAudioTrackState(SipCall *call, bool enabled)
{
    log.d(this,
        QStringLiteral("_switchMediaStreamAudioTrackState:  id:%1, isEnabled:%2")
            .arg(call->callId(), enabled ? "true" : "false"));
    try {
        // A call may have no media session; that is logged and not treated as an error.
        if (MediaSession *media = call->media())
            media->setRemoteAudioEnabled(enabled);
        else
            log.d(this,
                QStringLiteral("_switchMediaStreamAudioTrackState: no remote stream found for the call."));
    } catch (...) {
        log.e(this, QStringLiteral("_switchMediaStreamAudioTrackState: id:") + call->callId(),
            LogError::withStack(std::current_exception()));
    }
}

// Makes the given call the active one and queues the hold and resume events that go with the
// switch. The state is updated here directly, without waiting for those events to finish.
void VoIPBloc::onChangeActive(ChangeActiveControlVoipEvent event, Out out)
{
    log.d(this,
        QStringLiteral("_changeActiveControlVoipEvent id: %1, unHoldActiveCall: %2")
            .arg(event.callId, event.unHoldActiveCall ? "true" : "false"));
    try {
        const VoIPState current = state();
        if (current.calls.isEmpty())
            return;
        // Example: with A active and in progress and B on hold, switching to B queues a hold for A
        // and then an unhold for B. With a single call left, it is resumed only if
        // unHoldActiveCall is set. In other cases, such as two calls whose active one is not in
        // progress, nothing is held or resumed.
        if (current.calls.size() > 1 && current.activeCall
            && current.activeCall->extendedStatus() == ExtendedCallStatuses::progress) {
            add(HoldCallControlVoipEvent { current.activeCall->callId() });
            add(UnholdCallControlVoipEvent { event.callId });
        } else if (current.calls.size() == 1 && event.unHoldActiveCall) {
            add(UnholdCallControlVoipEvent { event.callId });
        }
        VoIPState next = state();
        const ExtendedCall *call = next.calls.find(event.callId);
        if (!call)
            return;
        // The client id is looked up by the call's number, and the same copy goes into both calls
        // and activeCall so that the two agree.
        const QString clientId = m_c.telephonyData->getTelephonyData(call->number()).clientId();
        const ExtendedCall copy = call->copyWith({ .clientId = valueOf<QString>(clientId) });
        next.calls = next.calls.with(copy);
        // Recorded for onAccept, which holds this call later. After a switch from A to B,
        // previousActiveCallId is A. If no call was active, the earlier value stays.
        if (current.activeCall)
            next.previousActiveCallId = current.activeCall->callId();
        next.activeCall = copy;
        out(next);
    } catch (...) {
        log.e(this,
            QStringLiteral("_changeActiveControlVoipEvent: id:%1 calls:%2")
                .arg(event.callId)
                .arg(state().calls.size()),
            LogError::withStack(std::current_exception()));
    }
}

// Takes the call off the lists only after play() has returned, so the state is read after that
// wait. If the call has gone by then, busy stays empty, and the removals below find nothing to
// remove.
QCoro::Task<> VoIPBloc::onBusy(BusyCallControlVoipEvent event, Out out)
{
    log.d(this, QStringLiteral("_busyCallControlVoipEvent"));
    co_await m_player->play(QStringLiteral("busy.wav"));
    if (out.isDone())
        co_return;
    VoIPState next = state();
    const std::optional<ExtendedCall> call = next.calls.value(event.callId);
    std::optional<ExtendedCall> busy;
    if (call) {
        busy = call->copyWith({ .extendedStatus = ExtendedCallStatuses::busy });
        // m_sipCalls is keyed by the SIP call id, while the state's lists and m_acceptTimes use
        // callId; the two must not be mixed up.
        m_sipCalls.remove(call->sipCallId());
    }
    m_acceptTimes.remove(event.callId);
    next.calls = next.calls.without(event.callId);
    next.callingCalls = next.callingCalls.without(event.callId);
    next.activeCallsSessionTime = m_env.timers->nowMs();
    out(next);
    if (next.calls.isEmpty()) {
        stopTicker();
        powerDialerCallEnded(busy, SipSessionState::failed);
        // The call page shows the busy call until it closes.
        VoIPState shown = state();
        // The busy call is put into activeCall alone and is no longer in calls, so handlers that
        // look it up by id will not find it. The state is read again after powerDialerCallEnded,
        // so that a change made there is not overwritten.
        shown.activeCall = busy;
        out(shown);
    } else {
        // The first remaining call takes over. If it is the only one left, the true flag makes
        // onChangeActive resume it from hold.
        add(ChangeActiveControlVoipEvent { next.calls.first().callId(), true });
        powerDialerCallEnded(busy, SipSessionState::failed);
    }
    // The refresh runs detached, so this handler does not wait for it. The pointer is passed as a
    // parameter and not captured: a coroutine copies its parameters into its frame, while captures
    // live in the lambda object, which is gone at the end of this statement.
    if (m_c.callHistory)
        runDetached(
            [](CallHistoryRepository *history) -> QCoro::Task<> { co_await history->getCachedMyCallsList(); }(
                                                   m_c.callHistory),
            QStringLiteral("getCachedMyCallsList"));
}

void VoIPBloc::onSendDtmf(SendDTMFVoipEvent event, Out)
{
    log.d(this, QStringLiteral("_sendDTMFVoipEvent"));
    const std::optional<ExtendedCall> active = state().activeCall;
    // Tones go only to an active call in progress; in any other state the key press is dropped
    // without a message.
    if (!active || active->extendedStatus() != ExtendedCallStatuses::progress)
        return;
    try {
        SipCall *sipCall = sipCallOf(*active);
        if (!sipCall || !sipCall->sendDtmf(event.key))
            log.w(this, QStringLiteral("_sendDTMFVoipEvent: nothing sent"));
    } catch (...) {
        reportFailure(QStringLiteral("_sendDTMFVoipEvent"), std::current_exception());
    }
}

void VoIPBloc::onEndAllCalls(EndAllCallsVoIPEvent, Out)
{
    log.d(this, QStringLiteral("_endAllCalls"));
    stopSound();
    // The loop runs over its own copy of the list, so changes to the state cannot disturb it.
    const CallList calls = state().calls;
    for (const ExtendedCall &call : calls) {
        powerDialerCallEnded(call, SipSessionState::ended);
        // Two events are queued for each call: the first hangs up through the SIP call, the second
        // ends it by id and number, so its removal does not depend on the hang-up working. Two
        // calls give four events, in pairs.
        add(EndCallControlVoIPEvent { call.callId(), false });
        add(EndCallVoIPEvent { call.callId(), call.number(), false });
    }
}

// Handles a mute that was reported, not requested here. The flags are refreshed for the call in
// the event, while the mute below goes to the active call.
void VoIPBloc::onMuteReport(MuteCallVoipEvent event, Out out)
{
    log.d(this, QStringLiteral("_muteCallVoipEvent"));
    emitCallFlags(event.callId, out);
    const std::optional<ExtendedCall> active = state().activeCall;
    if (!active)
        return;
    try {
        SipCall *sipCall = sipCallOf(*active);
        // The agent mutes only a call that is not muted already (a mute reports again).
        if (sipCall && !sipCall->isMuted())
            sipCall->mute();
    } catch (...) {
        log.e(this, QStringLiteral("_muteCallVoipEvent"), LogError::withStack(std::current_exception()));
    }
}

void VoIPBloc::onUnmuteReport(UnmuteCallVoipEvent event, Out out)
{
    log.d(this, QStringLiteral("_unmuteCallVoipEvent"));
    // Unlike the mute report, this only refreshes the flags and does not touch the active call.
    emitCallFlags(event.callId, out);
}

// --- auto-answer of mobile builds: never raised here ---

void VoIPBloc::onAutoAccept(AutoAcceptCallVoIPEvent event, Out out)
{
    log.d(this, QStringLiteral("_autoAcceptCallVoIPEvent id: ") + event.callId);
    add(AutoRouteToCallViewEvent { true });
    // If the call is already ringing here, the accept goes out at once and passes the usual
    // throttle in onAccept. Otherwise the id is kept in the state as awaited.
    if (state().callingCalls.contains(event.callId)) {
        add(AcceptCallControlVoIPEvent { event.callId, false });
        return;
    }
    VoIPState next = state();
    next.awaitedCallId = event.callId;
    // A new accept replaces a decline that was still waiting, so the two wishes do not stand side
    // by side.
    next.awaitedIOSDeclineCallId.reset();
    out(next);
}

void VoIPBloc::onAutoDecline(AutoDeclineCallVoIPEvent event, Out out)
{
    log.d(this, QStringLiteral("_autoDeclineCallVoIPEvent id: ") + event.callId);
    // Same choice as in onAutoAccept: a call already in callingCalls is declined now, any other id
    // is kept in the state.
    if (state().callingCalls.contains(event.callId)) {
        add(DeclineCallControlVoIPEvent { event.callId, false });
        return;
    }
    VoIPState next = state();
    next.awaitedIOSDeclineCallId = event.callId;
    out(next);
}

void VoIPBloc::onAutoCall(AutoCallVoIPEvent event, Out out)
{
    log.d(this, QStringLiteral("_autoCallVoIPEvent id: ") + event.number);
    // Dialling needs a connected transport. Without one the number is stored in
    // awaitedIOSDirection, which holds a number in spite of its name.
    if (state().kamailioTransportStatus == KamailioTransportStatus::connected) {
        add(CallTheNumberVoipEvent { event.number, QString(), ExtendedCallTypes::outgoing });
        return;
    }
    VoIPState next = state();
    next.awaitedIOSDirection = event.number;
    out(next);
}

void VoIPBloc::onClearAutoAccept(ClearAutoAcceptCallVoIPEvent, Out out)
{
    log.d(this, QStringLiteral("_clearAutoAcceptCallVoIPEvent"));
    VoIPState next = state();
    next.awaitedCallId.reset();
    out(next);
}

// Clears the awaited decline id instead of setting one, and takes the event's call out of
// callingCalls. The entry in calls is not touched.
void VoIPBloc::onSetAwaitedIOSDeclineCallId(SetAwaitedIOSDeclineCallIdEvent event, Out out)
{
    log.d(this, QStringLiteral("_setAwaitedIOSDeclineCallIdEvent"));
    VoIPState next = state();
    next.callingCalls = next.callingCalls.without(event.callId);
    next.awaitedIOSDeclineCallId.reset();
    out(next);
}

void VoIPBloc::onSetAwaitedNumber(SetAwaitedNumberEvent event, Out out)
{
    log.d(this, QStringLiteral("_setAwaitedNumberEvent"));
    VoIPState next = state();
    next.awaitedNumber = event.number;
    out(next);
}

} // namespace qv
