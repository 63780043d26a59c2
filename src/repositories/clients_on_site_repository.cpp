#include "repositories/clients_on_site_repository.h"

#include "data_providers/api_data_providers/clients_on_site_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

namespace qv {

ClientsOnSiteRepository::ClientsOnSiteRepository(
    std::shared_ptr<UserDataProvider> userDataProvider, std::shared_ptr<ClientsOnSiteDataProvider> provider)
    : m_userDataProvider(std::move(userDataProvider))
    , m_provider(std::move(provider))
{ }

ClientsOnSiteRepository::~ClientsOnSiteRepository() = default;

} // namespace qv
