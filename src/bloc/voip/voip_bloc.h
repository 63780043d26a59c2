#pragma once

#include "bloc/bloc/abstract_internet_bloc.h"
#include "bloc/voip/voip_environment.h"
#include "bloc/voip/voip_events.h"
#include "bloc/voip/voip_live_calls.h"
#include "bloc/voip/voip_state.h"
#include "bloc/voip/voip_unit_host.h"
#include "repositories/sip_ua_repository.h"

#include <QtQmlIntegration>

#include <memory>

namespace qv {

class AudioDeviceRepository;
class AuthenticationRepository;
class CallHistoryRepository;
class InsideInfoRepository;
class SettingsRepository;
class TelephonyDataStoreRepository;
class UserRepository;
class VoIPCallClock;
class VoIPCallControl;
class VoIPCallReports;
class VoIPCallerData;
class VoIPCalls;
class VoIPDialerHandOff;
class VoIPLine;
class VoIPPlacing;
class VoIPSounds;

/// The repositories and controllers the telephony controller works with, in this order.
struct VoIPCollaborators
{
    SIPUARepository *sipUa = nullptr;
    UserRepository *users = nullptr;
    SettingsRepository *settings = nullptr;
    AuthenticationRepository *authentication = nullptr;
    TelephonyDataStoreRepository *telephonyData = nullptr;
    CallHistoryRepository *callHistory = nullptr;
    InsideInfoRepository *insideInfo = nullptr;
    AudioDeviceRepository *audioDevices = nullptr;
};

/**
 * @brief The telephony controller: the one owner of the agent's SIP line and every call on
 * it, as the views and the other controllers see it.
 *
 * It keeps the events, the state (VoIPState) and the signals, and hands each event to the
 * unit of its area: the line and registration (VoIPLine), the call reports (VoIPCallReports)
 * and the call list (VoIPCalls), the call control (VoIPCallControl), placing calls and
 * transfers (VoIPPlacing), and the caller data (VoIPCallerData). The units share the live
 * calls, the call sounds and the call clock; every change of the state goes through this
 * controller's queue; the end of a dialer call goes back to the power dialer
 * (VoIPDialerHandOff).
 *
 * It speaks only the SipUserAgent interface, through SIPUARepository. Handlers run side by
 * side (each reads the state when it emits and emits complete copies). Every failure of a
 * handler is caught, logged and reported as VoIPError::callActionError.
 *
 * Made by the main page's route; a signed-in user must be stored.
 */
class VoIPBloc : public QV_BLOC(AbstractInternetBloc<VoIPState>), public SipUaListener
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main page's route provides the telephony controller.")
    Q_PROPERTY(qv::VoIPState state READ state NOTIFY stateChanged)

public:
    VoIPBloc(VoIPCollaborators collaborators, VoIPEnvironment environment, QObject *parent = nullptr);
    ~VoIPBloc() override;

    // Actions of the views (each adds one event).
    Q_INVOKABLE void accept(const QString &callId) { add(AcceptCallControlVoIPEvent { callId, true }); }
    Q_INVOKABLE void decline(const QString &callId) { add(DeclineCallControlVoIPEvent { callId, true }); }
    Q_INVOKABLE void end(const QString &callId) { add(EndCallControlVoIPEvent { callId, false }); }
    Q_INVOKABLE void mute(const QString &callId) { add(MuteCallControlVoipEvent { callId, false }); }
    Q_INVOKABLE void unmute(const QString &callId) { add(UnmuteCallControlVoipEvent { callId, false }); }
    Q_INVOKABLE void hold(const QString &callId) { add(HoldCallControlVoipEvent { callId }); }
    Q_INVOKABLE void unhold(const QString &callId) { add(UnholdCallControlVoipEvent { callId }); }
    Q_INVOKABLE void changeActive(const QString &callId, bool unHoldActiveCall = true)
    {
        add(ChangeActiveControlVoipEvent { callId, unHoldActiveCall });
    }
    Q_INVOKABLE void sendDtmf(const QString &key) { add(SendDTMFVoipEvent { key }); }
    Q_INVOKABLE void callNumber(const QString &number, const QString &clientId = {})
    {
        add(CallTheNumberVoipEvent { number, clientId, ExtendedCallTypes::outgoing });
    }
    Q_INVOKABLE void blindTransfer(const QString &number) { add(BlindTransferVoipEvent { number }); }
    Q_INVOKABLE void attendedTransfer(const QString &callId)
    {
        add(AttendedTransferTheNumberVoipEvent { callId });
    }
    Q_INVOKABLE void endAllCalls() { add(EndAllCallsVoIPEvent {}); }
    Q_INVOKABLE void reconnect() { add(ReconnectVoIPEvent {}); }
    /// The call page answers the route flag once it has opened (false).
    Q_INVOKABLE void autoRouteToCallView(bool open) { add(AutoRouteToCallViewEvent { open }); }
    /// The call page answers the close flag once it has closed itself (false).
    Q_INVOKABLE void closeCallView(bool close) { add(CloseCallViewVoIPEvent { close }); }
    /// The snack-bar text of a presentation error.
    Q_INVOKABLE QString errorText(qv::VoIPState::VoIPError error) const { return voipErrorText(error); }

