/*
 * Builds the main page's controller and wires it to its six units. The constructor seeds the state
 * from stored data, makes the units, registers one handler per event type and then starts
 * listening outside. Units never hold the controller directly: they read its state, raise events
 * and show notices through the callbacks of unitHost(). State changes arrive as events whose
 * handlers emit a copy of the current state, while notices from the event channels and the window
 * go straight to a unit's method. close() stops the units and cuts the outside links before the
 * base class closes.
 */
#include "bloc/core/core_bloc.h"

#include "app/app_deep_linking.h"
#include "app/app_routes.h"
#include "app/app_window_manager.h"
#include "app/desktop_sleep_helper.h"
#include "bloc/core/core_audio.h"
#include "bloc/core/core_call_hotkeys.h"
#include "bloc/core/core_channels.h"
#include "bloc/core/core_connectivity.h"
#include "bloc/core/core_session.h"
#include "bloc/core/core_status.h"
#include "bloc/core/core_view_rules.h"
#include "bloc/core/core_window.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/call_history_repository.h"
#include "repositories/clients_on_site_repository.h"
#include "repositories/contact_book_repository.h"
#include "repositories/media_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/notification_taskbar_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"
#include "services/helpers/timer_source.h"

#include <QCoreApplication>

#include <stdexcept>

