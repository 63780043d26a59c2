#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The dial pad's controller as the main page's route provides it ("dialerBloc"), over the
/// route's telephony controller.
Provider dialerBlocProvider();

} // namespace qv
