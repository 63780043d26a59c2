#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The main page ("/core"): the controllers of every feature it shows, in the order they are
/// made, and what its view receives. It is assembled here, above the features, so the main
/// page's own controller needs none of the features it sits beside.
RouteSpec coreRoute();

} // namespace qv
