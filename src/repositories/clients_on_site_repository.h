#pragma once

#include "models/inside_info/client_on_site.h"
#include "services/cache/cache_clock.h"
#include "services/cache/callback_cache.h"
#include "services/helpers/task_scope.h"

#include <QList>

#include <functional>
#include <memory>

namespace qv {

class ClientsOnSiteDataProvider;
class UserDataProvider;

/**
 * @brief The visitors on the account's sites, cached for five seconds.
 *
 * The cache outlives the visitors page: opening it again within five seconds of a fetch
 * shows the list without a request. Reads need a stored user; without one they fail with
 * std::runtime_error.
 */
class ClientsOnSiteRepository
{
public:
    ClientsOnSiteRepository(std::shared_ptr<UserDataProvider> userDataProvider,
        std::shared_ptr<ClientsOnSiteDataProvider> provider);
    ~ClientsOnSiteRepository();

    ClientsOnSiteDataProvider *provider() const { return m_provider.get(); }
    /// The time source of the cache (tests move it on instead of waiting).
    void setClock(CacheClock::Now now) { m_now = std::move(now); }

    /// The held list at once (with a background refresh once it is older than five seconds,
    /// handed to `onDeferredDone`), or the first fetch.
    QCoro::Task<QList<ClientOnSite>> getCachedClientsOnSite(
        std::function<void(const QList<ClientOnSite> &)> onDeferredDone = {});
    /// The visitors of the stored user's project, fetched now; a failure reaches the caller.
    QCoro::Task<QList<ClientOnSite>> getClientsOnSiteList();
    QCoro::Task<> dispose();

private:
    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::shared_ptr<ClientsOnSiteDataProvider> m_provider;
    CacheClock::Now m_now = &CacheClock::systemNow;
    CallbackCache<QList<ClientOnSite>> m_clientsCache { std::chrono::seconds(5), [this] { return m_now(); } };
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
