/*
 * Builds the call history controller from the shared repositories, the scope's telephony
 * controller and, when a finder is given, the contact book's states.
 */
#include "bloc/call_history/call_history_routes.h"

#include "bloc/call_history/call_history_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/call_history_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"

namespace qv {

// The finder is copied into the factory and called only when the controller is built, with the
// scope of that moment. An empty finder yields a null pointer, which makes the controller skip its
// contact book subscription.
Provider callHistoryBlocProvider(std::function<VoIPContactBookStates *(RouteScope &)> contactBook)
{
    return provide<CallHistoryBloc>(QStringLiteral("callHistoryBloc"), [contactBook](RouteScope &scope) {
        AppContext &context = scope.context();
        return std::make_unique<CallHistoryBloc>(context.repository<CallHistoryRepository>(),
            context.repository<UserRepository>(), context.repository<TelephonyDataStoreRepository>(),
            scope.get<VoIPBloc>(), contactBook ? contactBook(scope) : nullptr);
    });
}

} // namespace qv
