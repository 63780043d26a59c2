#include "bloc/call/call_routes.h"

namespace qv {

RouteSpec callViewRoute()
{
    RouteSpec route;
    route.name = QStringLiteral("CallView");
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Call/CallView.qml"));
    // The opener's controllers, not new ones: the page acts on the main page's calls.
    route.viewProperties
        = { QStringLiteral("voipBloc"), QStringLiteral("coreBloc"), QStringLiteral("navigator") };
    return route;
}

} // namespace qv
