#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The permission centre ("PermissionCenterSettingsView"), opened from the settings menu or
/// from the main page's missing-permission notice; leaving it sends nothing.
RouteSpec permissionCenterSettingsRoute();

} // namespace qv
