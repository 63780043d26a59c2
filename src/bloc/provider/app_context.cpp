/*
 * Assembles the application's context around an opened store, with a route observer bound to its
 * own navigator.
 */
#include "bloc/provider/app_context.h"

#include "data_providers/store_data_providers/local_storages/local_storage.h"

namespace qv {

AppContext::AppContext(
    std::shared_ptr<LocalStorage> storage, std::unique_ptr<RepositoryProviders> repositories, QObject *parent)
    : QObject(parent)
    , m_storage(std::move(storage))
    , m_repositories(std::move(repositories))
    , m_routeObserver(&m_navigator)
{
    // Accessors dereference this pointer, so null becomes an empty set.
    if (!m_repositories)
        m_repositories = std::make_unique<RepositoryProviders>();
}

AppContext::~AppContext() = default;

} // namespace qv
