#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The VoIP settings page ("VoIPSettingsView"), opened from the settings menu above the main
/// page, whose telephony controller it reconnects when asked.
RouteSpec voIPSettingsRoute();

} // namespace qv
