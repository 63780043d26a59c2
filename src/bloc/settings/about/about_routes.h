#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The About page ("AboutView"): the product, its links and the running build.
RouteSpec aboutViewRoute();

} // namespace qv
