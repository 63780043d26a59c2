#include "bloc/core/core_routes.h"

#include "bloc/core/core_bloc.h"
#include "bloc/messenger/messenger_routes.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "bloc/voip/voip_routes.h"
#include "repositories/audio_device_repository.h"
#include "repositories/authentication_repository.h"
#include "repositories/call_history_repository.h"
#include "repositories/clients_on_site_repository.h"
#include "repositories/contact_book_repository.h"
#include "repositories/events_repository.h"
#include "repositories/inside_info_repository.h"
#include "repositories/media_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/notification_taskbar_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/small_repositories.h"
#include "repositories/user_repository.h"

namespace qv {

RouteSpec coreRoute()
{
    RouteSpec route;
    route.name = QStringLiteral("/core");
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Core/CorePlaceholderPage.qml"));
    // The main page's controllers, in the order they are made: power dialer, contact book
    // (both to come), telephony, application settings, dial pad (to come), the main page's
    // own, messenger (to come).
    route.providers.push_back(voipBlocProvider());
    route.providers.push_back(coreBlocProvider());
    route.providers.push_back(messengerBlocProvider());
    route.viewProperties = { QStringLiteral("authenticationBloc"), QStringLiteral("coreSession"),
        QStringLiteral("coreBloc"), QStringLiteral("messengerBloc") };
    return route;
}

Provider coreBlocProvider(CoreEnvironment environment)
{
    return provide<CoreBloc>(QStringLiteral("coreBloc"), [environment](RouteScope &scope) {
        AppContext &context = scope.context();
        CoreCollaborators c;
        c.voip = scope.get<VoIPBloc>();
        c.users = context.repository<UserRepository>();
        c.settings = context.repository<SettingsRepository>();
        c.authentication = context.repository<AuthenticationRepository>();
        c.version = context.repository<VersionRepository>();
        c.callStatistic = context.repository<CallStatisticRepository>();
        c.events = context.repository<EventsRepository>();
        c.taskbar = context.repository<NotificationTaskbarRepository>();
        c.messenger = context.repository<MessengerAPIRepository>();
        c.media = context.repository<MediaRepository>();
        c.audioDevices = context.repository<AudioDeviceRepository>();
        c.callHistory = context.repository<CallHistoryRepository>();
        c.contactBook = context.repository<ContactBookRepository>();
        c.clientsOnSite = context.repository<ClientsOnSiteRepository>();
        c.insideInfo = context.repository<InsideInfoRepository>();
        CoreEnvironment env = environment;
        if (!env.routeObserver)
            env.routeObserver = &context.routeObserver();
        auto bloc = std::make_unique<CoreBloc>(c, env);
        bloc->applyAppSettings();
        return bloc;
    });
}

} // namespace qv
