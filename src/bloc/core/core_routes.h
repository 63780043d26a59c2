#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The main page ("/core"): what it provides and what its view receives.
RouteSpec coreRoute();

} // namespace qv
