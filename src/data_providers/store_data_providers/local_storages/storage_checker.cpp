#include "data_providers/store_data_providers/local_storages/storage_checker.h"

#include "app/app_logs.h"
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"

#include <QDir>
#include <QFile>

namespace qv {

QCoro::Task<bool> StorageChecker::ensureInitialized(bool encrypted, QString folder)
{
    StoreFactory make = [encrypted, folder]() -> std::unique_ptr<LocalStorage> {
        if (encrypted)
            return std::make_unique<EncryptedLocalStorage>(folder);
        return std::make_unique<PreferencesLocalStorage>(folder);
    };
    co_return co_await ensureInitialized(std::move(make), folder);
}

QCoro::Task<bool> StorageChecker::ensureInitialized(StoreFactory makeStore, QString folder)
{
    log.d("StorageChecker", QStringLiteral("ensureInitialized"));
    try {
        auto store = makeStore();
        co_await store->init();
        co_return true;
    } catch (const StoreFormatError &error) {
        log.e("StorageChecker", QStringLiteral("ensureInitialized"), LogError::withStack(error));
    }
    const QString dir = folder.isEmpty() ? applicationSupportFolder() : folder;
    if (dir.isEmpty())
        co_return false;
    QFile::remove(QDir(dir).filePath(QString::fromLatin1(preferencesFileName)));
    co_return true;
}

} // namespace qv
