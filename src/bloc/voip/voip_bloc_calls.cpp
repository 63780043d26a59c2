// The call state machine: calls listed, ringing, dialled, answered and ended; the call clock;
// the end of a dialer call handed to the power dialer.

#include "app/notifications/app_notifications_manager.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/call_history_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"
#include "services/audioplayer/app_player.h"
#include "services/helpers/timer_source.h"

#include <QCoreApplication>

namespace qv {

using namespace voip_internal;

namespace {

/// The caller's name from the stored data: none when it is empty or only the number.
std::optional<QString> callerName(const TelephonyData &data, const QString &number)
{
    // The number can stand in the store as its own name: "104" stored for number 104 gives no name
    // here, so the record is not marked as named and a later lookup can still fill it.
    if (data.name().isEmpty() || data.name() == number)
        return std::nullopt;
    return data.name();
}

} // namespace

void VoIPBloc::onUpdateCalls(UpdateCallsEvent event, Out out)
{
    log.d(this, QStringLiteral("_updateCallsEvent"));
    // The list was read when the call was reported; by now other calls may have ended. Only
    // the new call is taken from it, so an ended call never comes back (it would keep the
    // call page from ever closing).
    const std::optional<ExtendedCall> added = event.calls.value(event.newCallId);
    // An id that is not in the reported list adds nothing, and no state is emitted.
    if (!added)
        return;
    VoIPState next = state();
    next.calls = next.calls.with(*added);
    out(next);
}

// Announces the call, waits for the notification to go out, and only then rings: the window, the
// call page and the state follow once the call is known to be still listed.
QCoro::Task<> VoIPBloc::onIncomingCall(IncomingCallVoIPEvent event, Out out)
{
    log.d(this, QStringLiteral("_incomingCallVoIPEvent"));
    // The notification can be tapped long after this handler has ended, even after the controller
    // is gone. The callbacks therefore hold a guarded pointer and the id by value, and do nothing
    // once the controller is destroyed or closed.
    QPointer<VoIPBloc> self(this);
    NotificationPayload payload;
    payload.isIncomingCall = true;
    const QString id = event.callId;
    payload.acceptCallback = [self, id] {
        if (self && !self->isClosed())
            self->add(AcceptCallControlVoIPEvent { id, false });
    };
    payload.declineCallback = [self, id] {
        if (self && !self->isClosed())
            self->add(DeclineCallControlVoIPEvent { id, true });
    };
    payload.notificationBodyTapCallback = [self] {
        if (self && !self->isClosed())
            self->add(AutoRouteToCallViewEvent { true });
    };
    const QString body = QCoreApplication::translate("qv", "You have an incoming call") + QLatin1Char(' ')
        + QCoreApplication::translate("qv", "from") + QLatin1Char(' ') + event.number;
    // A notification that cannot be shown is only logged. The call still rings in the window.
    try {
        co_await m_env.notifications->send(
            body, QCoreApplication::translate("qv", "Dear Manager"), id, payload);
    } catch (...) {
        log.e(this, QStringLiteral("_incomingCallVoIPEvent: notification"),
            LogError::withStack(std::current_exception()));
    }
    if (out.isDone())
        co_return;
    if (!state().calls.contains(id)) {
        // The caller gave up while the notification was on its way: nothing rings any more,
        // so the window stays where it is and a pending close of the call page goes on.
        log.d(this, QStringLiteral("_incomingCallVoIPEvent id:%1 doesn't exist in calls").arg(id));
        // The notification just sent would offer to accept a call that no longer exists, so it is
        // withdrawn.
        co_await m_env.notifications->clearByStringId(id);
        co_return;
    }
    m_env.showWindow();
    add(AutoRouteToCallViewEvent { true });
    add(CloseCallViewVoIPEvent { false });

    // Kept from before the emit below, which makes the new call the active one; it supplies the
    // previous active call's id.
    const std::optional<ExtendedCall> wasActive = state().activeCall;
    if (wasActive
        && (wasActive->extendedStatus() == ExtendedCallStatuses::ended
            || wasActive->extendedStatus() == ExtendedCallStatuses::busy))
        add(ChangeActiveControlVoipEvent { id, true });

    const std::optional<User> stored = m_c.users ? m_c.users->getUser() : std::nullopt;
    const TelephonyData data = m_c.telephonyData->getTelephonyData(event.number);
    const std::optional<QString> name = callerName(data, event.number);

    // Read now, not before the waits: the call may have ended meanwhile.
    VoIPState next = state();
    if (const ExtendedCall *call = next.calls.find(id)) {
        ExtendedCall::Changes changes;
        changes.extendedStatus = ExtendedCallStatuses::connecting;
        changes.number = event.number;
        // The stored client id is used only for a spy call that has none of its own. Other
        // incoming calls do not get it here.
        if (call->type() == ExtendedCallTypes::deepLinkSpy && !call->clientId() && !data.clientId().isEmpty())
            changes.clientId = valueOf<QString>(data.clientId());
        if (name)
            changes.clientName = valueOf<QString>(name);
        const ExtendedCall copy = call->copyWith(changes);
        next.calls = next.calls.with(copy);
        // A call stays in callingCalls while it is being set up; onProgressCall takes it out when
        // it is answered and onEndCall when it ends.
        next.callingCalls = next.callingCalls.with(copy);
        next.activeCall = copy;
    }
    if (wasActive)
        next.previousActiveCallId = wasActive->callId();
    // These fields are emitted even if the call was not found above; the lists and the active call
    // then stay as they are.
    next.extendedType = ExtendedCallTypes::incoming;
    if (stored)
        next.user = *stored;
    out(next);
    // Queued after the emit, because the lookup drops its result when the call id is not listed.
    add(GetCrmDataByNumberVoIPEvent { id, event.number });
}

// Makes a dialled call the active one and fills its record from the stored data. The status starts
// at init, where an incoming call starts at connecting.
QCoro::Task<> VoIPBloc::onOutgoingCall(OutgoingCallVoIPEvent event, Out out)
{
    log.d(this, QStringLiteral("_outgoingCallVoIPEvent"));
    const std::optional<ExtendedCall> wasActive = state().activeCall;
    // Only a call in conversation is put on hold; one that is still ringing or has already ended
    // is left alone.
    if (wasActive && wasActive->extendedStatus() == ExtendedCallStatuses::progress)
        add(HoldCallControlVoipEvent { wasActive->callId() });

    const VoIPState now = state();
    const TelephonyData data = m_c.telephonyData->getTelephonyData(event.number);
    // For a spy call the record shows the client being listened to: number and client id come from
    // the state's spy fields, not from the number dialled. The name, organization and contact id
    // are still those stored for the dialled number.
    const bool spy = now.extendedType == ExtendedCallTypes::deepLinkSpy;
    const std::optional<QString> clientId
        = spy ? now.spyClientId : (data.clientId().isEmpty() ? std::nullopt : std::optional(data.clientId()));
    const std::optional<QString> number = spy ? now.spyClientNumber : std::optional(event.number);
    const std::optional<QString> name
        = data.name() == event.number || data.name().isEmpty() ? std::nullopt : std::optional(data.name());
    const std::optional<User> stored = m_c.users ? m_c.users->getUser() : std::nullopt;

    add(CloseCallViewVoIPEvent { false });
    add(AutoRouteToCallViewEvent { true });

    VoIPState next = state();
    if (const ExtendedCall *call = next.calls.find(event.callId)) {
        ExtendedCall::Changes changes;
        changes.extendedStatus = ExtendedCallStatuses::init;
        // Values that are not known are left out, so the record keeps what it was listed with. A
        // spy call without a spy number keeps its number in this way.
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
    out(next);
    co_return;
}

void VoIPBloc::onConnectingCall(ConnectingCallVoIPEvent event, Out out)
{
    log.d(this, QStringLiteral("_connectingCallVoIPEvent"));
    VoIPState next = state();
    const ExtendedCall *call = next.calls.find(event.callId);
    // A late report for a call that has already left the list emits nothing.
    if (!call)
        return;
    next.calls = next.calls.with(call->copyWith({ .extendedStatus = ExtendedCallStatuses::connecting }));
    out(next);
}

// Turns a call into the conversation: any other active call is sent to hold, this one is unmuted,
// its start time is set and it becomes the active call.
void VoIPBloc::onProgressCall(ProgressCallVoIPEvent event, Out out)
{
    log.d(this, QStringLiteral("_progressCallVoIPEvent"));
    const std::optional<ExtendedCall> active = state().activeCall;
    if (active && active->callId() != event.callId)
        add(HoldCallControlVoipEvent { active->callId() });
    add(UnmuteCallControlVoipEvent { event.callId, false });

    VoIPState next = state();
    bool lookUpName = false;
    if (const ExtendedCall *call = next.calls.find(event.callId)) {
        const TelephonyData data = m_c.telephonyData->getTelephonyData(event.number);
        const std::optional<QString> name = callerName(data, event.number);
        ExtendedCall::Changes changes;
        changes.extendedStatus = ExtendedCallStatuses::progress;
        changes.number = event.number;
        changes.callStart = m_env.timers->nowMs();
        changes.clientId
            = valueOf<QString>(data.clientId().isEmpty() ? std::nullopt : std::optional(data.clientId()));
        if (name)
            changes.clientName = valueOf<QString>(name);
        // Looks at the record as it was before this change. A call that had no name is looked up
        // even when the store has just supplied one.
        lookUpName = !call->clientName().has_value();
        const ExtendedCall copy = call->copyWith(changes);
        next.calls = next.calls.with(copy);
        next.callingCalls = next.callingCalls.without(event.callId);
        next.activeCall = copy;
    }
    out(next);
    // Added after the emit so that the lookup finds the call listed.
    if (lookUpName)
        add(GetCrmDataByNumberVoIPEvent { event.callId, event.number });

    // With this setting on, an answered call makes the agent busy: every incoming call still being
    // set up is declined. The loop runs over the list just built, where the answered call already
    // has the progress status.
    if (currentSettings().voIPSettings().declineInbound()) {
        log.d(this, QStringLiteral("_declineAllIncomingCall"));
        for (const ExtendedCall &call : next.calls) {
            if (call.type() == ExtendedCallTypes::incoming && call.isSettingUp())
                add(DeclineCallControlVoIPEvent { call.callId(), false });
        }
    }
}

// Takes the call off the lists, picks what becomes active, and tells the power dialer how the call
// ended. With keepActive set the active call is left as it is, and if other calls remain the
// dialer is not told either.
QCoro::Task<> VoIPBloc::onEndCall(EndCallVoIPEvent event, Out out)
{
    log.d(this,
        QStringLiteral("_endCallVoIPEvent id: %1 callsCount: %2")
            .arg(event.callId)
            .arg(state().calls.size()));
    // Cleared before the check below, so these entries go even when the call is no longer listed.
    m_acceptTimes.remove(event.callId);
    m_ringing.remove(event.callId);
    VoIPState next = state();
    const ExtendedCall *listed = next.calls.find(event.callId);
    // A second end report for the same call stops here, so the dialer and the call history are not
    // triggered twice.
    if (!listed) {
        log.d(this, QStringLiteral("_endCallVoIPEvent id:%1 doesn't exist in calls").arg(event.callId));
        co_return;
    }
    const ExtendedCall ended
        = listed->copyWith({ .extendedStatus = ExtendedCallStatuses::ended, .number = event.number });
    // The old status, the SIP call and its session state are all read through the listed record,
    // so this has to come before the list it points into is replaced.
    const bool wasTalking = listed->extendedStatus() == ExtendedCallStatuses::progress;
    SipCall *sipCall = sipCallOf(*listed);
    // A call the user agent has already forgotten counts as ended normally, which reaches the
    // dialer as a completed call and not as a failed one.
    const SipSessionState sipState = sipCall ? sipCall->sessionState() : SipSessionState::ended;
    m_sipCalls.remove(listed->sipCallId());

    next.calls = next.calls.without(event.callId);
    next.callingCalls = next.callingCalls.without(event.callId);
    next.activeCallsSessionTime = m_env.timers->nowMs();
    if (wasTalking)
        next.lastEndedConversationCallId = event.callId;
    // The ended record stays as the active call, although it is off the list, until another call
    // replaces it. onIncomingCall checks for this ended status.
    if (!event.keepActive)
        next.activeCall = ended;
    out(next);

    // After the last call the clock stops, which also schedules the closing of the call page, and
    // the dialer is told whatever keepActive says.
    if (next.calls.isEmpty()) {
        stopTicker();
        powerDialerCallEnded(ended, sipState);
    } else if (!event.keepActive) {
        // The first remaining call becomes active. It is also taken off hold unless the ended call
        // had failed: ended gives true, failed gives false.
        add(ChangeActiveControlVoipEvent {
            next.calls.first().callId(), sipState != SipSessionState::failed });
        powerDialerCallEnded(ended, sipState);
    }
    // The history is refreshed on its own, so the notification below does not wait for it. The
    // repository is passed as an argument because a coroutine keeps its parameters, whereas
    // captures would die with the temporary lambda.
    if (m_c.callHistory)
        runDetached(
            [](CallHistoryRepository *history) -> QCoro::Task<> { co_await history->getCachedMyCallsList(); }(
                                                   m_c.callHistory),
            QStringLiteral("getCachedMyCallsList"));
    co_await m_env.notifications->clearByStringId(event.callId);
}

// The ticker's event only moves the session time forward, which gives the views a new state each
// second.
void VoIPBloc::onTickCall(TickCallVoipEvent, Out out)
{
    VoIPState next = state();
    next.activeCallsSessionTime = m_env.timers->nowMs();
    out(next);
}

// The user agent knows the call by its SIP id, so the record is found by that id and the flags are
// emitted under the record's own id. A call no longer listed is ignored.
void VoIPBloc::onCallHoldChanged(CallHoldChangedVoIPEvent event, Out out)
{
    const std::optional<ExtendedCall> call = state().calls.bySipCallId(event.sipCallId);
    if (call)
        emitCallFlags(call->callId(), out);
}

// --- the call clock ---

void VoIPBloc::startTicker()
{
    log.d(this, QStringLiteral("_startTicker"));
    // The old timer goes first, so a restart counts from zero with a single timer running.
    m_ticker.reset();
    bool ok = false;
    const int duration = currentSettings().powerDialerSettings().dialingDuration().toInt(&ok);
    // The dialling duration is stored as text; anything that is not a whole number gives 30 ticks.
    m_cutOff = ok ? duration : 30;
    m_tickCount = 0;
    QPointer<VoIPBloc> self(this);
    m_ticker = m_env.timers->periodic(std::chrono::seconds(1), [self] {
        if (self)
            self->tick();
    });
}

// Runs once a second while calls are open. It ends a power dialer's call that has been ringing too
// long and queues the update of the session time.
void VoIPBloc::tick()
{
    // The count before the increment is used, so the first tick is 0. With a duration of 20 the
    // limit is met on the 21st tick, when count is 20.
    const int count = m_tickCount++;
    const std::optional<ExtendedCall> active = state().activeCall;
    const bool dialerRunning = isPowerDialerRunning();
    if (dialerRunning && active && active->type() == ExtendedCallTypes::outgoing) {
        // A call the agent placed by hand is never cut.
        bool ok = false;
        const int duration = currentSettings().powerDialerSettings().dialingDuration().toInt(&ok);
        // The limit moves along with the count while such a call is active. At count 50 with a
        // duration of 20 it becomes 70, so the next dialled call still gets its time afterwards.
        m_cutOff = count + (ok ? duration : 30);
    }
    // The limit applies only while the call is being set up. Once it is answered, the count may
    // pass the limit without ending the conversation.
    if (dialerRunning && active && active->isSettingUp() && count >= m_cutOff) {
        stopTicker();
        add(EndCallControlVoIPEvent { active->callId(), false });
    }
    if (!isClosed())
        add(TickCallVoipEvent {});
}

// Stops the clock and starts the delay after which the call page is asked to close. Storing the
// new timer replaces an earlier one, so a second stop starts the delay again.
void VoIPBloc::stopTicker()
{
    log.d(this, QStringLiteral("_stopTicker"));
    m_ticker.reset();
    QPointer<VoIPBloc> self(this);
    m_callPageClose = m_env.timers->singleShot(callPageCloseDelay, [self] {
        if (!self || self->isClosed())
            return;
        self->m_callPageClose.reset();
        self->add(CloseCallViewVoIPEvent { true });
    });
}

// --- the power dialer ---

void VoIPBloc::powerDialerCallEnded(const std::optional<ExtendedCall> &call, SipSessionState sipState)
{
    log.d(this,
        QStringLiteral("_powerDialerCallEndedEvent call: %1, %2")
            .arg(call ? call->toString() : QStringLiteral("null"), toLogString(sipState)));
    // Calls the agent placed or received by hand do not move the dialer on, and without a dialer
    // there is nothing to report.
    if (!call || call->type() != ExtendedCallTypes::powerDialer || !m_env.powerDialer)
        return;
    try {
        const VoIPPowerDialer::Snapshot dialer = m_env.powerDialer->snapshot();
        // The dialer goes on to another call only while it is started, not paused, and has both
        // access and numbers. The completion status further down is sent in either case.
        if (dialer.hasAccess && dialer.hasNumbers && dialer.isStarted && !dialer.isPaused) {
            // A failed call restarts the dialer after a delay; after any other end the dialer is
            // told at once and decides how to go on.
            if (sipState == SipSessionState::failed) {
                QPointer<VoIPBloc> self(this);
                m_powerDialerRestart = m_env.timers->singleShot(powerDialerRestartDelay, [self] {
                    if (!self || self->isClosed() || !self->m_env.powerDialer)
                        return;
                    self->m_powerDialerRestart.reset();
                    // The agent may have paused the dialer (or taken a call) meanwhile: the
                    // pause holds, and the call page closes as after any last call.
                    if (!self->m_env.powerDialer->isPowerDialerStarted()) {
                        log.d(self.data(), QStringLiteral("_powerDialerCallEndedEvent: paused, no restart"));
                        return;
                    }
                    self->m_env.powerDialer->start(self);
                    // The page is asked to close only when the dialer has reached its last number.
                    // Otherwise, and also when the row cannot be read, false is sent and the page
                    // stays for the next call.
                    bool last = false;
                    try {
                        const auto row = self->m_env.powerDialer->snapshot().row;
                        last = row && row->isLastNumber();
                    } catch (...) {
                        // a dialer still loading its next row has no last row
                    }
                    self->add(CloseCallViewVoIPEvent { last });
                });
            } else {
                m_env.powerDialer->callEnded(this);
            }
        }
        // Only a session that ended normally counts as ok; failed and every other state is sent as
        // fail. If a dialer call above throws, the status is not sent and the failure is logged.
        m_env.powerDialer->sendCallStatus(sipState == SipSessionState::ended
                ? PowerDialerCallCompletionStatus::ok
                : PowerDialerCallCompletionStatus::fail);
    } catch (...) {
        log.e(this, QStringLiteral("_powerDialerCallEndedEvent: id:") + call->callId(),
            LogError::withStack(std::current_exception()));
    }
}

} // namespace qv
