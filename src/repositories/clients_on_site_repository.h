#pragma once

#include "models/inside_info/client_on_site.h"
#include "services/cache/callback_cache.h"

#include <QList>

#include <memory>

namespace qv {

class ClientsOnSiteDataProvider;
class UserDataProvider;

/// The visitors on the account's sites, cached for five seconds.
class ClientsOnSiteRepository
{
public:
    ClientsOnSiteRepository(std::shared_ptr<UserDataProvider> userDataProvider,
        std::shared_ptr<ClientsOnSiteDataProvider> provider);
    ~ClientsOnSiteRepository();

    ClientsOnSiteDataProvider *provider() const { return m_provider.get(); }
    QCoro::Task<> dispose() { return m_clientsCache.dispose(); }

private:
    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::shared_ptr<ClientsOnSiteDataProvider> m_provider;
    CallbackCache<QList<ClientOnSite>> m_clientsCache { std::chrono::seconds(5) };
};

} // namespace qv
