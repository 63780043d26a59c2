#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace qv {

/**
 * @brief Tests the preferences file once at start-up, before the store is opened.
 *
 * Reads the file as the store would. A file that is not JSON, or that cannot be read as the
 * store at all (not a plain file, no access, an I/O error), is logged and removed, so the
 * store then opens empty and is set up anew. Answers false only when the
 * application-support folder is unknown; throws StoreError when an unreadable file cannot
 * be removed (a folder in its place), which ends the start-up.
 *
 * Only the file is tested: the encrypted store's key is read once, by the store itself.
 */
class StorageChecker
{
public:
    /// `folder`: the application-support folder (empty: the user's default one).
    static QCoro::Task<bool> ensureInitialized(QString folder = {});
};

} // namespace qv
