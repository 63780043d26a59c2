#include "repositories/mini_crm_repository.h"

#include "app/app_logs.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

#include <QDateTime>

#include <stdexcept>

namespace qv {

QCoro::Task<User> refreshMiniCrmUser(UserDataProvider &users, MiniCrmAPIDataProvider &provider)
{
    log.d("MiniCrmRepository", QStringLiteral("refreshUser"));
    const std::optional<User> user = users.getUser();
    if (!user)
        throw std::runtime_error("refreshUser: no stored user");
    if (user->miniCrmAccess()) {
        const QDateTime expired
            = QDateTime::fromString(user->miniCrmAccess()->expired(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (expired.isValid() && QDateTime::currentDateTime().secsTo(expired) / 60 > 0)
            co_return *user;
        log.d("MiniCrmRepository", QStringLiteral("refreshUser: refresh old token"));
    } else {
        log.d("MiniCrmRepository", QStringLiteral("refreshUser: request a new token"));
    }
    const MiniCrmAccess access
        = co_await provider.getAccess(QString::number(user->userId()), user->apiToken().value_or(QString()));
    const std::optional<User> latest = users.getUser();
    if (!latest)
        throw std::runtime_error("refreshUser: no stored user");
    const User updated = latest->copyWith({ .miniCrmAccess = access });
    users.setUser(updated);
    co_return updated;
}

MiniCrmRepository::MiniCrmRepository(
    std::shared_ptr<UserDataProvider> userDataProvider, std::unique_ptr<MiniCrmAPIDataProvider> provider)
    : m_userDataProvider(std::move(userDataProvider))
    , m_provider(std::move(provider))
{ }

MiniCrmRepository::~MiniCrmRepository() = default;

} // namespace qv
