#include "data_providers/store_data_providers/local_storages/storage_checker.h"

#include "app/app_logs.h"
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/key_protector.h"
#include "data_providers/store_data_providers/local_storages/preferences_file.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace qv {

namespace {

// Moves what stands at `path` in place of the preferences file aside; a folder is not
// moved, whatever it holds is not the store's.
QString moveAside(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        throw StoreError(
            QStringLiteral("%1 is a folder, not the preferences file: move it away and start again")
                .arg(path));
    QString aside = StoreSetAside::asideName(path);
    // A rename keeps the file whole whatever it is (one the user cannot read, a socket).
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        throw StoreError(QStringLiteral("cannot move the unreadable preferences file %1 aside: %2")
                             .arg(path, qt_error_string(errno)));
    return aside;
}

} // namespace

QCoro::Task<bool> StorageChecker::ensureInitialized(QString folder, std::optional<StoreSetAside> *setAside)
{
    log.d("StorageChecker", QStringLiteral("ensureInitialized"));
    const QString dir = folder.isEmpty() ? applicationSupportFolder() : folder;
    if (dir.isEmpty())
        co_return false;
    const QString path = QDir(dir).filePath(QString::fromLatin1(preferencesFileName));
    StoreSetAside found;
    try {
        PreferencesFile(path).open();
        co_return true;
    } catch (const StoreFormatError &error) {
        log.e("StorageChecker", QStringLiteral("ensureInitialized"), LogError::withStack(error));
        found.reason = StoreSetAside::Reason::notJson;
        found.detail = QStringLiteral("%1 is no JSON").arg(path);
    } catch (const StoreUnreadableError &error) {
        log.e("StorageChecker", QStringLiteral("ensureInitialized"), LogError::withStack(error));
        found.reason = StoreSetAside::Reason::unreadable;
        found.detail = QString::fromUtf8(error.what());
    }
    found.keptAs = moveAside(path);
    // The store about to open finds no key for its new file and writes a new key file: the
    // one the kept file was sealed under goes with it, or that file could never be opened.
    found.keyKeptAs
        = DesktopKeyProtector::keepKeyFileBeside(EncryptedLocalStorage::keyFilePath(dir), path, found.keptAs);
    found.report();
    log.i("StorageChecker", QStringLiteral("ensureInitialized: set the unreadable preferences file aside"));
    if (setAside)
        *setAside = found;
    co_return true;
}

} // namespace qv
