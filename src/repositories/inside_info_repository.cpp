#include "repositories/inside_info_repository.h"

#include "data_providers/api_data_providers/inside_info_api_data_provider.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

namespace qv {

InsideInfoRepository::InsideInfoRepository(std::shared_ptr<UserDataProvider> userDataProvider,
    std::shared_ptr<SettingsDataProvider> settingsDataProvider,
    std::unique_ptr<InsideInfoAPIDataProvider> insideInfo, std::unique_ptr<MiniCrmAPIDataProvider> miniCrm)
    : m_userDataProvider(std::move(userDataProvider))
    , m_settingsDataProvider(std::move(settingsDataProvider))
    , m_insideInfo(std::move(insideInfo))
    , m_miniCrm(std::move(miniCrm))
{ }

InsideInfoRepository::~InsideInfoRepository() = default;

} // namespace qv
