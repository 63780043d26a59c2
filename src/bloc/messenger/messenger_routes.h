#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The dialogue list's controller ("messengerBloc"), made by the main page's route after the
/// main page's controller; it starts loading at once.
Provider messengerBlocProvider();

} // namespace qv
