#pragma once

#include "bloc/bloc/abstract_events_bloc.h"
#include "bloc/core/core_environment.h"
#include "bloc/core/core_events.h"
#include "bloc/core/core_state.h"
#include "bloc/core/core_unit_host.h"

#include <QPointer>
#include <QtQmlIntegration>

#include <memory>
#include <optional>

namespace qv {

class AudioDeviceRepository;
class AuthenticationRepository;
class CallHistoryRepository;
class CallStatisticRepository;
class ClientsOnSiteRepository;
class ContactBookRepository;
class CoreAudio;
class CoreCallHotkeys;
class CoreChannels;
class CoreConnectivity;
class CoreEventStream;
class CoreSession;
class CoreStatus;
class CoreWindow;
class DesktopSleepHelper;
class InsideInfoRepository;
class MediaRepository;
class MessengerAPIRepository;
struct NavigationRequest;
class NotificationTaskbarRepository;
class SettingsRepository;
class UserRepository;
class VersionRepository;
class VoIPBloc;

/// The repositories and sibling controllers the main page's controller works with.
struct CoreCollaborators
{
    VoIPBloc *voip = nullptr;
    UserRepository *users = nullptr;
    SettingsRepository *settings = nullptr;
    AuthenticationRepository *authentication = nullptr;
    VersionRepository *version = nullptr;
    CallStatisticRepository *callStatistic = nullptr;
    EventsRepository *events = nullptr;
    NotificationTaskbarRepository *taskbar = nullptr;
    MessengerAPIRepository *messenger = nullptr;
    MediaRepository *media = nullptr;
    AudioDeviceRepository *audioDevices = nullptr;
    CallHistoryRepository *callHistory = nullptr;
    ContactBookRepository *contactBook = nullptr;
    ClientsOnSiteRepository *clientsOnSite = nullptr;
    InsideInfoRepository *insideInfo = nullptr;
    /// The owner of the event channels (the signed-in session); none: they are left alone.
    CoreSession *session = nullptr;
};

/**
 * @brief The main page's controller: the agent's working day.
 *
 * A façade over units of one area each, which own their part of the state and run their
 * events' handlers: the link to the service (CoreConnectivity), the presence status with
 * do-not-disturb and wrap-up (CoreStatus), the audio devices (CoreAudio), the event
 * channels' fan-out (CoreChannels), the window with closing and the version check
 * (CoreWindow), and the call hotkeys (CoreCallHotkeys). The controller itself keeps the
 * navigation and the route on top, follows sleep and wake and dialogue links, and hands
 * every outside notice to its unit; every change of the state goes through its queue.
 *
 * The main page's dialogs and the call page's opening are its navigation requests, sent on
 * its presentation stream (NavigationRequest) to the navigator that follows it: the lost-
 * connection dialog while the internet is away, the close confirmation while a close is
 * asked, the update sheet after a check that finds this version critical or blocked, the
 * call page's opening and its close when the telephony controller asks for them.
 *
 * Made by the main page's route; a signed-in user must be stored. Handlers run side by
 * side; each copies the state current when it emits.
 */
class CoreBloc : public QV_BLOC(AbstractEventsBloc<CoreState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main page's route provides the main page's controller.")
    Q_PROPERTY(qv::CoreState state READ state NOTIFY stateChanged)
    Q_PROPERTY(
        QString openedDialogId READ openedDialogId WRITE setOpenedDialogId NOTIFY openedDialogIdChanged)

public:
    // The units' timings, named here for tests and diagnostics.
    static const std::chrono::seconds statisticsInterval;
    static const std::chrono::seconds versionCheckInterval;
    static const std::chrono::seconds resizeSaveDelay;
    static const std::chrono::seconds versionCheckDelay;
    static const std::chrono::seconds audioDeviceDelay;
    /// The first and the longest wait before a refused return to online is asked again.
    static const std::chrono::milliseconds statusRetryFirst;
    static const std::chrono::milliseconds statusRetryLongest;

    CoreBloc(CoreCollaborators collaborators, CoreEnvironment environment, QObject *parent = nullptr);
    ~CoreBloc() override;

    // Actions of the views (each adds one event).
    Q_INVOKABLE void navigate(int index) { add(NavigatePageCoreEvent { index }); }
    Q_INVOKABLE void setAppStatus(const qv::AppStatus &status) { add(UserSetAppStatusCoreEvent { status }); }
    Q_INVOKABLE void loadStatuses() { add(CoreGetStatusesEvent {}); }
    Q_INVOKABLE void filterCustomStatuses(const QString &search)
    {
        add(CoreFilterCustomStatusesEvent { search });
    }
    Q_INVOKABLE void cancelClose() { add(CancelCloseAppEvent {}); }
    /// Ends every call, then marks the close as confirmed.
    Q_INVOKABLE void confirmClose();
    Q_INVOKABLE void applyAppSettings() { add(ApplyAppSettingsEvent {}); }
    Q_INVOKABLE void checkVersion() { add(CheckVersionEvent {}); }
    Q_INVOKABLE void saveSettingsToCloud(bool showResult)
    {
        add(CoreSaveSettingsToCloudEvent { showResult });
    }
    Q_INVOKABLE void reRegisterHotkeys() { add(CoreReRegisterHotkeysEvent {}); }
    /// The microphone or speaker chosen on the default-audio-device settings.
    Q_INVOKABLE void selectAudioInput(const qv::AudioDevice &device)
    {
        add(CoreUpdateAudioInputEvent { device });
    }
    Q_INVOKABLE void selectAudioOutput(const qv::AudioDevice &device)
    {
        add(CoreUpdateAudioOutputEvent { device });
    }

    QCoro::Task<> close() override;

    /// The id of the dialogue whose chat is open ("" when none); the dialogue list writes it.
    QString openedDialogId() const;
    void setOpenedDialogId(const QString &id);
    /// The controller's news for the messenger controllers.
    CoreEventStream *coreEventStream() const;

    // Connectivity (the base calls them).
    void onInternetOnline() override;
    void onInternetOffline() override;
    void onResumedLifecycle() override;

    // The window (the window service calls them).
    void onWindowResized();
    void onWindowClose();

    // The event channels.
    void onStatusChanged(QString sipName, QString status, ChangeStatusInitiator initiator,
        std::optional<qint64> customStatusId) override;
    void onWrapUpTimeSettingsUpdated(Json frame) override;
    void onAutoDndNotification() override;
    void onNewDialogEvent() override;
    void onDialogTakenEvent() override;
    void onDialogClosedEvent(QString dialogId, bool isAutoClosedByTimeout) override;
    void onDialogCounterCleared(QString dialogId) override;
    void onChatMessage(MessengerWSSDialogChat chat) override;
    void onDialogTransferVesk(QString fromManagerFio) override;
    void onReceivedPhoneNumber(QString, QString) override;
    void onReceivedClientData(QString, std::optional<QString>) override;
    void onOutBoundCallEvent(QString to, QString from) override;
    void onTransferCall(
        QString originClid, QString caller, QString to, std::optional<QString> clientId) override;
    void onCrmData(QString caller, Json data) override;
    void onContactsSyncedMiniCrm() override;

    // The call hotkeys' presses (the hotkey service calls them).
    /// Answers the first ringing incoming call.
    void handleCallPickupHotkey();
    /// Rejects the first ringing incoming call, else ends the active call being set up.
    void handleCallDeclineEndHotkey();

    /// What is pending now, for tests and diagnostics.
    bool isDndTimerPending() const;
    /// A status report the service never answered waits to be sent again.
    bool isStatusReportOwed() const;
    bool isResizeSavePending() const;
    bool isTurnUpkeepStarted() const;

Q_SIGNALS:
    void openedDialogIdChanged();
    // One-shot reactions for the main page (snack bars).
    void hotkeyAction(const QString &message);
    void customStatusError();
    void selectAudioDeviceError();
    void saveSettingsToCloudDone(bool success);
    void statusChanged(const qv::AppStatus &status);
    /// The service did not take the status: the one shown before stays. Said once for a
    /// status the service refuses again and again (the return to online it is asked later).
    void statusReportFailed(const qv::AppStatus &status);

private:
    using Out = Emitter<CoreState>;

    template<class Request> CoreUnitHost<Request> unitHost();
    /// Runs `handler` of `unit` for every event of type E.
    template<class E, class Unit, class R> void route(Unit *unit, R (Unit::*handler)(E, Out));
    void makeUnits();
    void registerHandlers();
    void followOutside();
    /// Asks the navigator that follows this controller for a route (after the current frame).
    void requestRoute(const NavigationRequest &request);
    /// The call page opens by itself when the telephony controller asks for it while the
    /// main page is alone on the stack; the request is then answered.
    void openCallPageWhenAsked();
    /// The call page closes when the telephony controller asks for it (`isCloseCallView`),
    /// unless the window is closing; the request is then answered.
    void closeCallPageWhenAsked();

    // Navigation and routes.
    void onNavigatePage(NavigatePageCoreEvent event, Out out);
    void onChangeCurrentPage(CoreChangeCurrentPageEvent event, Out out);
    void onSetCurrentCallViewRoute(CoreSetCurrentCallViewRouteEvent event, Out out);
    void onRequestNotificationsSettings(CoreRequestNotificationsSettingsEvent event, Out out);
    void onRequestUseFullScreen(CoreRequestUseFullScreenEvent event, Out out);
    void addListeners() override;
    void removeListeners() override;

    /// Waits `delay` on the controller's clock; ends early when the controller closes.
    QCoro::Task<> waitFor(std::chrono::milliseconds delay);
    void notify(const QString &body, const QString &title, bool playSound);
    /// Logs a handler's failure with its stack.
    void reportFailure(const QString &context, std::exception_ptr error);

    CoreCollaborators m_c;
    CoreEnvironment m_env;
    std::unique_ptr<CoreConnectivity> m_connectivity;
    std::unique_ptr<CoreStatus> m_status;
    std::unique_ptr<CoreAudio> m_audio;
    std::unique_ptr<CoreChannels> m_channels;
    std::unique_ptr<CoreWindow> m_window;
    std::unique_ptr<CoreCallHotkeys> m_hotkeys;
    QMetaObject::Connection m_voipSubscription;
    std::unique_ptr<DesktopSleepHelper> m_sleepHelper;
    std::optional<quint64> m_dialogHandler;
};

} // namespace qv
