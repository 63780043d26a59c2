#include "bloc/core/core_routes.h"

#include "bloc/voip/voip_routes.h"

namespace qv {

RouteSpec coreRoute()
{
    RouteSpec route;
    route.name = QStringLiteral("/core");
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Core/CorePlaceholderPage.qml"));
    // The main page's controllers, in the order they are made: power dialer, contact book
    // (both to come), telephony.
    route.providers.push_back(voipBlocProvider());
    route.viewProperties = { QStringLiteral("authenticationBloc"), QStringLiteral("coreSession") };
    return route;
}

} // namespace qv
