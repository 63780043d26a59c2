#include "repositories/small_repositories.h"

#include "app/app_logs.h"
#include "app/app_version.h"
#include "data_providers/store_data_providers/app_info_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

#include <stdexcept>

namespace qv {

VersionRepository::VersionRepository(std::shared_ptr<AppInfoDataProvider> appInfo,
    std::unique_ptr<QEVVersionAPIDataProvider> provider, QObject *parent)
    : QObject(parent)
    , m_appInfo(std::move(appInfo))
    , m_provider(std::move(provider))
{ }

VersionRepository::~VersionRepository() = default;

QCoro::Task<QString> VersionRepository::checkVersion()
{
    log.d(this, QStringLiteral("checkVersion"));
    // The start-up stores the running build without waiting for the store: a keyring that
    // refuses the store's first key drops that write, and a later write (the sign-in) can still
    // succeed. The build asking is then the running one, which is known without the store.
    std::optional<AppInfo> info = m_appInfo->getAppInfo();
    if (!info)
        info = appVersion.appInfo();
    if (!info)
        throw std::runtime_error("checkVersion: no build information is stored");
    co_return co_await m_scope(
        m_provider->checkQEVVersion(info->name, info->branch, info->version, info->commit, info->platform));
}

CallStatisticRepository::CallStatisticRepository(std::unique_ptr<CallStatisticDataProvider> provider,
    std::shared_ptr<UserDataProvider> users, QObject *parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_users(std::move(users))
{ }

CallStatisticRepository::~CallStatisticRepository() = default;

QCoro::Task<bool> CallStatisticRepository::setQEVCallStatisticRedis()
{
    log.d(this, QStringLiteral("setQEVCallStatisticRedis"));
    const auto user = m_users->getUser();
    if (!user)
        throw std::runtime_error("setQEVCallStatisticRedis: no user is stored");
    co_return co_await m_scope(
        m_provider->setQEVCallStatisticRedis(user->qevSip(), QString::number(user->id())));
}

PushApproveRepository::PushApproveRepository(std::unique_ptr<PushApproveDataProvider> provider,
    std::shared_ptr<UserDataProvider> users, QObject *parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_users(std::move(users))
{ }

PushApproveRepository::~PushApproveRepository() = default;

} // namespace qv
