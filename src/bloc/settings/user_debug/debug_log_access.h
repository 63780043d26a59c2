#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>

namespace qv {

/**
 * @brief What the debug pages do with the application's log: where its folder is, erasing
 * it, handing it over, and opening a folder on the desktop.
 *
 * application() is the running program's log and desktop; the pages take it from their
 * routes, so the controllers reach no global service themselves.
 */
struct DebugLogAccess
{
    /// The log folder, or an empty text before file logging has started.
    std::function<QString()> folderPath;
    /// Erases the log folder and starts a fresh file; throws when no folder is known.
    std::function<QCoro::Task<>()> deleteLogs;
    /// Hands the log files over (on this desktop: shows the folder); throws on failure.
    std::function<QCoro::Task<>()> shareLogs;
    /// Opens a local folder in the desktop's file manager; false when nothing could open it.
    std::function<bool(const QUrl &folder)> openFolder;

    /// The file name of the current log file in the folder.
    static constexpr const char *currentFileName = "appLogs-latest.log";

    /// The current log file's path: the folder ("Not set" when unknown), "/" and the name.
    QString logFilePath() const;
    /// The folder as the pages show it: "Not set" when unknown.
    QString folderText() const;

    static DebugLogAccess application();
};

} // namespace qv
