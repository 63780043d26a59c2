#pragma once

#include "bloc/bloc/abstract_internet_bloc.h"
#include "bloc/voip/voip_environment.h"
#include "bloc/voip/voip_events.h"
#include "bloc/voip/voip_state.h"
#include "models/settings/settings.h"
#include "repositories/sip_ua_repository.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QtQmlIntegration>

#include <memory>
#include <vector>

namespace qv {

class AudioDeviceRepository;
class AuthenticationRepository;
class CallHistoryRepository;
class InsideInfoRepository;
class SettingsRepository;
class TelephonyDataStoreRepository;
class TimerHandle;
class UserRepository;
class VoIPCallerData;
class VoIPLine;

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
 * it.
 *
 * It hears the SIP user agent (call, registration and transport reports, SIP MESSAGE),
 * keeps the listed calls and the active call in VoIPState, plays the call sounds, runs the
 * one-second call clock, raises the incoming-call notification (with "Accept" and
 * "Decline"), looks up who is calling, follows the transport (10 s grace with calls) and the
 * registration (a retry 60 s after a failure, sign-out on a 409 conflict), and hands calls
 * to and from the power dialer. Views and other controllers act on calls only through its
 * events and invokable methods.
 *
 * It speaks only the SipUserAgent interface, through SIPUARepository; it keeps the live
 * SipCall objects by their SIP Call-ID, the state's records name them. Handlers run side by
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

    // The user agent's reports (SipUaListener): they only add events.
    void callStateChanged(SipCall *call, const SipCallReport &report) override;
    void registrationStateChanged(const SipRegistrationReport &report) override;
    void transportStateChanged(const SipTransportReport &report) override;
    void onNewMessage(const SipIncomingMessage &message) override;

    void onPausedLifecycle() override;
    void onDetachedLifecycle() override;

    /// An incoming call is declined when more than this many calls are listed.
    static constexpr int callLimit = 5;
    static constexpr std::chrono::milliseconds acceptThrottle { 5000 };
    static constexpr std::chrono::milliseconds callPageCloseDelay { 3000 };
    static constexpr std::chrono::milliseconds transportLossGrace { 10000 };
    static constexpr std::chrono::milliseconds registrationRetryDelay { 60000 };
    static constexpr std::chrono::milliseconds powerDialerRestartDelay { 1500 };
    static constexpr std::chrono::milliseconds beepLength { 500 };

    /// The live call of the user agent behind a record (null once the agent forgot it).
    SipCall *sipCallOf(const ExtendedCall &call) const;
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

    void registerHandlers();
    void registerLinkHandlers();
    void startLine();

    // Call reports (voip_bloc_reports.cpp).
    void incomingCallReport(const VoIPState &before, SipCall *call, const SipCallReport &report,
        const QString &id, const QString &number);
    void outgoingCallReport(const VoIPState &before, SipCall *call, const SipCallReport &report,
        const QString &id, const QString &number);
    void setClientDataFromCallHeaders(SipCall *call, const QString &number);
    bool isDeclineCall(const VoIPState &before);
    bool isPowerDialerRunning() const;

    // The call state machine (voip_bloc_calls.cpp).
    void onUpdateCalls(voip_internal::UpdateCallsEvent event, Out out);
    QCoro::Task<> onIncomingCall(voip_internal::IncomingCallVoIPEvent event, Out out);
    QCoro::Task<> onOutgoingCall(voip_internal::OutgoingCallVoIPEvent event, Out out);
    void onConnectingCall(voip_internal::ConnectingCallVoIPEvent event, Out out);
    void onProgressCall(voip_internal::ProgressCallVoIPEvent event, Out out);
    QCoro::Task<> onEndCall(voip_internal::EndCallVoIPEvent event, Out out);
    void onTickCall(voip_internal::TickCallVoipEvent event, Out out);
    void onCallHoldChanged(voip_internal::CallHoldChangedVoIPEvent event, Out out);
    void startTicker();
    void stopTicker();
    void tick();
    /// The end of a dialer call told to the power dialer (`sipState` ended or failed).
    void powerDialerCallEnded(const std::optional<ExtendedCall> &call, SipSessionState sipState);

