#pragma once

#include "bloc/bloc/abstract_events_bloc.h"
#include "bloc/core/core_environment.h"
#include "bloc/core/core_events.h"
#include "bloc/core/core_state.h"
#include "models/settings/notifications_and_sounds_settings.h"

#include <QPointer>
#include <QtQmlIntegration>

#include <memory>
#include <optional>

namespace qv {

class AudioDeviceRepository;
struct AudioDevicesChangeListener;
class AuthenticationRepository;
class CallHistoryRepository;
class CallStatisticRepository;
class ClientsOnSiteRepository;
class ContactBookRepository;
class CoreSession;
class DesktopSleepHelper;
class InsideInfoRepository;
class MediaRepository;
class MessengerAPIRepository;
struct NavigationRequest;
class NotificationTaskbarRepository;
class SettingsRepository;
class TimerHandle;
class TurnCredentialsDispatcher;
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

/// Stream of the controller's news for the messenger controllers; delivered to the
/// listeners connected at the time, silent once closed.
class CoreEventStream : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    void add(const CoreEvent &event);
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void message(const qv::CoreEvent &event);

private:
    bool m_closed = false;
};

/// Wakes one waiting handler (a delay on the controller's clock, or the controller closing).
class CoreWake : public QObject
{
    Q_OBJECT

public:
    void fire() { Q_EMIT fired(); }

Q_SIGNALS:
    void fired();
};

