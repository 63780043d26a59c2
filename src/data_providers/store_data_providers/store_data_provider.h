#pragma once

#include "data_providers/store_data_providers/local_storages/local_storage.h"

#include <memory>

namespace qv {

/**
 * @brief Base of the providers of stored records: they share the process's one store.
 *
 * A provider's write completes once the change is in force: in the file, or held by the
 * store because its key is not kept or cannot be read now. A held change is read back at
 * once, written as soon as the keyring answers, and named by the store's unsavedKeys()
 * meanwhile, from which the views tell the agent that it is not saved yet. A write fails
 * with StoreWriteError only when the change is not kept at all.
 */
class StoreDataProvider
{
public:
    explicit StoreDataProvider(std::shared_ptr<LocalStorage> storage)
        : m_storage(std::move(storage))
    { }
    virtual ~StoreDataProvider() = default;

    LocalStorage &storage() const { return *m_storage; }

protected:
    /// Awaits the store's change `write` of `key`; a held change counts as in force.
    static QCoro::Task<> inForce(QCoro::Task<> write, QString key);

    std::shared_ptr<LocalStorage> m_storage;
};

/// Provider of the registry records; it has no operations.
class RegistryDataProvider : public StoreDataProvider
{
public:
    using StoreDataProvider::StoreDataProvider;
};

} // namespace qv
