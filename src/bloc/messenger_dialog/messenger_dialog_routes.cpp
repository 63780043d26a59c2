/*
 * Describes the dialogue chat page as data: its name, its QML view, the objects made for it and
 * the names the view receives. Building the description creates no controller; the two lambdas do
 * that when they are run with a route scope, which gives them the repositories and the page's
 * arguments. The strings given to the providers must match those in the view properties, where
 * "navigator" and "voipBloc" are listed without a provider here.
 */
#include "bloc/messenger_dialog/messenger_dialog_routes.h"
#include "app/app_routes.h"

#include "bloc/messenger_dialog/dialog_crm_settings.h"
#include "bloc/messenger_dialog/messenger_dialog_chat_bloc.h"
#include "bloc/provider/app_context.h"
#include "env/env.h"
#include "repositories/events_repository.h"
#include "repositories/inside_info_repository.h"
#include "repositories/media_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/mini_crm_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"

namespace qv {

RouteSpec messengerDialogRoute()
{
    RouteSpec route;
    route.name = AppRoutes::messengerDialog;
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/MessengerDialog/MessengerDialogView.qml"));
    route.providers.push_back(
        provide<MessengerDialogChatBloc>(QStringLiteral("messengerDialogChatBloc"), [](RouteScope &scope) {
            AppContext &context = scope.context();
            // A missing key yields an invalid QVariant, whose toString() is an empty string, so a
            // page pushed without "phone" still gets its controller.
            const QVariantMap &arguments = scope.arguments();
            MessengerDialogChatRepositories r;
            r.users = context.repository<UserRepository>();
            r.messenger = context.repository<MessengerAPIRepository>();
            r.media = context.repository<MediaRepository>();
            r.events = context.repository<EventsRepository>();
            r.miniCrm = context.repository<MiniCrmRepository>();
            r.insideInfo = context.repository<InsideInfoRepository>();
            r.settings = context.repository<SettingsRepository>();
            r.mediaStorage = QUrl(Env::veskStorage());
            auto bloc = std::make_unique<MessengerDialogChatBloc>(
                arguments.value(QStringLiteral("dialogId")).toString(),
                arguments.value(QStringLiteral("phone")).toString(),
                MessengerIntegrationsRules::fromString(
                    arguments.value(QStringLiteral("integrationName")).toString()),
                r);
            // Started before it is handed over, so the page never has to start the controller
            // itself.
            bloc->start();
            return bloc;
        }));
    // The agent's CRM settings decide the menu's card entries and the header's CRM parts,
    // whoever opened the page (the list's rows carry no user).
    route.providers.push_back(
        provide<DialogCrmSettings>(QStringLiteral("dialogCrmSettings"), [](RouteScope &scope) {
            const std::optional<User> user = scope.context().repository<UserRepository>()->getUser();
            // The pointer leads into the local optional above and is good only during this call,
            // so the constructor must take what it needs from the user and not keep the address.
            // Without a stored user it gets null.
            return std::make_unique<DialogCrmSettings>(user ? &*user : nullptr);
        }));
    // The telephony controller is the main page's: the chat's "Call" entry dials through it.
    route.viewProperties = { QStringLiteral("messengerDialogChatBloc"), QStringLiteral("navigator"),
        QStringLiteral("voipBloc"), QStringLiteral("dialogCrmSettings") };
    return route;
}

} // namespace qv
