#include "bloc/bloc/navigation_requests.h"

#include "app/app_routes.h"
#include "bloc/bloc/bloc.h"

namespace qv {

void followNavigationRequests(BlocBase *controller, AppNavigator *navigator)
{
    if (!controller || !navigator)
        return;
    // Queued: a request made while a page is being made or the stack is changing (a state
    // published from inside a navigation) is carried out once that has settled.
    QObject::connect(controller, &BlocBase::presentation, navigator, &AppNavigator::carryOutPresented,
        Qt::QueuedConnection);
}

} // namespace qv
