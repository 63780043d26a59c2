#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The settings menu ("SettingsView") and the settings pages opened from it.
RouteSpec settingsViewRoute();
RouteSpec applicationSettingsRoute();
RouteSpec notificationsAndSoundsSettingsRoute();
RouteSpec mediaSettingsRoute();
RouteSpec ostrelSettingsRoute();
RouteSpec callHistorySettingsRoute();

/// The main page's own application settings controller ("applicationSettingsBloc"), which
/// stores the window size after each resize.
Provider applicationSettingsBlocProvider();

} // namespace qv
