#pragma once

#include "bloc/inside_info/inside_info_args.h"
#include "bloc/provider/route_scope.h"

namespace qv {

class AppNavigator;

/// The caller information page ("InsideInfoView") with the controllers of both panels.
RouteSpec insideInfoRoute();

/// The CRM panel's controller ("insideInfoCRMBloc"), for any page that shows the panel.
Provider insideInfoCrmBlocProvider();
/// The visitor-insight panel's controller ("insideInfoQEVBloc"), for any page that shows it.
Provider insideInfoQevBlocProvider();

/// Opens the caller information page.
int openInsideInfo(AppNavigator &navigator, const InsideInfoArgs &args);

} // namespace qv
