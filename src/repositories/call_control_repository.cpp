/*
 * Holds the call-control provider and a share of the user store.
 */
#include "repositories/call_control_repository.h"

#include "data_providers/api_data_providers/app_backend_data_providers.h"
#include "data_providers/store_data_providers/user_data_provider.h"

namespace qv {

CallControlRepository::CallControlRepository(
    std::shared_ptr<UserDataProvider> userDataProvider, std::unique_ptr<CallControlAPIDataProvider> provider)
    : m_userDataProvider(std::move(userDataProvider))
    , m_provider(std::move(provider))
{ }

// Defaulted here because deleting the provider through its unique_ptr needs the complete type,
// which the header only declares.
CallControlRepository::~CallControlRepository() = default;

} // namespace qv
