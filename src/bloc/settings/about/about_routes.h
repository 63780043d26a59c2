#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The About page ("AboutView"): the product, its links and the running build.
RouteSpec aboutViewRoute();

/// The way out of the pages opened from the settings menu that save nothing
/// ("settingsNavigation"): About, licences and the debug pages.
Provider infoPagesNavigationProvider();

} // namespace qv