    QCoro::Task<> close() override;
    /// For the end of the program: every call hung up on the wire and the registration
    /// removed, waiting at most `bound` for the far ends' answers; the line is left down.
    /// Reports what could not be ended (nothing when the controller is closed).
    QCoro::Task<SipHangUpReport> hangUpEverything(std::chrono::milliseconds bound);

    // The user agent's reports (SipUaListener): they only add events.
    void callStateChanged(SipCall *call, const SipCallReport &report) override;
    void registrationStateChanged(const SipRegistrationReport &report) override;
    void transportStateChanged(const SipTransportReport &report) override;
    void onNewMessage(const SipIncomingMessage &message) override;

    void onPausedLifecycle() override;
    void onDetachedLifecycle() override;

    /// An incoming call is declined when more than this many calls are listed.
    static constexpr int callLimit = 5;

    /// The live call of the user agent behind a record (null once the agent forgot it).
    SipCall *sipCallOf(const ExtendedCall &call) const { return m_liveCalls.of(call); }
    /// What is running now, for tests and diagnostics.
    bool isTickerRunning() const;
    bool isRegistrationRetryPending() const;
    bool isTransportLossTimerPending() const;
    bool isCallPageClosePending() const;

Q_SIGNALS:
    /// A one-shot error for the main page's notification area.
    void voipError(qv::VoIPState::VoIPError error);

private:
    using Out = Emitter<VoIPState>;

    /// The controller as a unit sees it.
    template<class Request> VoIPUnitHost<Request> unitHost();
    /// Hands the events `E` to `unit`'s `handler`.
    template<class E, class Unit, class R> void route(Unit *unit, R (Unit::*handler)(E, Out));
    void makeUnits();
    void registerHandlers();
    void registerLineHandlers();
    void registerCallerDataHandlers();
    void registerLinkHandlers();
    void startLine();

    // Small handlers of the call page's flags and the user.
    void onCloseCallView(CloseCallViewVoIPEvent event, Out out);
    void onAutoRouteToCallView(AutoRouteToCallViewEvent event, Out out);
    void onUpdateUser(UpdateUserVoIPEvent event, Out out);
    void onDeclineCall(voip_internal::DeclineCallVoIPEvent event, Out out);

    /// Logs a handler's failure and shows it to the agent.
    void reportFailure(const QString &context, std::exception_ptr error);
    /// Sends a one-shot reaction on the presentation stream; an error also goes to voipError().
    void presentEvent(const QVariant &event);

    VoIPCollaborators m_c;
    VoIPEnvironment m_env;
    VoIPLiveCalls m_liveCalls;
    std::unique_ptr<VoIPSounds> m_sounds;
    std::unique_ptr<VoIPCallClock> m_clock;
    std::unique_ptr<VoIPCallerData> m_callerData;
    std::unique_ptr<VoIPLine> m_line;
    std::unique_ptr<VoIPCallReports> m_reports;
    std::unique_ptr<VoIPCalls> m_calls;
    std::unique_ptr<VoIPCallControl> m_control;
    std::unique_ptr<VoIPPlacing> m_placing;
    std::unique_ptr<VoIPDialerHandOff> m_dialerHandOff;
    /// Set once close() has taken the controller off the line: the repository may be gone
    /// before this controller is (the app's repositories outlive no deferred delete).
    bool m_offTheLine = false;
    QMetaObject::Connection m_contactBookSubscription;
};

} // namespace qv
