#include "repositories/repository_providers.h"

#include "app/app_logs.h"

namespace qv {

RepositoryProviders::RepositoryProviders(QObject *parent)
    : QObject(parent)
{ }

RepositoryProviders::~RepositoryProviders()
{
    // Later entries may hold earlier ones: release in the reverse order of registration.
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it)
        m_entries[*it].instance.reset();
}

void *RepositoryProviders::instanceOf(Entry &entry)
{
    if (entry.instance)
        return entry.instance.get();
    if (entry.creating)
        return nullptr; // a cycle: the lookup fails instead of recursing
    entry.creating = true;
    try {
        entry.instance = entry.create(*this);
    } catch (const std::exception &e) {
        log.e(this, QStringLiteral("lookup: creation failed"), LogError(e));
    } catch (...) {
        log.e(this, QStringLiteral("lookup: creation failed"));
    }
    entry.creating = false;
    return entry.instance.get();
}

} // namespace qv
