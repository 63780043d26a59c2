/*
 * Pairs the permission centre's QML page with its bloc. The bloc is made without an executable, so
 * the autostart and link entries it writes start the program that is running now.
 */
#include "bloc/settings/permission_center/permission_center_settings_routes.h"
#include "app/app_routes.h"

#include "bloc/provider/app_context.h"
#include "bloc/settings/frame/settings_page_route.h"
#include "bloc/settings/permission_center/permission_center_settings_bloc.h"

namespace qv {

RouteSpec permissionCenterSettingsRoute()
{
    return settingsPageRoute({ .name = AppRoutes::permissionCenterSettings,
        .file = QStringLiteral("permission_center/PermissionCenterSettingsView.qml"),
        .content = provide<PermissionCenterSettingsBloc>(QStringLiteral("permissionCenterSettingsBloc"),
            [](RouteScope &) { return std::make_unique<PermissionCenterSettingsBloc>(); }) });
}

} // namespace qv
