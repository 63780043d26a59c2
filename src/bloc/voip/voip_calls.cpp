/*
 * Carries a call through the telephony state, from its listing through ringing and talking to its
 * end or a busy tone. A handler takes a copy of the controller's current state, changes it and
 * passes it to `out`; follow-up steps, such as holding another call, are raised as events.
 * `calls`, `callingCalls` and `activeCall` hold separate copies of a call, so a handler has to
 * write each one it means to change. updateCalls must have listed a call before the other handlers
 * can find it by id. Where a handler waits before changing the state, it reads the state after the
 * wait.
 */
#include "bloc/voip/voip_calls.h"

#include "app/app_logs.h"
#include "app/notifications/app_notifications_manager.h"
#include "bloc/voip/voip_call_clock.h"
#include "bloc/voip/voip_live_calls.h"
#include "bloc/voip/voip_sounds.h"
#include "repositories/call_history_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"
#include "services/helpers/timer_source.h"

#include <QCoreApplication>

#include <stdexcept>

namespace qv {

using namespace voip_internal;

namespace {

/// The caller's name from the stored data: none when it is empty or only the number.
std::optional<QString> callerName(const TelephonyData &data, const QString &number)
{
    // The store may hold the number as the name: "102" named "102" yields none, so the call still
    // counts as unnamed and can be looked up.
    if (data.name().isEmpty() || data.name() == number)
        return std::nullopt;
    return data.name();
}

} // namespace

VoIPCalls::VoIPCalls(Collaborators collaborators, Host host)
    : m_c(std::move(collaborators))
    , m_host(std::move(host))
{
    // `users` and `callHistory` are not required; they are tested where they are used. The rest is
    // used without a further test.
    if (!m_c.telephonyData || !m_c.settings || !m_c.notifications || !m_c.timers || !m_c.showWindow
        || !m_c.sounds || !m_c.clock || !m_c.liveCalls || !m_c.dialerCallEnded || !m_c.forget
        || !m_host.isComplete())
        throw std::invalid_argument("VoIPCalls: the repositories, services and controller are required");
}

VoIPCalls::~VoIPCalls() = default;

void VoIPCalls::updateCalls(UpdateCallsEvent event, Out out)
{
    log.d(m_host.owner, QStringLiteral("_updateCallsEvent"));
    // The list was read when the call was reported; by now other calls may have ended. Only
    // the new call is taken from it, so an ended call never comes back (it would keep the
    // call page from ever closing).
    const std::optional<ExtendedCall> added = event.calls.value(event.newCallId);
    // An id that is not in the event's list changes nothing, and no state goes out.
    if (!added)
        return;
    VoIPState next = m_host.state();
    next.calls = next.calls.with(*added);
    out(next);
}

QCoro::Task<> VoIPCalls::incomingCall(IncomingCallVoIPEvent event, Out out)
{
    log.d(m_host.owner, QStringLiteral("_incomingCallVoIPEvent"));
    const std::weak_ptr<int> alive = m_alive;
    // The notification's actions come whenever the agent clicks: they act only while this
    // unit and its controller are there.
    const auto raise = [this, alive](const Request &request) {
        // `alive` has to be tested first: m_host is a member of this unit and may only be touched
        // while the unit exists.
        if (!alive.expired() && !m_host.isClosed())
            m_host.raise(request);
    };
    NotificationPayload payload;
    payload.isIncomingCall = true;
    const QString id = event.callId;
    // The callbacks hold their own copies of `raise` and `id`, because a click can come after this
    // coroutine has finished.
    payload.acceptCallback = [raise, id] { raise(AcceptCallControlVoIPEvent { id, false }); };
    payload.declineCallback = [raise, id] { raise(DeclineCallControlVoIPEvent { id, true }); };
    payload.notificationBodyTapCallback = [raise] { raise(AutoRouteToCallViewEvent { true }); };
    const QString body = QCoreApplication::translate("qv", "You have an incoming call") + QLatin1Char(' ')
        + QCoreApplication::translate("qv", "from") + QLatin1Char(' ') + event.number;
    // A failed notification must not lose the call: it is logged, and the window still opens
    // below.
    try {
        co_await m_c.notifications->send(
            body, QCoreApplication::translate("qv", "Dear Manager"), id, payload);
    } catch (...) {
        log.e(m_host.owner, QStringLiteral("_incomingCallVoIPEvent: notification"),
            LogError::withStack(std::current_exception()));
    }
    // The controller may have gone during the wait; nothing may be raised or put out then.
    if (out.isDone())
        co_return;
    if (!m_host.state().calls.contains(id)) {
        // The caller gave up while the notification was on its way: nothing rings any more,
        // so the window stays where it is and a pending close of the call page goes on.
        log.d(m_host.owner, QStringLiteral("_incomingCallVoIPEvent id:%1 doesn't exist in calls").arg(id));
        // endCall may have cleared this id before the notification was up, so it is cleared again
        // here.
        co_await m_c.notifications->clearByStringId(id);
        co_return;
    }
    m_c.showWindow();
    m_host.raise(AutoRouteToCallViewEvent { true });
    m_host.raise(CloseCallViewVoIPEvent { false });

    const std::optional<ExtendedCall> wasActive = m_host.state().activeCall;
    // endCall and busy leave the finished call in `activeCall` although it is no longer listed.
    // Such a leftover gives way to the new call.
    if (wasActive
        && (wasActive->extendedStatus() == ExtendedCallStatuses::ended
            || wasActive->extendedStatus() == ExtendedCallStatuses::busy))
        m_host.raise(ChangeActiveControlVoipEvent { id, true });

    const std::optional<User> stored = m_c.users ? m_c.users->getUser() : std::nullopt;
    const TelephonyData data = m_c.telephonyData->getTelephonyData(event.number);
    const std::optional<QString> name = callerName(data, event.number);

    // Read now, not before the waits: the call may have ended meanwhile.
    VoIPState next = m_host.state();
    if (const ExtendedCall *call = next.calls.find(id)) {
        ExtendedCall::Changes changes;
        changes.extendedStatus = ExtendedCallStatuses::connecting;
        changes.number = event.number;
        // Here the stored client id is filled in just for a spy call that has none; other calls
        // get theirs in progressCall.
        if (call->type() == ExtendedCallTypes::deepLinkSpy && !call->clientId() && !data.clientId().isEmpty())
            changes.clientId = valueOf<QString>(data.clientId());
        if (name)
            changes.clientName = valueOf<QString>(name);
        const ExtendedCall copy = call->copyWith(changes);
        next.calls = next.calls.with(copy);
        // `callingCalls` keeps the call while it is being set up; progressCall, endCall and busy
        // take it out again.
        next.callingCalls = next.callingCalls.with(copy);
        next.activeCall = copy;
    }
    if (wasActive)
        next.previousActiveCallId = wasActive->callId();
    next.extendedType = ExtendedCallTypes::incoming;
    if (stored)
        next.user = *stored;
    out(next);
    // Raised after the state is out: the name found is matched to a call by number, so the listed
    // call must carry this number first.
    m_host.raise(GetCrmDataByNumberVoIPEvent { id, event.number });
}

QCoro::Task<> VoIPCalls::outgoingCall(OutgoingCallVoIPEvent event, Out out)
{
    log.d(m_host.owner, QStringLiteral("_outgoingCallVoIPEvent"));
    const std::optional<ExtendedCall> wasActive = m_host.state().activeCall;
    // Only a call in conversation is put on hold; one that is still connecting or has already
    // ended is left as it is.
    if (wasActive && wasActive->extendedStatus() == ExtendedCallStatuses::progress)
        m_host.raise(HoldCallControlVoipEvent { wasActive->callId() });

    const VoIPState now = m_host.state();
    const TelephonyData data = m_c.telephonyData->getTelephonyData(event.number);
    // The spy mode is read from the state, not from the call. The call then shows the client being
    // listened to instead of the number dialled: with 701 dialled and a spy client number of
    // 555000, it is listed under 555000. The name is still looked up under 701.
    const bool spy = now.extendedType == ExtendedCallTypes::deepLinkSpy;
    // Outside spy mode an empty stored id becomes none, and the call's own client id is then left
    // unchanged.
    const std::optional<QString> clientId
        = spy ? now.spyClientId : (data.clientId().isEmpty() ? std::nullopt : std::optional(data.clientId()));
    const std::optional<QString> number = spy ? now.spyClientNumber : std::optional(event.number);
    const std::optional<QString> name = callerName(data, event.number);
    const std::optional<User> stored = m_c.users ? m_c.users->getUser() : std::nullopt;

    m_host.raise(CloseCallViewVoIPEvent { false });
    m_host.raise(AutoRouteToCallViewEvent { true });

    VoIPState next = m_host.state();
    if (const ExtendedCall *call = next.calls.find(event.callId)) {
        ExtendedCall::Changes changes;
        changes.extendedStatus = ExtendedCallStatuses::init;
        if (number)
            changes.number = *number;
        if (clientId)
            changes.clientId = valueOf<QString>(clientId);
        if (name)
            changes.clientName = valueOf<QString>(name);
        if (data.organizations())
            changes.organizations = valueOf<QString>(data.organizations());
        if (data.contactId())
            changes.contactId = valueOf<qint64>(data.contactId());
        const ExtendedCall copy = call->copyWith(changes);
        next.calls = next.calls.with(copy);
        next.callingCalls = next.callingCalls.with(copy);
        next.activeCall = copy;
    }
    if (wasActive)
        next.previousActiveCallId = wasActive->callId();
    if (stored)
        next.user = *stored;
    // No name lookup is raised here; for a call without a name progressCall does it once the call
    // is answered.
    out(next);
    co_return;
}

void VoIPCalls::connectingCall(ConnectingCallVoIPEvent event, Out out)
{
    log.d(m_host.owner, QStringLiteral("_connectingCallVoIPEvent"));
    VoIPState next = m_host.state();
    const ExtendedCall *call = next.calls.find(event.callId);
    if (!call)
        return;
    // Only the list entry changes; the copies in `activeCall` and `callingCalls` stay as they are.
    next.calls = next.calls.with(call->copyWith({ .extendedStatus = ExtendedCallStatuses::connecting }));
    out(next);
}

void VoIPCalls::progressCall(ProgressCallVoIPEvent event, Out out)
{
    log.d(m_host.owner, QStringLiteral("_progressCallVoIPEvent"));
    const std::optional<ExtendedCall> active = m_host.state().activeCall;
    // Whatever its status, another active call is put on hold, unlike in outgoingCall, which holds
    // only a talking one. If A is active and B is answered, the hold of A is raised first, then
    // the unmute of B.
    if (active && active->callId() != event.callId)
        m_host.raise(HoldCallControlVoipEvent { active->callId() });
    m_host.raise(UnmuteCallControlVoipEvent { event.callId, false });

    VoIPState next = m_host.state();
    bool lookUpName = false;
    if (const ExtendedCall *call = next.calls.find(event.callId)) {
        const TelephonyData data = m_c.telephonyData->getTelephonyData(event.number);
        const std::optional<QString> name = callerName(data, event.number);
        ExtendedCall::Changes changes;
        changes.extendedStatus = ExtendedCallStatuses::progress;
        changes.number = event.number;
        // The start is taken when the conversation begins, so ringing time is not part of it.
        changes.callStart = m_c.timers->nowMs();
        // Set in either case, with an explicit none when the store has no id, whereas the name
        // below is set only when there is one.
        changes.clientId
            = valueOf<QString>(data.clientId().isEmpty() ? std::nullopt : std::optional(data.clientId()));
        if (name)
            changes.clientName = valueOf<QString>(name);
        // Asks the call as it was before the changes: a call that gets its name from the store
        // just now is still looked up.
        lookUpName = !call->clientName().has_value();
        const ExtendedCall copy = call->copyWith(changes);
        next.calls = next.calls.with(copy);
        next.callingCalls = next.callingCalls.without(event.callId);
        next.activeCall = copy;
    }
    out(next);
    if (lookUpName)
        m_host.raise(GetCrmDataByNumberVoIPEvent { event.callId, event.number });

    if (m_c.settings->getSettings().voIPSettings().declineInbound()) {
        log.d(m_host.owner, QStringLiteral("_declineAllIncomingCall"));
        // Goes over this handler's own copy of the list, so the declines raised inside cannot
        // change it during the loop.
        for (const ExtendedCall &call : next.calls) {
            if (call.type() == ExtendedCallTypes::incoming && call.isSettingUp())
                m_host.raise(DeclineCallControlVoIPEvent { call.callId(), false });
        }
    }
}

QCoro::Task<> VoIPCalls::endCall(EndCallVoIPEvent event, Out out)
{
    log.d(m_host.owner,
        QStringLiteral("_endCallVoIPEvent id: %1 callsCount: %2")
            .arg(event.callId)
            .arg(m_host.state().calls.size()));
    // Done before the call is searched for, so it also happens for a call that is not listed.
    m_c.forget(event.callId);
    VoIPState next = m_host.state();
    const ExtendedCall *listed = next.calls.find(event.callId);
    // A second end of the same call stops here, so the clock and the dialer are not told twice.
    if (!listed) {
        log.d(
            m_host.owner, QStringLiteral("_endCallVoIPEvent id:%1 doesn't exist in calls").arg(event.callId));
        co_return;
    }
    const ExtendedCall ended
        = listed->copyWith({ .extendedStatus = ExtendedCallStatuses::ended, .number = event.number });
    // The session state has to be read before the live call is removed below. Without a live call
    // the session counts as ended.
    SipCall *sipCall = m_c.liveCalls->of(*listed);
    const SipSessionState sipState = sipCall ? sipCall->sessionState() : SipSessionState::ended;
    // A call refused as it came in (the agent away, too many calls) is listed as talking
    // from its start, but its session never got established: no conversation ended.
    const bool wasTalking
        = listed->extendedStatus() == ExtendedCallStatuses::progress && sipState != SipSessionState::failed;
    m_c.liveCalls->remove(listed->sipCallId());

    next.calls = next.calls.without(event.callId);
    next.callingCalls = next.callingCalls.without(event.callId);
    next.activeCallsSessionTime = m_c.timers->nowMs();
    if (wasTalking)
        next.lastEndedConversationCallId = event.callId;
    // With `keepActive` the ended call does not replace the active one, so the agent's current
    // call stays in view.
    if (!event.keepActive)
        next.activeCall = ended;
    out(next);

    // The dialer is told of the end whenever the list becomes empty, even with `keepActive`. While
    // other calls remain, `keepActive` suppresses both the switch and the dialer's notice.
    if (next.calls.isEmpty()) {
        m_c.clock->stop();
        m_c.dialerCallEnded(ended, sipState);
    } else if (!event.keepActive) {
        // If A and B are listed and A ends, B is now first and becomes the active call. The flag
        // is false when A's session failed.
        m_host.raise(ChangeActiveControlVoipEvent {
            next.calls.first().callId(), sipState != SipSessionState::failed });
        m_c.dialerCallEnded(ended, sipState);
    }
    refreshHistory();
    // The wait comes last, so nothing after it relies on this unit or on the state.
    co_await m_c.notifications->clearByStringId(event.callId);
}

QCoro::Task<> VoIPCalls::busy(BusyCallControlVoipEvent event, Out out)
{
    log.d(m_host.owner, QStringLiteral("_busyCallControlVoipEvent"));
    // The call stays listed while the tone plays, and the state is read only afterwards.
    co_await m_c.sounds->playToEnd(QStringLiteral("busy.wav"));
    if (out.isDone())
        co_return;
    VoIPState next = m_host.state();
    const std::optional<ExtendedCall> call = next.calls.value(event.callId);
    std::optional<ExtendedCall> busyCall;
    // The call may have ended during the tone. `busyCall` is then none, and the dialer and, if the
    // list is empty, the active call get none as well.
    if (call) {
        busyCall = call->copyWith({ .extendedStatus = ExtendedCallStatuses::busy });
        m_c.liveCalls->remove(call->sipCallId());
    }
    m_c.forget(event.callId);
    next.calls = next.calls.without(event.callId);
    next.callingCalls = next.callingCalls.without(event.callId);
    next.activeCallsSessionTime = m_c.timers->nowMs();
    out(next);
    if (next.calls.isEmpty()) {
        m_c.clock->stop();
        m_c.dialerCallEnded(busyCall, SipSessionState::failed);
        // The call page shows the busyCall call until it closes.
        VoIPState shown = m_host.state();
        shown.activeCall = busyCall;
        out(shown);
    } else {
        m_host.raise(ChangeActiveControlVoipEvent { next.calls.first().callId(), true });
        m_c.dialerCallEnded(busyCall, SipSessionState::failed);
    }
    refreshHistory();
}

void VoIPCalls::tick(TickCallVoipEvent, Out out)
{
    // Only the time moves on; the calls go out unchanged.
    VoIPState next = m_host.state();
    next.activeCallsSessionTime = m_c.timers->nowMs();
    out(next);
}

void VoIPCalls::holdChanged(CallHoldChangedVoIPEvent event, Out out)
{
    const VoIPState state = m_host.state();
    // The event carries the SIP call id, while the live calls are asked with the list's own id. An
    // unknown call, or no new state from them, puts nothing out.
    if (const std::optional<ExtendedCall> call = state.calls.bySipCallId(event.sipCallId)) {
        if (std::optional<VoIPState> next = m_c.liveCalls->withFlagsOf(state, call->callId()))
            out(*next);
    }
}

void VoIPCalls::refreshHistory()
{
    if (!m_c.callHistory)
        return;
    // The repository is passed as an argument, not captured: a coroutine copies its parameters
    // into its own frame, while captures would die with the temporary lambda before the task has
    // finished. The list that comes back is not used here.
    m_host.runDetached(
        [](CallHistoryRepository *history) -> QCoro::Task<> { co_await history->getCachedMyCallsList(); }(
                                               m_c.callHistory),
        QStringLiteral("getCachedMyCallsList"));
}

} // namespace qv
