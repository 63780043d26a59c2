/*
 * Assembles the caller information page as a RouteSpec: a QML view plus two providers, one for
 * each panel's controller. Each provider carries a factory that takes its repositories from the
 * AppContext of the route scope it is given, so a page that needs just one panel can use that
 * provider alone. The controller names link the providers to the view and have to stay identical
 * in both places. Opening the page is a push of the route's name with the arguments packed into a
 * variant.
 */
#include "bloc/inside_info/inside_info_routes.h"

#include "app/app_routes.h"
#include "bloc/inside_info_crm/inside_info_crm_bloc.h"
#include "bloc/inside_info_qev/inside_info_qev_bloc.h"
#include "bloc/provider/app_context.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/caller_information_repository.h"
#include "repositories/events_repository.h"
#include "repositories/inside_info_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"

namespace qv {

namespace {

// Makes a new repository on each call, so the two controllers never share one. The shared pointer
// keeps it alive as long as its controller holds it.
std::shared_ptr<CallerInformationRepository> callerInformation(AppContext &context)
{
    return std::make_shared<CallerInformationRepository>(context.repository<InsideInfoRepository>(),
        std::make_shared<UserDataProvider>(context.storage()),
        std::make_shared<SettingsDataProvider>(context.storage()));
}

} // namespace

Provider insideInfoCrmBlocProvider()
{
    return provide<InsideInfoCRMBloc>(QStringLiteral("insideInfoCRMBloc"), [](RouteScope &scope) {
        AppContext &context = scope.context();
        return std::make_unique<InsideInfoCRMBloc>(callerInformation(context),
            context.repository<TelephonyDataStoreRepository>(), context.repository<UserRepository>(),
            context.repository<EventsRepository>());
    });
}

Provider insideInfoQevBlocProvider()
{
    // The clock argument is left out here, so the controller falls back to the current UTC time.
    return provide<InsideInfoQEVBloc>(QStringLiteral("insideInfoQEVBloc"), [](RouteScope &scope) {
        AppContext &context = scope.context();
        return std::make_unique<InsideInfoQEVBloc>(callerInformation(context),
            context.repository<SettingsRepository>(), context.repository<EventsRepository>());
    });
}

RouteSpec insideInfoRoute()
{
    RouteSpec route;
    route.name = AppRoutes::insideInfo;
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/InsideInfo/InsideInfoView.qml"));
    route.providers.push_back(insideInfoCrmBlocProvider());
    route.providers.push_back(insideInfoQevBlocProvider());
    // These must match the names given to provide() above, letter for letter.
    route.viewProperties = { QStringLiteral("insideInfoCRMBloc"), QStringLiteral("insideInfoQEVBloc") };
    return route;
}

int openInsideInfo(AppNavigator &navigator, const InsideInfoArgs &args)
{
    // The whole struct travels as one variant under the key "args".
    return navigator.push(AppRoutes::insideInfo, { { QStringLiteral("args"), QVariant::fromValue(args) } });
}

} // namespace qv
