#pragma once

#include "app/app_internet_connection_checker.h"
#include "data_providers/api_data_providers/app_backend_data_providers.h"
#include "services/helpers/task_scope.h"

namespace qv {

/**
 * @brief The connectivity watcher's public address: the backend's client-address call, made
 * with an HTTP client of its own so that it works before any sign-in.
 */
class BackendClientIpSource : public ClientIpSource
{
public:
    BackendClientIpSource();
    ~BackendClientIpSource() override;

    QCoro::Task<std::optional<QString>> getClientIp() override;

private:
    ClientIpDataProvider m_provider;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
