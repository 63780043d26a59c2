#include "bloc/settings/power_dialer/power_dialer_settings_routes.h"

#include "bloc/core/core_bloc.h"
#include "bloc/settings/frame/settings_navigation.h"
#include "bloc/settings/power_dialer/power_dialer_settings_bloc.h"
#include "repositories/settings_repository.h"

namespace qv {

RouteSpec powerDialerSettingsRoute()
{
    RouteSpec route;
    route.name = QStringLiteral("PowerDialerSettingsView");
    route.view
        = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Settings/power_dialer/PowerDialerSettingsView.qml"));
    route.providers.push_back(
        provide<PowerDialerSettingsBloc>(QStringLiteral("powerDialerSettingsBloc"), [](RouteScope &scope) {
            return std::make_unique<PowerDialerSettingsBloc>(
                scope.context().repository<SettingsRepository>());
        }));
    // The way out: it asks the main page's controller to send the settings, then closes the page.
    route.providers.push_back(
        provide<SettingsNavigation>(QStringLiteral("settingsNavigation"), [](RouteScope &scope) {
            return std::make_unique<SettingsNavigation>(scope.get<CoreBloc>(), &scope.context().navigator());
        }));
    route.viewProperties = { QStringLiteral("powerDialerSettingsBloc"), QStringLiteral("coreBloc"),
        QStringLiteral("settingsNavigation") };
    return route;
}

} // namespace qv