namespace qv {

using namespace core_internal;

namespace {

// Gives the page title for a navigation index, translated at the moment of the call. Index 2 gives
// "Dialer"; an index outside 0 to 4 gives a null string, so a new page needs a case here as well.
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

// Builds the state the base class starts with. It runs before the controller's own members exist,
// which is why it takes the collaborators and the environment as arguments instead of reading m_c
// and m_env. Throwing here ends the construction before a unit has been made.
CoreState initialState(const CoreCollaborators &c, const CoreEnvironment &env)
{
    // A missing user repository is treated like a repository with no user: both end in the
    // exception below.
    const std::optional<User> user = c.users ? c.users->getUser() : std::nullopt;
    if (!user)
        throw std::runtime_error("CoreBloc: a signed-in user must be stored");
    // The defaults only let the state be built without a settings repository; the constructor's
    // body then refuses to go on without one.
    const Settings settings = c.settings ? c.settings->getSettings() : Settings::defaultState();
    CoreState state;
    state.pageTitle = navigationTitle(CoreState::initialNavigationIndex);
    state.appStatus = user->appStatus();
    state.user = *user;
    state.lang = settings.applicationSettings().lang();
    // The time comes from the environment's timer source, not from the system clock directly, so
    // it agrees with the clock the units are given. The environment must have its defaults filled
    // in by now, as the pointer is used unchecked.
    state.lastCheckVersionTime = QDateTime::fromMSecsSinceEpoch(env.timers->nowMs());
    // These are the stored choices, not yet compared with the devices present; the
    // CoreInitAudioDeviceEvent added by the constructor leads to that reading.
    state.selectedAudioInput = settings.notificationsAndSoundsSettings().audioInput();
    state.selectedAudioOutput = settings.notificationsAndSoundsSettings().audioOutput();
    return state;
}

} // namespace

// Defined here and not in the header because the header only forward-declares the units. Each
// value is taken from its unit, so a timing is changed there and not here.
const std::chrono::seconds CoreBloc::statisticsInterval = CoreConnectivity::statisticsInterval;
const std::chrono::seconds CoreBloc::versionCheckInterval = CoreWindow::versionCheckInterval;
const std::chrono::seconds CoreBloc::resizeSaveDelay = CoreWindow::resizeSaveDelay;
const std::chrono::seconds CoreBloc::versionCheckDelay = CoreWindow::versionCheckDelay;
const std::chrono::seconds CoreBloc::audioDeviceDelay = CoreAudio::changeDelay;
const std::chrono::milliseconds CoreBloc::statusRetryFirst = CoreStatus::retryFirst;
const std::chrono::milliseconds CoreBloc::statusRetryLongest = CoreStatus::retryLongest;

// The order of the body matters: units first, then listeners and handlers, then the units' start,
// and only then the first events. The environment's defaults are filled in separately for the
// initial state, because the base class is constructed before m_env.
CoreBloc::CoreBloc(CoreCollaborators collaborators, CoreEnvironment environment, QObject *parent)
    : AbstractEventsBloc<CoreState>(
        collaborators.events, initialState(collaborators, environment.withDefaults()), parent)
    , m_c(collaborators)
    , m_env(environment.withDefaults())
{
    // Checked before makeUnits(), which hands both pointers on to the units; close() also relies
    // on the user repository being there.
    if (!m_c.users || !m_c.settings)
        throw std::invalid_argument("CoreBloc: the user and settings repositories are required");
    // The units must exist before listening begins, since addListeners() dereferences m_audio, and
    // before registerHandlers(), which stores raw pointers to them.
    makeUnits();
    startListeners();
    const User &user = state().user;
    m_env.setErrorScopeUser(QString::number(user.id()), user.username(), user.qevSip());
    // Handlers must be in place before the events added further down, and before a started unit
    // raises one of its own.
    registerHandlers();
    m_connectivity->start();
    m_window->start();
    followOutside();
    m_status->restoreDnd();
    if (m_env.window) {
        connect(m_env.window, &AppWindowManager::resized, this, [this] { onWindowResized(); });
        connect(m_env.window, &AppWindowManager::closeRequested, this, [this] { onWindowClose(); });
    }
    // Asks for the window to stay open on a close request, so that the request reaches
    // onWindowClose() and CoreWindow decides what happens.
    m_env.setPreventClose(true);
    m_hotkeys->start();
    // The callbacks below are kept by other objects and run later, so they hold guarded pointers
    // that turn null when the object is destroyed. This controller owns neither the telephony
    // controller nor the session, hence a guard for each.
    QPointer<CoreBloc> self(this);
    if (m_env.followSleep) {
        QPointer<VoIPBloc> voip(m_c.voip);
        QPointer<CoreSession> session(m_c.session);
        m_sleepHelper = std::make_unique<DesktopSleepHelper>(
            [self, voip, session] {
                if (!self)
                    return;
                // The session is reconnected only together with telephony: with no telephony
                // controller, or a closed one, neither is touched.
                if (voip && !voip->isClosed()) {
                    voip->add(ReconnectVoIPEvent {});
                    if (session)
                        session->reconnect();
                }
            },
            [self] {
                if (self && !self->isClosed())
                    self->add(CloseAppEvent {});
            },
            // A termination signal: the calls end and the application closes, unasked.
            [self] {
                // quitWithoutAsking() needs a living, open controller. Without one, the sleep
                // service ends the application itself, so the signal is still obeyed.
                if (self && !self->isClosed())
                    self->m_window->quitWithoutAsking();
                else
                    DesktopSleepService::instance().terminateApplication();
            });
    }
    add(CoreInitAudioDeviceEvent {});
    add(CoreCheckInternetConnectionEvent {});
    if (m_env.deepLinking) {
        // The returned id is kept so that close() or the destructor can take the handler out
        // again; the deep-linking service lives outside this controller.
        m_dialogHandler
            = m_env.deepLinking->addDialogHandler([self](const QString &projectId, const QString &dialogId) {
                  if (!self || self->isClosed())
                      return;
                  self->m_env.showWindow();
                  // The page change goes through the event queue, while the dialogue is opened by
                  // a direct call. Code in openDialogFromLink() should not count on the navigation
                  // index having changed already.
                  self->add(NavigatePageCoreEvent { CoreState::messengersIndex });
                  self->m_channels->openDialogFromLink(projectId, dialogId);
              });
    }
    add(CheckAppPermissionsCoreEvent {});
}

// Covers a controller destroyed without close(). After a close() both steps do nothing: the
// connection is already cut and m_dialogHandler is empty.
CoreBloc::~CoreBloc()
{
    QObject::disconnect(m_voipSubscription);
    if (m_dialogHandler && m_env.deepLinking)
        m_env.deepLinking->removeDialogHandler(*m_dialogHandler);
}

// Makes the set of callbacks through which a unit reaches the controller. They capture a plain
// `this`, which holds because the units are owned by the controller and are destroyed with it.
template<class Request> CoreUnitHost<Request> CoreBloc::unitHost()
{
    // The state callback spells out its reference return type so that a unit sees the current
    // state on each call instead of a copy. The raise callback unpacks the variant and adds the
    // concrete event, because handlers are registered per event type, not for the variant.
    return CoreUnitHost<Request> {
        .owner = this,
        .state = [this]() -> const CoreState & { return state(); },
        .isClosed = [this] { return isClosed(); },
        .raise
        = [this](const Request &request) { std::visit([this](const auto &event) { add(event); }, request); },
        .runDetached = [this](QCoro::Task<> task, QString context) { runDetached(std::move(task), context); },
        .reportFailure = [this](QString context, std::exception_ptr error) { reportFailure(context, error); },
        .presentation = [this](const QVariant &event) { present(event); },
        .waitFor = [this](std::chrono::milliseconds delay) { return waitFor(delay); },
        .notify = [this](QString body, QString title, bool sound) { notify(body, title, sound); },
    };
}

// E and R are deduced from the handler's signature, so the call names only the method: passing
// &CoreAudio::init registers it for CoreInitAudioDeviceEvent with a coroutine task as R, while
// setSpeaker gives void. A handler name with overloads would not deduce.
template<class E, class Unit, class R> void CoreBloc::route(Unit *unit, R (Unit::*handler)(E, Out))
{
    // The unit is captured as a raw pointer and must live as long as the registration. Event and
    // emitter are moved into by-value parameters, so a coroutine handler keeps them in its own
    // frame after this lambda has returned.
    on<E>([unit, handler](
              E event, Out out) -> R { return (unit->*handler)(std::move(event), std::move(out)); });
}

// Each unit gets only the collaborators it uses, plus a host typed by its own Request variant.
// That variant limits what it may raise: CoreAudio, for example, can raise three event types, and
// a fourth would not compile until it is added to the variant.
void CoreBloc::makeUnits()
{
    m_connectivity = std::make_unique<CoreConnectivity>(
        CoreConnectivity::Collaborators {
            .users = m_c.users,
            .settings = m_c.settings,
            .timers = m_env.timers,
            .isOnline = m_env.isOnline,
            .notificationsSupported = m_env.notificationsSupported,
            .authentication = m_c.authentication,
            .callStatistic = m_c.callStatistic,
            .callHistory = m_c.callHistory,
            .contactBook = m_c.contactBook,
            .clientsOnSite = m_c.clientsOnSite,
            .session = m_c.session,
            .notifications = m_env.notifications,
            .loadPowerDialer = m_env.loadPowerDialer,
        },
        unitHost<CoreConnectivity::Request>());

    // These collaborators are given by position, unlike the named ones of the other units, so
    // their order must follow the struct's declaration.
    m_status = std::make_unique<CoreStatus>(
        CoreStatus::Collaborators { m_c.users, m_c.settings, m_env.timers, m_c.voip },
        unitHost<CoreStatus::Request>());
    // Units' signals are passed on as the controller's own, so the views connect to the controller
    // alone and need not know the units.
    connect(m_status.get(), &CoreStatus::statusChanged, this, &CoreBloc::statusChanged);
    connect(m_status.get(), &CoreStatus::statusReportFailed, this, &CoreBloc::statusReportFailed);
    connect(m_status.get(), &CoreStatus::customStatusError, this, &CoreBloc::customStatusError);

    m_audio = std::make_unique<CoreAudio>(m_c.audioDevices, m_c.settings, unitHost<CoreAudio::Request>());
    connect(m_audio.get(), &CoreAudio::selectAudioDeviceError, this, &CoreBloc::selectAudioDeviceError);

    m_channels = std::make_unique<CoreChannels>(
        CoreChannels::Collaborators {
            .users = m_c.users,
            .settings = m_c.settings,
            .messenger = m_c.messenger,
            .taskbar = m_c.taskbar,
            .voip = m_c.voip,
            .insideInfo = m_c.insideInfo,
            .isResumed = m_env.isResumed,
        },
        unitHost<CoreChannels::Request>());

    m_window = std::make_unique<CoreWindow>(
        CoreWindow::Collaborators {
            .settings = m_c.settings,
            .timers = m_env.timers,
            .version = m_c.version,
            .voip = m_c.voip,
            .windowSize = m_env.windowSize,
            .updateAppSize = m_env.updateAppSize,
            .setupWindow = m_env.setupWindow,
            .closeApplication = m_env.closeApplication,
        },
        unitHost<CoreWindow::Request>());
    connect(m_window.get(), &CoreWindow::saveSettingsToCloudDone, this, &CoreBloc::saveSettingsToCloudDone);

    m_hotkeys
        = std::make_unique<CoreCallHotkeys>(m_env.hotkeys, m_c.voip, unitHost<CoreCallHotkeys::Request>());
    connect(m_hotkeys.get(), &CoreCallHotkeys::hotkeyAction, this, &CoreBloc::hotkeyAction);
}

// The first five events are handled by the controller itself, the others by the unit named in each
// route() call. An event type added to a unit needs a line here to reach its handler.
void CoreBloc::registerHandlers()
{
    on<NavigatePageCoreEvent>(&CoreBloc::onNavigatePage);
    on<CoreChangeCurrentPageEvent>(&CoreBloc::onChangeCurrentPage);
    on<CoreSetCurrentCallViewRouteEvent>(&CoreBloc::onSetCurrentCallViewRoute);
    on<CoreRequestNotificationsSettingsEvent>(&CoreBloc::onRequestNotificationsSettings);
    on<CoreRequestUseFullScreenEvent>(&CoreBloc::onRequestUseFullScreen);

    CoreConnectivity *connectivity = m_connectivity.get();
    route(connectivity, &CoreConnectivity::internetConnected);
    route(connectivity, &CoreConnectivity::internetNotConnected);
    route(connectivity, &CoreConnectivity::checkConnection);
    route(connectivity, &CoreConnectivity::sendCallStatistic);
    route(connectivity, &CoreConnectivity::checkAppPermissions);

    CoreStatus *status = m_status.get();
    route(status, &CoreStatus::setStatus);
    route(status, &CoreStatus::getStatuses);
    route(status, &CoreStatus::filterCustomStatuses);
    route(status, &CoreStatus::customStatusFailed);
    route(status, &CoreStatus::resendRefused);
    route(status, &CoreStatus::applyWrapUpTime);
    route(status, &CoreStatus::storeWrapUpSettings);
    route(status, &CoreStatus::getActualSipStatus);

    CoreAudio *audio = m_audio.get();
    route(audio, &CoreAudio::init);
    route(audio, &CoreAudio::change);
    route(audio, &CoreAudio::selectInput);
    route(audio, &CoreAudio::selectOutput);
    route(audio, &CoreAudio::selectFailed);
    route(audio, &CoreAudio::setSpeaker);
    route(audio, &CoreAudio::checkAvailable);

    CoreChannels *channels = m_channels.get();
    route(channels, &CoreChannels::updateBadge);
    route(channels, &CoreChannels::messengerListReady);

    CoreWindow *window = m_window.get();
    route(window, &CoreWindow::screenSizeChanged);
    route(window, &CoreWindow::applyAppSettings);
    route(window, &CoreWindow::saveSettingsToCloud);
    route(window, &CoreWindow::checkVersion);
    route(window, &CoreWindow::newerVersion);
    route(window, &CoreWindow::closeApp);
    route(window, &CoreWindow::cancelCloseApp);
    route(window, &CoreWindow::confirmCloseApp);

    route(m_hotkeys.get(), &CoreCallHotkeys::reRegister);
}

void CoreBloc::followOutside()
{
    QPointer<CoreBloc> self(this);
    if (m_c.voip) {
        // The connection is stored so that close() can cut it before the controller is destroyed.
        // On each telephony change the status unit hears first, and the window unit checks for
        // remaining calls last, after the call page's requests have been dealt with.
        m_voipSubscription = connect(m_c.voip, &VoIPBloc::stateChanged, this, [this] {
            m_status->telephonyChanged();
            openCallPageWhenAsked();
            closeCallPageWhenAsked();
            m_window->closeWhenNoCallIsLeft();
        });
    }
    // A close of the window that is called off lets the call page close as it was asked to.
    connect(this, &BlocBase::stateChanged, this, [this] { closeCallPageWhenAsked(); });
    // Without a route observer the state does not follow the page on top, and
    // closeCallPageWhenAsked() has no history to look in, so it does nothing.
    if (m_env.routeObserver) {
        connect(m_env.routeObserver, &AppRouteObserver::changed, this, [this](const RouteEntry &top) {
            if (isClosed())
                return;
            add(CoreChangeCurrentPageEvent { top.name });
            // Every new top page updates the page name, but only a call page updates the stored
            // route entry; another page coming on top leaves that entry as it was.
            if (top.name == AppRoutes::call) {
                add(CoreSetCurrentCallViewRouteEvent { top });
                // A call page opened while the telephony controller asks for its close goes again.
                closeCallPageWhenAsked();
            }
        });
    }
}

// Navigation requests travel on the same presentation stream the units use, wrapped in a QVariant;
// the navigator following the stream carries them out.
void CoreBloc::requestRoute(const NavigationRequest &request)
{
    present(QVariant::fromValue(request));
}

// Runs on telephony state changes; a request that has to wait keeps its flag and is judged again
// on the next one. With only the main page in the history (size 1) the call page is asked for,
// with one more page above it (size 2) it is not. Without a route observer the stack is not
// checked at all.
void CoreBloc::openCallPageWhenAsked()
{
    // Asked for only while the flag is up: the call bars' layout is not worked out on every
    // change of the calls.
    if (isClosed() || !m_c.voip || !m_c.voip->state().isAutoRouteToCallView
        || !CoreViewRules::callBars(m_c.voip->state(), false).autoOpenCallPage)
        return;
    // Over another page the request waits, raised, for the agent's return to the main page.
    if (m_env.routeObserver && m_env.routeObserver->history().size() > 1)
        return;
    // Lowered before the request goes out, so that a telephony change caused by this very call
    // finds the flag down and does not ask for a second page.
    m_c.voip->autoRouteToCallView(false);
    // The request may be carried out after the telephony controller is gone, so its condition
    // holds a guarded pointer; a null one counts as no longer wanted.
    NavigationRequest request = NavigationRequest::pushOverFirst(AppRoutes::call);
    // A call that ends before the request is carried out leaves no page to open.
    request.stillWanted
        = [voip = QPointer<VoIPBloc>(m_c.voip)] { return voip && !voip->state().calls.isEmpty(); };
    requestRoute(request);
}

// Called from three places because its conditions change independently: the flag with the
// telephony state, closeWindows with this controller's state, and the history when a call page
// comes on top. Dropping one of the calls could leave a raised flag unanswered.
void CoreBloc::closeCallPageWhenAsked()
{
    // Not while the window is closing: the page stays until the close is called off or done.
    if (isClosed() || !m_c.voip || !m_c.voip->state().isCloseCallView || state().closeWindows)
        return;
    // With no call page open the flag stays raised: it closes the next one that opens.
    if (!m_env.routeObserver || !m_env.routeObserver->history().contains(AppRoutes::call))
        return;
    // Lowered first, for the same reason as when opening: this function runs on every telephony
    // change and would otherwise ask for the close again.
    m_c.voip->closeCallView(false);
    requestRoute(NavigationRequest::close(AppRoutes::call));
}

// --- Connectivity -------------------------------------------------------------------------

void CoreBloc::onInternetOnline()
{
    AbstractEventsBloc<CoreState>::onInternetOnline();
    // Detached because this override is not a coroutine and cannot await. The event below is
    // therefore added without waiting for the resend to finish.
    runDetached(m_status->resendStatus(), QStringLiteral("onInternetOnline: status"));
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

// --- Navigation and routes ----------------------------------------------------------------

void CoreBloc::onNavigatePage(NavigatePageCoreEvent event, Out out)
{
    // Index and title are emitted together, so a view does not see one without the other.
    // copyWith() changes just the named fields, and state() is read at the moment of emitting,
    // which keeps what other handlers have changed meanwhile.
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

void CoreBloc::onRequestNotificationsSettings(CoreRequestNotificationsSettingsEvent, Out)
{
    // Only writes a log entry; the state stays as it is.
    log.d(this, QStringLiteral("_coreRequestNotificationsSettingsEvent"));
}

void CoreBloc::onRequestUseFullScreen(CoreRequestUseFullScreenEvent, Out)
{
    log.e(this, QStringLiteral("_coreRequestUseFullScreenEvent"),
        LogError { QStringLiteral("requestUseFullScreen() has not been implemented."), {} });
}

// --- Members read by others ---------------------------------------------------------------

QString CoreBloc::openedDialogId() const
{
    return m_channels->openedDialogId();
}

CoreEventStream *CoreBloc::coreEventStream() const
{
    return m_channels->stream();
}

bool CoreBloc::isDndTimerPending() const
{
    return m_status->isDndTimerPending();
}

bool CoreBloc::isStatusReportOwed() const
{
    return m_status->isReportOwed();
}

bool CoreBloc::isResizeSavePending() const
{
    return m_window->isResizeSavePending();
}

void CoreBloc::setOpenedDialogId(const QString &id)
{
    // Writing the same id again stops here, so a two-way binding to the property does not notify
    // itself in a loop.
    if (m_channels->openedDialogId() == id)
        return;
    m_channels->setOpenedDialogId(id);
    // Emitted after the unit has stored the id, so a listener that reads the property back gets
    // the new value.
    Q_EMIT openedDialogIdChanged();
}

bool CoreBloc::isTurnUpkeepStarted() const
{
    return m_connectivity->isTurnUpkeepStarted();
}

// --- Close --------------------------------------------------------------------------------

QCoro::Task<> CoreBloc::close()
{
    // A call made once the controller is closed returns at once, and the repositories are not
    // disposed of again.
    if (isClosed())
        co_return;
    // The asynchronous disposals run detached, so a slow one does not hold up the close, and a
    // failure is logged under the given text. These repositories are optional, hence the checks.
    if (m_c.callHistory)
        runDetached(m_c.callHistory->dispose(), QStringLiteral("dispose call history"));
    if (m_c.contactBook)
        runDetached(m_c.contactBook->dispose(), QStringLiteral("dispose contact book"));
    if (m_c.clientsOnSite)
        runDetached(m_c.clientsOnSite->dispose(), QStringLiteral("dispose clients on site"));
    // Needs no check: the constructor refuses to build a controller without this repository.
    m_c.users->dispose();
    if (m_c.messenger)
        runDetached(m_c.messenger->dispose(), QStringLiteral("dispose messenger"));
    // The session's attachments: transfers cancelled, live states dropped.
    if (m_c.media)
        m_c.media->dispose();
    // The channels belong to the signed-in session, which closes them at sign-out; this
    // controller removes only its own listeners (the base close below).
    m_status->stop();
    m_connectivity->stop();
    m_window->stop();
    // Cut before the awaited base close, so that a telephony change arriving during that wait no
    // longer reaches the stopped units.
    QObject::disconnect(m_voipSubscription);
    if (m_c.taskbar)
        m_c.taskbar->clearNotification();
    // Undoes the constructor's call, so errors reported after the close are not put down to this
    // user.
    m_env.setErrorScopeUser(std::nullopt, QString(), QString());
    m_channels->stop();
    if (m_dialogHandler && m_env.deepLinking)
        m_env.deepLinking->removeDialogHandler(*m_dialogHandler);
    // Emptied so that the destructor does not remove the same handler a second time.
    m_dialogHandler.reset();
    m_hotkeys->stop();
    // The only step that is awaited, and the last one: by now the units are stopped and the
    // outside links are cut.
    co_await AbstractEventsBloc<CoreState>::close();
}

// --- The event channels' news: each to its unit ----------------------------------------

void CoreBloc::onStatusChanged(
    QString sipName, QString status, ChangeStatusInitiator initiator, std::optional<qint64> customStatusId)
{
    // For this notice and the two after it the base class does its part first, then the status
    // unit. The channel notices further down go to CoreChannels without a base call.
    AbstractEventsBloc<CoreState>::onStatusChanged(sipName, status, initiator, customStatusId);
    m_status->statusChangedOnService(sipName, status, initiator, customStatusId);
}

void CoreBloc::onWrapUpTimeSettingsUpdated(Json frame)
{
    // The base gets a copy of the frame; it can be moved into the unit only afterwards, since
    // nothing here reads it again.
    AbstractEventsBloc<CoreState>::onWrapUpTimeSettingsUpdated(frame);
    m_status->wrapUpSettingsChanged(std::move(frame));
}

void CoreBloc::onAutoDndNotification()
{
    AbstractEventsBloc<CoreState>::onAutoDndNotification();
    m_status->autoDndNotice();
}

void CoreBloc::onNewDialogEvent()
{
    m_channels->newDialog();
}

void CoreBloc::onDialogTakenEvent()
{
    m_channels->dialogTaken();
}

void CoreBloc::onDialogClosedEvent(QString dialogId, bool isAutoClosedByTimeout)
{
    m_channels->dialogClosed(dialogId, isAutoClosedByTimeout);
}

void CoreBloc::onDialogCounterCleared(QString dialogId)
{
    m_channels->dialogCounterCleared(dialogId);
}

void CoreBloc::onChatMessage(MessengerWSSDialogChat chat)
{
    m_channels->chatMessage(chat);
}

void CoreBloc::onDialogTransferVesk(QString fromManagerFio)
{
    m_channels->dialogTransferred(fromManagerFio);
}

void CoreBloc::onReceivedPhoneNumber(QString, QString)
{
    // The number itself is dropped: received phone numbers and received client data both come down
    // to the same notice, that contact details have arrived.
    m_channels->clientContactDetailsReceived();
}

void CoreBloc::onReceivedClientData(QString, std::optional<QString>)
{
    m_channels->clientContactDetailsReceived();
}

void CoreBloc::onOutBoundCallEvent(QString to, QString from)
{
    m_channels->outboundCall(to, from);
}

void CoreBloc::onTransferCall(QString originClid, QString caller, QString to, std::optional<QString> clientId)
{
    m_channels->callTransferred(originClid, caller, to, std::move(clientId));
}

void CoreBloc::onCrmData(QString caller, Json data)
{
    m_channels->crmData(caller, data);
}

void CoreBloc::onContactsSyncedMiniCrm()
{
    m_channels->contactsSyncedMiniCrm();
}

// --- The window and the call hotkeys ------------------------------------------------------

void CoreBloc::confirmClose()
{
    // A direct call and not an event, unlike cancelClose(), so the unit acts before this function
    // returns.
    m_window->confirmClose();
}

void CoreBloc::onWindowResized()
{
    m_window->resized();
}

void CoreBloc::onWindowClose()
{
    m_window->closeRequested();
}

void CoreBloc::handleCallPickupHotkey()
{
    m_hotkeys->pickup();
}

void CoreBloc::handleCallDeclineEndHotkey()
{
    m_hotkeys->declineOrEnd();
}

// Device changes are followed for as long as the base class's own listeners are, as
// removeListeners() ends both.
void CoreBloc::addListeners()
{
    AbstractEventsBloc<CoreState>::addListeners();
    m_audio->listen();
}

void CoreBloc::removeListeners()
{
    AbstractEventsBloc<CoreState>::removeListeners();
    m_audio->unlisten();
}

// --- Helpers ------------------------------------------------------------------------------

void CoreBloc::notify(const QString &body, const QString &title, bool playSound)
{
    // With no notification service the message is dropped silently, so callers need not check for
    // one.
    if (!m_env.notifications)
        return;
    runDetached(
        sendDesktopNotification(m_env.notifications, body, title, playSound), QStringLiteral("notify"));
}

// Hands the task on unawaited; the caller awaits it. The delay is measured on the environment's
// timer source, so replacing that source also governs the units' waits.
QCoro::Task<> CoreBloc::waitFor(std::chrono::milliseconds delay)
{
    return waitOnControllerClock(this, m_env.timers, delay);
}

// Takes an exception pointer because a failure in detached work is reported after the throw, away
// from the code that raised it.
void CoreBloc::reportFailure(const QString &context, std::exception_ptr error)
{
    log.e(this, context, LogError::withStack(error));
}

} // namespace qv
