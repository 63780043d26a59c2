#include "data_providers/store_data_providers/local_storages/local_storage.h"

#include "data_providers/store_data_providers/local_storages/preferences_file.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"

namespace qv {

LocalStorage::~LocalStorage() = default;

PreferencesFile &LocalStorage::openFile(const std::unique_ptr<PreferencesFile> &file)
{
    if (!file)
        throw StoreError(QStringLiteral("the store is not open"));
    return *file;
}

Json LocalStorage::parseEntry(const QString &text)
{
    Json value = parseJson(text);
    if (!value.is_object())
        throw StoreError(QStringLiteral("the entry is not a JSON object"));
    return value;
}

} // namespace qv
