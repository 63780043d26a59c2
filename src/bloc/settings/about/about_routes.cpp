/*
 * Describes the About page's route and how its content object is made from the build's version and
 * the surrounding scope.
 */
#include "bloc/settings/about/about_routes.h"
#include "app/app_routes.h"

#include "app/app_version.h"
#include "bloc/core/core_bloc.h"
#include "bloc/settings/about/about_info.h"
#include "bloc/settings/frame/settings_page_route.h"

#include <QDate>

namespace qv {

RouteSpec aboutViewRoute()
{
    return settingsPageRoute({ .name = AppRoutes::about,
        .file = QStringLiteral("about/AboutView.qml"),
        .content = provide<AboutInfo>(QStringLiteral("aboutInfo"),
            [](RouteScope &scope) {
                // Runs at the first lookup, which fixes the date; the CoreBloc may come from an
                // opener's scope.
                return std::make_unique<AboutInfo>(appVersion.displayName(), QDate::currentDate(),
                    scope.get<CoreBloc>(), &scope.context().navigator());
            }),
        .withCore = false,
        .withWayBack = false });
}

} // namespace qv
