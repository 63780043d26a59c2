#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace qv {

/// A ringtone that could not be installed or removed; the message is shown to the agent.
class RingtoneFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/**
 * @brief The custom ringtones in the documents folder, where the sound player prefers a file
 * of the ringtone's name to the packaged sound.
 *
 * Only files this class copied there are ever replaced or removed: their names are recorded
 * in `recordFile` (outside the documents folder). A file of the same name that the user keeps
 * there is never deleted or overwritten: a ringtone picked from that very file is used as it
 * stands, and another file of that name is refused. A name is a plain file name: one with a
 * path separator, "." or ".." is refused. A copy goes to a temporary file beside the target
 * and takes the name only once it is complete.
 */
class RingtoneFiles
{
public:
    /// `documentsFolder` empty: the folder is unknown and every installation fails.
    RingtoneFiles(QString documentsFolder, QString recordFile);

    /// The application's: the user's documents folder, and the record in the app's data folder.
    static RingtoneFiles application();

    /// A plain file name: no "/" or "\", not empty, not "." or "..".
    static bool isPlainName(const QString &name);

    /// Puts the picked file `sourcePath` into the documents folder as `name`; throws
    /// RingtoneFileError with the reason when it cannot, leaving every file as it was.
    void install(const QString &sourcePath, const QString &name) const;
    /// Removes the copy named `name` when this class made it; the user's own files stay.
    void removeCopy(const QString &name) const;
    /// Whether `name` is a copy this class made.
    bool isOwnCopy(const QString &name) const;

    const QString &documentsFolder() const { return m_documents; }

private:
    QStringList records() const;
    void writeRecords(const QStringList &names) const;

    QString m_documents;
    QString m_recordFile;
};

} // namespace qv
