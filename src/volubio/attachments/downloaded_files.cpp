/*
 * Opens a downloaded file through the desktop, but opens its folder instead when the file could
 * run as a program. open() takes the address from openTarget(), which makes that choice with
 * isRunnable().
 */
#include "volubio/attachments/downloaded_files.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QSet>

namespace qv {

bool DownloadedFiles::isRunnable(const QString &path)
{
    static const QSet<QString> runnable { "exe", "com", "bat", "cmd", "msi", "msp", "scr", "pif", "cpl",
        "lnk", "vbs", "vbe", "js", "jse", "wsf", "wsh", "ps1", "psm1", "hta", "jar", "sh", "bash", "zsh",
        "csh", "ksh", "run", "bin", "appimage", "desktop", "deb", "rpm", "py", "pyw", "pl", "rb", "php",
        "command", "app", "pkg", "dmg", "apk", "reg" };
    const QFileInfo info(path);
    // suffix() is the part after the last dot, so "photo.jpg.EXE" gives "exe" and matches. A file
    // with another ending still counts when it is marked executable.
    return runnable.contains(info.suffix().toLower()) || (info.isFile() && info.isExecutable());
}

QUrl DownloadedFiles::openTarget(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return {};
    if (isRunnable(path))
        return QUrl::fromLocalFile(info.absolutePath());
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

bool DownloadedFiles::open(const QString &path)
{
    const QUrl target = openTarget(path);
    // An empty target means there is no such file, and the desktop is not asked.
    return !target.isEmpty() && QDesktopServices::openUrl(target);
}

} // namespace qv
