#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The hotkeys page ("HotkeysSettingsView"), opened from the settings menu above the main
/// page, whose hotkey service it registers again after a key change.
RouteSpec hotkeysSettingsRoute();

} // namespace qv
