#include "repositories/mini_crm_repository.h"

#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

namespace qv {

MiniCrmRepository::MiniCrmRepository(
    std::shared_ptr<UserDataProvider> userDataProvider, std::unique_ptr<MiniCrmAPIDataProvider> provider)
    : m_userDataProvider(std::move(userDataProvider))
    , m_provider(std::move(provider))
{ }

MiniCrmRepository::~MiniCrmRepository() = default;

} // namespace qv
