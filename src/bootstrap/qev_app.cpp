/*
 * Builds the root scope and the route stack, then lets the authentication status choose the page
 * on show. A signed-in status opens a session and replaces the stack with the main page; a
 * signed-out one closes the session at once and moves to the sign-in page after a delay. Both
 * start() and the root scope's provider reach the controller through authentication(), which
 * creates it once. A separate path watches the local store and turns its state into alerts, and a
 * store that becomes readable feeds back into authentication.
 */
#include "bootstrap/qev_app.h"
#include "app/app_routes.h"

#include "app/app_config.h"
#include "app/app_debug.h"
#include "app/app_logs.h"
#include "app/app_version.h"
#include "app/malloc_arenas.h"
#include "bloc/authentication/authentication_bloc.h"
#include "bloc/call/call_routes.h"
#include "bloc/contact_book/contact_book_routes.h"
#include "bloc/contact_page/contact_page_routes.h"
#include "bloc/contact_page_client_action/contact_page_client_action_routes.h"
#include "bloc/core/core_session.h"
#include "bloc/dialer/dialer_routes.h"
#include "bloc/inside_info/inside_info_routes.h"
#include "bloc/login/login_routes.h"
#include "bloc/messenger_dialog/messenger_dialog_routes.h"
#include "bloc/provider/app_context.h"
#include "bloc/settings/about/about_routes.h"
#include "bloc/settings/admin_debug/debug_routes.h"
#include "bloc/settings/hotkeys/hotkeys_settings_routes.h"
#include "bloc/settings/licenses/licenses_routes.h"
#include "bloc/settings/menu/settings_routes.h"
#include "bloc/settings/permission_center/permission_center_settings_routes.h"
#include "bloc/settings/power_dialer/power_dialer_settings_routes.h"
#include "bloc/settings/user_debug/settings_debug_routes.h"
#include "bloc/settings/voip/voip_settings_routes.h"
#include "bloc/sms_messenger_dialog_chat/sms_messenger_dialog_chat_routes.h"
#include "bloc/splash/splash_routes.h"
#include "bootstrap/main_page_route.h"
#include "data_providers/store_data_providers/local_storages/local_storage.h"
#include "repositories/authentication_repository.h"
#include "repositories/events_repository.h"
#include "repositories/user_repository.h"
#include "services/error_reporting/error_reporter.h"
#include "ui/translation/json_translator.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlEngine>

