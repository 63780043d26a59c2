#include "bloc/core/core_routes.h"

namespace qv {

RouteSpec coreRoute()
{
    RouteSpec route;
    route.name = QStringLiteral("/core");
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Core/CorePlaceholderPage.qml"));
    route.viewProperties = { QStringLiteral("authenticationBloc"), QStringLiteral("coreSession") };
    return route;
}

} // namespace qv