    // Call control (voip_bloc_control.cpp).
    QCoro::Task<> onAccept(AcceptCallControlVoIPEvent event, Out out);
    QCoro::Task<> onDecline(DeclineCallControlVoIPEvent event, Out out);
    void onEnd(EndCallControlVoIPEvent event, Out out);
    void onMute(MuteCallControlVoipEvent event, Out out);
    void onUnmute(UnmuteCallControlVoipEvent event, Out out);
    /// Mutes or unmutes the call's microphone and keeps its flags true to it.
    void setMuted(const QString &callId, bool muted, Out &out);
    QCoro::Task<> onHold(HoldCallControlVoipEvent event, Out out);
    QCoro::Task<> onUnhold(UnholdCallControlVoipEvent event, Out out);
    /// Holds (hold) or resumes the call and keeps its audio and flags true to it.
    QCoro::Task<> holdOrResume(QString callId, bool hold, Out out);
    void onChangeActive(ChangeActiveControlVoipEvent event, Out out);
    QCoro::Task<> onBusy(voip_internal::BusyCallControlVoipEvent event, Out out);
    void onSendDtmf(SendDTMFVoipEvent event, Out out);
    void onEndAllCalls(EndAllCallsVoIPEvent event, Out out);
    void onMuteReport(voip_internal::MuteCallVoipEvent event, Out out);
    void onUnmuteReport(voip_internal::UnmuteCallVoipEvent event, Out out);
    void onAutoAccept(voip_internal::AutoAcceptCallVoIPEvent event, Out out);
    void onAutoDecline(voip_internal::AutoDeclineCallVoIPEvent event, Out out);
    void onAutoCall(voip_internal::AutoCallVoIPEvent event, Out out);
    void onClearAutoAccept(voip_internal::ClearAutoAcceptCallVoIPEvent event, Out out);
    void onSetAwaitedIOSDeclineCallId(voip_internal::SetAwaitedIOSDeclineCallIdEvent event, Out out);
    void onSetAwaitedNumber(voip_internal::SetAwaitedNumberEvent event, Out out);
    void switchMediaStreamAudioTrackState(SipCall *call, bool enabled);
    /// The record of `callId` with its hold and mute flags read from its live call.
    void emitCallFlags(const QString &callId, Out &out);

    // Placing calls and transfers (voip_bloc_placing.cpp).
    void onCallTheNumber(CallTheNumberVoipEvent event, Out out);
    void onCallClient(CallClientVoipEvent event, Out out);
    void onSpyCallTheNumber(voip_internal::SpyCallTheNumberVoipEvent event, Out out);
    void onEndSpyCall(EndSpyCallEvent event, Out out);
    void onBlindTransfer(BlindTransferVoipEvent event, Out out);
    void onAttendedTransfer(AttendedTransferTheNumberVoipEvent event, Out out);
    void onSetActiveCallNumberAfterTransfer(SetActiveCallNumberAfterTransferEvent event, Out out);

    /// Hands the caller data's handlers their events.
    void registerCallerDataHandlers();

    /// Hands the line's handlers their events.
    void registerLineHandlers();

    // Small handlers (voip_bloc.cpp).
    void onCloseCallView(CloseCallViewVoIPEvent event, Out out);
    void onAutoRouteToCallView(AutoRouteToCallViewEvent event, Out out);
    void onUpdateUser(UpdateUserVoIPEvent event, Out out);
    void onDeclineCall(voip_internal::DeclineCallVoIPEvent event, Out out);

    // Sounds.
    Settings currentSettings() const;
    void setRingtoneVolume();
    void playSound(const QString &fileName, bool loop);
    /// Plays a packaged beep and stops it `beepLength` later, unless another sound started.
    void playBeep(const QString &fileName);
    void stopSound();
    void stopSoundLater();

    /// Logs a handler's failure and shows it to the agent.
    void reportFailure(const QString &context, std::exception_ptr error);
    /// Runs a task to its end without waiting for it; its failure is logged.
    void runDetached(QCoro::Task<> task, const QString &context);
    void presentError(VoIPError error);

    VoIPCollaborators m_c;
    VoIPEnvironment m_env;
    std::unique_ptr<VoIPCallerData> m_callerData;
    std::unique_ptr<VoIPLine> m_line;
    std::unique_ptr<AppPlayer> m_player;
    QHash<QString, qint64> m_acceptTimes; ///< call id → when it was last accepted (ms)
    QHash<QString, QPointer<SipCall>> m_sipCalls; ///< SIP Call-ID → the live call
    QSet<QString> m_ringing; ///< incoming calls whose ringtone plays
    std::unique_ptr<TimerHandle> m_ticker;
    /// Set once close() has taken the controller off the line: the repository may be gone
    /// before this controller is (the app's repositories outlive no deferred delete).
    bool m_offTheLine = false;
    int m_tickCount = 0;
    int m_cutOff = 0;
    QMetaObject::Connection m_contactBookSubscription;
    std::unique_ptr<TimerHandle> m_powerDialerRestart;
    std::unique_ptr<TimerHandle> m_callPageClose;
    std::vector<std::unique_ptr<TimerHandle>> m_soundStops;
};

} // namespace qv
