/*
 * Builds the routes of the two contact pages and opens those pages. Both routes come from one
 * builder and differ in their name and in the view derived from it; each provides its own
 * ContactPageController. The client's page can also be opened with a callback: it then closes with
 * a map made by clientRemovedResult(), from which removedClientOf() reads the id, so the two must
 * agree on the key and the value's shape.
 */
#include "bloc/contact_page/contact_page_routes.h"

#include "app/app_routes.h"
#include "bloc/contact_page/contact_page_controller.h"
#include "bloc/contact_page_client_action/client_card_openers.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/mini_crm_repository.h"
#include "repositories/telephony_data_store_repository.h"

namespace qv {

namespace {

const QString kRemovedClientKey = QStringLiteral("removedClientId");

Provider controllerProvider()
{
    return provide<ContactPageController>(QStringLiteral("contactPageController"), [](RouteScope &scope) {
        AppContext &context = scope.context();
        ContactPageController::Collaborators c;
        c.voip = scope.get<VoIPBloc>();
        c.navigator = &context.navigator();
        c.telephonyData = context.repository<TelephonyDataStoreRepository>();
        MiniCrmRepository *miniCrm = context.repository<MiniCrmRepository>();
        // Without a mini-CRM repository the gateway is still built, with a null provider; its
        // operations then throw when they are called.
        c.gateway = std::make_unique<ClientFormGateway>(
            std::make_shared<UserDataProvider>(context.storage()), miniCrm ? miniCrm->provider() : nullptr);
        return std::make_unique<ContactPageController>(std::move(c));
    });
}

RouteSpec pageRoute(const QString &name)
{
    RouteSpec route;
    route.name = name;
    // The route's name doubles as the QML file's name, so the two have to be renamed together.
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/ContactPage/") + name + QStringLiteral(".qml"));
    route.providers.push_back(controllerProvider());
    route.viewProperties = { QStringLiteral("contactPageController") };
    return route;
}

} // namespace

RouteSpec contactPageRoute()
{
    return pageRoute(AppRoutes::contactPage);
}

RouteSpec contactPageClientRoute()
{
    return pageRoute(AppRoutes::contactPageClient);
}

int openContactPage(AppNavigator &navigator, const ContactPageArgs &args)
{
    return navigator.push(AppRoutes::contactPage, { { QStringLiteral("args"), QVariant::fromValue(args) } });
}

int openContactPageClient(AppNavigator &navigator, const ContactPageClientArgs &args)
{
    return navigator.push(
        AppRoutes::contactPageClient, { { QStringLiteral("args"), QVariant::fromValue(args) } });
}

int openContactPageClient(AppNavigator &navigator, const ContactPageClientArgs &args, QObject *context,
    std::function<void(qint64 clientId)> onRemoved)
{
    const int routeId = openContactPageClient(navigator, args);
    if (!onRemoved)
        return routeId;
    // The page has to be pushed first, because the watch needs the route id that the push returns.
    whenRouteClosed(navigator, routeId, context, [onRemoved = std::move(onRemoved)](const QVariant &result) {
        if (const std::optional<qint64> id = removedClientOf(result))
            onRemoved(*id);
    });
    return routeId;
}

QVariant clientRemovedResult(qint64 clientId)
{
    return QVariantMap { { kRemovedClientKey, clientId } };
}

std::optional<qint64> removedClientOf(const QVariant &result)
{
    // A dismissed page's invalid result, or a plain bool, ends here.
    if (result.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant id = result.toMap().value(kRemovedClientKey);
    // Without this test a map lacking the key would turn into client id 0.
    if (!id.isValid())
        return std::nullopt;
    return id.toLongLong();
}

} // namespace qv
