#include "bloc/sms_messenger_dialog_chat/sms_messenger_dialog_chat_routes.h"

#include "bloc/core/core_bloc.h"
#include "bloc/provider/app_context.h"
#include "bloc/sms_messenger_dialog_chat/sms_messenger_dialog_chat_bloc.h"
#include "repositories/events_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/mini_crm_repository.h"
#include "repositories/user_repository.h"

namespace qv {

namespace {

// Providers do not receive the route's arguments: they are read from the newest route of
// this name on the stack, which is the one whose view is being made.
QVariantMap argumentsOf(AppContext &context, const QString &routeName)
{
    const auto &routes = context.navigator().routes();
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        if (it->name == routeName)
            return it->arguments;
    }
    return {};
}

} // namespace

RouteSpec smsMessengerDialogChatRoute()
{
    RouteSpec route;
    route.name = QStringLiteral("SMSMessengerDialogChatView");
    route.view
        = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/SmsMessengerDialogChat/SMSMessengerDialogChatView.qml"));
    route.providers.push_back(provide<SMSMessengerDialogChatBloc>(
        QStringLiteral("smsMessengerDialogChatBloc"), [](RouteScope &scope) {
            AppContext &context = scope.context();
            const QVariantMap arguments = argumentsOf(context, QStringLiteral("SMSMessengerDialogChatView"));
            auto bloc = std::make_unique<SMSMessengerDialogChatBloc>(
                arguments.value(QStringLiteral("phone")).toString(), context.repository<UserRepository>(),
                context.repository<MessengerAPIRepository>(), context.repository<EventsRepository>(),
                context.repository<MiniCrmRepository>(), scope.get<CoreBloc>());
            bloc->load();
            return bloc;
        }));
    route.viewProperties = { QStringLiteral("smsMessengerDialogChatBloc") };
    return route;
}

} // namespace qv
