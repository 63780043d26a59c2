/*
 * Describes the splash page's route by its name and QML view, without providers.
 */
#include "bloc/splash/splash_routes.h"
#include "app/app_routes.h"

namespace qv {

RouteSpec splashRoute()
{
    RouteSpec route;
    route.name = AppRoutes::splash;
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Splash/SplashPage.qml"));
    return route;
}

} // namespace qv
