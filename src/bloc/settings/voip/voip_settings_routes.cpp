/*
 * Defines the VoIP settings page's route and the factory that wires its controller to the
 * repositories and to telephony.
 */
#include "bloc/settings/voip/voip_settings_routes.h"
#include "app/app_routes.h"

#include "bloc/provider/app_context.h"
#include "bloc/settings/frame/settings_page_route.h"
#include "bloc/settings/voip/voip_settings_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/authentication_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"

namespace qv {

RouteSpec voIPSettingsRoute()
{
    return settingsPageRoute({ .name = AppRoutes::voipSettings,
        .file = QStringLiteral("voip/VoIPSettingsView.qml"),
        .content = provide<VoIPSettingsBloc>(QStringLiteral("voIPSettingsBloc"), [](RouteScope &scope) {
            AppContext &context = scope.context();
            // The repositories come from the application context, but the telephony controller
            // comes from the route's scope. When it is null the page still edits settings, and
            // applyChanges() just logs a warning.
            return std::make_unique<VoIPSettingsBloc>(context.repository<SettingsRepository>(),
                context.repository<UserRepository>(), context.repository<AuthenticationRepository>(),
                scope.get<VoIPBloc>());
        }) });
}

} // namespace qv
