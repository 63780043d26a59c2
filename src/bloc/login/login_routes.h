#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The sign-in page ("/login") with its controller, made when the page is shown and closed
/// when it goes.
RouteSpec loginRoute();

} // namespace qv
