#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The user debug page ("SettingsDebugView") with its controller over the application's log.
RouteSpec settingsDebugRoute();

} // namespace qv
