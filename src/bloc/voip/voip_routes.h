#pragma once

#include "bloc/provider/route_scope.h"
#include "bloc/voip/voip_environment.h"

namespace qv {

/**
 * The telephony controller as the main page's route provides it ("voipBloc"): made from the
 * application's repositories at its first lookup, closed with the route. `environment`
 * gives the desktop services, the clock and the sound player (the application's unless a
 * test gives its own); its power dialer and contact book are those of the route once their
 * controllers exist.
 */
Provider voipBlocProvider(VoIPEnvironment environment = VoIPEnvironment::application());

} // namespace qv
