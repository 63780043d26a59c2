#include "repositories/media_repository.h"

#include "data_providers/media_data_providers/media_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

namespace qv {

MediaRepository::MediaRepository(
    std::shared_ptr<UserDataProvider> userDataProvider, std::unique_ptr<MediaDataProvider> provider)
    : m_userDataProvider(std::move(userDataProvider))
    , m_provider(std::move(provider))
{ }

MediaRepository::~MediaRepository() = default;

} // namespace qv
