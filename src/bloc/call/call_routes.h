#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/**
 * The call page ("CallView"), pushed over the main page: it shows the telephony
 * controller's active call with the same controllers the main page's route provides, and
 * takes an optional "number" whose panels it shows first.
 */
RouteSpec callViewRoute();

} // namespace qv
