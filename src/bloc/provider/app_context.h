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

private:
    std::shared_ptr<LocalStorage> m_storage;
    std::unique_ptr<RepositoryProviders> m_repositories;
    AppNavigator m_navigator;
    AppRouteObserver m_routeObserver;
};

} // namespace qv
