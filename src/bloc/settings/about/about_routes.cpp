#include "bloc/settings/about/about_routes.h"

#include "app/app_version.h"
#include "bloc/core/core_bloc.h"
#include "bloc/settings/about/about_info.h"
#include "bloc/settings/frame/settings_navigation.h"

#include <QDate>

namespace qv {

Provider infoPagesNavigationProvider()
{
    return provide<SettingsNavigation>(QStringLiteral("settingsNavigation"), [](RouteScope &scope) {
        return std::make_unique<SettingsNavigation>(scope.get<CoreBloc>(), &scope.context().navigator());
    });
}

RouteSpec aboutViewRoute()
{
    RouteSpec route;
    route.name = QStringLiteral("AboutView");
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Settings/about/AboutView.qml"));
    route.providers.push_back(provide<AboutInfo>(QStringLiteral("aboutInfo"), [](RouteScope &scope) {
        return std::make_unique<AboutInfo>(appVersion.displayName(), QDate::currentDate(),
            scope.get<CoreBloc>(), &scope.context().navigator());
    }));
    route.viewProperties = { QStringLiteral("aboutInfo") };
    return route;
}

} // namespace qv
