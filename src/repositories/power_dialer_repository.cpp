#include "repositories/power_dialer_repository.h"

#include "data_providers/api_data_providers/power_dialer_api_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

namespace qv {

PowerDialerRepository::PowerDialerRepository(
    std::shared_ptr<UserDataProvider> userDataProvider, std::unique_ptr<PowerDialerAPIDataProvider> provider)
    : m_userDataProvider(std::move(userDataProvider))
    , m_provider(std::move(provider))
{ }

PowerDialerRepository::~PowerDialerRepository() = default;

} // namespace qv
