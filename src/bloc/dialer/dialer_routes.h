#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/// The dial pad's controller as the main page's route provides it ("dialerBloc"), over the
/// route's telephony controller.
Provider dialerBlocProvider();

/**
 * The dial pad in its sheet form ("DialerSheet"), opened over the call page and its sheets:
 * the main page's own dial-pad controller and telephony controller, found through the pages
 * below it, so the sheet and the main page's pad show the same number.
 */
RouteSpec dialerSheetRoute();

} // namespace qv
