#pragma once

#include <QString>

namespace qv {

/**
 * @brief The record of the partial files of downloads in flight, kept on disk so that the
 * next start of the program can delete what a killed one left behind.
 *
 * One small entry per download, named by its task id and holding its partial file's path;
 * written before the partial file is made and removed once the download has ended. sweep()
 * deletes the partial files of the entries found (only files named as this service names
 * them) and the entries. Used on the transfer thread only.
 */
class TransferJournal
{
public:
    explicit TransferJournal(QString folder);

    /// The partial file of a task in its folder: "." followed by the task id and ".qvpart".
    static QString partFilePath(const QString &directory, const QString &taskId);

    void add(const QString &taskId, const QString &partFile);
    void remove(const QString &taskId);
    /// Deletes the partial files of earlier runs; how many.
    int sweep();

private:
    QString entryPath(const QString &taskId) const;

    QString m_folder;
};

} // namespace qv
