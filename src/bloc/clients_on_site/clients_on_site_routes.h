#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The visitors controller of the main page ("clientsOnSiteBloc"), over the shared repositories.
Provider clientsOnSiteBlocProvider();

} // namespace qv