namespace qv {

namespace {
// Being a QPointer, it turns null when the root is destroyed, so current() never returns a
// dangling pointer and a later root can register itself.
QPointer<QevApp> g_current;
} // namespace

QevApp::QevApp(AppContext *context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    // What every route can reach: the authentication controller (made at its first lookup and
    // kept by the root), the signed-in session and the navigator.
    std::vector<Provider> providers;
    providers.push_back(share<AuthenticationBloc>(
        QStringLiteral("authenticationBloc"), [this](RouteScope &) { return authentication(); }));
    // The lambda reads m_session when it is called, not now, so it yields null while no session is
    // open.
    providers.push_back(
        share<CoreSession>(QStringLiteral("coreSession"), [this](RouteScope &) { return m_session.data(); }));
    providers.push_back(
        share<AppNavigator>(QStringLiteral("navigator"), [this](RouteScope &) { return navigator(); }));
    // Made before the route stack, which takes this scope as the opener of its first route.
    m_scope = std::make_unique<RouteScope>(m_context, std::move(providers));
    // The lookup builds the whole table and copies out one entry; a name the table lacks gives
    // nullopt, and its route then gets a row without a spec.
    m_routes = std::make_unique<RouteStackModel>(
        m_context,
        [](const QString &name) -> std::optional<RouteSpec> {
            const auto routes = getRoutes();
            const auto it = routes.find(name);
            return it == routes.end() ? std::nullopt : std::optional<RouteSpec>(it->second);
        },
        m_scope.get());

    connect(&appDebug, &AppDebug::debugLevelChanged, this, &QevApp::debugModeChanged);
    m_signOutDelay.setSingleShot(true);
    m_signOutDelay.setInterval(signOutRoutingDelay);
    connect(&m_signOutDelay, &QTimer::timeout, this, &QevApp::routeAfterSignOut);
    m_settledTrim.setSingleShot(true);
    m_settledTrim.setInterval(settledTrimDelay);
    connect(&m_settledTrim, &QTimer::timeout, this, [] { MallocArenas::trim(); });
    // The first root wins: one made while another is alive does not replace it in current() or in
    // QML.
    if (!g_current)
        g_current = this;
    appErrorReporter.setContext(QStringLiteral("version"), appVersion.asJson());
}

QevApp *QevApp::current()
{
    return g_current;
}

// Hands QML the root that already exists instead of making one; without a root the result is null.
QevApp *QevApp::create(QQmlEngine *, QJSEngine *)
{
    QevApp *app = g_current;
    // Without this the QML engine could delete the root along with itself, although C++ code owns
    // it.
    if (app)
        QJSEngine::setObjectOwnership(app, QJSEngine::CppOwnership);
    return app;
}

QevApp::~QevApp()
{
    // Stopped first so that neither timer has a pending move or trim left while the members are
    // taken down.
    m_signOutDelay.stop();
    m_settledTrim.stop();
    // The routes go first: their controllers may use the root's.
    m_routes.reset();
    if (m_authentication) {
        // Disconnected before the delete, so a state change during the controller's own teardown
        // cannot route or open a session from a half-destroyed root.
        m_authentication->disconnect(this);
        delete m_authentication.data();
    }
    // Comes before the root scope is reset, since that scope's provider reads m_session.
    closeSession();
    m_scope.reset();
}

AppNavigator *QevApp::navigator()
{
    return m_context ? &m_context->navigator() : nullptr;
}

QStringList QevApp::supportedLocales()
{
    return { QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("uk"), QStringLiteral("bg"),
        QStringLiteral("pl") };
}

// Four names share contactBookPickerRoute, which receives the route name as its argument; the
// other entries have a function each. A name used with the navigator needs an entry here to get
// its providers and view properties.
std::map<QString, RouteSpec> QevApp::getRoutes()
{
    return {
        { AppRoutes::splash, splashRoute() },
        { AppRoutes::login, loginRoute() },
        { AppRoutes::core, coreRoute() },
        { AppRoutes::contactPage, contactPageRoute() },
        { AppRoutes::contactPageClient, contactPageClientRoute() },
        { AppRoutes::contactPageClientAction, contactPageClientActionRoute() },
        { AppRoutes::insideInfo, insideInfoRoute() },
        { AppRoutes::settings, settingsViewRoute() },
        { AppRoutes::applicationSettings, applicationSettingsRoute() },
        { AppRoutes::notificationsAndSoundsSettings, notificationsAndSoundsSettingsRoute() },
        { AppRoutes::mediaSettings, mediaSettingsRoute() },
        { AppRoutes::ostrelSettings, ostrelSettingsRoute() },
        { AppRoutes::callHistorySettings, callHistorySettingsRoute() },
        { AppRoutes::about, aboutViewRoute() },
        { AppRoutes::licenses, licensesViewRoute() },
        { AppRoutes::licenceDetail, licenceDetailRoute() },
        { AppRoutes::settingsDebug, settingsDebugRoute() },
        { AppRoutes::debug, debugViewRoute() },
        { AppRoutes::voipSettings, voIPSettingsRoute() },
        { AppRoutes::powerDialerSettings, powerDialerSettingsRoute() },
        { AppRoutes::hotkeysSettings, hotkeysSettingsRoute() },
        { AppRoutes::permissionCenterSettings, permissionCenterSettingsRoute() },
        { AppRoutes::call, callViewRoute() },
        { AppRoutes::dialerSheet, dialerSheetRoute() },
        { AppRoutes::messengerDialog, messengerDialogRoute() },
        { AppRoutes::smsMessengerDialogChat, smsMessengerDialogChatRoute() },
        { AppRoutes::newCallSheet, contactBookPickerRoute(AppRoutes::newCallSheet) },
        { AppRoutes::transferCallSheet, contactBookPickerRoute(AppRoutes::transferCallSheet) },
        { AppRoutes::contactBookPickClientSheet,
            contactBookPickerRoute(AppRoutes::contactBookPickClientSheet) },
        { AppRoutes::contactBookTransferDialogSheet,
            contactBookPickerRoute(AppRoutes::contactBookTransferDialogSheet) },
    };
}

QUrl QevApp::mainPageSource()
{
    return coreRoute().view;
}

bool QevApp::debugMode()
{
    return appDebug.debugLevel() != DebugLevel::none;
}

// Creates the controller on the first call and returns the same one afterwards; null if the
// context is gone before that. The first call can also change the route stack, because it acts on
// the status at once.
AuthenticationBloc *QevApp::authentication()
{
    if (!m_authentication && m_context) {
        auto *repository = m_context->repository<AuthenticationRepository>();
        // Compiling the main page's types costs about 3.5 MB, which the sign-in page need not
        // hold until the agent actually signs in.
        connect(repository, &AuthenticationRepository::signInStarted, this, &QevApp::mainPageAhead);
        // Stored before onAuthenticationChanged() runs, which reads m_authentication, and so that
        // a lookup made by a page opened from there finds this controller instead of making a
        // second.
        m_authentication = new AuthenticationBloc(repository);
        connect(m_authentication, &BlocBase::stateChanged, this, &QevApp::onAuthenticationChanged);
        // Called by hand because a status already settled at creation would send no change signal
        // to the connection above.
        onAuthenticationChanged();
    }
    return m_authentication;
}

void QevApp::start()
{
    // The splash goes in only on an empty stack and before the controller is asked for. If
    // authentication() finds a signed-in user, the main page then replaces the splash; the other
    // way round the splash would cover it.
    if (navigator()->depth() == 0)
        navigator()->replaceAll(AppRoutes::splash);
    authentication();
}

// Switches the alerts to another store; null just stops following the old one. Only one alert is
// raised here, in this order: unsaved changes, unreadable entries, then an earlier failed write.
void QevApp::watchStorage(LocalStorage *storage)
{
    // Drops the old store's connections; otherwise its signals would still run handlers that look
    // at the new one.
    if (m_storage)
        m_storage->disconnect(this);
    m_storage = storage;
    if (!storage)
        return;
    connect(storage, &LocalStorage::readableChanged, this, &QevApp::onStorageReadableChanged);
    connect(storage, &LocalStorage::writeFailed, this, &QevApp::showStorageWriteFailed);
    connect(storage, &LocalStorage::unsavedChanged, this, &QevApp::onStorageUnsavedChanged);
    // What went wrong before the views were there is told now.
    if (!storage->unsavedKeys().isEmpty())
        showStorageUnsaved();
    else if (!storage->isReadable())
        showStorageUnreadable();
    else if (!storage->lastWriteFailure().isEmpty())
        showStorageWriteFailed();
}

void QevApp::showStorageUnsaved()
{
    Q_EMIT storageAlert(QCoreApplication::translate("qv",
                            "Your changes are not saved yet: the keyring is locked or does not answer. "
                            "They are saved as soon as it answers."),
        QCoreApplication::translate("qv", "Retry"));
}

// Picks the alert again from the store's present state. Once nothing is unsaved an unreadable
// store still needs its own alert, so the alert is cleared only when neither trouble remains.
void QevApp::onStorageUnsavedChanged()
{
    if (!m_storage)
        return;
    if (!m_storage->unsavedKeys().isEmpty())
        showStorageUnsaved();
    else if (!m_storage->isReadable())
        showStorageUnreadable();
    else
        Q_EMIT storageAlertCleared();
}

// The empty action text means that this alert gets no retry button.
void QevApp::showStorageWriteFailed()
{
    Q_EMIT storageAlert(QCoreApplication::translate(
                            "qv", "Your changes could not be saved. Check the free space on the disk."),
        QString());
}

void QevApp::showStorageUnreadable()
{
    Q_EMIT storageAlert(QCoreApplication::translate("qv",
                            "The keyring is locked or does not answer, so your saved sign-in cannot be read. "
                            "Unlock it and retry, or sign in again: your saved data is kept."),
        QCoreApplication::translate("qv", "Retry"));
}

// Starts the read and returns without waiting for it. The lambda captures nothing and takes both
// pointers as parameters, because parameters are copied into the coroutine's frame while captures
// would die with the temporary lambda at its first suspension.
void QevApp::retryStorage()
{
    if (!m_storage)
        return;
    // The keyring's own prompt may take the user a while; the alert comes back if the
    // entries still cannot be read or changes still wait for the keyring.
    [](QPointer<QevApp> self, QPointer<LocalStorage> storage) -> QCoro::Task<> {
        co_await storage->retryReading(true);
        // Either object may have been destroyed while the read was waiting.
        if (!self || !storage)
            co_return;
        if (!storage->unsavedKeys().isEmpty())
            self->showStorageUnsaved();
        else if (!storage->isReadable())
            self->showStorageUnreadable();
    }(this, m_storage);
}

// Acts only on the change to readable; a store that becomes unreadable raises no alert from here.
void QevApp::onStorageReadableChanged()
{
    if (!m_storage || !m_storage->isReadable())
        return;
    log.i(this, QStringLiteral("the store can be read again"));
    Q_EMIT storageAlertCleared();
    if (m_context) {
        if (auto *repository = m_context->repository<AuthenticationRepository>())
            repository->storedUserReturned();
    }
    // Comes after the repository has been told, so that the refresh works from the returned user.
    // A controller that does not exist yet is not created for this.
    if (m_authentication)
        m_authentication->refreshUser();
}

// Undecided statuses leave the page as it is, so the splash or the sign-in page stays up while a
// sign-in is in progress.
void QevApp::onAuthenticationChanged()
{
    const AuthenticationStatus status = m_authentication->status();
    switch (status) {
    case AuthenticationStatus::unknown:
    case AuthenticationStatus::progress:
        return;
    case AuthenticationStatus::authenticated:
        // A later status overrides a sign-out move that has not happened yet.
        m_signOutDelay.stop();
        // Opened before the move, so that the main page's objects find a session when they look up
        // coreSession.
        openSession();
        navigator()->replaceAll(AppRoutes::core);
        m_settledTrim.start();
        return;
    case AuthenticationStatus::unauthenticated:
    case AuthenticationStatus::conflictUnauthenticated:
        closeSession(); // closes the event channels at once
        // Kept for routeAfterSignOut(), which needs to know later whether a conflict ended the
        // session.
        m_pendingStatus = status;
        // Starting a running timer restarts it: sign-outs at 0 ms and 600 ms lead to one move at
        // about 1600 ms, with the later status.
        m_signOutDelay.start();
        return;
    }
}

// Does nothing while a session is open, so a repeated authenticated status keeps the current one.
void QevApp::openSession()
{
    if (m_session || !m_context)
        return;
    m_session = new CoreSession(
        m_context->repository<EventsRepository>(), m_context->repository<UserRepository>(), this);
    m_session->open();
}

void QevApp::closeSession()
{
    if (!m_session)
        return;
    m_session->close();
    // The main page still shows it until the sign-in page replaces it.
    m_session->deleteLater();
    // Cleared now rather than at deletion, so a quick new sign-in can open a fresh session while
    // the old object still awaits its deletion.
    m_session = nullptr;
}

// Moves to the sign-in page first and then emits at most one alert for it. A conflict takes
// precedence and leaves m_setAsideTold untouched, so the set-aside notice can still appear after a
// later sign-out.
void QevApp::routeAfterSignOut()
{
    navigator()->replaceAll(AppRoutes::login);
    if (m_pendingStatus == AuthenticationStatus::conflictUnauthenticated) {
        Q_EMIT persistentAlert(
            QCoreApplication::translate(
                "qv", "Your SIP account is logged in from another device. If it wasn’t you, contact "),
            QCoreApplication::translate("qv", "support."), QUrl(appConfig.stage().support()));
    } else if (m_storage && m_storage->setAside() && !m_setAsideTold) {
        // Once per run: the sign-in page says why the agent has to sign in again.
        m_setAsideTold = true;
        Q_EMIT persistentAlert(setAsideNotice(*m_storage->setAside()), QString(), QUrl());
    }
}

// The otherKey reason has its own text and any other reason gets the general one. With keptAs
// "prefs.old" a second sentence names that file; with an empty keptAs it is left out.
QString QevApp::setAsideNotice(const StoreSetAside &found)
{
    QString text = found.reason == StoreSetAside::Reason::otherKey
        ? QCoreApplication::translate("qv",
            "Your saved sign-in and settings were made on another computer or their key is lost, so you "
            "are signed out and your settings are back to their defaults.")
        : QCoreApplication::translate("qv",
            "Your saved sign-in and settings could not be read, so you are signed out and your settings "
            "are back to their defaults.");
    if (found.keptAs.isEmpty())
        return text;
    return text + u' '
        + formatNamed(QCoreApplication::translate("qv", "The old file is kept as {file}."),
            { { QStringLiteral("file"), found.keptAs } });
}

} // namespace qv
