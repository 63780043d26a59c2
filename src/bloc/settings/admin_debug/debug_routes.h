#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The administrator's debug screen ("DebugView"); its controller exists only while the debug
/// level is admin (otherwise the page is empty).
RouteSpec debugViewRoute();

} // namespace qv
