/*
 * Defines the user debug page's route: its QML file and a factory that makes the controller over
 * the application's log.
 */
#include "bloc/settings/user_debug/settings_debug_routes.h"
#include "app/app_routes.h"

#include "bloc/settings/frame/settings_page_route.h"
#include "bloc/settings/user_debug/settings_debug_bloc.h"

namespace qv {

RouteSpec settingsDebugRoute()
{
    // The factory ignores its scope, since DebugLogAccess::application() is all the controller
    // needs.
    return settingsPageRoute({ .name = AppRoutes::settingsDebug,
        .file = QStringLiteral("user_debug/SettingsDebugView.qml"),
        .content = provide<SettingsDebugBloc>(QStringLiteral("settingsDebugBloc"),
            [](RouteScope &) { return std::make_unique<SettingsDebugBloc>(DebugLogAccess::application()); }),
        .withCore = false });
}

} // namespace qv
