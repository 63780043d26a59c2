/*
 * Lets QML tests drive the application's parts over a local service that is started once and reset
 * at each start(). Controllers live in scopes kept in m_scopes, so a pointer from loginBloc() is
 * good until closeScopes(), the next start() or destruction. The route stack is built on demand
 * over m_rootScope and the environment's context. Teardown therefore runs from the dependents
 * down: routes, then scopes, then the environment, and the service last.
 */
#include "quick_test_app.h"

#include "app/app_config.h"
#include "bloc/login/login_bloc.h"
#include "bloc/login/login_routes.h"
#include "bloc/provider/app_context.h"
#include "bloc/provider/route_scope.h"
#include "bootstrap/qev_app.h"
#include "support/test_support.h"

#include <QQmlEngine>

using namespace qv;

QuickTestApp::QuickTestApp(QObject *parent)
    : QObject(parent)
{
    // The build stage is set first, as the program's start does.
    appConfig.ensureInitialized(std::make_shared<ProdStage>());
}

QuickTestApp::~QuickTestApp()
{
    dropRoutes();
    closeScopes();
    m_env.clear();
    m_service.stop();
}

QString QuickTestApp::start()
{
    if (!m_opener.isValid())
        return QStringLiteral("no desktop opener of the tests' own");
    if (!m_started) {
        if (!m_env.useTemporaryHome())
            return QStringLiteral("no temporary home");
        if (!m_service.start())
            return m_service.errorText();
        // Set after both steps succeeded, so a failed start is tried again by the next call, while
        // later calls go straight to the reset.
        m_started = true;
    }
    dropRoutes();
    closeScopes();
    if (!m_service.reset())
        return QStringLiteral("the local service did not reset");
    m_env.rebuild();
    return {};
}

LoginBloc *QuickTestApp::loginBloc()
{
    auto scope = std::make_unique<RouteScope>(m_env.context.get(), loginRoute().providers);
    auto *bloc = scope->get<LoginBloc>();
    m_scopes.push_back(std::move(scope));
    return bloc;
}

void QuickTestApp::closeScopes()
{
    // Each close task runs to its end before the scopes are destroyed below.
    for (auto &scope : m_scopes)
        test::runTask(scope->close());
    m_scopes.clear();
}

AppNavigator *QuickTestApp::navigator()
{
    AppNavigator *navigator = m_env.context ? &m_env.context->navigator() : nullptr;
    // Handed to QML, but owned here: the collector must never delete it.
    if (navigator)
        QQmlEngine::setObjectOwnership(navigator, QQmlEngine::CppOwnership);
    return navigator;
}

std::optional<RouteSpec> QuickTestApp::lookupRoute(const QString &name)
{
    const auto routes = QevApp::getRoutes();
    if (const auto it = routes.find(name); it != routes.end())
        return it->second;
    // A confirmation over the sign-in page: it receives an argument and the page's controller.
    if (name == QLatin1String("TestConfirmDialog")) {
        RouteSpec route;
        route.name = name;
        route.view = QUrl(QStringLiteral("qrc:/qt/qml/TelvanoTest/TestConfirmDialog.qml"));
        route.viewProperties = { QStringLiteral("loginBloc"), QStringLiteral("navigator") };
        return route;
    }
    return std::nullopt;
}

RouteStackModel *QuickTestApp::routeStack()
{
    // Without a context the result is null, and the next call tries again; once built, the same
    // model is returned until dropRoutes().
    if (!m_routes && m_env.context) {
        std::vector<Provider> providers;
        providers.push_back(
            share<AppNavigator>(QStringLiteral("navigator"), [this](RouteScope &) { return navigator(); }));
        m_rootScope = std::make_unique<RouteScope>(m_env.context.get(), std::move(providers));
        m_routes = std::make_unique<RouteStackModel>(m_env.context.get(), &lookupRoute, m_rootScope.get());
        QQmlEngine::setObjectOwnership(m_routes.get(), QQmlEngine::CppOwnership);
    }
    return m_routes.get();
}

QStringList QuickTestApp::observedHistory() const
{
    return m_env.context ? m_env.context->routeObserver().history() : QStringList();
}

void QuickTestApp::dropRoutes()
{
    // The model goes first, because it was given a raw pointer to the root scope.
    m_routes.reset();
    if (m_rootScope)
        test::runTask(m_rootScope->close());
    m_rootScope.reset();
}

bool QuickTestApp::setFault(const QString &key, const QString &faultJson)
{
    // Text that is not valid JSON makes the parser throw before the service is asked.
    return m_service.setFault(key, Json::parse(faultJson.toStdString()));
}

bool QuickTestApp::resetService()
{
    return m_service.reset();
}

int QuickTestApp::browserLaunches() const
{
    return int(m_opener.addresses().size());
}
