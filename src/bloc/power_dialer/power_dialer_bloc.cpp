/*
 * Walks through an agent's campaign one row at a time. Panel calls, channel news and timer ticks
 * add events, and the handlers registered in the constructor change the state. onStart fetches and
 * dials a row, onCallEnded counts down to another start event, and a row marked last ends the walk
 * through onHasNewNumbers. Three things live outside the state: the countdown handle, the counters
 * that tie a pause to the fetch it arrived in, and the row fetched last, kept for its
 * acknowledgement. Handlers that emit after a wait first check that their emitter is still open.
 */
#include "bloc/power_dialer/power_dialer_bloc.h"

#include "app/app_routes.h"
#include "bloc/voip/voip_bloc.h"
#include "models/calls/telephony_data.h"
#include "repositories/power_dialer_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"
#include "services/helpers/timer_source.h"

#include <stdexcept>

namespace qv {

namespace {

// Takes the repository as an argument because it runs while the base class is being built, before
// m_c is set.
PowerDialerState initialState(UserRepository *users)
{
    // The flags of the stored user: a signed-in agent with a campaign sees the panel at once.
    const std::optional<User> user = users ? users->getUser() : std::nullopt;
    return user
        ? PowerDialerState::stopped(user->campaignsHasNumbersForPowerDialer(), user->hasAccessToPowerDialer())
        : PowerDialerState {};
}

// An exception_ptr cannot be read directly, so it is rethrown here to reach its text. Anything not
// derived from std::exception gets a fixed wording.
QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace

PowerDialerBloc::PowerDialerBloc(PowerDialerCollaborators collaborators, TimerSource *timers, QObject *parent)
    : AbstractEventsBloc<PowerDialerState>(collaborators.events, initialState(collaborators.users), parent)
    , m_c(collaborators)
    , m_timers(timers ? timers : &TimerSource::system())
{
    startListeners();
    on<PowerDialerLoadEvent>(&PowerDialerBloc::onLoad);
    on<PowerDialerStartEvent>(&PowerDialerBloc::onStart);
    on<PowerDialerHasNewNumbersEvent>(&PowerDialerBloc::onHasNewNumbers);
    on<PowerDialerStaffWasAddedToPowerDialerEvent>(&PowerDialerBloc::onStaffAdded);
    on<PowerDialerStaffWasRemovedFromPowerDialerEvent>(&PowerDialerBloc::onStaffRemoved);
    on<PowerDialerClearDataEvent>(&PowerDialerBloc::onClearData);
    on<PowerDialerCallEndedEvent>(&PowerDialerBloc::onCallEnded);
    on<PowerDialerSetTimeForTimerEvent>(&PowerDialerBloc::onSetTimeForTimer);
    on<PowerDialerSetTimerValueEvent>(&PowerDialerBloc::onSetTimerValue);
    on<PowerDialerSetPauseEvent>(&PowerDialerBloc::onSetPause);
    on<PowerDialerSendCallStatusEvent>(&PowerDialerBloc::onSendCallStatus);
    // The initial state was set before this connection, so only states emitted later can ask for
    // the call page.
    connect(this, &BlocBase::stateChanged, this, &PowerDialerBloc::openCallPageWhenDialling);
}

PowerDialerBloc::~PowerDialerBloc() = default;

QCoro::Task<> PowerDialerBloc::close()
{
    log.d(this, QStringLiteral("close"));
    // Stopped before the wait below, so that no tick adds events while the base class is closing.
    cancelCountdown();
    co_await AbstractEventsBloc<PowerDialerState>::close();
}

void PowerDialerBloc::openCallPageWhenDialling()
{
    if (isClosed() || !state().opensCallView())
        return;
    // Asked again on each new state of the running dialer, so that the call page comes back
    // after the agent left it during a dialer call; over another page the request is dropped.
    NavigationRequest request = NavigationRequest::pushOver(
        AppRoutes::core, AppRoutes::call, { { QStringLiteral("number"), state().phoneNumber() } });
    // The request may outlive this controller, hence the weak pointer: once the controller is
    // closed or gone, the answer is false.
    request.stillWanted = [self = QPointer<PowerDialerBloc>(this)] { return self && !self->isClosed(); };
    present(QVariant::fromValue(request));
}

void PowerDialerBloc::start(VoIPBloc *voip)
{
    add(PowerDialerStartEvent { voip });
}

void PowerDialerBloc::callEnded(VoIPBloc *voip)
{
    add(PowerDialerCallEndedEvent { voip });
}

VoIPPowerDialer::Snapshot PowerDialerBloc::snapshot() const
{
    // Throws while loading or after a failure, so a caller never takes default flags for real
    // ones.
    const PowerDialerState loaded = requireLoaded("snapshot");
    return Snapshot { loaded.hasAccessToPowerDialer, loaded.campaignsHasNumbersForPowerDialer,
        loaded.isStarted, loaded.isPaused, loaded.powerDialerData };
}

bool PowerDialerBloc::isCountdownRunning() const
{
    return m_countdown && m_countdown->isActive();
}

void PowerDialerBloc::onInternetOnline()
{
    AbstractEventsBloc<PowerDialerState>::onInternetOnline();
    // The handler copies the stored user's flags into a loaded state; in another state it logs and
    // changes nothing.
    add(PowerDialerLoadEvent {});
}

bool PowerDialerBloc::isOwnSip(const QString &sipName) const
{
    const std::optional<User> user = m_c.users->getUser();
    // Without a stored user the question has no answer, so this throws instead of returning false,
    // which would read as news for another agent.
    if (!user)
        throw std::runtime_error("power dialer event: no stored user");
    return user->qevSip() == sipName;
}

void PowerDialerBloc::onStaffWasAddedToPowerDialer(QString sipName)
{
    if (!isOwnSip(sipName))
        return;
    log.d(this, QStringLiteral("_onStaffWasAddedToPowerDialer"));
    // The weak pointer is passed to the coroutine as a parameter, not captured: parameters are
    // copied into the coroutine's frame, while the lambda object and its captures are gone once
    // this statement ends. The other two channel listeners do the same.
    QPointer<PowerDialerBloc> self(this);
    runDetached(
        [](QPointer<PowerDialerBloc> self) -> QCoro::Task<> {
            QCoro::Task<> store = self->storeUserFlags(std::nullopt, true);
            co_await std::move(store);
            if (self && !self->isClosed())
                self->add(PowerDialerStaffWasAddedToPowerDialerEvent {});
        }(self),
        QStringLiteral("_onStaffWasAddedToPowerDialer"));
}

void PowerDialerBloc::onStaffWasRemovedFromPowerDialer(QString sipName)
{
    if (!isOwnSip(sipName))
        return;
    log.d(this, QStringLiteral("_onStaffWasRemovedFromPowerDialer"));
    QPointer<PowerDialerBloc> self(this);
    runDetached(
        [](QPointer<PowerDialerBloc> self) -> QCoro::Task<> {
            // Has to finish before the load event is added, because onLoad takes the access flag
            // from the stored user. The event itself carries nothing.
            QCoro::Task<> store = self->storeUserFlags(std::nullopt, false);
            co_await std::move(store);
            if (self && !self->isClosed())
                self->add(PowerDialerLoadEvent {});
        }(self),
        QStringLiteral("_onStaffWasRemovedFromPowerDialer"));
}

void PowerDialerBloc::onPowerDialerHasNewNumbers(QString sipName)
{
    if (!isOwnSip(sipName))
        return;
    log.d(this, QStringLiteral("_onPowerDialerHasNewNumbers"));
    QPointer<PowerDialerBloc> self(this);
    runDetached(
        [](QPointer<PowerDialerBloc> self) -> QCoro::Task<> {
            // Only the numbers flag is written here; the handler of the event below then stores
            // both flags, with access set to true.
            QCoro::Task<> store = self->storeUserFlags(true, std::nullopt);
            co_await std::move(store);
            if (self && !self->isClosed())
                self->add(PowerDialerHasNewNumbersEvent { true });
        }(self),
        QStringLiteral("_onPowerDialerHasNewNumbers"));
}

void PowerDialerBloc::onLoad(PowerDialerLoadEvent, Out out)
{
    log.d(this, QStringLiteral("_onPowerDialerLoadEvent"));
    const std::optional<User> user = m_c.users->getUser();
    if (!user)
        return;
    try {
        // Starts from the current state, so a refresh keeps the row, the pause and the countdown
        // fields. If a row is being fetched at that moment this throws, the catch only logs it,
        // and the loading state stays for onStart to replace.
        PowerDialerState next = requireLoaded("_onPowerDialerLoadEvent");
        next.campaignsHasNumbersForPowerDialer = user->campaignsHasNumbersForPowerDialer();
        next.hasAccessToPowerDialer = user->hasAccessToPowerDialer();
        out(next);
    } catch (...) {
        log.e(this, QStringLiteral("_onPowerDialerLoadEvent"), LogError::withStack(std::current_exception()));
    }
}

QCoro::Task<> PowerDialerBloc::onStart(PowerDialerStartEvent event, Out out)
{
    log.d(this, QStringLiteral("_onPowerDialerStartEvent"));
    try {
        const PowerDialerState current = state();
        // Read before the loading state is emitted, which would hide the row. If the row shown is
        // the last one, nothing is fetched and the campaign is ended by event instead.
        const bool wasLast
            = current.isLoaded() && current.powerDialerData && current.powerDialerData->isLastNumber();
        if (event.voip && !event.voip->isClosed())
            event.voip->add(EndSpyCallEvent {});
        if (wasLast) {
            add(PowerDialerHasNewNumbersEvent { false });
            co_return;
        }
        // Must be raised before the loading state goes out, since onSetPause copies this number
        // when it sees that state. For example, the first fetch is 1; a pause during it sets
        // m_pausedFetch to 1 and holds the row. The next fetch is 2, so the old pause no longer
        // matches. The counters' starting value 0 never matches a fetch.
        const quint64 fetch = ++m_fetch;
        out(PowerDialerState::loading());
        cancelCountdown();
        QCoro::Task<PowerDialer> nextRow = m_c.powerDialer->getPowerDialerData();
        const PowerDialer row = co_await std::move(nextRow);
        if (out.isDone())
            co_return;
        // Stored under the phone number before the dial event is added, so the name is already
        // there when the call begins. A row without a name stores nothing.
        if (!row.fio().isEmpty()) {
            TelephonyData::Fields fields;
            fields.to = row.phoneNumber();
            fields.name = row.fio();
            m_c.telephonyData->setTelephonyData(row.phoneNumber(), TelephonyData(fields));
        }
        // A pause asked for during the fetch, or a call the agent took meanwhile, holds the
        // row: it stays shown and undialled until the agent starts again.
        const bool hold = m_pausedFetch == fetch || isAgentBusy(event.voip);
        if (hold) {
            log.i(this,
                QStringLiteral("_onPowerDialerStartEvent: paused while the row was fetched, not dialling"));
        } else if (!event.voip || event.voip->isClosed()) {
            log.w(this, QStringLiteral("_onPowerDialerStartEvent: no telephony controller"));
        } else if (event.voip->state().disableOutgoingCall()) {
            log.w(this, QStringLiteral("_onPowerDialerStartEvent: too many calls, the row is not dialled"));
        } else {
            event.voip->add(
                CallTheNumberVoipEvent { row.phoneNumber(), QString(), ExtendedCallTypes::powerDialer });
        }
        // Read again after the wait. Normally this is still the loading state put out above, so
        // the flags are rebuilt from the stored user, both false if there is none. If another
        // handler emitted a loaded state meanwhile, its flags are kept.
        PowerDialerState next = state();
        if (!next.isLoaded()) {
            const std::optional<User> user = m_c.users->getUser();
            next = PowerDialerState::stopped(
                user && user->campaignsHasNumbersForPowerDialer(), user && user->hasAccessToPowerDialer());
        }
        next.isStarted = true;
        next.isPaused = hold;
        next.isTimer = false;
        next.powerDialerData = row;
        // A second copy outside the state, because the state may lose the row before the call's
        // result arrives; onSendCallStatus falls back on it.
        m_calledRow = row;
        out(next);
    } catch (...) {
        fail(QStringLiteral("_onPowerDialerStartEvent"), std::current_exception(), out);
    }
}

bool PowerDialerBloc::isAgentBusy(const VoIPBloc *voip)
{
    // With no controller there are no calls to look at, so the agent counts as free. Spy calls are
    // passed over below; onStart has already asked for them to end.
    if (!voip || voip->isClosed())
        return false;
    for (const ExtendedCall &call : voip->state().calls) {
        if (call.extendedStatus() == ExtendedCallStatuses::progress && call.isNotSpyType())
            return true;
    }
    return false;
}

QCoro::Task<> PowerDialerBloc::onHasNewNumbers(PowerDialerHasNewNumbersEvent event, Out out)
{
    log.d(this, QStringLiteral("_onPowerPowerDialerHasNewNumbersEvent"));
    try {
        // Stored first, so the emitted state never runs ahead of the stored user. If storing
        // fails, the error state is shown instead.
        QCoro::Task<> store = storeUserFlags(event.hasNumbers, true);
        co_await std::move(store);
        if (out.isDone())
            co_return;
        // A fresh stopped state, not a changed copy: it ends a running campaign. After the last
        // row it is reached with false, and access stays true.
        out(PowerDialerState::stopped(event.hasNumbers, true));
    } catch (...) {
        fail(QStringLiteral("_onPowerPowerDialerHasNewNumbersEvent"), std::current_exception(), out);
    }
}

QCoro::Task<> PowerDialerBloc::onStaffAdded(PowerDialerStaffWasAddedToPowerDialerEvent, Out out)
{
    log.d(this, QStringLiteral("_onPowerDialerStaffWasAddedToPowerDialerEvent"));
    try {
        // Being added also marks the campaign as having numbers, although the listener stored only
        // the access flag.
        QCoro::Task<> store = storeUserFlags(true, true);
        co_await std::move(store);
        if (out.isDone())
            co_return;
        out(PowerDialerState::stopped(true, true));
    } catch (...) {
        fail(QStringLiteral("_onPowerDialerStaffWasAddedToPowerDialerEvent"), std::current_exception(), out);
    }
}

QCoro::Task<> PowerDialerBloc::onStaffRemoved(PowerDialerStaffWasRemovedFromPowerDialerEvent, Out out)
{
    log.d(this, QStringLiteral("_onPowerDialerStaffWasRemovedFromPowerDialerEvent"));
    try {
        QCoro::Task<> store = storeUserFlags(std::nullopt, false);
        co_await std::move(store);
        if (out.isDone())
            co_return;
        PowerDialerState next = state();
        // A loaded state loses only its access flag and keeps the rest. From loading or error
        // there is nothing to keep, so a stopped state without either flag is built.
        if (next.isLoaded())
            next.hasAccessToPowerDialer = false;
        else
            next = PowerDialerState::stopped(false, false);
        out(next);
    } catch (...) {
        fail(QStringLiteral("_onPowerDialerStaffWasRemovedFromPowerDialerEvent"), std::current_exception(),
            out);
    }
}

void PowerDialerBloc::onClearData(PowerDialerClearDataEvent, Out out)
{
    log.d(this, QStringLiteral("_onPowerDialerClearDataEvent"));
    if (state().isLoaded())
        out(state());
}

void PowerDialerBloc::onCallEnded(PowerDialerCallEndedEvent event, Out out)
{
    log.d(this, QStringLiteral("_onPowerDialerCallEndedEvent"));
    try {
        const PowerDialerState current = requireLoaded("_onPowerDialerCallEndedEvent");
        if (current.powerDialerData && current.powerDialerData->isLastNumber()) {
            add(PowerDialerHasNewNumbersEvent { false });
            return;
        }
        bool ok = false;
        // The setting is text. Surrounding spaces are allowed, so " 5 " gives 5, but "1.5" or "-2"
        // throws, and the catch turns that into the error state.
        const int seconds
            = m_c.settings->getSettings().powerDialerSettings().timeoutBetweenCalls().trimmed().toInt(&ok);
        if (!ok || seconds < 0)
            throw std::runtime_error("timeoutBetweenCalls is not a whole number of seconds");
        add(PowerDialerSetTimerValueEvent { true });
        add(PowerDialerSetTimeForTimerEvent { seconds });
        // Drops a countdown left from an earlier call, so that only one can lead to the next row.
        cancelCountdown();
        QPointer<PowerDialerBloc> self(this);
        // The telephony controller may be destroyed during the countdown. The pointer is then
        // null, and onStart fetches the row but logs a warning instead of dialling.
        QPointer<VoIPBloc> voip = event.voip;
        // Held by shared pointer because the lambda is not mutable and could not change a plain
        // captured int.
        auto ticks = std::make_shared<int>(0);
        m_countdown = m_timers->periodic(std::chrono::seconds(1), [self, voip, ticks, seconds] {
            if (!self || self->isClosed())
                return;
            // With 3 seconds the panel is first given 3, then 2, 1 and 0 on the ticks, and the
            // third tick starts the next row. With a setting of 0 the first tick, one second
            // later, does so.
            ++*ticks;
            self->add(PowerDialerSetTimeForTimerEvent { seconds - *ticks });
            if (*ticks >= seconds) {
                self->cancelCountdown();
                self->add(PowerDialerSetTimerValueEvent { false });
                self->add(PowerDialerStartEvent { voip });
            }
        });
    } catch (...) {
        fail(QStringLiteral("_onPowerDialerCallEndedEvent"), std::current_exception(), out);
    }
}

void PowerDialerBloc::onSetTimeForTimer(PowerDialerSetTimeForTimerEvent event, Out out)
{
    log.d(this, QStringLiteral("_onPowerDialerSetTimeForTimerEvent"));
    // A tick handled while a row is being fetched is dropped, so it cannot replace the loading
    // state.
    if (!state().isLoaded())
        return;
    PowerDialerState next = state();
    next.timeToCall = event.seconds;
    out(next);
}

void PowerDialerBloc::onSetTimerValue(PowerDialerSetTimerValueEvent event, Out out)
{
    log.d(this, QStringLiteral("_onPowerDialerSetTimerValueEvent"));
    if (!state().isLoaded())
        return;
    PowerDialerState next = state();
    next.isTimer = event.isTimer;
    out(next);
}

void PowerDialerBloc::onSetPause(PowerDialerSetPauseEvent, Out out)
{
    log.d(this, QStringLiteral("_onPowerDialerSetPauseEvent"));
    // There is no row to pause yet, so the fetch is marked instead; onStart compares the mark when
    // the row arrives and leaves it undialled.
    if (state().status == PowerDialerState::Status::loading)
        m_pausedFetch = m_fetch;
    if (state().isLoaded()) {
        const bool counting = isCountdownRunning() || state().isTimer;
        cancelCountdown();
        if (counting)
            add(PowerDialerSetTimerValueEvent { false });
        // Read after the event above: its handler may already have emitted.
        PowerDialerState next = state();
        next.isPaused = true;
        next.isTimer = false;
        out(next);
    }
    // Also serves the loading and error states, which skip the block above. Cancelling twice does
    // no harm.
    cancelCountdown();
}

QCoro::Task<> PowerDialerBloc::onSendCallStatus(PowerDialerSendCallStatusEvent event, Out)
{
    log.d(this, QStringLiteral("_onPowerDialerSendCallStatusEvent"));
    // The row called last: the state may have dropped it already (the last row ends the
    // campaign at once), and its call is acknowledged all the same.
    const PowerDialerState current = state();
    std::optional<PowerDialer> row = current.isLoaded() ? current.powerDialerData : std::nullopt;
    if (!row)
        row = m_calledRow;
    if (!row)
        co_return;
    // Cleared before the wait: by the time the post returns, onStart may have put the next row
    // here, and clearing later would lose it. It also stops the fallback from acknowledging the
    // same call twice.
    m_calledRow.reset();
    const qint64 id = row->id();
    try {
        QCoro::Task<bool> post = m_c.powerDialer->updateCallCompletionStatus(id, event.status);
        co_await std::move(post);
        log.d(this,
            QStringLiteral("_onPowerDialerSendCallStatusEvent: Call completion status updated successfully "
                           "for campaign row: ")
                + QString::number(id));
    } catch (...) {
        // A failed acknowledgement is only logged; the state is left alone, so the campaign goes
        // on.
        log.e(this,
            QStringLiteral("_onPowerDialerSendCallStatusEvent: Failed to update call completion status"),
            LogError::withStack(std::current_exception()));
    }
}

// The name passed in becomes the start of the exception text, so the log shows which step needed a
// loaded state.
PowerDialerState PowerDialerBloc::requireLoaded(const char *who) const
{
    if (!state().isLoaded())
        throw std::logic_error(std::string(who) + ": the power dialer is not loaded");
    return state();
}

QCoro::Task<> PowerDialerBloc::storeUserFlags(std::optional<bool> hasNumbers, std::optional<bool> hasAccess)
{
    // Read afresh on each call, so the copy written back holds the user's latest stored data and
    // differs only in the flags given. A failure surfaces where the caller awaits the task.
    const std::optional<User> user = m_c.users->getUser();
    if (!user)
        throw std::runtime_error("power dialer: no stored user");
    const User changed = user->copyWith(
        { .campaignsHasNumbersForPowerDialer = hasNumbers, .hasAccessToPowerDialer = hasAccess });
    QCoro::Task<> store = m_c.users->setUser(changed);
    co_await std::move(store);
}

void PowerDialerBloc::fail(const QString &context, std::exception_ptr error, Out &out)
{
    log.e(this, context, LogError::withStack(error));
    // A finished emitter must not be used, so a late failure is only logged. The error state
    // replaces the whole loaded one, row included, but m_calledRow survives, so the call can still
    // be acknowledged.
    if (!out.isDone())
        out(PowerDialerState::error(failureText(error)));
}

void PowerDialerBloc::cancelCountdown()
{
    // Giving up the handle is what stops the timer; with none held, isCountdownRunning() returns
    // false.
    m_countdown.reset();
}

} // namespace qv
