#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The splash page ("/"), shown until the stored user has been checked.
RouteSpec splashRoute();

} // namespace qv
