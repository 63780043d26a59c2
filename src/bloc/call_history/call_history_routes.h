#pragma once

#include <functional>

#include "bloc/provider/route_scope.h"

namespace qv {

class VoIPContactBookStates;

/// The call history controller of the main page ("callHistoryBloc"), over the shared
/// repositories and the main page's telephony controller; `contactBook` tells it when the
/// contact book has loaded (none: it never refreshes for employee names); it finds the
/// route's contact book controller, made before this one.
Provider callHistoryBlocProvider(std::function<VoIPContactBookStates *(RouteScope &)> contactBook = {});

} // namespace qv
