/*
 * Ties the authentication status to what the user sees. Each state change of the authentication
 * controller arrives in onAuthenticationChanged, which opens or closes the event session and moves
 * the navigator to the main page or, after a delay, to the sign-in page. Store troubles take a
 * second path: signals of the watched LocalStorage become alerts, and a store that turns readable
 * again prompts a new look at the stored user. The events repository has to be set before a user
 * is authenticated, because the session is only created at that moment.
 */
#include "qev_app.h"

#include "app/app_debug.h"
#include "app/app_logs.h"
#include "app/app_version.h"
#include "bloc/authentication/authentication_bloc.h"
#include "data_providers/store_data_providers/local_storages/local_storage.h"
#include "env/env.h"
#include "models/user.h"
#include "repositories/authentication_repository.h"
#include "repositories/events_repository.h"
#include "services/error_reporting/error_reporter.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlEngine>

namespace qv {

namespace {
// Being a QPointer, it turns null by itself when the root object is destroyed, so current() never
// returns a dangling pointer.
QPointer<QevApp> g_current;
}

QevApp::QevApp(AuthenticationRepository *authenticationRepository, QObject *parent)
    : QObject(parent)
    , m_repository(authenticationRepository)
    , m_observer(&m_navigator)
    , m_routes(&m_navigator, [](const QString &name) { return getRoutes().value(name).toString(); })
{
    connect(&appDebug, &AppDebug::debugLevelChanged, this, &QevApp::debugModeChanged);
    m_signOutDelay.setSingleShot(true);
    m_signOutDelay.setInterval(signOutRoutingDelay);
    connect(&m_signOutDelay, &QTimer::timeout, this, &QevApp::routeAfterSignOut);
    // The first instance stays the current one for as long as it lives; further instances work but
    // are not returned by current().
    if (!g_current)
        g_current = this;
    appErrorReporter.setContext(QStringLiteral("version"), appVersion.asJson());
}

QevApp *QevApp::current()
{
    return g_current;
}

QevApp *QevApp::create(QQmlEngine *, QJSEngine *)
{
    QevApp *app = g_current;
    // QML could otherwise take ownership of the singleton and delete an object that C++ still
    // owns.
    if (app)
        QJSEngine::setObjectOwnership(app, QJSEngine::CppOwnership);
    return app;
}

QevApp::~QevApp()
{
    // The timer and the controller are silenced before the session goes, so no status change can
    // reopen a session or navigate while the object is being taken apart.
    m_signOutDelay.stop();
    if (m_authentication)
        m_authentication->disconnect(this);
    m_session.reset();
}

QStringList QevApp::supportedLocales()
{
    return { QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("uk"), QStringLiteral("bg"),
        QStringLiteral("pl") };
}

QVariantMap QevApp::getRoutes()
{
    return {
        { AppRoutes::splash, QStringLiteral("SplashPage") },
        { AppRoutes::login, QStringLiteral("LoginView") },
        { AppRoutes::core, QStringLiteral("CorePlaceholderPage") },
    };
}

bool QevApp::debugMode()
{
    return appDebug.debugLevel() != DebugLevel::none;
}

QString QevApp::supportUrl()
{
    return Env::support();
}

void QevApp::setUserLookup(std::function<std::optional<User>()> lookup)
{
    m_userLookup = std::move(lookup);
    // The SIP login is computed from the lookup at each read, so a new lookup can change it
    // without any change of status.
    Q_EMIT signedInSipChanged();
}

void QevApp::setEventsRepository(EventsRepository *events)
{
    m_events = events;
}

QString QevApp::signedInSip() const
{
    if (!m_userLookup)
        return {};
    const std::optional<User> user = m_userLookup();
    return user ? user->qevSip() : QString();
}

void QevApp::logout()
{
    authentication()->logout();
}

void QevApp::watchStorage(LocalStorage *storage)
{
    // Drops the connections to the previous store; watching the same store twice would otherwise
    // show each alert twice.
    if (m_storage)
        m_storage->disconnect(this);
    m_storage = storage;
    if (!storage)
        return;
    connect(storage, &LocalStorage::readableChanged, this, &QevApp::onStorageReadableChanged);
    connect(storage, &LocalStorage::writeFailed, this, &QevApp::showStorageWriteFailed);
    // What went wrong before the views were there is told now.
    if (!storage->isReadable())
        showStorageUnreadable();
    else if (!storage->lastWriteFailure().isEmpty())
        showStorageWriteFailed();
}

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

void QevApp::retryStorage()
{
    if (!m_storage)
        return;
    // The keyring's own prompt may take the user a while; the alert comes back if the
    // entries still cannot be read.
    [](QPointer<QevApp> self, QPointer<LocalStorage> storage) -> QCoro::Task<> {
        // The pointers are parameters, not captures, because the coroutine keeps its parameters
        // while the lambda object is gone once the call suspends. Either object may be destroyed
        // during the wait, hence the checks on both afterwards.
        co_await storage->retryReading(true);
        if (self && storage && !storage->isReadable())
            self->showStorageUnreadable();
    }(this, m_storage);
}

void QevApp::onStorageReadableChanged()
{
    // Only the change to readable is handled here; a store that becomes unreadable raises no alert
    // from this slot.
    if (!m_storage || !m_storage->isReadable())
        return;
    log.i(this, QStringLiteral("the store can be read again"));
    Q_EMIT storageAlertCleared();
    // The repository is told first, then an existing controller refreshes its user. If no
    // controller exists yet, none is created for this.
    if (m_repository)
        m_repository->storedUserReturned();
    if (m_authentication)
        m_authentication->refreshUser();
}

AuthenticationBloc *QevApp::authentication()
{
    if (!m_authentication) {
        m_authentication = std::make_unique<AuthenticationBloc>(m_repository);
        connect(m_authentication.get(), &BlocBase::stateChanged, this, &QevApp::onAuthenticationChanged);
        // The controller may already hold a status when it is connected, and no signal would
        // report that one. m_authentication is set by now, as the handler dereferences it.
        onAuthenticationChanged();
    }
    return m_authentication.get();
}

QObject *QevApp::authenticationObject()
{
    return authentication();
}

void QevApp::start()
{
    // The splash goes up before the controller is created, since creating it can navigate at once
    // and a later splash would cover that page. A stack that already has routes is left alone.
    if (m_navigator.depth() == 0)
        m_navigator.replaceAll(AppRoutes::splash);
    authentication();
}

void QevApp::onAuthenticationChanged()
{
    const AuthenticationStatus status = m_authentication->status();
    Q_EMIT signedInSipChanged();
    switch (status) {
    case AuthenticationStatus::unknown:
    case AuthenticationStatus::progress:
        return;
    case AuthenticationStatus::authenticated:
        // A later status overrides a sign-out move that has not happened yet.
        m_signOutDelay.stop();
        // Repeated authenticated states keep the open session; a new one is made only after a
        // sign-out has reset it.
        if (!m_session && m_events) {
            m_session = std::make_unique<CoreSession>(m_events);
            m_session->open();
        }
        m_navigator.replaceAll(AppRoutes::core);
        return;
    case AuthenticationStatus::unauthenticated:
    case AuthenticationStatus::conflictUnauthenticated:
        m_session.reset(); // closes the event channels at once
        m_pendingStatus = status;
        // Starting a running timer begins the wait anew, so two sign-out states 400 ms apart cause
        // one move, 1000 ms after the second, with the later status deciding about the alert.
        m_signOutDelay.start();
        return;
    }
}

void QevApp::routeAfterSignOut()
{
    // The sign-in page is put in place before the signal, because the alert is meant for that
    // page.
    m_navigator.replaceAll(AppRoutes::login);
    if (m_pendingStatus == AuthenticationStatus::conflictUnauthenticated) {
        Q_EMIT persistentAlert(
            QCoreApplication::translate(
                "qv", "Your SIP account is logged in from another device. If it wasn’t you, contact "),
            QCoreApplication::translate("qv", "support."), QUrl(Env::support()));
    }
}

} // namespace qv
