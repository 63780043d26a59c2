#include "data_providers/media_data_providers/desktop_media_data_provider.h"

#include "api/api_client.h"

namespace qv {

MediaDataProvider::~MediaDataProvider() = default;

std::unique_ptr<MediaDataProvider> MediaDataProvider::create()
{
    return std::make_unique<DesktopMediaDataProvider>(std::make_unique<ApiClient>());
}

DesktopMediaDataProvider::DesktopMediaDataProvider(std::unique_ptr<ApiClient> client)
    : m_client(std::move(client))
{ }

DesktopMediaDataProvider::~DesktopMediaDataProvider() = default;

} // namespace qv
