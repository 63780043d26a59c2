/*
 * Builds the route specs of the settings menu and its pages. Each spec pairs a QML file with a
 * provider, whose factory creates the page's controller from the route scope: repositories come
 * from the scope's context, and another controller from the scope itself. The provider's name is
 * the one under which the controller is offered to QML, so the two must be changed together.
 */
#include "bloc/settings/menu/settings_routes.h"
#include "app/app_routes.h"

#include "app/app_version.h"
#include "bloc/core/core_bloc.h"
#include "bloc/settings/application/application_settings_bloc.h"
#include "bloc/settings/call_history/call_history_settings_bloc.h"
#include "bloc/settings/frame/settings_page_route.h"
#include "bloc/settings/media/media_settings_bloc.h"
#include "bloc/settings/menu/settings_menu.h"
#include "bloc/settings/notifications/notifications_and_sounds_settings_bloc.h"
#include "bloc/settings/ostrel/ostrel_settings_bloc.h"
#include "repositories/media_repository.h"
#include "repositories/settings_repository.h"

namespace qv {

RouteSpec settingsViewRoute()
{
    // The menu's controller needs just the build's name, and this is the one route here that turns
    // withCore off; the others leave it at its default.
    return settingsPageRoute({ .name = AppRoutes::settings,
        .file = QStringLiteral("menu/SettingsView.qml"),
        .content = provide<SettingsMenu>(QStringLiteral("settingsMenu"),
            [](RouteScope &) { return std::make_unique<SettingsMenu>(appVersion.displayName()); }),
        .withCore = false });
}

Provider applicationSettingsBlocProvider()
{
    // Kept apart from the route below because the main page uses the same provider for a
    // controller of its own. The factory makes a new object on each run, so the two share stored
    // settings through the repository, not controller state.
    return provide<ApplicationSettingsBloc>(QStringLiteral("applicationSettingsBloc"), [](RouteScope &scope) {
        return std::make_unique<ApplicationSettingsBloc>(scope.context().repository<SettingsRepository>());
    });
}

RouteSpec applicationSettingsRoute()
{
    return settingsPageRoute({ .name = AppRoutes::applicationSettings,
        .file = QStringLiteral("application/ApplicationSettingsView.qml"),
        .content = applicationSettingsBlocProvider() });
}

RouteSpec notificationsAndSoundsSettingsRoute()
{
    return settingsPageRoute({ .name = AppRoutes::notificationsAndSoundsSettings,
        .file = QStringLiteral("notifications/NotificationsAndSoundsSettingsView.qml"),
        .content = provide<NotificationsAndSoundsSettingsBloc>(
            QStringLiteral("notificationsAndSoundsSettingsBloc"), [](RouteScope &scope) {
                // The core controller is looked up in the scope and not created here: the page
                // must follow and change the device selection that the main page holds.
                return std::make_unique<NotificationsAndSoundsSettingsBloc>(
                    scope.context().repository<SettingsRepository>(), scope.get<CoreBloc>());
            }) });
}

RouteSpec mediaSettingsRoute()
{
    RouteSpec route = settingsPageRoute({ .name = AppRoutes::mediaSettings,
        .file = QStringLiteral("media/MediaSettingsView.qml"),
        .content = provide<MediaSettingsBloc>(QStringLiteral("mediaSettingsBloc"), [](RouteScope &scope) {
            return std::make_unique<MediaSettingsBloc>(scope.context().repository<MediaRepository>(),
                scope.context().repository<SettingsRepository>());
        }) });
    // The page asks before it clears, in a dialog route of its own.
    route.viewProperties << QStringLiteral("navigator");
    // The property is appended to the finished spec, which keeps whatever view properties the
    // shared page builder has already set.
    return route;
}

RouteSpec ostrelSettingsRoute()
{
    return settingsPageRoute({ .name = AppRoutes::ostrelSettings,
        .file = QStringLiteral("ostrel/OstrelSettingsView.qml"),
        .content = provide<OstrelSettingsBloc>(QStringLiteral("ostrelSettingsBloc"), [](RouteScope &scope) {
            return std::make_unique<OstrelSettingsBloc>(scope.context().repository<SettingsRepository>());
        }) });
}

RouteSpec callHistorySettingsRoute()
{
    // Named after the settings group it edits, as the main page records it.
    return settingsPageRoute({ .name = AppRoutes::callHistorySettings,
        .file = QStringLiteral("call_history/CallHistorySettingsView.qml"),
        .content
        = provide<CallHistorySettingsBloc>(QStringLiteral("callHistorySettingsBloc"), [](RouteScope &scope) {
              return std::make_unique<CallHistorySettingsBloc>(
                  scope.context().repository<SettingsRepository>());
          }) });
}

} // namespace qv
