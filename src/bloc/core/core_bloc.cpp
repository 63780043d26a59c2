#include "bloc/core/core_bloc.h"

#include "app/app_deep_linking.h"
#include "app/app_internet_connection_checker.h"
#include "app/app_routes.h"
#include "app/app_window_manager.h"
#include "app/desktop_sleep_helper.h"
#include "app/notifications/app_notifications_manager.h"
#include "bloc/core/core_session.h"
#include "bloc/core/core_view_rules.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/audio_device_repository.h"
#include "repositories/authentication_repository.h"
#include "repositories/call_history_repository.h"
#include "repositories/clients_on_site_repository.h"
#include "repositories/contact_book_repository.h"
#include "repositories/media_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/notification_taskbar_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/small_repositories.h"
#include "repositories/turn_credentials_dispatcher.h"
#include "repositories/user_repository.h"
#include "services/helpers/timer_source.h"

#include <QCoreApplication>
#include <QHash>

#include <stdexcept>

namespace qv {

using namespace core_internal;

namespace {

// Cache warming: plain coroutines with value parameters, started and left to run.
QCoro::Task<> warmMyCalls(CallHistoryRepository *history)
{
    co_await history->getCachedMyCallsList();
}

QCoro::Task<> warmMissedCalls(CallHistoryRepository *history)
{
    co_await history->getCachedMissedCallsList();
}

QCoro::Task<> warmContactBook(ContactBookRepository *contactBook)
{
    co_await contactBook->getCachedContactBookData();
}

QCoro::Task<> warmClientsOnSite(ClientsOnSiteRepository *clientsOnSite)
{
    co_await clientsOnSite->getCachedClientsOnSite();
}

QCoro::Task<> warmCustomStatuses(UserRepository *users)
{
    co_await users->getCustomStatusesCached();
}

QString navigationTitle(int index)
{
    switch (index) {
    case 0:
        return QCoreApplication::translate("qv", "Messengers");
    case 1:
        return QCoreApplication::translate("qv", "Call History");
    case 2:
        return QCoreApplication::translate("qv", "Dialer");
    case 3:
        return QCoreApplication::translate("qv", "Clients on site");
    case 4:
        return QCoreApplication::translate("qv", "Contact book");
    default:
        return QString();
    }
}

CoreState initialState(const CoreCollaborators &c, const CoreEnvironment &env)
{
    const std::optional<User> user = c.users ? c.users->getUser() : std::nullopt;
    if (!user)
        throw std::runtime_error("CoreBloc: a signed-in user must be stored");
    const Settings settings = c.settings ? c.settings->getSettings() : Settings::defaultState();
    CoreState state;
    state.pageTitle = navigationTitle(CoreState::initialNavigationIndex);
    state.appStatus = user->appStatus();
    state.user = *user;
    state.lang = settings.applicationSettings().lang();
    state.lastCheckVersionTime = QDateTime::fromMSecsSinceEpoch(env.timers->nowMs());
    state.selectedAudioInput = settings.notificationsAndSoundsSettings().audioInput();
    state.selectedAudioOutput = settings.notificationsAndSoundsSettings().audioOutput();
    return state;
}

QHash<quint64, CoreBloc *> &liveInstances()
{
    static QHash<quint64, CoreBloc *> instances;
    return instances;
}

} // namespace

CoreBloc *CoreBloc::liveInstance(quint64 id)
{
    return liveInstances().value(id, nullptr);
}

void CoreEventStream::add(const CoreEvent &event)
{
    if (!m_closed)
        Q_EMIT message(event);
}

CoreBloc::CoreBloc(CoreCollaborators collaborators, CoreEnvironment environment, QObject *parent)
    : AbstractEventsBloc<CoreState>(
        collaborators.events, initialState(collaborators, environment.withDefaults()), parent)
    , m_c(collaborators)
    , m_env(environment.withDefaults())
    , m_session(collaborators.session)
    , m_coreEventStream(new CoreEventStream(this))
{
    if (!m_c.users || !m_c.settings)
        throw std::invalid_argument("CoreBloc: the user and settings repositories are required");
    static quint64 nextInstanceId = 0;
    m_instanceId = ++nextInstanceId;
    liveInstances().insert(m_instanceId, this);
    startListeners();
    const User &user = state().user;
    m_env.setErrorScopeUser(QString::number(user.id()), user.username(), user.qevSip());
    registerHandlers();
    armStatisticsTimer();
    QPointer<CoreBloc> self(this);
    m_versionTimer = m_env.timers->periodic(versionCheckInterval, [self] {
        if (self && !self->isClosed())
            self->add(CheckVersionEvent {});
    });
    followOutside();
    restoreDnd();
    if (m_env.window) {
        connect(m_env.window, &AppWindowManager::resized, this, [this] { onWindowResized(); });
        connect(m_env.window, &AppWindowManager::closeRequested, this, [this] { onWindowClose(); });
    }
    m_env.setPreventClose(true);
    if (m_env.hotkeys && m_env.hotkeys->isSupported()) {
        std::function<void()> pickup = [self] {
            if (self)
                self->handleCallPickupHotkey();
        };
        std::function<void()> declineEnd = [self] {
            if (self)
                self->handleCallDeclineEndHotkey();
        };
        runDetached(m_env.hotkeys->initialize(std::move(pickup), std::move(declineEnd)),
            QStringLiteral("hotkeys initialize"));
    }
    if (m_env.followSleep) {
        QPointer<VoIPBloc> voip(m_c.voip);
        QPointer<CoreSession> session(m_session);
        m_sleepHelper = std::make_unique<DesktopSleepHelper>(
            [self, voip, session] {
                if (!self)
                    return;
                if (voip && !voip->isClosed()) {
                    voip->add(ReconnectVoIPEvent {});
                    if (session)
                        session->reconnect();
                }
            },
            [self] {
                if (self && !self->isClosed())
                    self->add(CloseAppEvent {});
            });
    }
    add(CoreInitAudioDeviceEvent {});
    add(CoreCheckInternetConnectionEvent {});
    if (m_env.deepLinking) {
        m_dialogHandler
            = m_env.deepLinking->addDialogHandler([self](const QString &projectId, const QString &dialogId) {
                  if (!self || self->isClosed())
                      return;
                  self->m_env.showWindow();
                  self->add(NavigatePageCoreEvent { CoreState::messengersIndex });
                  CoreOpenDialogFromDeepLinkEvent request { projectId, dialogId };
                  // Kept only until the list is there: kept longer, a later reload of the list
                  // would open a chat the agent has closed since.
                  if (self->m_messengerReady)
                      self->m_coreEventStream->add(request);
                  else
                      self->m_pendingDialogRequest = request;
              });
    }
    add(CheckAppPermissionsCoreEvent {});
}

CoreBloc::~CoreBloc()
{
    liveInstances().remove(m_instanceId);
    if (m_c.audioDevices && m_audioListener)
        m_c.audioDevices->removeListener(m_audioListener);
    QObject::disconnect(m_voipSubscription);
    if (m_dialogHandler && m_env.deepLinking)
        m_env.deepLinking->removeDialogHandler(*m_dialogHandler);
}

void CoreBloc::registerHandlers()
{
    on<NavigatePageCoreEvent>(&CoreBloc::onNavigatePage);
    on<InternetAvailableEvent>(&CoreBloc::onInternetConnected);
    on<InternetNotAvailableEvent>(&CoreBloc::onInternetNotConnected);
    on<NewerVersionIsAvailableEvent>(&CoreBloc::onNewerVersion);
    on<UserSetAppStatusCoreEvent>(&CoreBloc::onUserSetAppStatus);
    on<CloseAppEvent>(&CoreBloc::onCloseApp);
    on<CancelCloseAppEvent>(&CoreBloc::onCancelCloseApp);
    on<ConfirmCloseAppEvent>(&CoreBloc::onConfirmCloseApp);
    on<SetQEVCallStatisticRedisEvent>(&CoreBloc::onSetCallStatistic);
    on<ApplyAppSettingsEvent>(&CoreBloc::onApplyAppSettings);
    on<CheckVersionEvent>(&CoreBloc::onCheckVersion);
    on<CoreSaveSettingsToCloudEvent>(&CoreBloc::onSaveSettingsToCloud);
    on<CoreChangeCurrentPageEvent>(&CoreBloc::onChangeCurrentPage);
    on<CoreSetCurrentCallViewRouteEvent>(&CoreBloc::onSetCurrentCallViewRoute);
    on<CoreScreenSizeChangedEvent>(&CoreBloc::onScreenSizeChanged);
    on<CoreCheckInternetConnectionEvent>(&CoreBloc::onCheckInternetConnection);
    on<CheckAppPermissionsCoreEvent>(&CoreBloc::onCheckAppPermissions);
    on<CoreRequestNotificationsSettingsEvent>(&CoreBloc::onRequestNotificationsSettings);
    on<CoreRequestUseFullScreenEvent>(&CoreBloc::onRequestUseFullScreen);
    on<CoreGetStatusesEvent>(&CoreBloc::onGetStatuses);
    on<CoreFilterCustomStatusesEvent>(&CoreBloc::onFilterCustomStatuses);
    on<CoreReRegisterHotkeysEvent>(&CoreBloc::onReRegisterHotkeys);
    on<CoreCustomStatusErrorEvent>(&CoreBloc::onCustomStatusError);
    on<CoreApplyWrapUpTimeSettingsEvent>(&CoreBloc::onApplyWrapUpTime);
    on<CoreWrapUpTimeSettingsUpdatedEvent>(&CoreBloc::onWrapUpTimeSettingsUpdatedEvent);
    on<GetActualSipStatusEvent>(&CoreBloc::onGetActualSipStatus);
    on<DialogsWSSCoreEvent>(&CoreBloc::onDialogsWSS);
    on<CoreChangeAudioDeviceEvent>(&CoreBloc::onChangeAudioDevice);
    on<CoreInitAudioDeviceEvent>(&CoreBloc::onInitAudioDevice);
    on<CoreUpdateAudioInputEvent>(&CoreBloc::onUpdateAudioInput);
    on<CoreUpdateAudioOutputEvent>(&CoreBloc::onUpdateAudioOutput);
    on<CoreSelectAudioDeviceErrorEvent>(&CoreBloc::onSelectAudioDeviceError);
    on<CoreSetSpeakerAudioDeviceEvent>(&CoreBloc::onSetSpeakerAudioDevice);
    on<CoreCheckAudioDevicesAreAvailable>(&CoreBloc::onCheckAudioDevicesAreAvailable);
    on<MessengerReadyCoreEvent>([this](MessengerReadyCoreEvent, Out) {
        m_messengerReady = true;
        if (!m_pendingDialogRequest)
            return;
        m_coreEventStream->add(*m_pendingDialogRequest);
        m_pendingDialogRequest.reset();
    });
}

void CoreBloc::followOutside()
{
    QPointer<CoreBloc> self(this);
    if (m_c.voip) {
        m_lastEndedConversationCallId = m_c.voip->state().lastEndedConversationCallId;
        m_voipSubscription
            = connect(m_c.voip, &VoIPBloc::stateChanged, this, [this] { onVoipStateChanged(); });
    }
    if (m_env.routeObserver) {
        connect(m_env.routeObserver, &AppRouteObserver::changed, this, [this](const RouteEntry &top) {
            if (isClosed())
                return;
            add(CoreChangeCurrentPageEvent { top.name });
            if (top.name == AppRoutes::call)
                add(CoreSetCurrentCallViewRouteEvent { top });
        });
    }
}

void CoreBloc::requestRoute(const NavigationRequest &request)
{
    present(QVariant::fromValue(request));
}

void CoreBloc::openCallPageWhenAsked()
{
    if (isClosed() || !m_c.voip || !CoreViewRules::callBars(m_c.voip->state(), false).autoOpenCallPage)
        return;
    // Over another page the request waits, raised, for the agent's return to the main page.
    if (m_env.routeObserver && m_env.routeObserver->history().size() > 1)
        return;
    m_c.voip->autoRouteToCallView(false);
    requestRoute(NavigationRequest::pushOverFirst(AppRoutes::call));
}

// --- Connectivity -------------------------------------------------------------------------

void CoreBloc::onInternetOnline()
{
    AbstractEventsBloc<CoreState>::onInternetOnline();
    runDetached(resendStatus(), QStringLiteral("onInternetOnline: status"));
    add(InternetAvailableEvent {});
}

void CoreBloc::onInternetOffline()
{
    AbstractEventsBloc<CoreState>::onInternetOffline();
    add(InternetNotAvailableEvent {});
}

void CoreBloc::onResumedLifecycle()
{
    AbstractEventsBloc<CoreState>::onResumedLifecycle();
}

void CoreBloc::onInternetConnected(InternetAvailableEvent, Out out)
{
    const bool wasAway = !state().isInternetAvailable;
    // A close confirmation still open when the connection comes back is cancelled with it.
    const bool cancelsClose = wasAway && state().closeWindows;
    out(state().copyWith(
        { .isInternetAvailable = true, .closeWindows = cancelsClose ? false : state().closeWindows }));
    if (wasAway) {
        if (cancelsClose)
            requestRoute(NavigationRequest::close(AppRoutes::closeAppDialog));
        // Only the dialog itself: whatever lies above it stays.
        requestRoute(NavigationRequest::close(AppRoutes::lostConnectionDialog));
    }
    if (m_session)
        m_session->reconnect();
    add(DialogsWSSCoreEvent {});
    add(CheckVersionEvent {});
    add(SetQEVCallStatisticRedisEvent {});
    add(GetActualSipStatusEvent {});
    warmCaches();
    if (m_env.loadPowerDialer)
        m_env.loadPowerDialer();
}

void CoreBloc::warmCaches()
{
    // Each read fills its repository's cache, so the history, contact book and visitors
    // pages open on data already held; nobody waits for them and a failure is only logged.
    if (m_c.callHistory) {
        runDetached(warmMyCalls(m_c.callHistory), QStringLiteral("warm own calls"));
        runDetached(warmMissedCalls(m_c.callHistory), QStringLiteral("warm missed calls"));
    }
    if (m_c.contactBook)
        runDetached(warmContactBook(m_c.contactBook), QStringLiteral("warm contact book"));
    if (m_c.clientsOnSite)
        runDetached(warmClientsOnSite(m_c.clientsOnSite), QStringLiteral("warm visitors on site"));
    if (m_c.users)
        runDetached(warmCustomStatuses(m_c.users), QStringLiteral("warm custom statuses"));
}

void CoreBloc::onInternetNotConnected(InternetNotAvailableEvent, Out out)
{
    if (m_session)
        m_session->suspend();
    const bool wasAvailable = state().isInternetAvailable;
    out(state().copyWith({ .isInternetAvailable = false }));
    // Once per loss: a dialog the agent closed stays closed until the internet is back.
    if (wasAvailable)
        requestRoute(NavigationRequest::dialog(AppRoutes::lostConnectionDialog,
            { { QStringLiteral("coreBloc"), QVariant::fromValue<QObject *>(this) } }));
}

QCoro::Task<> CoreBloc::onCheckInternetConnection(CoreCheckInternetConnectionEvent, Out out)
{
    const bool online = co_await m_env.isOnline();
    if (out.isDone())
        co_return;
    if (online)
        add(InternetAvailableEvent {});
    else
        add(InternetNotAvailableEvent {});
}

// --- Statistics ---------------------------------------------------------------------------

void CoreBloc::armStatisticsTimer()
{
    QPointer<CoreBloc> self(this);
    if (m_statisticsTimer)
        m_statisticsTimer->cancel();
    m_statisticsTimer = m_env.timers->singleShot(statisticsInterval, [self] {
        if (!self || self->isClosed())
            return;
        self->add(SetQEVCallStatisticRedisEvent {});
        self->armStatisticsTimer();
    });
}

QCoro::Task<> CoreBloc::onSetCallStatistic(SetQEVCallStatisticRedisEvent, Out out)
{
    if (!m_c.callStatistic)
        co_return;
    try {
        const bool ok = co_await m_c.callStatistic->setQEVCallStatisticRedis();
        if (out.isDone())
            co_return;
        log.i(this, QStringLiteral("_setQEVCallStatisticRedisEvent: %1").arg(ok ? "true" : "false"));
    } catch (...) {
        logFailure(QStringLiteral("_setQEVCallStatisticRedisEvent"), std::current_exception());
    }
}

// --- Navigation and routes ----------------------------------------------------------------

void CoreBloc::onNavigatePage(NavigatePageCoreEvent event, Out out)
{
    out(state().copyWith({ .pageTitle = navigationTitle(event.index), .navigationIndex = event.index }));
}

void CoreBloc::onChangeCurrentPage(CoreChangeCurrentPageEvent event, Out out)
{
    out(state().copyWith({ .currentPageName = event.name }));
}

void CoreBloc::onSetCurrentCallViewRoute(CoreSetCurrentCallViewRouteEvent event, Out out)
{
    out(state().copyWith({ .callViewRoute = event.route }));
}

// --- Window and settings ------------------------------------------------------------------

void CoreBloc::onWindowResized()
{
    if (isClosed())
        return;
    if (const std::optional<QSize> size = m_env.windowSize()) {
        if (m_env.updateAppSize)
            m_env.updateAppSize(*size);
        add(CoreScreenSizeChangedEvent { *size });
    }
    QPointer<CoreBloc> self(this);
    if (m_resizeTimer)
        m_resizeTimer->cancel();
    m_resizeTimer = m_env.timers->singleShot(resizeSaveDelay, [self] {
        if (self && !self->isClosed())
            self->add(CoreSaveSettingsToCloudEvent { false });
    });
}

void CoreBloc::onWindowClose()
{
    if (!isClosed())
        add(CloseAppEvent {});
}

void CoreBloc::onScreenSizeChanged(CoreScreenSizeChangedEvent event, Out out)
{
    out(state().copyWith({ .screenSize = event.size }));
}

QCoro::Task<> CoreBloc::onSaveSettingsToCloud(CoreSaveSettingsToCloudEvent event, Out out)
{
    std::optional<bool> answer;
    try {
        answer = co_await m_c.settings->saveSettingsToCloud();
    } catch (...) {
        logFailure(QStringLiteral("_coreSaveSettingsToCloud"), std::current_exception());
    }
    if (out.isDone())
        co_return;
    if (answer == true) {
        if (event.showResult)
            Q_EMIT saveSettingsToCloudDone(true);
        co_return;
    }
    log.e(this, QStringLiteral("_coreSaveSettingsToCloud: the settings were not saved"));
    Q_EMIT saveSettingsToCloudDone(false);
}

void CoreBloc::onApplyAppSettings(ApplyAppSettingsEvent, Out out)
{
    try {
        const ApplicationSettings settings = m_c.settings->getSettings().applicationSettings();
        m_env.setupWindow(settings);
        out(state().copyWith({ .lang = settings.lang() }));
    } catch (...) {
        logFailure(QStringLiteral("_applyAppSettingsHandler"), std::current_exception());
    }
}

// --- Notifications, TURN and leftovers ----------------------------------------------------

QCoro::Task<> CoreBloc::onCheckAppPermissions(CheckAppPermissionsCoreEvent, Out out)
{
    if (m_env.notificationsSupported() && m_env.notifications) {
        co_await m_env.notifications->ensureInitialized();
        if (out.isDone())
            co_return;
    }
    // The upkeep runs for every agent with TURN on: a fresh sign-in has no TTL yet, and its
    // first check is what fetches the credentials.
    const std::optional<User> user = m_c.users->getUser();
    if (!user || !m_c.settings->getSettings().voIPSettings().useTurn() || !m_c.authentication)
        co_return;
    UserRepository *users = m_c.users;
    QPointer<AuthenticationRepository> authentication(m_c.authentication);
    TimerSource *timers = m_env.timers;
    TurnCredentialsDispatcher::Dependencies deps;
    deps.user = [users] { return users->getUser(); };
    deps.storeUser = [users](User stored) { return users->setUser(std::move(stored)); };
    deps.fetch = [authentication](QString login, QString password, LoginType type) -> QCoro::Task<Json> {
        if (!authentication)
            throw std::runtime_error("the authentication repository is gone");
        co_return co_await authentication->getTurnCredentials(login, password, type);
    };
    deps.now = [timers] { return timers->nowMs() / 1000; };
    m_turn = &getTurnCredentialsDispatcher(deps);
    m_turn->start();
    co_await m_turn->refreshNowIfNeeded();
}

void CoreBloc::onRequestNotificationsSettings(CoreRequestNotificationsSettingsEvent, Out)
{
    log.d(this, QStringLiteral("_coreRequestNotificationsSettingsEvent"));
}

void CoreBloc::onRequestUseFullScreen(CoreRequestUseFullScreenEvent, Out)
{
    log.e(this, QStringLiteral("_coreRequestUseFullScreenEvent"),
        LogError { QStringLiteral("requestUseFullScreen() has not been implemented."), {} });
}

QCoro::Task<> CoreBloc::onReRegisterHotkeys(CoreReRegisterHotkeysEvent, Out out)
{
    if (!m_env.hotkeys || !m_env.hotkeys->isSupported() || !m_env.hotkeys->isInitialized())
        co_return;
    try {
        co_await m_env.hotkeys->reRegisterHotkeys();
    } catch (...) {
        logFailure(QStringLiteral("_coreReRegisterHotkeysEvent"), std::current_exception());
    }
    Q_UNUSED(out)
}

// --- Members read by others ---------------------------------------------------------------

void CoreBloc::setOpenedDialogId(const QString &id)
{
    if (m_openedDialogId == id)
        return;
    m_openedDialogId = id;
    Q_EMIT openedDialogIdChanged();
}

void CoreBloc::confirmClose()
{
    if (m_c.voip && !m_c.voip->isClosed())
        m_c.voip->add(EndAllCallsVoIPEvent {});
    add(ConfirmCloseAppEvent {});
}

bool CoreBloc::isDndTimerPending() const
{
    return m_dndTimer && m_dndTimer->isActive();
}

bool CoreBloc::isResizeSavePending() const
{
    return m_resizeTimer && m_resizeTimer->isActive();
}

bool CoreBloc::isTurnUpkeepStarted() const
{
    return m_turn && m_turn->isStarted();
}

// --- Close --------------------------------------------------------------------------------

QCoro::Task<> CoreBloc::close()
{
    if (isClosed())
        co_return;
    if (m_c.callHistory)
        runDetached(m_c.callHistory->dispose(), QStringLiteral("dispose call history"));
    if (m_c.contactBook)
        runDetached(m_c.contactBook->dispose(), QStringLiteral("dispose contact book"));
    if (m_c.clientsOnSite)
        runDetached(m_c.clientsOnSite->dispose(), QStringLiteral("dispose clients on site"));
    m_c.users->dispose();
    if (m_c.messenger)
        runDetached(m_c.messenger->dispose(), QStringLiteral("dispose messenger"));
    // The session's attachments: transfers cancelled, live states dropped.
    if (m_c.media)
        m_c.media->dispose();
    // The channels belong to the signed-in session, which closes them at sign-out; this
    // controller removes only its own listeners (the base close below).
    m_dndTimer.reset();
    m_statisticsTimer.reset();
    m_resizeTimer.reset();
    QObject::disconnect(m_voipSubscription);
    if (m_c.taskbar)
        m_c.taskbar->clearNotification();
    m_env.setErrorScopeUser(std::nullopt, QString(), QString());
    m_coreEventStream->close();
    if (m_turn) {
        m_turn->stop();
        m_turn = nullptr;
    }
    if (m_dialogHandler && m_env.deepLinking)
        m_env.deepLinking->removeDialogHandler(*m_dialogHandler);
    m_dialogHandler.reset();
    m_pendingDialogRequest.reset();
    if (m_env.hotkeys && m_env.hotkeys->isSupported())
        runDetached(m_env.hotkeys->unregisterAll(), QStringLiteral("hotkeys unregisterAll"));
    co_await AbstractEventsBloc<CoreState>::close();
}

// --- Helpers ------------------------------------------------------------------------------

void CoreBloc::notify(const QString &body, const QString &title, bool playSound)
{
    if (!m_env.notifications)
        return;
    runDetached(
        [](AppNotificationsManager *n, QString b, QString t, bool sound) -> QCoro::Task<> {
            const NotificationPayload payload;
            co_await n->send(std::move(b), std::move(t), std::nullopt, payload, sound);
        }(m_env.notifications, body, title, playSound),
        QStringLiteral("notify"));
}

void CoreBloc::logFailure(const QString &context, std::exception_ptr error)
{
    log.e(this, context, LogError::withStack(error));
}

void CoreBloc::runDetached(QCoro::Task<> task, const QString &context)
{
    [](QCoro::Task<> running, QString what) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
            log.e("CoreBloc", what, LogError::withStack(std::current_exception()));
        }
    }(std::move(task), context);
}

} // namespace qv
