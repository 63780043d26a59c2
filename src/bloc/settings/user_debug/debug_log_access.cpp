/*
 * Binds the debug pages' log actions to the running program's log and desktop, and turns the
 * folder into display text.
 */
#include "bloc/settings/user_debug/debug_log_access.h"

#include "app/app_logs.h"

#include <QDesktopServices>

namespace qv {

QString DebugLogAccess::folderText() const
{
    // An unset function counts as an unknown folder. logFilePath() builds on this text, so it then
    // gives "Not set/appLogs-latest.log".
    const QString folder = folderPath ? folderPath() : QString();
    return folder.isEmpty() ? QStringLiteral("Not set") : folder;
}

QString DebugLogAccess::logFilePath() const
{
    return folderText() + u'/' + QLatin1String(currentFileName);
}

DebugLogAccess DebugLogAccess::application()
{
    DebugLogAccess access;
    access.folderPath = [] { return log.logFolderPath(); };
    access.deleteLogs = [] { return log.deleteLogs(); };
    access.shareLogs = [] { return log.shareLogs(); };
    // Only local folders: the desktop picks the file manager for a "file:" address.
    access.openFolder
        = [](const QUrl &folder) { return folder.isLocalFile() && QDesktopServices::openUrl(folder); };
    return access;
}

} // namespace qv
