/*
 * Pairs the power dialer's QML page with its bloc.
 */
#include "bloc/settings/power_dialer/power_dialer_settings_routes.h"
#include "app/app_routes.h"

#include "bloc/provider/app_context.h"
#include "bloc/settings/frame/settings_page_route.h"
#include "bloc/settings/power_dialer/power_dialer_settings_bloc.h"
#include "repositories/settings_repository.h"

namespace qv {

RouteSpec powerDialerSettingsRoute()
{
    return settingsPageRoute({ .name = AppRoutes::powerDialerSettings,
        .file = QStringLiteral("power_dialer/PowerDialerSettingsView.qml"),
        .content
        = provide<PowerDialerSettingsBloc>(QStringLiteral("powerDialerSettingsBloc"), [](RouteScope &scope) {
              // The repository comes from the application context, so the bloc edits the shared
              // settings; it holds a plain pointer, and the repository must outlive it.
              return std::make_unique<PowerDialerSettingsBloc>(
                  scope.context().repository<SettingsRepository>());
          }) });
}

} // namespace qv
