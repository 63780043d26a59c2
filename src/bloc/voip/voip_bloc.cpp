/*
 * Runs the telephony state by wiring units together and routing events to them. The SIP user agent
 * reports to this object as its listener; the reports go to the call-report and line units, which
 * can raise events through their host, and each event type is routed to a unit's method or a small
 * handler here, which may publish a new state. The units share the live calls, the sounds and the
 * call clock. Construction goes from units to handlers to the line, and close() leaves the line
 * before it stops the units and closes the base.
 */
#include "bloc/voip/voip_bloc.h"

#include "app/app_deep_linking.h"
#include "bloc/voip/voip_call_clock.h"
#include "bloc/voip/voip_call_control.h"
#include "bloc/voip/voip_call_reports.h"
#include "bloc/voip/voip_caller_data.h"
#include "bloc/voip/voip_calls.h"
#include "bloc/voip/voip_dialer_hand_off.h"
#include "bloc/voip/voip_line.h"
#include "bloc/voip/voip_placing.h"
#include "bloc/voip/voip_sounds.h"
#include "repositories/settings_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"
#include "services/audioplayer/app_player.h"
#include "services/helpers/timer_source.h"

#include <stdexcept>

namespace qv {

using namespace voip_internal;

namespace {

// Runs while the base class is being initialised, so a missing user, or a null repository, throws
// before any unit exists or the line is touched.
VoIPState initialState(UserRepository *users)
{
    const std::optional<User> user = users ? users->getUser() : std::nullopt;
    if (!user)
        throw std::runtime_error("VoIPBloc: a signed-in user must be stored");
    VoIPState state;
    state.user = *user;
    return state;
}

} // namespace

VoIPBloc::VoIPBloc(VoIPCollaborators collaborators, VoIPEnvironment environment, QObject *parent)
    : AbstractInternetBloc<VoIPState>(initialState(collaborators.users), parent)
    , m_c(collaborators)
    , m_env(environment.withDefaults())
{
    // These three are used later without a null check, for instance in makeUnits(), startLine()
    // and close(), so a missing one is refused here.
    if (!m_c.sipUa || !m_c.settings || !m_c.telephonyData)
        throw std::invalid_argument("VoIPBloc: the SIP, settings and caller-data repositories are required");
    // The units come first because the handlers capture raw pointers to them. The handlers must be
    // registered before startLine(), so that events raised by the line's first reports find their
    // handler.
    makeUnits();
    startListeners();
    if (m_env.contactBook) {
        m_contactBookSubscription = m_env.contactBook->subscribeLoaded(this, [this] {
            if (!isClosed())
                add(ContactBookLoadedVoIPEvent {});
        });
    }
    registerHandlers();
    startLine();
    registerLinkHandlers();
}

VoIPBloc::~VoIPBloc()
{
    // Destroyed without close(): the line must not call back into a deleted controller.
    if (m_c.sipUa && !m_offTheLine)
        m_c.sipUa->removeListener(this);
    // After close() the connection is already cut; disconnecting it again does nothing.
    QObject::disconnect(m_contactBookSubscription);
}

// Gives a unit its access to the controller as a set of callbacks, so the unit needs no knowledge
// of the class itself. The callbacks capture `this`, so they must not be called once the
// controller is gone. A Request is a variant: visiting it adds the event inside under its own
// type, which is what selects the handler.
template<class Request> VoIPUnitHost<Request> VoIPBloc::unitHost()
{
    return VoIPUnitHost<Request> {
        .owner = this,
        .state = [this]() -> const VoIPState & { return state(); },
        .isClosed = [this] { return isClosed(); },
        .raise
        = [this](const Request &request) { std::visit([this](const auto &event) { add(event); }, request); },
        .runDetached = [this](QCoro::Task<> task, QString context) { runDetached(std::move(task), context); },
        .reportFailure = [this](QString context, std::exception_ptr error) { reportFailure(context, error); },
        .presentation = [this](const QVariant &event) { presentEvent(event); },
        .waitFor
        = [this](
              std::chrono::milliseconds delay) { return waitOnControllerClock(this, m_env.timers, delay); },
        .notify =
            [this](QString body, QString title, bool sound) {
                // Sending is a coroutine; it is started detached, so the unit that asked does not
                // wait for the notification.
                runDetached(sendDesktopNotification(m_env.notifications, body, title, sound),
                    QStringLiteral("notify"));
            },
    };
}

// The event type is deduced from the handler's signature, so a call names just the unit and its
// method. The method's result is passed on unchanged, which lets handlers with different return
// types share this helper. The unit is captured as a raw pointer and must outlive the
// registration.
template<class E, class Unit, class R> void VoIPBloc::route(Unit *unit, R (Unit::*handler)(E, Out))
{
    on<E>([unit, handler](
              E event, Out out) -> R { return (unit->*handler)(std::move(event), std::move(out)); });
}

void VoIPBloc::makeUnits()
{
    // The volume is read once, when the player is made; a later change of the setting does not
    // pass through here.
    const int volume
        = int(m_c.settings->getSettings().notificationsAndSoundsSettings().ringtoneVolumeLevel());
    // The sounds and the clock are made before the reports, control and calls units, which receive
    // their raw pointers; made later, those pointers would be null.
    m_sounds = std::make_unique<VoIPSounds>(m_env.makePlayer(volume), m_c.settings, m_env.timers,
        [this](QCoro::Task<> task, QString context) { runDetached(std::move(task), context); });
    m_clock = std::make_unique<VoIPCallClock>(
        m_c.settings, m_env.timers, m_env.powerDialer, unitHost<VoIPCallClock::Request>());
    m_callerData = std::make_unique<VoIPCallerData>(
        m_c.telephonyData, m_c.insideInfo, unitHost<VoIPCallerData::Request>());
    m_line = std::make_unique<VoIPLine>(
        VoIPLine::Collaborators { m_c.sipUa, m_c.authentication, m_env.timers, m_env.deepLinking, this },
        unitHost<VoIPLine::Request>());
    m_dialerHandOff = std::make_unique<VoIPDialerHandOff>(
        m_env.powerDialer, m_env.timers, this, unitHost<VoIPDialerHandOff::Request>());
    // One hook serves the control, calls and placing units, so whichever of them sees a call end
    // tells the same hand-off unit. It reads m_dialerHandOff when it is called, not when it is
    // copied.
    const auto dialerCallEnded = [this](const std::optional<ExtendedCall> &call, SipSessionState sipState) {
        m_dialerHandOff->callEnded(call, sipState);
    };
    m_reports = std::make_unique<VoIPCallReports>(VoIPCallReports::Collaborators { .users = m_c.users,
                                                      .settings = m_c.settings,
                                                      .timers = m_env.timers,
                                                      .powerDialer = m_env.powerDialer,
                                                      .sounds = m_sounds.get(),
                                                      .clock = m_clock.get(),
                                                      .liveCalls = &m_liveCalls },
        unitHost<VoIPCallReports::Request>());
    m_control = std::make_unique<VoIPCallControl>(VoIPCallControl::Collaborators { .sipUa = m_c.sipUa,
                                                      .telephonyData = m_c.telephonyData,
                                                      .notifications = m_env.notifications,
                                                      .timers = m_env.timers,
                                                      .powerDialer = m_env.powerDialer,
                                                      .sounds = m_sounds.get(),
                                                      .liveCalls = &m_liveCalls,
                                                      .dialerCallEnded = dialerCallEnded },
        unitHost<VoIPCallControl::Request>());
    m_calls = std::make_unique<VoIPCalls>(VoIPCalls::Collaborators { .users = m_c.users,
                                              .telephonyData = m_c.telephonyData,
                                              .callHistory = m_c.callHistory,
                                              .settings = m_c.settings,
                                              .notifications = m_env.notifications,
                                              .timers = m_env.timers,
                                              .showWindow = m_env.showWindow,
                                              .sounds = m_sounds.get(),
                                              .clock = m_clock.get(),
                                              .liveCalls = &m_liveCalls,
                                              .dialerCallEnded = dialerCallEnded,
                                              .forget =
                                                  [this](const QString &callId) {
                                                      // The calls unit holds no pointer to either of these
                                                      // units; through this callback it has both drop what
                                                      // they keep under the call's id.
                                                      m_control->forget(callId);
                                                      m_reports->forget(callId);
                                                  } },
        unitHost<VoIPCalls::Request>());
    m_placing = std::make_unique<VoIPPlacing>(VoIPPlacing::Collaborators { .sipUa = m_c.sipUa,
                                                  .telephonyData = m_c.telephonyData,
                                                  .liveCalls = &m_liveCalls,
                                                  .timers = m_env.timers,
                                                  .sipDomain = m_env.sipDomain,
                                                  .dialerCallEnded = dialerCallEnded },
        unitHost<VoIPPlacing::Request>());
}

void VoIPBloc::registerHandlers()
{
    // In the order of the event catalogue.
    route(m_calls.get(), &VoIPCalls::tick);
    registerCallerDataHandlers();
    registerLineHandlers();
    on<CloseCallViewVoIPEvent>(&VoIPBloc::onCloseCallView);
    route(m_calls.get(), &VoIPCalls::updateCalls);
    route(m_calls.get(), &VoIPCalls::incomingCall);
    route(m_calls.get(), &VoIPCalls::connectingCall);
    route(m_calls.get(), &VoIPCalls::progressCall);
    on<DeclineCallVoIPEvent>(&VoIPBloc::onDeclineCall);
    route(m_calls.get(), &VoIPCalls::endCall);
    route(m_control.get(), &VoIPCallControl::muteReport);
    route(m_control.get(), &VoIPCallControl::unmuteReport);
    route(m_control.get(), &VoIPCallControl::accept);
    route(m_control.get(), &VoIPCallControl::decline);
    route(m_control.get(), &VoIPCallControl::end);
    // Mute and unmute, like hold and unhold, are pairs of events served by one method. route()
    // passes the event itself, so these need lambdas that turn the event type into a flag.
    VoIPCallControl *control = m_control.get();
    on<MuteCallControlVoipEvent>([control](MuteCallControlVoipEvent event, Out out) {
        control->setMuted(event.callId, true, std::move(out));
    });
    on<UnmuteCallControlVoipEvent>([control](UnmuteCallControlVoipEvent event, Out out) {
        control->setMuted(event.callId, false, std::move(out));
    });
    on<HoldCallControlVoipEvent>([control](HoldCallControlVoipEvent event, Out out) {
        // The result is returned rather than dropped, so that the base class receives it, as it
        // does with route().
        return control->holdOrResume(event.callId, true, std::move(out));
    });
    on<UnholdCallControlVoipEvent>([control](UnholdCallControlVoipEvent event, Out out) {
        return control->holdOrResume(event.callId, false, std::move(out));
    });
    route(m_control.get(), &VoIPCallControl::changeActive);
    route(m_calls.get(), &VoIPCalls::busy);
    route(m_control.get(), &VoIPCallControl::autoAccept);
    route(m_control.get(), &VoIPCallControl::autoDecline);
    route(m_control.get(), &VoIPCallControl::autoCall);
    route(m_control.get(), &VoIPCallControl::clearAutoAccept);
    route(m_calls.get(), &VoIPCalls::outgoingCall);
    route(m_placing.get(), &VoIPPlacing::callTheNumber);
    route(m_placing.get(), &VoIPPlacing::callClient);
    route(m_placing.get(), &VoIPPlacing::spyCallTheNumber);
    route(m_placing.get(), &VoIPPlacing::blindTransfer);
    route(m_placing.get(), &VoIPPlacing::attendedTransfer);
    route(m_placing.get(), &VoIPPlacing::setActiveCallNumberAfterTransfer);
    route(m_control.get(), &VoIPCallControl::sendDtmf);
    route(m_control.get(), &VoIPCallControl::endAllCalls);
    route(m_placing.get(), &VoIPPlacing::endSpyCall);
    on<AutoRouteToCallViewEvent>(&VoIPBloc::onAutoRouteToCallView);
    route(m_control.get(), &VoIPCallControl::setAwaitedIOSDeclineCallId);
    route(m_control.get(), &VoIPCallControl::setAwaitedNumber);
    on<UpdateUserVoIPEvent>(&VoIPBloc::onUpdateUser);
    // Not one of the catalogue's: keeps the records' hold flags true to the calls.
    route(m_calls.get(), &VoIPCalls::holdChanged);
}

// The caller-data unit publishes nothing itself in these handlers: it is given the current state
// and may answer a changed one, which is published here.
void VoIPBloc::registerCallerDataHandlers()
{
    on<ContactBookLoadedVoIPEvent>(
        [this](ContactBookLoadedVoIPEvent, Out) { m_callerData->contactBookLoaded(state()); });
    on<SetClientDataFromTelephonyEvent>([this](SetClientDataFromTelephonyEvent event, Out out) {
        // An empty answer means there is nothing to change, so no state is published.
        if (std::optional<VoIPState> next = m_callerData->setClientDataFromTelephony(state(), event))
            out(*next);
    });
    on<GetCrmDataByNumberVoIPEvent>([this](GetCrmDataByNumberVoIPEvent event, Out out) {
        // The lookup gets a check in place of the emitter, so it can find out that this handler's
        // emitter is done. The emitter is copied into the lambda, which keeps the check usable for
        // as long as the lookup holds it.
        return m_callerData->lookUp(std::move(event), [out] { return out.isDone(); });
    });
    on<SetCrmDataToCallVoIPEvent>([this](SetCrmDataToCallVoIPEvent event, Out out) {
        if (std::optional<VoIPState> next = m_callerData->setCrmDataToCall(state(), event))
            out(*next);
    });
    on<SetClientNameToCallVoIPEvent>([this](SetClientNameToCallVoIPEvent event, Out out) {
        if (std::optional<VoIPState> next = m_callerData->setClientNameToCall(state(), event))
            out(*next);
    });
}

// Events without data are dropped here and the line's methods get just the emitter. The
// registration status and the forwarding scheme carry values, so those two events are passed
// along.
void VoIPBloc::registerLineHandlers()
{
    on<ReconnectVoIPEvent>([this](ReconnectVoIPEvent, Out out) { return m_line->reconnect(std::move(out)); });
    on<TransportDisconnectedEvent>(
        [this](TransportDisconnectedEvent, Out out) { m_line->transportDisconnected(std::move(out)); });
    on<TransportConnectedEvent>(
        [this](TransportConnectedEvent, Out out) { m_line->transportConnected(std::move(out)); });
    on<TransportConnectingEvent>(
        [this](TransportConnectingEvent, Out out) { m_line->transportConnecting(std::move(out)); });
    on<TransportRegistrationStatusChangedEvent>(
        [this](TransportRegistrationStatusChangedEvent event, Out out) {
            m_line->registrationStatusChanged(event, std::move(out));
        });
    on<SetForwardingSchemeToCallVoIPEvent>([this](SetForwardingSchemeToCallVoIPEvent event, Out out) {
        m_line->setForwardingScheme(event, std::move(out));
    });
}

// This and the three callbacks below are the listener's side of the user agent. They change no
// state here: call reports go to m_reports, while registration, transport and messages go to
// m_line.
void VoIPBloc::callStateChanged(SipCall *call, const SipCallReport &report)
{
    m_reports->callReport(call, report);
}

void VoIPBloc::registrationStateChanged(const SipRegistrationReport &report)
{
    m_line->registrationReport(report);
}

void VoIPBloc::transportStateChanged(const SipTransportReport &report)
{
    m_line->transportReport(report);
}

void VoIPBloc::onNewMessage(const SipIncomingMessage &message)
{
    m_line->message(message);
}

void VoIPBloc::startLine()
{
    // An exception leaving this method would abort the constructor. Caught, it is logged and
    // presented as a callActionError.
    try {
        m_c.sipUa->connect(this);
    } catch (...) {
        // The controller stays usable: a reconnection (settings, wake-up, retry) tries again.
        reportFailure(QStringLiteral("connect"), std::current_exception());
    }
}

void VoIPBloc::registerLinkHandlers()
{
    // The link handlers hold a guarded pointer instead of `this`, so a link that arrives after the
    // controller was closed or deleted does nothing, not even show the window.
    QPointer<VoIPBloc> self(this);
    auto showWindow = m_env.showWindow;
    m_env.deepLinking->addVoIPHandler([self, showWindow](const QString &number) {
        if (!self || self->isClosed())
            return;
        showWindow();
        self->add(CallTheNumberVoipEvent { number, QString(), ExtendedCallTypes::outgoing });
        // Added after the call event: the first asks for the call, the second sets the state's
        // flag for opening the call page.
        self->add(AutoRouteToCallViewEvent { true });
    });
    m_env.deepLinking->addVoIPSpyCallHandler([self, showWindow](const QString &number, const QString &spyId,
                                                 const std::optional<QString> &clientId) {
        if (!self || self->isClosed())
            return;
        showWindow();
        self->add(SpyCallTheNumberVoipEvent { number, spyId, ExtendedCallTypes::deepLinkSpy, clientId });
        self->add(AutoRouteToCallViewEvent { true });
    });
}

// Leaves the line and stops the units before the base class closes. The controller may be deleted
// during a wait, so `self` is tested after the waits for the line and the sounds, before a member
// is touched again. A call on a closed controller returns at once.
QCoro::Task<> VoIPBloc::close()
{
    if (isClosed())
        co_return;
    QPointer<VoIPBloc> self(this);
    co_await m_c.sipUa->dispose(this);
    if (!self)
        co_return;
    // The listener is removed after the disposal, so reports that arrive while the line is
    // shutting down still reach the units.
    m_c.sipUa->removeListener(this);
    // From here on the destructor does not remove the listener a second time, and
    // hangUpEverything() answers an empty report.
    m_offTheLine = true;
    m_clock->halt();
    QObject::disconnect(m_contactBookSubscription);
    m_line->stop();
    m_dialerHandOff->stop();
    m_c.telephonyData->clear();
    co_await m_sounds->dispose();
    if (!self)
        co_return;
    co_await AbstractInternetBloc<VoIPState>::close();
}

QCoro::Task<SipHangUpReport> VoIPBloc::hangUpEverything(std::chrono::milliseconds bound)
{
    log.d(this, QStringLiteral("hangUpEverything"));
    // The user agent is not asked once this controller has left the line, even if close() is still
    // waiting for the sounds.
    if (isClosed() || m_offTheLine)
        co_return SipHangUpReport {};
    // No member is used after the wait, so unlike close() this needs no guarded pointer.
    co_return co_await m_c.sipUa->hangUpEverything(bound);
}

// --- small handlers ---

void VoIPBloc::onCloseCallView(CloseCallViewVoIPEvent event, Out out)
{
    log.d(this, QStringLiteral("_closeCallViewVoIPEvent:") + (event.close ? "true" : "false"));
    // A close of the call page still pending on the clock is dropped first, so that it cannot
    // override the value set by this event.
    m_clock->dropCallPageClose();
    // The small handlers copy the current state, change one field and publish the copy, so the
    // calls and the other fields carry over.
    VoIPState next = state();
    next.isCloseCallView = event.close;
    out(next);
}

void VoIPBloc::onAutoRouteToCallView(AutoRouteToCallViewEvent event, Out out)
{
    log.d(this, QStringLiteral("_autoRouteToCallViewEvent: ") + (event.open ? "true" : "false"));
    VoIPState next = state();
    next.isAutoRouteToCallView = event.open;
    out(next);
}

void VoIPBloc::onUpdateUser(UpdateUserVoIPEvent event, Out out)
{
    log.d(this, QStringLiteral("_updateUserVoIPEvent: appStatus: ") + event.user.appStatus().name());
    VoIPState next = state();
    // Replaces the whole user record in the state, which the constructor first filled from the
    // stored user.
    next.user = event.user;
    out(next);
}

void VoIPBloc::onDeclineCall(DeclineCallVoIPEvent, Out)
{
    // Leaves a log line and publishes nothing, so the state stays as it is.
    log.d(this, QStringLiteral("_declineCallVoIPEvent"));
}

// --- lifecycle ---

void VoIPBloc::onPausedLifecycle()
{
    AbstractInternetBloc<VoIPState>::onPausedLifecycle();
    // There may be no active call; the log line then ends with an empty status.
    const auto &active = state().activeCall;
    log.d(this,
        QStringLiteral("onPausedLifecycle: ") + (active ? enumName(active->extendedStatus()) : QString()));
}

void VoIPBloc::onDetachedLifecycle()
{
    AbstractInternetBloc<VoIPState>::onDetachedLifecycle();
    const auto &active = state().activeCall;
    log.d(this,
        QStringLiteral("onDetachedLifecycle: ") + (active ? enumName(active->extendedStatus()) : QString()));
}

// --- helpers ---

bool VoIPBloc::isTickerRunning() const
{
    // This query and the three below ask the unit that owns the timer, so the controller keeps no
    // copy that could go stale.
    return m_clock->isRunning();
}

bool VoIPBloc::isRegistrationRetryPending() const
{
    return m_line->isRegistrationRetryPending();
}

bool VoIPBloc::isTransportLossTimerPending() const
{
    return m_line->isTransportLossTimerPending();
}

bool VoIPBloc::isCallPageClosePending() const
{
    return m_clock->isCallPageClosePending();
}

// A failure takes two ways out: the log gets the context and the exception, while the page gets
// the general callActionError without either.
void VoIPBloc::reportFailure(const QString &context, std::exception_ptr error)
{
    log.e(this, context, LogError::withStack(error));
    presentEvent(QVariant::fromValue(VoIPError::callActionError));
}

void VoIPBloc::presentEvent(const QVariant &event)
{
    // After closing, events are dropped, so a failure reported late is still logged but no longer
    // presented.
    if (isClosed())
        return;
    BlocBase::present(event);
    // The type must match exactly. A VoIPError goes out twice, as a general presentation event and
    // as the typed signal; other events take just the first way.
    if (event.metaType() == QMetaType::fromType<VoIPError>())
        Q_EMIT voipError(event.value<VoIPError>());
}

} // namespace qv
