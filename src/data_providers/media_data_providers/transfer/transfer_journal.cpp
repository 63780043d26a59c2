/*
 * Keeps one small file per unfinished download, named by its task id and holding its partial
 * file's path, so leftovers of an interrupted run can be deleted later. A finished download drops
 * its entry; sweep() deletes the partial files still recorded. It cannot tell a running download
 * from an abandoned one, so it must run before downloads start.
 */
#include "data_providers/media_data_providers/transfer/transfer_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace qv {

namespace {

bool isTaskId(const QString &text)
{
    // Checks length and alphabet, not where the hyphens stand; without '/' or '.', an id used as a
    // file name stays inside the folder.
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-fA-F-]{36}$"));
    return uuid.match(text).hasMatch();
}

} // namespace

TransferJournal::TransferJournal(QString folder)
    : m_folder(std::move(folder))
{ }

QString TransferJournal::partFilePath(const QString &directory, const QString &taskId)
{
    return directory + QStringLiteral("/.") + taskId + QStringLiteral(".qvpart");
}

QString TransferJournal::entryPath(const QString &taskId) const
{
    return m_folder + u'/' + taskId;
}

void TransferJournal::add(const QString &taskId, const QString &partFile)
{
    if (m_folder.isEmpty() || !isTaskId(taskId) || !QDir().mkpath(m_folder))
        return;
    QFile entry(entryPath(taskId));
    if (entry.open(QIODevice::WriteOnly | QIODevice::Truncate))
        entry.write(partFile.toUtf8());
}

void TransferJournal::remove(const QString &taskId)
{
    if (!m_folder.isEmpty() && isTaskId(taskId))
        QFile::remove(entryPath(taskId));
}

int TransferJournal::sweep()
{
    if (m_folder.isEmpty())
        return 0;
    int removed = 0;
    const QFileInfoList entries = QDir(m_folder).entryInfoList(QDir::Files);
    for (const QFileInfo &entry : entries) {
        const QString taskId = entry.fileName();
        if (!isTaskId(taskId))
            continue;
        QFile file(entry.filePath());
        if (file.open(QIODevice::ReadOnly)) {
            const QString partFile = QString::fromUtf8(file.read(4096));
            file.close();
            // The entry is only believed for a file of this service's naming.
            const QFileInfo part(partFile);
            // isFile() follows symbolic links, hence the separate check.
            if (part.fileName() == QStringLiteral(".") + taskId + QStringLiteral(".qvpart") && part.isFile()
                && !part.isSymLink() && QFile::remove(partFile))
                ++removed;
        }
        // Dropped even if the partial file stayed, so the next sweep does not retry it.
        QFile::remove(entry.filePath());
    }
    return removed;
}

} // namespace qv
