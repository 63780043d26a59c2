#pragma once

#include "bloc/contact_page_client_action/contact_page_args.h"
#include "bloc/provider/route_scope.h"

namespace qv {

class AppNavigator;

/// The client form's page ("ContactPageClientActionView") with its controller.
RouteSpec contactPageClientActionRoute();

/// The controller as the form's route provides it ("contactPageClientActionBloc").
Provider contactPageClientActionBlocProvider();

/// Opens the client form; every opener goes through here. The page closes with true after a save.
int openContactPageClientAction(AppNavigator &navigator, const ContactPageClientActionArgs &args);

} // namespace qv
