#pragma once

#include "bloc/core/core_environment.h"
#include "bloc/provider/route_scope.h"

#include <functional>

namespace qv {

/// Fills in the services of the main page's controller that its neighbours on the page give
/// (the page's assembly knows them; this feature does not).
using CoreEnvironmentCompletion = std::function<void(RouteScope &, CoreEnvironment &)>;

/// The main page's controller ("coreBloc"), made at its first lookup after the telephony
/// controller, with `environment`'s services (the application's where it leaves them out),
/// completed by `complete` from the route.
Provider coreBlocProvider(CoreEnvironment environment = {}, CoreEnvironmentCompletion complete = {});

} // namespace qv
