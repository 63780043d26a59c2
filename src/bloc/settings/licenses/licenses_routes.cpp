/*
 * Declares the routes of the licence list and of a single licence's text, both served by a
 * LicensesList with different contents.
 */
#include "bloc/settings/licenses/licenses_routes.h"
#include "app/app_routes.h"

#include "bloc/settings/licenses/licenses_list.h"

namespace qv {

RouteSpec licensesViewRoute()
{
    RouteSpec route;
    route.name = AppRoutes::licenses;
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Settings/licenses/LicensesView.qml"));
    route.providers.push_back(provide<LicensesList>(QStringLiteral("licensesList"), [](RouteScope &scope) {
        return std::make_unique<LicensesList>(ThirdPartyLicenses::records(), &scope.context().navigator());
    }));
    route.viewProperties = { QStringLiteral("licensesList") };
    return route;
}

RouteSpec licenceDetailRoute()
{
    RouteSpec route;
    route.name = AppRoutes::licenceDetail;
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Settings/licenses/LicenceDetailPage.qml"));
    route.providers.push_back(
        provide<LicensesList>(QStringLiteral("licenceNavigation"), [](RouteScope &scope) {
            // The list is empty because title and text come with the push from LicensesList::open.
            // With no records, open() returns at once and leave() is what remains useful here.
            return std::make_unique<LicensesList>(QList<LicenseRecord> {}, &scope.context().navigator());
        }));
    // Matches the provider's name above, through which the view receives the object.
    route.viewProperties = { QStringLiteral("licenceNavigation") };
    return route;
}

} // namespace qv
