/*
 * Fetches the agent's next campaign row and reports how a call ended. Both methods read the stored
 * user anew on each call, so a change of user needs no new repository, and both await the
 * provider's task through m_scope.
 */
#include "repositories/power_dialer_repository.h"

#include "app/app_logs.h"
#include "data_providers/api_data_providers/power_dialer_api_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

#include <stdexcept>

namespace qv {

namespace {
const char *const kWho = "PowerDialerRepository";
} // namespace

PowerDialerRepository::PowerDialerRepository(
    std::shared_ptr<UserDataProvider> userDataProvider, std::unique_ptr<PowerDialerAPIDataProvider> provider)
    : m_userDataProvider(std::move(userDataProvider))
    , m_provider(std::move(provider))
{ }

PowerDialerRepository::~PowerDialerRepository() = default;

QCoro::Task<PowerDialer> PowerDialerRepository::getPowerDialerData()
{
    log.d(kWho, QStringLiteral("getPowerDialerData"));
    // This copy lives in the coroutine's frame, so it stays valid until the awaited request has
    // ended.
    const std::optional<User> user = m_userDataProvider->getUser();
    // Thrown inside a coroutine, so the caller meets it when awaiting the task, not at the call.
    if (!user)
        throw std::runtime_error("getPowerDialerData: no stored user");
    QCoro::Task<PowerDialer> fetch = m_provider->getPowerDialerData(*user);
    co_return co_await m_scope(std::move(fetch));
}

QCoro::Task<bool> PowerDialerRepository::updateCallCompletionStatus(
    qint64 campaignRowId, PowerDialerCallCompletionStatus status)
{
    log.d(kWho, QStringLiteral("updateCallCompletionStatus"));
    const std::optional<User> user = m_userDataProvider->getUser();
    if (!user) {
        log.w(kWho, QStringLiteral("updateCallCompletionStatus: user is null"));
        // No request goes out in this case.
        co_return false;
    }
    QCoro::Task<bool> post = m_provider->postCallCompletionStatus(campaignRowId, status, *user);
    co_return co_await m_scope(std::move(post));
}

} // namespace qv
