#pragma once

#include "data_providers/media_data_providers/media_data_provider.h"

#include <memory>

namespace qv {

class ApiClient;

/// The desktop's media provider; it transfers attachment files over an HTTP client of its own.
class DesktopMediaDataProvider : public MediaDataProvider
{
public:
    explicit DesktopMediaDataProvider(std::unique_ptr<ApiClient> client);
    ~DesktopMediaDataProvider() override;

    ApiClient *client() const { return m_client.get(); }

private:
    std::unique_ptr<ApiClient> m_client;
};

} // namespace qv
