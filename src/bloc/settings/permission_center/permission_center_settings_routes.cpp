#include "bloc/settings/permission_center/permission_center_settings_routes.h"

#include "bloc/core/core_bloc.h"
#include "bloc/settings/frame/settings_navigation.h"
#include "bloc/settings/permission_center/permission_center_settings_bloc.h"

namespace qv {

RouteSpec permissionCenterSettingsRoute()
{
    RouteSpec route;
    route.name = QStringLiteral("PermissionCenterSettingsView");
    route.view = QUrl(
        QStringLiteral("qrc:/qt/qml/Telvano/Settings/permission_center/PermissionCenterSettingsView.qml"));
    route.providers.push_back(
        provide<PermissionCenterSettingsBloc>(QStringLiteral("permissionCenterSettingsBloc"),
            [](RouteScope &) { return std::make_unique<PermissionCenterSettingsBloc>(); }));
    route.providers.push_back(
        provide<SettingsNavigation>(QStringLiteral("settingsNavigation"), [](RouteScope &scope) {
            return std::make_unique<SettingsNavigation>(scope.get<CoreBloc>(), &scope.context().navigator());
        }));
    route.viewProperties = { QStringLiteral("permissionCenterSettingsBloc"), QStringLiteral("coreBloc"),
        QStringLiteral("settingsNavigation") };
    return route;
}

} // namespace qv
