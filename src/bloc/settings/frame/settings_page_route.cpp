/*
 * Builds the route of a settings page from its description, adding the navigation object and the
 * main controller's property as the page asks.
 */
#include "bloc/settings/frame/settings_page_route.h"

#include "bloc/core/core_bloc.h"
#include "bloc/provider/app_context.h"
#include "bloc/settings/frame/settings_navigation.h"

namespace qv {

Provider settingsNavigationProvider()
{
    return provide<SettingsNavigation>(QStringLiteral("settingsNavigation"), [](RouteScope &scope) {
        return std::make_unique<SettingsNavigation>(scope.get<CoreBloc>(), &scope.context().navigator());
    });
}

RouteSpec settingsPageRoute(SettingsPage page)
{
    RouteSpec route;
    route.name = page.name;
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Settings/") + page.file);
    // The name is copied into the list before content is moved into the providers below; after the
    // move it could no longer be relied on.
    route.viewProperties = { page.content.name };
    route.providers.push_back(std::move(page.content));
    if (page.withCore)
        route.viewProperties << QStringLiteral("coreBloc");
    if (page.withWayBack) {
        route.providers.push_back(settingsNavigationProvider());
        route.viewProperties << QStringLiteral("settingsNavigation");
    }
    return route;
}

} // namespace qv
