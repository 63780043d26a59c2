#pragma once

namespace qv {

class AppNavigator;
class BlocBase;

/// Lets `navigator` carry out the navigation requests (NavigationRequest) that `controller`
/// presents, each after the current frame; the controller's other presentation events are
/// left to its views. The connection ends with either object.
void followNavigationRequests(BlocBase *controller, AppNavigator *navigator);

} // namespace qv
