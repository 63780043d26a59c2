#include "bloc/settings/user_debug/settings_debug_routes.h"

#include "bloc/settings/about/about_routes.h"
#include "bloc/settings/user_debug/settings_debug_bloc.h"

namespace qv {

RouteSpec settingsDebugRoute()
{
    RouteSpec route;
    route.name = QStringLiteral("SettingsDebugView");
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Settings/user_debug/SettingsDebugView.qml"));
    route.providers.push_back(provide<SettingsDebugBloc>(QStringLiteral("settingsDebugBloc"),
        [](RouteScope &) { return std::make_unique<SettingsDebugBloc>(DebugLogAccess::application()); }));
    route.providers.push_back(infoPagesNavigationProvider());
    route.viewProperties = { QStringLiteral("settingsDebugBloc"), QStringLiteral("settingsNavigation") };
    return route;
}

} // namespace qv
