/*
 * Connects the client form to the app's navigation: a route pairs the QML page with the provider
 * that builds its controller, and opening the form pushes that route by name. The controller's
 * parts come from the app context, except the VoIP controller, which is looked up in the route's
 * scope. The form's arguments take no part in building the controller; they travel with the push.
 */
#include "bloc/contact_page_client_action/contact_page_client_action_routes.h"

#include "app/app_routes.h"
#include "bloc/contact_page_client_action/contact_page_client_action_bloc.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/events_repository.h"
#include "repositories/mini_crm_repository.h"
#include "repositories/telephony_data_store_repository.h"

namespace qv {

Provider contactPageClientActionBlocProvider()
{
    return provide<ContactPageClientActionBloc>(
        QStringLiteral("contactPageClientActionBloc"), [](RouteScope &scope) {
            AppContext &context = scope.context();
            ContactPageClientActionBloc::Collaborators c;
            c.events = context.repository<EventsRepository>();
            MiniCrmRepository *miniCrm = context.repository<MiniCrmRepository>();
            // The gateway is built even when there is no mini-CRM repository; it then gets a null
            // provider.
            c.gateway
                = std::make_unique<ClientFormGateway>(std::make_shared<UserDataProvider>(context.storage()),
                    miniCrm ? miniCrm->provider() : nullptr);
            c.voip = scope.get<VoIPBloc>();
            c.telephonyData = context.repository<TelephonyDataStoreRepository>();
            c.navigator = &context.navigator();
            return std::make_unique<ContactPageClientActionBloc>(std::move(c));
        });
}

RouteSpec contactPageClientActionRoute()
{
    RouteSpec route;
    route.name = AppRoutes::contactPageClientAction;
    route.view
        = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/ContactPageClientAction/ContactPageClientActionView.qml"));
    route.providers.push_back(contactPageClientActionBlocProvider());
    // The first name must stay the same as the one given to provide() above.
    route.viewProperties = { QStringLiteral("contactPageClientActionBloc"), QStringLiteral("navigator") };
    return route;
}

int openContactPageClientAction(AppNavigator &navigator, const ContactPageClientActionArgs &args)
{
    return navigator.push(
        AppRoutes::contactPageClientAction, { { QStringLiteral("args"), QVariant::fromValue(args) } });
}

} // namespace qv
