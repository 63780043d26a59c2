#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The licences page ("LicensesView"): one row per open-source component of the build.
RouteSpec licensesViewRoute();
/// One component's licence text ("LicenceDetailPage", arguments `title` and `licenceText`).
RouteSpec licenceDetailRoute();

} // namespace qv
