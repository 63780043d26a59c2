#include "bloc/settings/menu/settings_routes.h"

#include "app/app_version.h"
#include "bloc/core/core_bloc.h"
#include "bloc/settings/application/application_settings_bloc.h"
#include "bloc/settings/call_history/call_history_settings_bloc.h"
#include "bloc/settings/frame/settings_navigation.h"
#include "bloc/settings/media/media_settings_bloc.h"
#include "bloc/settings/menu/settings_menu.h"
#include "bloc/settings/notifications/notifications_and_sounds_settings_bloc.h"
#include "bloc/settings/ostrel/ostrel_settings_bloc.h"
#include "repositories/media_repository.h"
#include "repositories/settings_repository.h"

namespace qv {

namespace {

QUrl viewFile(const QString &relative)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Settings/") + relative);
}

Provider navigationProvider()
{
    return provide<SettingsNavigation>(QStringLiteral("settingsNavigation"), [](RouteScope &scope) {
        return std::make_unique<SettingsNavigation>(scope.get<CoreBloc>(), &scope.context().navigator());
    });
}

/// A settings page: its controller under `blocName`, the main page's controller and the
/// page's way out (which sends the settings to the service).
RouteSpec settingsPage(const QString &name, const QString &file, Provider bloc)
{
    RouteSpec route;
    route.name = name;
    route.view = viewFile(file);
    const QString blocName = bloc.name;
    route.providers.push_back(std::move(bloc));
    route.providers.push_back(navigationProvider());
    route.viewProperties = { blocName, QStringLiteral("coreBloc"), QStringLiteral("settingsNavigation") };
    return route;
}

} // namespace

RouteSpec settingsViewRoute()
{
    RouteSpec route;
    route.name = QStringLiteral("SettingsView");
    route.view = viewFile(QStringLiteral("menu/SettingsView.qml"));
    route.providers.push_back(provide<SettingsMenu>(QStringLiteral("settingsMenu"),
        [](RouteScope &) { return std::make_unique<SettingsMenu>(appVersion.displayName()); }));
    route.providers.push_back(navigationProvider());
    route.viewProperties = { QStringLiteral("settingsMenu"), QStringLiteral("settingsNavigation") };
    return route;
}

Provider applicationSettingsBlocProvider()
{
    return provide<ApplicationSettingsBloc>(QStringLiteral("applicationSettingsBloc"), [](RouteScope &scope) {
        return std::make_unique<ApplicationSettingsBloc>(scope.context().repository<SettingsRepository>());
    });
}

RouteSpec applicationSettingsRoute()
{
    return settingsPage(QStringLiteral("ApplicationSettingsView"),
        QStringLiteral("application/ApplicationSettingsView.qml"),
        provide<ApplicationSettingsBloc>(QStringLiteral("applicationSettingsBloc"), [](RouteScope &scope) {
            return std::make_unique<ApplicationSettingsBloc>(
                scope.context().repository<SettingsRepository>());
        }));
}

RouteSpec notificationsAndSoundsSettingsRoute()
{
    return settingsPage(QStringLiteral("NotificationsAndSoundsSettingsView"),
        QStringLiteral("notifications/NotificationsAndSoundsSettingsView.qml"),
        provide<NotificationsAndSoundsSettingsBloc>(
            QStringLiteral("notificationsAndSoundsSettingsBloc"), [](RouteScope &scope) {
                return std::make_unique<NotificationsAndSoundsSettingsBloc>(
                    scope.context().repository<SettingsRepository>(), scope.get<CoreBloc>());
            }));
}

RouteSpec mediaSettingsRoute()
{
    return settingsPage(QStringLiteral("MediaSettingsView"), QStringLiteral("media/MediaSettingsView.qml"),
        provide<MediaSettingsBloc>(QStringLiteral("mediaSettingsBloc"), [](RouteScope &scope) {
            return std::make_unique<MediaSettingsBloc>(scope.context().repository<MediaRepository>(),
                scope.context().repository<SettingsRepository>());
        }));
}

RouteSpec ostrelSettingsRoute()
{
    return settingsPage(QStringLiteral("OstrelSettingsView"), QStringLiteral("ostrel/OstrelSettingsView.qml"),
        provide<OstrelSettingsBloc>(QStringLiteral("ostrelSettingsBloc"), [](RouteScope &scope) {
            return std::make_unique<OstrelSettingsBloc>(scope.context().repository<SettingsRepository>());
        }));
}

RouteSpec callHistorySettingsRoute()
{
    // Named after the settings group it edits, as the main page records it.
    return settingsPage(QStringLiteral("CallHistorySettings"),
        QStringLiteral("call_history/CallHistorySettingsView.qml"),
        provide<CallHistorySettingsBloc>(QStringLiteral("callHistorySettingsBloc"), [](RouteScope &scope) {
            return std::make_unique<CallHistorySettingsBloc>(
                scope.context().repository<SettingsRepository>());
        }));
}

} // namespace qv
