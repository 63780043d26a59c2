#pragma once

#include "bloc/provider/route_scope.h"
#include "bloc/voip/voip_environment.h"

#include <functional>

namespace qv {

/**
 * The telephony controller as the main page's route provides it ("voipBloc"): made from the
 * application's repositories at its first lookup, closed with the route. `environment`
 * gives the desktop services, the clock and the sound player (the application's unless a
 * test gives its own); its power dialer and contact book are those of the route once their
 * controllers exist: `powerDialer` and `contactBook` find the route's power dialer and contact
 * book (both made before this controller).
 */
Provider voipBlocProvider(VoIPEnvironment environment = VoIPEnvironment::application(),
    std::function<VoIPPowerDialer *(RouteScope &)> powerDialer = {},
    std::function<VoIPContactBookStates *(RouteScope &)> contactBook = {});

} // namespace qv
