#include "bloc/voip/voip_bloc.h"

#include "app/app_deep_linking.h"
#include "app/notifications/app_notifications_manager.h"
#include "bloc/voip/voip_caller_data.h"
#include "bloc/voip/voip_line.h"
#include "repositories/settings_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"
#include "services/audioplayer/app_player.h"
#include "services/helpers/timer_source.h"

#include <stdexcept>

namespace qv {

using namespace voip_internal;

namespace {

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
    if (!m_c.sipUa || !m_c.settings || !m_c.telephonyData)
        throw std::invalid_argument("VoIPBloc: the SIP, settings and caller-data repositories are required");
    const int volume = int(currentSettings().notificationsAndSoundsSettings().ringtoneVolumeLevel());
    m_player = m_env.makePlayer(volume);
    m_callerData = std::make_unique<VoIPCallerData>(m_c.telephonyData, m_c.insideInfo,
        VoIPCallerData::Host {
            .owner = this,
            .state = [this] { return state(); },
            .raise =
                [this](VoIPCallerData::Request request) {
                    std::visit([this](const auto &event) { add(event); }, request);
                },
        });
    m_line = std::make_unique<VoIPLine>(
        VoIPLine::Collaborators { m_c.sipUa, m_c.authentication, m_env.timers, m_env.deepLinking },
        VoIPLine::Host {
            .owner = this,
            .listener = this,
            .state = [this] { return state(); },
            .isClosed = [this] { return isClosed(); },
            .raise =
                [this](VoIPLine::Request request) {
                    std::visit([this](const auto &event) { add(event); }, request);
                },
            .runDetached
            = [this](QCoro::Task<> task, QString context) { runDetached(std::move(task), context); },
            .reportFailure
            = [this](QString context, std::exception_ptr error) { reportFailure(context, error); },
        });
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
    QObject::disconnect(m_contactBookSubscription);
}

void VoIPBloc::registerHandlers()
{
    on<TickCallVoipEvent>(&VoIPBloc::onTickCall);
    registerCallerDataHandlers();
    registerLineHandlers();
    on<CloseCallViewVoIPEvent>(&VoIPBloc::onCloseCallView);
    on<UpdateCallsEvent>(&VoIPBloc::onUpdateCalls);
    on<IncomingCallVoIPEvent>(&VoIPBloc::onIncomingCall);
    on<ConnectingCallVoIPEvent>(&VoIPBloc::onConnectingCall);
    on<ProgressCallVoIPEvent>(&VoIPBloc::onProgressCall);
    on<DeclineCallVoIPEvent>(&VoIPBloc::onDeclineCall);
    on<EndCallVoIPEvent>(&VoIPBloc::onEndCall);
    on<MuteCallVoipEvent>(&VoIPBloc::onMuteReport);
    on<UnmuteCallVoipEvent>(&VoIPBloc::onUnmuteReport);
    on<AcceptCallControlVoIPEvent>(&VoIPBloc::onAccept);
    on<DeclineCallControlVoIPEvent>(&VoIPBloc::onDecline);
    on<EndCallControlVoIPEvent>(&VoIPBloc::onEnd);
    on<MuteCallControlVoipEvent>(&VoIPBloc::onMute);
    on<UnmuteCallControlVoipEvent>(&VoIPBloc::onUnmute);
    on<HoldCallControlVoipEvent>(&VoIPBloc::onHold);
    on<UnholdCallControlVoipEvent>(&VoIPBloc::onUnhold);
    on<ChangeActiveControlVoipEvent>(&VoIPBloc::onChangeActive);
    on<BusyCallControlVoipEvent>(&VoIPBloc::onBusy);
    on<AutoAcceptCallVoIPEvent>(&VoIPBloc::onAutoAccept);
    on<AutoDeclineCallVoIPEvent>(&VoIPBloc::onAutoDecline);
    on<AutoCallVoIPEvent>(&VoIPBloc::onAutoCall);
    on<ClearAutoAcceptCallVoIPEvent>(&VoIPBloc::onClearAutoAccept);
    on<OutgoingCallVoIPEvent>(&VoIPBloc::onOutgoingCall);
    on<CallTheNumberVoipEvent>(&VoIPBloc::onCallTheNumber);
    on<CallClientVoipEvent>(&VoIPBloc::onCallClient);
    on<SpyCallTheNumberVoipEvent>(&VoIPBloc::onSpyCallTheNumber);
    on<BlindTransferVoipEvent>(&VoIPBloc::onBlindTransfer);
    on<AttendedTransferTheNumberVoipEvent>(&VoIPBloc::onAttendedTransfer);
    on<SetActiveCallNumberAfterTransferEvent>(&VoIPBloc::onSetActiveCallNumberAfterTransfer);
    on<SendDTMFVoipEvent>(&VoIPBloc::onSendDtmf);
    on<EndAllCallsVoIPEvent>(&VoIPBloc::onEndAllCalls);
    on<EndSpyCallEvent>(&VoIPBloc::onEndSpyCall);
    on<AutoRouteToCallViewEvent>(&VoIPBloc::onAutoRouteToCallView);
    on<SetAwaitedIOSDeclineCallIdEvent>(&VoIPBloc::onSetAwaitedIOSDeclineCallId);
    on<SetAwaitedNumberEvent>(&VoIPBloc::onSetAwaitedNumber);
    on<UpdateUserVoIPEvent>(&VoIPBloc::onUpdateUser);
    // Not one of the catalogue's: keeps the records' hold flags true to the calls.
    on<CallHoldChangedVoIPEvent>(&VoIPBloc::onCallHoldChanged);
}

void VoIPBloc::registerCallerDataHandlers()
{
    on<ContactBookLoadedVoIPEvent>(
        [this](ContactBookLoadedVoIPEvent, Out) { m_callerData->contactBookLoaded(state()); });
    on<SetClientDataFromTelephonyEvent>([this](SetClientDataFromTelephonyEvent event, Out out) {
        if (std::optional<VoIPState> next = m_callerData->setClientDataFromTelephony(state(), event))
            out(*next);
    });
    on<GetCrmDataByNumberVoIPEvent>([this](GetCrmDataByNumberVoIPEvent event, Out out) {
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
    try {
        m_c.sipUa->connect(this);
    } catch (...) {
        // The controller stays usable: a reconnection (settings, wake-up, retry) tries again.
        reportFailure(QStringLiteral("connect"), std::current_exception());
    }
}

void VoIPBloc::registerLinkHandlers()
{
    QPointer<VoIPBloc> self(this);
    auto showWindow = m_env.showWindow;
    m_env.deepLinking->addVoIPHandler([self, showWindow](const QString &number) {
        if (!self || self->isClosed())
            return;
        showWindow();
        self->add(CallTheNumberVoipEvent { number, QString(), ExtendedCallTypes::outgoing });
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

QCoro::Task<> VoIPBloc::close()
{
    if (isClosed())
        co_return;
    QPointer<VoIPBloc> self(this);
    co_await m_c.sipUa->dispose(this);
    if (!self)
        co_return;
    m_c.sipUa->removeListener(this);
    m_offTheLine = true;
    m_ticker.reset();
    QObject::disconnect(m_contactBookSubscription);
    m_line->stop();
    m_powerDialerRestart.reset();
    m_callPageClose.reset();
    m_soundStops.clear();
    m_c.telephonyData->clear();
    co_await m_player->dispose();
    if (!self)
        co_return;
    co_await AbstractInternetBloc<VoIPState>::close();
}

// --- small handlers ---

void VoIPBloc::onCloseCallView(CloseCallViewVoIPEvent event, Out out)
{
    log.d(this, QStringLiteral("_closeCallViewVoIPEvent:") + (event.close ? "true" : "false"));
    m_callPageClose.reset();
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
    next.user = event.user;
    out(next);
}

void VoIPBloc::onDeclineCall(DeclineCallVoIPEvent, Out)
{
    log.d(this, QStringLiteral("_declineCallVoIPEvent"));
}

// --- lifecycle ---

void VoIPBloc::onPausedLifecycle()
{
    AbstractInternetBloc<VoIPState>::onPausedLifecycle();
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

SipCall *VoIPBloc::sipCallOf(const ExtendedCall &call) const
{
    return m_sipCalls.value(call.sipCallId()).data();
}

bool VoIPBloc::isTickerRunning() const
{
    return m_ticker && m_ticker->isActive();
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
    return m_callPageClose && m_callPageClose->isActive();
}

Settings VoIPBloc::currentSettings() const
{
    return m_c.settings->getSettings();
}

void VoIPBloc::setRingtoneVolume()
{
    m_player->setRingtoneVolume(
        int(currentSettings().notificationsAndSoundsSettings().ringtoneVolumeLevel()));
}

void VoIPBloc::playSound(const QString &fileName, bool loop)
{
    runDetached(m_player->play(fileName, loop), QStringLiteral("play"));
}

void VoIPBloc::playBeep(const QString &fileName)
{
    runDetached(m_player->playAsset(fileName), QStringLiteral("playAsset"));
    stopSoundLater();
}

void VoIPBloc::stopSound()
{
    runDetached(m_player->stop(), QStringLiteral("stop"));
}

void VoIPBloc::stopSoundLater()
{
    // The stop names the sound playing now: a sound started in the meantime (the ringtone
    // of another call) plays on.
    const quint64 generation = m_player->soundGeneration();
    std::erase_if(m_soundStops, [](const std::unique_ptr<TimerHandle> &stop) { return !stop->isActive(); });
    QPointer<VoIPBloc> self(this);
    m_soundStops.push_back(m_env.timers->singleShot(beepLength, [self, generation] {
        if (self && !self->isClosed())
            self->runDetached(self->m_player->stopIfCurrent(generation), QStringLiteral("stop"));
    }));
}

void VoIPBloc::reportFailure(const QString &context, std::exception_ptr error)
{
    log.e(this, context, LogError::withStack(error));
    presentError(VoIPError::callActionError);
}

void VoIPBloc::presentError(VoIPError error)
{
    if (isClosed())
        return;
    BlocBase::present(QVariant::fromValue(error));
    Q_EMIT voipError(error);
}

void VoIPBloc::runDetached(QCoro::Task<> task, const QString &context)
{
    [](QCoro::Task<> running, QString what) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
            log.e("VoIPBloc", what, LogError::withStack(std::current_exception()));
        }
    }(std::move(task), context);
}

} // namespace qv
