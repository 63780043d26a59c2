/*
 * Serves the list of site visitors, either through a cache or straight from the provider. The
 * cached read gives the cache a fetch that calls the direct read, so the stored user is looked up
 * when a fetch runs and not when a held list is handed out.
 */
#include "repositories/clients_on_site_repository.h"

#include "app/app_logs.h"
#include "data_providers/api_data_providers/clients_on_site_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

#include <stdexcept>

namespace qv {

namespace {
const QString kTag = QStringLiteral("ClientsOnSiteRepository");
} // namespace

ClientsOnSiteRepository::ClientsOnSiteRepository(
    std::shared_ptr<UserDataProvider> userDataProvider, std::shared_ptr<ClientsOnSiteDataProvider> provider)
    : m_userDataProvider(std::move(userDataProvider))
    , m_provider(std::move(provider))
{ }

ClientsOnSiteRepository::~ClientsOnSiteRepository() = default;

QCoro::Task<QList<ClientOnSite>> ClientsOnSiteRepository::getCachedClientsOnSite(
    std::function<void(const QList<ClientOnSite> &)> onDeferredDone)
{
    log.d(kTag, QStringLiteral("getCachedClientsOnSite"));
    // The fetch captures nothing but `this`, so a later background run reads the user stored at
    // that moment.
    co_return co_await m_scope(
        m_clientsCache.get([this] { return getClientsOnSiteList(); }, std::move(onDeferredDone)));
}

QCoro::Task<QList<ClientOnSite>> ClientsOnSiteRepository::getClientsOnSiteList()
{
    const std::optional<User> user = m_userDataProvider->getUser();
    if (!user)
        throw std::runtime_error("getClientsOnSiteList: no stored user");
    co_return co_await m_scope(m_provider->getClientOnSiteList(user->xProjectId()));
}

QCoro::Task<> ClientsOnSiteRepository::dispose()
{
    log.d(kTag, QStringLiteral("dispose"));
    // This ends the cache alone; the provider is left untouched until the repository goes.
    co_await m_scope(m_clientsCache.dispose());
}

} // namespace qv
