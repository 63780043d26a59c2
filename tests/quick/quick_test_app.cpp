#include "quick_test_app.h"

#include "app/app_config.h"
#include "bloc/login/login_bloc.h"
#include "bloc/login/login_routes.h"
#include "bloc/provider/app_context.h"
#include "bloc/provider/route_scope.h"
#include "support/test_support.h"

#include <QDesktopServices>

using namespace qv;

QuickTestApp::QuickTestApp(QObject *parent)
    : QObject(parent)
{
    // The build stage is set first, as the program's start does.
    appConfig.ensureInitialized(std::make_shared<ProdStage>());
    // The web sign-in opens the system browser: here it only counts.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openInBrowser");
}

QuickTestApp::~QuickTestApp()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    closeScopes();
    m_env.clear();
    m_service.stop();
}

QString QuickTestApp::start()
{
    if (!m_started) {
        if (!m_env.useTemporaryHome())
            return QStringLiteral("no temporary home");
        if (!m_service.start())
            return m_service.errorText();
        m_started = true;
    }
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
    for (auto &scope : m_scopes)
        test::runTask(scope->close());
    m_scopes.clear();
}

bool QuickTestApp::setFault(const QString &key, const QString &faultJson)
{
    return m_service.setFault(key, Json::parse(faultJson.toStdString()));
}

bool QuickTestApp::resetService()
{
    return m_service.reset();
}

void QuickTestApp::openInBrowser(const QUrl &)
{
    ++m_browserLaunches;
    Q_EMIT browserLaunchesChanged();
}
