#pragma once

#include "app/app_routes.h"
#include "repositories/repository_providers.h"

#include <QObject>

#include <memory>

namespace qv {

class LocalStorage;

/**
 * @brief The composition root: the one owner of the app-wide objects that controllers are made
 * from (the opened store, the repositories, the navigator and its route observer).
 *
 * The start-up builds it once, after the store is open; the root object and every route's
 * providers reach their collaborators through it, so a new page needs no new setter anywhere.
 * The app-wide services the whole program shares (logging, debug flags, configuration,
 * notifications, window, lifecycle) stay the singletons they are.
 */
class AppContext : public QObject
{
    Q_OBJECT

public:
    AppContext(std::shared_ptr<LocalStorage> storage, std::unique_ptr<RepositoryProviders> repositories,
        QObject *parent = nullptr);
    ~AppContext() override;

    /// The repository of type R, created at its first lookup (null when R is not assembled).
    template<class R> R *repository() const { return m_repositories->lookup<R>(); }
    RepositoryProviders &repositories() const { return *m_repositories; }
    const std::shared_ptr<LocalStorage> &storage() const { return m_storage; }

    AppNavigator &navigator() { return m_navigator; }
    AppRouteObserver &routeObserver() { return m_routeObserver; }

    /// Route scopes made over this context and not deleted yet. A route that leaves the stack
    /// closes its controllers over several loop passes, and they use the repositories here
    /// until then: whoever frees the context waits for none to be left.
    int liveScopes() const { return *m_liveScopes; }
    /// Held by each scope for its life (RouteScope counts itself in and out).
    const std::shared_ptr<int> &liveScopeCount() const { return m_liveScopes; }

private:
    std::shared_ptr<LocalStorage> m_storage;
    std::unique_ptr<RepositoryProviders> m_repositories;
    AppNavigator m_navigator;
    AppRouteObserver m_routeObserver;
    std::shared_ptr<int> m_liveScopes = std::make_shared<int>(0);
};

} // namespace qv
