#pragma once

#include "bloc/core/core_environment.h"
#include "bloc/provider/route_scope.h"

namespace qv {

/// The main page ("/core"): what it provides and what its view receives.
RouteSpec coreRoute();

/// The main page's controller ("coreBloc"), made at its first lookup after the telephony
/// controller, with `environment`'s services (the application's where it leaves them out).
Provider coreBlocProvider(CoreEnvironment environment = {});

} // namespace qv
