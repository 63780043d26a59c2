#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// One page opened from the settings menu, as its route declares it.
struct SettingsPage
{
    /// The route's name (a constant of `RouteNames`).
    QString name;
    /// The view file, relative to the settings module ("about/AboutView.qml").
    QString file;
    /// What the page shows (its controller or its list); given to the view under its name.
    Provider content;
    /// The main page's controller goes to the view as "coreBloc" (the pages that edit settings).
    bool withCore = true;
    /// The way back ("settingsNavigation"), which sends edited settings to the service.
    bool withWayBack = true;
};

/// The route of a settings page: its content, then the way back; the view receives the
/// content, the main page's controller and the way back, in that order, as the page asks.
RouteSpec settingsPageRoute(SettingsPage page);

/// The settings pages' way back ("settingsNavigation").
Provider settingsNavigationProvider();

} // namespace qv
