#pragma once

#include "bloc/authentication/authentication_bloc.h"
#include "bloc/core/core_session.h"
#include "bloc/provider/route_scope.h"
#include "bootstrap/qev_route_stack_model.h"
#include "repositories/authentication_status.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtQmlIntegration>

#include <chrono>
#include <map>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace qv {

class LocalStorage;
struct StoreSetAside;

/**
 * @brief The root of what the user sees: the route stack with the route table, the
 * application's own providers (the authentication controller every page may use, the
 * signed-in session, the navigator), and the move between the sign-in page and the main page
 * when the authentication status changes.
 *
 * Pages reach nothing through this object: the route stack gives each view what its route
 * provides as required properties. The authentication controller is created at its first
 * lookup (authentication()).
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
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QStringList supportedLocales READ supportedLocales CONSTANT)
    Q_PROPERTY(qv::RouteStackModel *routes READ routes CONSTANT)
    Q_PROPERTY(bool debugMode READ debugMode NOTIFY debugModeChanged)
    Q_PROPERTY(QUrl mainPageSource READ mainPageSource CONSTANT)

public:
    /// How long a sign-out waits before the sign-in page replaces the stack.
    static constexpr std::chrono::milliseconds signOutRoutingDelay { 1000 };
    /// How long after the main page opens the memory its making freed is handed back (its
    /// first frame, the drawer and the call page's types are done by then).
    static constexpr std::chrono::milliseconds settledTrimDelay { 2000 };

    explicit QevApp(AppContext *context, QObject *parent = nullptr);
    ~QevApp() override;

    /// The root object made by the start-up (null before it and in tests that make none).
    static QevApp *current();
    /// QML's access to the start-up's root object; it stays owned by C++.
    static QevApp *create(QQmlEngine *engine, QJSEngine *);

    AppContext &context() const { return *m_context; }
    AppNavigator *navigator();
    RouteStackModel *routes() { return m_routes.get(); }
    /// The application's own providers, above every route.
    RouteScope *scope() { return m_scope.get(); }
    AuthenticationBloc *authentication();
    /// Open while a user is signed in (null before the first sign-in and after a sign-out).
    const CoreSession *session() const { return m_session; }
    QString title() const { return QStringLiteral("Quorvanta Telvano"); }
    static QStringList supportedLocales();
    /// The debug strip shows while the debug level is not none.
    static bool debugMode();
    /// The signed-in agent's main page, which the window prepares once a sign-in is under way.
    static QUrl mainPageSource();

    /// The route table: each route name with its view and what it provides (a fresh map each call).
    static std::map<QString, RouteSpec> getRoutes();

    /// Shows the splash route and starts following the authentication controller.
    Q_INVOKABLE void start();
    /// The store whose troubles the user is told about (after the views are loaded).
    void watchStorage(LocalStorage *storage);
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
    /// A sign-in has been asked of the service: the window may prepare the main page's types
    /// (mainPageSource) while the agent waits for the answer and picks an account.
    void mainPageAhead();

private:
    void onAuthenticationChanged();
    void routeAfterSignOut();
    void openSession();
    void closeSession();
    void onStorageReadableChanged();
    void onStorageUnsavedChanged();
    void showStorageUnreadable();
    void showStorageUnsaved();
    void showStorageWriteFailed();
    /// What the sign-in page says of a preferences file set aside this run.
    static QString setAsideNotice(const StoreSetAside &found);

    QPointer<AppContext> m_context;
    std::unique_ptr<RouteScope> m_scope;
    std::unique_ptr<RouteStackModel> m_routes;
    QTimer m_signOutDelay;
    QTimer m_settledTrim;
    AuthenticationStatus m_pendingStatus = AuthenticationStatus::unknown;
    QPointer<AuthenticationBloc> m_authentication;
    QPointer<CoreSession> m_session;
    QPointer<LocalStorage> m_storage;
    bool m_setAsideTold = false;
};

} // namespace qv
