#pragma once

#include "data_providers/store_data_providers/local_storages/local_storage.h"

#include <memory>

namespace qv {

/// Base of the providers of stored records: they share the process's one store.
class StoreDataProvider
{
public:
    explicit StoreDataProvider(std::shared_ptr<LocalStorage> storage)
        : m_storage(std::move(storage))
    { }
    virtual ~StoreDataProvider() = default;

    LocalStorage &storage() const { return *m_storage; }

protected:
    std::shared_ptr<LocalStorage> m_storage;
};

/// Provider of the registry records; it has no operations.
class RegistryDataProvider : public StoreDataProvider
{
public:
    using StoreDataProvider::StoreDataProvider;
};

} // namespace qv
