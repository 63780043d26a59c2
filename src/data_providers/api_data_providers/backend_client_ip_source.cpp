/*
 * Forwards the address request to a provider built around its own default ApiClient and awaits the
 * answer through m_scope.
 */
#include "data_providers/api_data_providers/backend_client_ip_source.h"

#include "api/api_client.h"

namespace qv {

BackendClientIpSource::BackendClientIpSource()
    : m_provider(std::make_unique<ApiClient>())
{ }

BackendClientIpSource::~BackendClientIpSource() = default;

QCoro::Task<std::optional<QString>> BackendClientIpSource::getClientIp()
{
    co_return co_await m_scope(m_provider.getClientIp());
}

} // namespace qv
