#include "bloc/settings/voip/voip_settings_routes.h"

#include "bloc/core/core_bloc.h"
#include "bloc/settings/frame/settings_navigation.h"
#include "bloc/settings/voip/voip_settings_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/authentication_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"

namespace qv {

RouteSpec voIPSettingsRoute()
{
    RouteSpec route;
    route.name = QStringLiteral("VoIPSettingsView");
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Settings/voip/VoIPSettingsView.qml"));
    route.providers.push_back(
        provide<VoIPSettingsBloc>(QStringLiteral("voIPSettingsBloc"), [](RouteScope &scope) {
            AppContext &context = scope.context();
            return std::make_unique<VoIPSettingsBloc>(context.repository<SettingsRepository>(),
                context.repository<UserRepository>(), context.repository<AuthenticationRepository>(),
                scope.get<VoIPBloc>());
        }));
    // The way out: it asks the main page's controller to send the settings, then closes the page.
    route.providers.push_back(
        provide<SettingsNavigation>(QStringLiteral("settingsNavigation"), [](RouteScope &scope) {
            return std::make_unique<SettingsNavigation>(scope.get<CoreBloc>(), &scope.context().navigator());
        }));
    route.viewProperties = { QStringLiteral("voIPSettingsBloc"), QStringLiteral("coreBloc"),
        QStringLiteral("settingsNavigation") };
    return route;
}

} // namespace qv
