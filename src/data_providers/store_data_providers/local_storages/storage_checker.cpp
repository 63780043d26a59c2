#include "data_providers/store_data_providers/local_storages/storage_checker.h"

#include "app/app_logs.h"
#include "data_providers/store_data_providers/local_storages/preferences_file.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv {

namespace {

// Removes what stands at `path` in place of the preferences file; a folder is not removed,
// whatever it holds is not the store's to delete.
void removeUnreadable(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        throw StoreError(
            QStringLiteral("%1 is a folder, not the preferences file: move it away and start again")
                .arg(path));
    QFile file(path);
    if (!file.remove())
        throw StoreError(QStringLiteral("cannot remove the unreadable preferences file %1: %2")
                             .arg(path, file.errorString()));
}

} // namespace

QCoro::Task<bool> StorageChecker::ensureInitialized(QString folder)
{
    log.d("StorageChecker", QStringLiteral("ensureInitialized"));
    const QString dir = folder.isEmpty() ? applicationSupportFolder() : folder;
    if (dir.isEmpty())
        co_return false;
    const QString path = QDir(dir).filePath(QString::fromLatin1(preferencesFileName));
    try {
        PreferencesFile(path).open();
        co_return true;
    } catch (const StoreFormatError &error) {
        log.e("StorageChecker", QStringLiteral("ensureInitialized"), LogError::withStack(error));
    } catch (const StoreUnreadableError &error) {
        log.e("StorageChecker", QStringLiteral("ensureInitialized"), LogError::withStack(error));
    }
    removeUnreadable(path);
    log.i("StorageChecker", QStringLiteral("ensureInitialized: removed the unreadable preferences file"));
    co_return true;
}

} // namespace qv
