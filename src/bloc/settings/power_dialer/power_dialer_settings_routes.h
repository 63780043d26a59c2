#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The power dialer settings page ("PowerDialerSettingsView"), opened from the settings menu.
RouteSpec powerDialerSettingsRoute();

} // namespace qv
