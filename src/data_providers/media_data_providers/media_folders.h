#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

/**
 * @brief The folders of the media store and the file work in them.
 *
 * The media cache is the folder "media" of the user's own cache folder (XDG), readable by the
 * user alone, with one folder per dialogue id (copies of files being sent, images downloaded
 * by themselves); manual downloads go to "Quorvanta Telvano" in the user's Downloads folder.
 * Each dialogue folder the store makes carries a mark file, and the cache's size and deletions
 * count only marked folders: the store deletes only what it made. Earlier versions kept the
 * cache in the temporary folder, which every user of the computer shares; moveOldCache()
 * brings the user's own dialogue folders from there.
 *
 * Every function here works on the disk at once: call them off the user-interface thread.
 * Failures throw MediaFileSystemError.
 */
class MediaFolders
{
public:
    /// The mark of a dialogue folder made by the store.
    static inline const QString markName = QStringLiteral(".quorvanta-telvano-media");

    /// The user's cache folder followed by "/media".
    static QString mediaFolder();
    /// Where earlier versions kept the cache: the temporary folder followed by "/media".
    static QString oldMediaFolder();

    /// The dialogue folders moved from the old place.
    struct MovedCache
    {
        QString from; ///< the old media folder
        QString to; ///< the media folder
        QStringList dialogIds;
    };
    /**
     * Moves the dialogue folders this user's store made in the old media folder into the media
     * folder (renamed when both are on one disk, copied and removed otherwise), then removes
     * the old folder when it is left empty. Folders of other users, links, unmarked folders
     * and those whose name is taken in the new place stay where they are; a folder that cannot
     * be moved whole is left whole. Only regular files are copied.
     */
    static MovedCache moveOldCache();
    /// The media folder followed by "/" and the dialogue id; throws for an id that is not a
    /// plain id (MediaFileNames::isPlainId).
    static QString dialogFolder(const QString &dialogId);
    /// The Downloads folder followed by "/Quorvanta Telvano", or none when the platform knows
    /// no Downloads folder.
    static std::optional<QString> manualDownloadFolder();

    /// Makes the dialogue folder (readable by the user alone, marked) unless it is there;
    /// refuses a folder that is a link, belongs to another user or was not made by the store.
    static QString ensureDialogFolder(const QString &dialogId);
    /// Makes a folder for manual downloads unless it is there; refuses a link.
    static QString ensureFolder(const QString &folder);

    /// Copies a file into a folder under `name`, numbered (" (1)") when the name is taken;
    /// never overwrites. The path of the copy.
    static QString copyInto(const QString &folder, const QString &sourcePath, const QString &name);
    /// Writes bytes into a folder in the same way. The path of the file.
    static QString writeInto(const QString &folder, const QByteArray &bytes, const QString &name);

    /// The bytes in the marked dialogue folders; none when the media folder does not exist.
    static std::optional<qint64> cacheSize();
    /// Deletes the marked dialogue folders, then the media folder when nothing else is left in
    /// it. False when the media folder did not exist.
    static bool deleteCache();
    /// Deletes a marked dialogue folder; false when there was none. Throws for a non-plain id.
    static bool deleteDialogFolder(const QString &dialogId);

    /// The regular files of the marked dialogue folder stored under `name` or a numbered form
    /// of it (" (1)" ... " (99)") that hold `size` bytes, the plain name first; none when the
    /// folder is not the store's.
    static QStringList filesNamed(const QString &dialogId, const QString &name, qint64 size);

private:
    static bool isStoreFolder(const QString &path);
};

} // namespace qv
