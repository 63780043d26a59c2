#pragma once

#include "app/app_routes.h"
#include "bloc/core/core_session.h"
#include "qev_route_stack_model.h"
#include "repositories/authentication_status.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtQmlIntegration>

class QQmlEngine;
class QJSEngine;

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AuthenticationBloc;
class AuthenticationRepository;
class EventsRepository;
class LocalStorage;
class User;

/**
 * @brief The root of what the user sees: the navigator with its route table and observer,
 * the authentication controller shared by every page, and the move between the sign-in page
 * and the main page when the authentication status changes.
 *
 * The authentication controller is created at its first lookup (authentication()).
 *
 * It also tells the user about the store: a store whose entries cannot be read (the
 * keyring holding its key is locked or does not answer) shows a lasting alert with a retry,
 * and a change that could not be saved shows an alert; when the entries can be read again
 * a stored user is signed in as at start.
 */
class QevApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qv::AppNavigator *navigator READ navigator CONSTANT)
    Q_PROPERTY(QObject *authentication READ authenticationObject CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QStringList supportedLocales READ supportedLocales CONSTANT)
    Q_PROPERTY(qv::RouteStackModel *routes READ routes CONSTANT)
    Q_PROPERTY(bool debugMode READ debugMode NOTIFY debugModeChanged)
    Q_PROPERTY(QString signedInSip READ signedInSip NOTIFY signedInSipChanged)
    Q_PROPERTY(QString supportUrl READ supportUrl CONSTANT)

public:
    /// How long a sign-out waits before the sign-in page replaces the stack.
    static constexpr std::chrono::milliseconds signOutRoutingDelay { 1000 };

    explicit QevApp(AuthenticationRepository *authenticationRepository, QObject *parent = nullptr);
    ~QevApp() override;

    /// The root object made by the start-up (null before it and in tests that make none).
    static QevApp *current();
    /// QML's access to the start-up's root object; it stays owned by C++.
    static QevApp *create(QQmlEngine *engine, QJSEngine *);

    AppNavigator *navigator() { return &m_navigator; }
    RouteStackModel *routes() { return &m_routes; }
    /// The repository the sign-in page's controller is made from.
    AuthenticationRepository *authenticationRepository() const { return m_repository; }
    AppRouteObserver *routeObserver() { return &m_observer; }
    AuthenticationBloc *authentication();
    QString title() const { return QStringLiteral("Quorvanta Telvano"); }
    static QStringList supportedLocales();
    /// The debug strip shows while the debug level is not none.
    static bool debugMode();
    static QString supportUrl();

    /// The route table: route name to the QML page (a fresh map each call).
    static QVariantMap getRoutes();

    /// Shows the splash route and starts following the authentication controller.
    Q_INVOKABLE void start();
    /// Where the signed-in user is read from (the start-up gives the user repository's).
    void setUserLookup(std::function<std::optional<User>()> lookup);
    /// The event channels that are connected while a user is signed in.
    void setEventsRepository(EventsRepository *events);
    /// The store whose troubles the user is told about (after the views are loaded).
    void watchStorage(LocalStorage *storage);
    /// Open while a user is signed in (null before the first sign-in and after a sign-out).
    const CoreSession *session() const { return m_session.get(); }
    /// The SIP login of the signed-in user; empty when nobody is signed in or no lookup is set.
    QString signedInSip() const;

    /// The user's sign-out (the main page's "Logout").
    Q_INVOKABLE void logout();
    /// The user asks to read the store again (the keyring may show its own prompt).
    Q_INVOKABLE void retryStorage();

Q_SIGNALS:
    /// A persistent alert for the sign-in page: `text` then a link `linkText` to `link`.
    void persistentAlert(const QString &text, const QString &linkText, const QUrl &link);
    /// A lasting alert about the store; `actionText` (when not empty) labels a button that
    /// calls retryStorage().
    void storageAlert(const QString &text, const QString &actionText);
    /// The store's lasting alert no longer applies.
    void storageAlertCleared();
    void debugModeChanged();
    void signedInSipChanged();

private:
    QObject *authenticationObject();
    void onAuthenticationChanged();
    void routeAfterSignOut();
    void onStorageReadableChanged();
    void showStorageUnreadable();
    void showStorageWriteFailed();

    QPointer<AuthenticationRepository> m_repository;
    std::unique_ptr<AuthenticationBloc> m_authentication;
    AppNavigator m_navigator;
    AppRouteObserver m_observer;
    RouteStackModel m_routes;
    QTimer m_signOutDelay;
    AuthenticationStatus m_pendingStatus = AuthenticationStatus::unknown;
    std::function<std::optional<User>()> m_userLookup;
    QPointer<EventsRepository> m_events;
    QPointer<LocalStorage> m_storage;
    std::unique_ptr<CoreSession> m_session;
};

} // namespace qv
