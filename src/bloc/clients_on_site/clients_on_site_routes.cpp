/*
 * Builds the visitors controller from the two shared repositories.
 */
#include "bloc/clients_on_site/clients_on_site_routes.h"

#include "bloc/clients_on_site/clients_on_site_bloc.h"
#include "repositories/clients_on_site_repository.h"
#include "repositories/user_repository.h"

namespace qv {

// The repositories are looked up when the factory runs, not when the provider is made, so they
// must be available in the context by then.
Provider clientsOnSiteBlocProvider()
{
    return provide<ClientsOnSiteBloc>(QStringLiteral("clientsOnSiteBloc"), [](RouteScope &scope) {
        AppContext &context = scope.context();
        return std::make_unique<ClientsOnSiteBloc>(
            context.repository<ClientsOnSiteRepository>(), context.repository<UserRepository>());
    });
}

} // namespace qv
