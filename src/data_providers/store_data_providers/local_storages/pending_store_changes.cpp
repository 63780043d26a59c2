#include "data_providers/store_data_providers/local_storages/pending_store_changes.h"

namespace qv {

quint64 PendingStoreChanges::add(QString key, std::optional<Json> value, bool awaited)
{
    const quint64 id = m_nextId++;
    m_changes.push_back(Change { id, std::move(key), std::move(value), awaited });
    return id;
}

PendingStoreChanges::Lookup PendingStoreChanges::lookup(const QString &key) const
{
    for (auto it = m_changes.rbegin(); it != m_changes.rend(); ++it) {
        if (it->key == key)
            return Lookup { true, it->value };
    }
    return {};
}

std::vector<PendingStoreChanges::Change> PendingStoreChanges::takeAll()
{
    std::vector<Change> out;
    out.swap(m_changes);
    return out;
}

void PendingStoreChanges::settleWaiters(const QString &reason)
{
    for (auto &change : m_changes) {
        if (!change.awaited)
            continue;
        m_outcomes.insert(change.id, Failure { reason, true });
        change.awaited = false;
    }
}

QStringList PendingStoreChanges::unsavedKeys() const
{
    QStringList keys;
    for (const auto &change : m_changes) {
        if (!change.awaited && !keys.contains(change.key))
            keys << change.key;
    }
    return keys;
}

void PendingStoreChanges::settle(quint64 id, const std::optional<Failure> &failure)
{
    m_outcomes.insert(id, failure);
}

} // namespace qv
