#pragma once

#include "app/app_routes.h"
#include "bloc/login/login_bloc.h"
#include "bloc/provider/route_scope.h"
#include "bootstrap/qev_route_stack_model.h"
#include "support/demo_sign_in.h"
#include "support/fake_desktop_opener.h"
#include "support/local_service_fixture.h"

#include <QObject>
#include <QUrl>
#include <QtQmlIntegration>

#include <memory>
#include <vector>

/**
 * @brief What the Quick tests of the views stand on: the local service, a store of their own
 * and the application's composition root over it; controllers come from the routes that
 * provide them in the application. QML reaches it as `QuickTestApp`.
 */
class QuickTestApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit QuickTestApp(QObject *parent = nullptr);
    ~QuickTestApp() override;

    /// Starts the local service and builds a fresh store and composition root; "" or the error.
    Q_INVOKABLE QString start();
    /// The sign-in route's controller, from a new scope of that route.
    Q_INVOKABLE qv::LoginBloc *loginBloc();
    /// Closes the scopes made so far (their controllers close as with a route that goes).
    Q_INVOKABLE void closeScopes();
    /// The application's navigator (of the composition root built by start()).
    Q_INVOKABLE qv::AppNavigator *navigator();
    /// The route stack the root view draws, over the application's route table and the test
    /// routes (see testRoutes()), with the navigator provided at its root as in the application.
    Q_INVOKABLE qv::RouteStackModel *routeStack();
    /// The names of the stacked routes as the application's route observer keeps them.
    Q_INVOKABLE QStringList observedHistory() const;
    /// A fault of the local service (see its control interface), as JSON text.
    Q_INVOKABLE bool setFault(const QString &key, const QString &faultJson);
    Q_INVOKABLE bool resetService();

    /// How many addresses were handed to the desktop's opener (the web sign-in, links) since
    /// the Quick tests began; read it again to see later ones.
    Q_INVOKABLE int browserLaunches() const;

private:
    void dropRoutes();
    static std::optional<qv::RouteSpec> lookupRoute(const QString &name);

    // Made first, so that every link the views open meets it, on any desktop.
    qv::test::FakeDesktopOpener m_opener { qv::test::FakeDesktopOpener::Opens };
    qv::test::LocalServiceFixture m_service;
    qv::test::SignInEnvironment m_env;
    std::vector<std::unique_ptr<qv::RouteScope>> m_scopes;
    std::unique_ptr<qv::RouteScope> m_rootScope;
    std::unique_ptr<qv::RouteStackModel> m_routes;
    bool m_started = false;
};
