#include "ui/widgets/file_dialog_folders.h"

#include <QDir>
#include <QFileInfo>

namespace qv {

namespace {
/// The folder of the last file chosen, for this session (user-interface thread only).
QString g_lastFolder;

/// The folder a local file lies in, when it exists; "" otherwise.
QString existingFolderOf(const QUrl &file)
{
    if (!file.isLocalFile())
        return {};
    const QFileInfo info(file.toLocalFile());
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return QFileInfo(folder).isDir() ? folder : QString();
}
} // namespace

QUrl FileDialogFolders::startFolder(const QUrl &proposedFile)
{
    if (const QString proposed = existingFolderOf(proposedFile); !proposed.isEmpty())
        return QUrl::fromLocalFile(proposed);
    // A folder removed since is passed over.
    if (!g_lastFolder.isEmpty() && QFileInfo(g_lastFolder).isDir())
        return QUrl::fromLocalFile(g_lastFolder);
    return QUrl::fromLocalFile(QDir::homePath());
}

void FileDialogFolders::remember(const QList<QUrl> &chosen)
{
    if (chosen.isEmpty())
        return;
    if (const QString folder = existingFolderOf(chosen.first()); !folder.isEmpty())
        g_lastFolder = folder;
}

} // namespace qv
