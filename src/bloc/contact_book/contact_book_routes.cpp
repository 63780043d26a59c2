/*
 * Defines how routes obtain the contact book: one provider creates the shared bloc, and picker
 * routes ask for it by name.
 */
#include "bloc/contact_book/contact_book_routes.h"

#include "bloc/contact_book/contact_book_bloc.h"
#include "bloc/provider/app_context.h"
#include "repositories/contact_book_repository.h"
#include "repositories/user_repository.h"

namespace qv {

Provider contactBookBlocProvider()
{
    return provide<ContactBookBloc>(QStringLiteral("contactBookBloc"), [](RouteScope &scope) {
        AppContext &context = scope.context();
        auto bloc = std::make_unique<ContactBookBloc>(
            context.repository<UserRepository>(), context.repository<ContactBookRepository>());
        // Queues the first load, so whoever looks the bloc up need not start one.
        bloc->reload();
        return bloc;
    });
}

RouteSpec contactBookPickerRoute(const QString &name)
{
    RouteSpec route;
    route.name = name;
    // The first name must equal the one given to provide() above.
    route.viewProperties
        = { QStringLiteral("contactBookBloc"), QStringLiteral("voipBloc"), QStringLiteral("navigator") };
    return route;
}

} // namespace qv
