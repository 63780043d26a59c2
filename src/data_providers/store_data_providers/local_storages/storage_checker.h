#pragma once

#include "data_providers/store_data_providers/local_storages/local_storage.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace qv {

/**
 * @brief Tests the preferences file once at start-up, before the store is opened.
 *
 * Reads the file as the store would. A file that is not JSON, or that cannot be read as the
 * store at all (not a plain file, no access, an I/O error), is said (on the console at any
 * debug level, and in the log) and set aside under another name beside it, never deleted,
 * so the store then opens empty and is set up anew; `setAside` receives what was done. The
 * encrypted store's key file goes with it under a name of the same ending (the new store
 * would otherwise write over the key the kept file needs).
 * Answers false only when the application-support folder is unknown; throws StoreError
 * when an unreadable file cannot be moved away (a folder in its place, a folder the user
 * cannot write), which ends the start-up.
 *
 * Only the file is tested: the encrypted store's key is read once, by the store itself.
 */
class StorageChecker
{
public:
    /// `folder`: the application-support folder (empty: the user's default one).
    static QCoro::Task<bool> ensureInitialized(
        QString folder = {}, std::optional<StoreSetAside> *setAside = nullptr);
};

} // namespace qv
