/*
 * Provides the power dialer's controller to a route. The returned provider carries a factory that
 * runs at the first lookup: it gathers the repositories from the scope's context, builds the
 * controller and connects its page requests to the app's navigator.
 */
#include "bloc/power_dialer/power_dialer_routes.h"

#include "bloc/bloc/navigation_requests.h"
#include "bloc/power_dialer/power_dialer_bloc.h"
#include "bloc/provider/app_context.h"
#include "repositories/events_repository.h"
#include "repositories/power_dialer_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"

namespace qv {

Provider powerDialerBlocProvider(TimerSource *timers)
{
    // The clock is captured as a bare pointer and first used when the factory runs, so a non-null
    // one must still exist at that lookup.
    return provide<PowerDialerBloc>(QStringLiteral("powerDialerBloc"), [timers](RouteScope &scope) {
        AppContext &context = scope.context();
        PowerDialerCollaborators c;
        c.powerDialer = context.repository<PowerDialerRepository>();
        c.users = context.repository<UserRepository>();
        c.telephonyData = context.repository<TelephonyDataStoreRepository>();
        c.settings = context.repository<SettingsRepository>();
        c.events = context.repository<EventsRepository>();
        auto bloc = std::make_unique<PowerDialerBloc>(c, timers);
        // The call page of a dialled row is a request the navigator carries out.
        followNavigationRequests(bloc.get(), &context.navigator());
        return bloc;
    });
}

} // namespace qv
