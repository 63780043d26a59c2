/*
 * Builds the description of the SMS chat page: its name, its QML view, a provider for the page's
 * controller and the names of the properties the view is given. When the provider's factory runs,
 * it takes the repositories and the navigator from the scope's context and the phone number from
 * the route's arguments, and hands back a controller that has already been told to load.
 */
#include "bloc/sms_messenger_dialog_chat/sms_messenger_dialog_chat_routes.h"
#include "app/app_routes.h"

#include "bloc/core/core_bloc.h"
#include "bloc/provider/app_context.h"
#include "bloc/sms_messenger_dialog_chat/sms_messenger_dialog_chat_bloc.h"
#include "repositories/events_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/mini_crm_repository.h"
#include "repositories/user_repository.h"

namespace qv {

RouteSpec smsMessengerDialogChatRoute()
{
    RouteSpec route;
    route.name = AppRoutes::smsMessengerDialogChat;
    route.view
        = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/SmsMessengerDialogChat/SMSMessengerDialogChatView.qml"));
    route.providers.push_back(provide<SMSMessengerDialogChatBloc>(
        QStringLiteral("smsMessengerDialogChatBloc"), [](RouteScope &scope) {
            AppContext &context = scope.context();
            const QVariantMap &arguments = scope.arguments();
            CoreBloc *core = scope.get<CoreBloc>();
            // Without a CoreBloc in the scope the event stream is null, and a missing "phone"
            // argument becomes an empty string.
            auto bloc = std::make_unique<SMSMessengerDialogChatBloc>(
                arguments.value(QStringLiteral("phone")).toString(), context.repository<UserRepository>(),
                context.repository<MessengerAPIRepository>(), context.repository<EventsRepository>(),
                context.repository<MiniCrmRepository>(), core ? core->coreEventStream() : nullptr);
            bloc->setNavigator(&context.navigator());
            // The call page names it "clientId", other openers "googleClientId".
            bloc->setVisitorClientId(
                arguments.value(QStringLiteral("clientId"), arguments.value(QStringLiteral("googleClientId")))
                    .toString());
            // Comes last, so the navigator and the visitor client id are set before the load event
            // is added.
            bloc->load();
            return bloc;
        }));
    route.viewProperties = { QStringLiteral("smsMessengerDialogChatBloc"), QStringLiteral("voipBloc"),
        QStringLiteral("navigator") };
    return route;
}

} // namespace qv
