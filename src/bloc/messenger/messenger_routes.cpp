/*
 * Makes the dialogue list's controller for a route out of the repositories in the app context and
 * the CoreBloc already in the route's scope.
 */
#include "bloc/messenger/messenger_routes.h"

#include "bloc/core/core_bloc.h"
#include "bloc/messenger/messenger_bloc.h"
#include "bloc/provider/app_context.h"
#include "repositories/events_repository.h"
#include "repositories/media_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/user_repository.h"

namespace qv {

Provider messengerBlocProvider()
{
    return provide<MessengerBloc>(QStringLiteral("messengerBloc"), [](RouteScope &scope) {
        AppContext &context = scope.context();
        auto bloc = std::make_unique<MessengerBloc>(context.repository<UserRepository>(),
            context.repository<MessengerAPIRepository>(), context.repository<MediaRepository>(),
            context.repository<EventsRepository>(), scope.get<CoreBloc>());
        // Loading is asked for before the scope gets the controller, so no page has to start it.
        bloc->load();
        return bloc;
    });
}

} // namespace qv
