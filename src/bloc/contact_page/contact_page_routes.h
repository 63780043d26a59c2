#pragma once

#include "bloc/contact_page/contact_page_args.h"
#include "bloc/provider/route_scope.h"

namespace qv {

class AppNavigator;

/// The colleague's contact page ("ContactPageView").
RouteSpec contactPageRoute();
/// The client's contact page ("ContactPageClientView").
RouteSpec contactPageClientRoute();

int openContactPage(AppNavigator &navigator, const ContactPageArgs &args);
int openContactPageClient(AppNavigator &navigator, const ContactPageClientArgs &args);

} // namespace qv
