#include "data_providers/store_data_providers/local_storages/local_storage.h"

namespace qv {

LocalStorage::~LocalStorage() = default;

} // namespace qv
