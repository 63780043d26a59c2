/*
 * Assembles the main page's controller from three sources: the route scope gives the telephony
 * controller and the session, the application context gives the repositories, and the caller gives
 * the environment. The work sits in a factory that runs later, with the scope it is handed. Inside
 * it the order matters: collaborators and environment are finished first, because the constructor
 * takes both, and only then is the controller tied to the navigator and told to apply the
 * settings.
 */
#include "bloc/core/core_routes.h"

#include "bloc/bloc/navigation_requests.h"
#include "bloc/core/core_bloc.h"
#include "bloc/core/core_session.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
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

Provider coreBlocProvider(CoreEnvironment environment, CoreEnvironmentCompletion complete)
{
    // Both arguments are captured by value, since the factory runs after this function has
    // returned.
    return provide<CoreBloc>(QStringLiteral("coreBloc"), [environment, complete](RouteScope &scope) {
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
        c.session = scope.get<CoreSession>();
        // The captured environment is const inside this lambda, so the additions go into a local
        // copy and the caller's values stay as they were given.
        CoreEnvironment env = environment;
        if (!env.routeObserver)
            env.routeObserver = &context.routeObserver();
        // Skipped when empty, as by default: calling an empty std::function throws. It runs after
        // the observer is filled in, so it sees that value and may replace it.
        if (complete)
            complete(scope, env);
        auto bloc = std::make_unique<CoreBloc>(c, env);
        // Its dialogs and the call page's opening are requests the navigator carries out.
        followNavigationRequests(bloc.get(), &context.navigator());
        // Comes after the navigator is attached, so a request raised while the settings are
        // applied already has its listener.
        bloc->applyAppSettings();
        return bloc;
    });
}

} // namespace qv