/**
 * @brief The main page's controller: the agent's working day.
 *
 * It follows connectivity (connecting the event channels and warming the caches when the
 * internet is back), the route on top, the window's size and close button, sleep and wake,
 * and the telephony controller's state (wrap-up after a conversation). It is the only place
 * that changes the agent's presence status: it stores the user, hands it to the telephony
 * controller and only then reports the status to the service, and it keeps the end of a
 * timed do-not-disturb period on one timer.
 *
 * The main page's dialogs and the call page's opening are its navigation requests, sent on
 * its presentation stream (NavigationRequest) to the navigator that follows it: the lost-
 * connection dialog while the internet is away, the close confirmation while a close is
 * asked, the update sheet after a check that finds this version critical or blocked.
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
    static constexpr std::chrono::seconds statisticsInterval { 86400 };
    static constexpr std::chrono::seconds versionCheckInterval { 14400 };
    static constexpr std::chrono::seconds resizeSaveDelay { 300 };
    static constexpr std::chrono::seconds versionCheckDelay { 1 };
    static constexpr std::chrono::seconds audioDeviceDelay { 2 };
    /// The first and the longest wait before a refused return to online is asked again.
    static constexpr std::chrono::milliseconds statusRetryFirst { 5000 };
    static constexpr std::chrono::milliseconds statusRetryLongest { 300000 };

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
    Q_INVOKABLE void messengerReady() { add(MessengerReadyCoreEvent {}); }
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
    QString openedDialogId() const { return m_openedDialogId; }
    void setOpenedDialogId(const QString &id);
    /// The controller's news for the messenger controllers.
    CoreEventStream *coreEventStream() const { return m_coreEventStream; }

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
    void onReceivedPhoneNumber(QString dialogId, QString phone) override;
    void onReceivedClientData(QString dialogId, std::optional<QString> clientPhoneNumber) override;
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
    bool isResizeSavePending() const;
    bool isTurnUpkeepStarted() const;
    /// The controller with this instance number while it exists (null after).
    static CoreBloc *liveInstance(quint64 id);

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

    void registerHandlers();
    void followOutside();
    /// Asks the navigator that follows this controller for a route (after the current frame).
    void requestRoute(const NavigationRequest &request);
    /// The call page opens by itself when the telephony controller asks for it while the
    /// main page is alone on the stack; the request is then answered.
    void openCallPageWhenAsked();

    // Connectivity, navigation, window, settings (core_bloc.cpp).
    void onNavigatePage(NavigatePageCoreEvent event, Out out);
    void onInternetConnected(InternetAvailableEvent event, Out out);
    void onInternetNotConnected(InternetNotAvailableEvent event, Out out);
    QCoro::Task<> onSetCallStatistic(SetQEVCallStatisticRedisEvent event, Out out);
    void onApplyAppSettings(ApplyAppSettingsEvent event, Out out);
    QCoro::Task<> onSaveSettingsToCloud(CoreSaveSettingsToCloudEvent event, Out out);
    void onChangeCurrentPage(CoreChangeCurrentPageEvent event, Out out);
    void onSetCurrentCallViewRoute(CoreSetCurrentCallViewRouteEvent event, Out out);
    void onScreenSizeChanged(CoreScreenSizeChangedEvent event, Out out);
    QCoro::Task<> onCheckInternetConnection(CoreCheckInternetConnectionEvent event, Out out);
    QCoro::Task<> onCheckAppPermissions(CheckAppPermissionsCoreEvent event, Out out);
    void onRequestNotificationsSettings(CoreRequestNotificationsSettingsEvent event, Out out);
    void onRequestUseFullScreen(CoreRequestUseFullScreenEvent event, Out out);
    QCoro::Task<> onReRegisterHotkeys(CoreReRegisterHotkeysEvent event, Out out);
    void armStatisticsTimer();
    void warmCaches();

    // Status, do-not-disturb and wrap-up (core_bloc_status.cpp).
    QCoro::Task<> onUserSetAppStatus(UserSetAppStatusCoreEvent event, Out out);
    QCoro::Task<> onGetStatuses(CoreGetStatusesEvent event, Out out);
    void onFilterCustomStatuses(CoreFilterCustomStatusesEvent event, Out out);
    void onCustomStatusError(core_internal::CoreCustomStatusErrorEvent event, Out out);
    QCoro::Task<> onApplyWrapUpTime(core_internal::CoreApplyWrapUpTimeSettingsEvent event, Out out);
    QCoro::Task<> onWrapUpTimeSettingsUpdatedEvent(
        core_internal::CoreWrapUpTimeSettingsUpdatedEvent event, Out out);
    QCoro::Task<> onGetActualSipStatus(GetActualSipStatusEvent event, Out out);
    /// Stores the user, hands it to the telephony controller, reports the status and shows
    /// it; a refused report puts `previous` back (a refused custom status shows DND).
    QCoro::Task<> storeAndReport(User user, User previous, Out &out);
    QCoro::Task<> storeUser(User user);
    void setDndTimer(std::optional<QDateTime> end);
    /// When the timer of the status put back after a refusal fires: its own end while that
    /// is ahead, else a later try of the refused return to online.
    std::optional<QDateTime> timerAfterRefusal(const std::optional<QDateTime> &previousEnd) const;
    void restoreDnd();
    void applyStatusFromServer(const QString &statusType, std::optional<qint64> customStatusId);
    QCoro::Task<> resendStatus();
    void onVoipStateChanged();
    QDateTime now() const;

    // The event channels' news (core_bloc_channels.cpp).
    struct DialogCounts
    {
        int dialogsWithoutManager = 0;
        QList<MessengerDialog> openedDialogs;
    };
    QCoro::Task<> onDialogsWSS(DialogsWSSCoreEvent event, Out out);
    /// The queue size and the agent's open dialogues, both asked at once.
    QCoro::Task<DialogCounts> getUpdatedDialogs();
    /// The badge: the queue plus the unread messages of open dialogues but the one on screen.
    int dialogsCount(const DialogCounts &counts) const;
    /// Fetches the counts, updates the badge, then runs `then` with them.
    void refreshDialogs(std::function<void(const DialogCounts &)> then);
    void showClientContactDetailsNotification();
    /// Names the active call's client from the mini-CRM after its contacts were synchronised.
    QCoro::Task<> nameActiveCallFromMiniCrm();
    NotificationsAndSoundsSettings soundSettings() const;

    // Audio devices (core_bloc_audio.cpp).
    void addListeners() override;
    void removeListeners() override;
    QCoro::Task<> onInitAudioDevice(CoreInitAudioDeviceEvent event, Out out);
    QCoro::Task<> onChangeAudioDevice(CoreChangeAudioDeviceEvent event, Out out);
    QCoro::Task<> onUpdateAudioInput(CoreUpdateAudioInputEvent event, Out out);
    QCoro::Task<> onUpdateAudioOutput(CoreUpdateAudioOutputEvent event, Out out);
    void onSelectAudioDeviceError(CoreSelectAudioDeviceErrorEvent event, Out out);
    void onSetSpeakerAudioDevice(CoreSetSpeakerAudioDeviceEvent event, Out out);
    QCoro::Task<> onCheckAudioDevicesAreAvailable(CoreCheckAudioDevicesAreAvailable event, Out out);
    /// No microphone or speaker to use: do-not-disturb, and the defaults (when known) shown.
    void applyNoUsableDevice(const QList<AudioDevice> &inputs, const QList<AudioDevice> &outputs,
        const std::optional<AudioDevice> &defaultInput, const std::optional<AudioDevice> &defaultOutput,
        Out &out);
    /// Stores the chosen microphone and/or speaker in the sound settings.
    QCoro::Task<> storeSoundDevice(std::optional<AudioDevice> input, std::optional<AudioDevice> output);

    // Version check and closing (core_bloc_system.cpp).
    QCoro::Task<> onCheckVersion(CheckVersionEvent event, Out out);
    void onNewerVersion(NewerVersionIsAvailableEvent event, Out out);
    void onCloseApp(CloseAppEvent event, Out out);
    void onCancelCloseApp(CancelCloseAppEvent event, Out out);
    void onConfirmCloseApp(ConfirmCloseAppEvent event, Out out);
    void closeWhenNoCallIsLeft();

    /// Waits `delay` on the controller's clock; ends early when the controller closes.
    QCoro::Task<> waitFor(std::chrono::milliseconds delay);
    void notify(const QString &body, const QString &title, bool playSound);
    /// Logs a handler's failure with its stack.
    void logFailure(const QString &context, std::exception_ptr error);
    /// Runs a task to its end without waiting for it; its failure is logged.
    void runDetached(QCoro::Task<> task, const QString &context);

    CoreCollaborators m_c;
    CoreEnvironment m_env;
    QPointer<CoreSession> m_session;
    QString m_openedDialogId;
    CoreEventStream *m_coreEventStream = nullptr;
    std::unique_ptr<TimerHandle> m_dndTimer;
    /// The status the service refused last and how many times in a row (none once a report
    /// is taken): a refused return to online is asked again after a growing wait.
    std::optional<AppStatus> m_refusedStatus;
    int m_statusRefusals = 0;
    std::unique_ptr<TimerHandle> m_statisticsTimer;
    std::unique_ptr<TimerHandle> m_versionTimer;
    std::unique_ptr<TimerHandle> m_resizeTimer;
    QMetaObject::Connection m_voipSubscription;
    std::optional<QString> m_lastEndedConversationCallId;
    std::unique_ptr<DesktopSleepHelper> m_sleepHelper;
    std::shared_ptr<AudioDevicesChangeListener> m_audioListener;
    TurnCredentialsDispatcher *m_turn = nullptr;
    std::optional<quint64> m_dialogHandler;
    /// A dialogue link that came before the messenger list's first load: handed on once,
    /// when the list says it is ready. Links after that go straight to the list.
    std::optional<CoreOpenDialogFromDeepLinkEvent> m_pendingDialogRequest;
    bool m_messengerReady = false;
    bool m_applicationClosed = false;
    quint64 m_instanceId = 0;
};

} // namespace qv
