#include "bloc/call/call_routes.h"
#include "app/app_routes.h"

#include "bloc/call/call_page_actions.h"
#include "bloc/inside_info/inside_info_routes.h"
#include "bloc/inside_info_crm/inside_info_crm_bloc.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"

namespace qv {

RouteSpec callViewRoute()
{
    RouteSpec route;
    route.name = AppRoutes::call;
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Call/CallView.qml"));
    // The caller's CRM card and visitor sessions are the page's own; the calls are the
    // opener's (the telephony controller and the others come from the route below).
    route.providers.push_back(insideInfoCrmBlocProvider());
    route.providers.push_back(insideInfoQevBlocProvider());
    route.providers.push_back(
        provide<CallPageActions>(QStringLiteral("callPageActions"), [](RouteScope &scope) {
            CallPageActions::Collaborators c;
            c.voip = scope.get<VoIPBloc>();
            c.navigator = &scope.context().navigator();
            c.crmPanel = scope.get<InsideInfoCRMBloc>();
            return std::make_unique<CallPageActions>(std::move(c));
        }));
    route.viewProperties = { QStringLiteral("voipBloc"), QStringLiteral("coreBloc"),
        QStringLiteral("powerDialerBloc"), QStringLiteral("navigator"), QStringLiteral("callPageActions"),
        QStringLiteral("insideInfoCRMBloc"), QStringLiteral("insideInfoQEVBloc") };
    return route;
}

} // namespace qv
