/*
 * Lays out the media store on disk: one private folder for each dialogue inside the media folder,
 * with a mark file that shows the store made it. Sizing, moving and deleting pick out marked
 * folders, so a foreign folder in the same place is left alone. New files go through createFree,
 * which does not open an existing one. The target folder must be made before copyInto or writeInto
 * is called, as neither makes it. A folder that is not there is answered with false, none or an
 * empty list when sizing, deleting or searching.
 */
#include "data_providers/media_data_providers/media_folders.h"

#include "data_providers/media_data_providers/media_file_names.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace qv {

namespace {

const QString kCopyFailed = QStringLiteral("Failed to copy file to temporary directory");
constexpr int kMaxNumbered = 9999;
constexpr qint64 kCopyChunk = 1 << 20;

bool ownedByUser(const QFileInfo &info)
{
#ifdef Q_OS_UNIX
    // Outside Unix no owner is compared and each folder counts as the user's.
    return info.ownerId() == ::getuid();
#else
    Q_UNUSED(info);
    return true;
#endif
}

const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

/// Makes one folder readable by the user alone (or makes an existing one so); true when it
/// was made now.
bool makePrivateFolder(const QString &path)
{
    const QFileInfo info(path);
    // Tested before exists() and isDir(), which follow a link: a dangling one would look like a
    // free name, and the permissions of a link's target would be changed.
    if (info.isSymLink())
        throw MediaFileSystemError(QStringLiteral("The media folder is a link"), path);
    if (info.exists()) {
        if (!info.isDir())
            throw MediaFileSystemError(QStringLiteral("Not a folder"), path);
        if (!ownedByUser(info))
            throw MediaFileSystemError(QStringLiteral("The media folder belongs to another user"), path);
        // The User bits repeat what the current user may do, so they are masked out with the
        // owner's. What remains is access for group and others: 0755 leaves some and is set to
        // 0700, while 0700 leaves none and is not touched.
        if ((info.permissions() & ~(kOwnerOnly | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser))
            && !QFile::setPermissions(path, kOwnerOnly))
            throw MediaFileSystemError(QStringLiteral("Cannot make the folder private"), path);
        // Tells ensureDialogFolder that the folder was there before and must already carry the
        // mark.
        return false;
    }
    if (!QDir().mkdir(path, kOwnerOnly) && !QFileInfo(path).isDir())
        throw MediaFileSystemError(QStringLiteral("Cannot make the folder"), path);
    return true;
}

/// The media folder, made (private) with the folders above it.
void makeMediaFolder()
{
    const QString root = MediaFolders::mediaFolder();
    const QString parent = QFileInfo(root).absolutePath();
    // The folders above are made with default permissions; only the media folder itself is made
    // private.
    if (!QDir().mkpath(parent))
        throw MediaFileSystemError(QStringLiteral("Cannot make the folder"), parent);
    makePrivateFolder(root);
}

/// Copies the regular files of a folder tree (never a link) into a new folder; false when
/// anything could not be copied.
bool copyTree(const QString &from, const QString &to)
{
    // Fails when the target exists, so a copy is never mixed into a folder already there.
    if (!QDir().mkdir(to, kOwnerOnly))
        return false;
    const QFileInfoList entries = QDir(from).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString target = to + u'/' + entry.fileName();
        // Links, and entries that are neither folder nor regular file, such as pipes, are passed
        // over without failing the copy.
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            if (!copyTree(entry.filePath(), target))
                return false;
        } else if (entry.isFile() && !QFile::copy(entry.filePath(), target)) {
            return false;
        }
    }
    return true;
}

/// Opens a new file in `folder` under `name`, or the first free numbered name.
std::unique_ptr<QFile> createFree(const QString &folder, const QString &name)
{
    for (int n = 0; n <= kMaxNumbered; ++n) {
        auto file
            = std::make_unique<QFile>(folder + u'/' + (n == 0 ? name : MediaFileNames::numbered(name, n)));
        // NewOnly checks and creates in one step, so two writers cannot both take one name. The
        // names are tried as "photo.jpg", "photo (1).jpg", "photo (2).jpg" and so on.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file;
        // An existing file means the name is taken and the next number is tried. Otherwise the
        // open failed for another reason, such as a missing folder, which no other name would
        // cure.
        if (!file->exists())
            throw MediaFileSystemError(kCopyFailed, file->fileName(), file->errorString());
    }
    throw MediaFileSystemError(kCopyFailed, folder + u'/' + name, QStringLiteral("no free name"));
}

qint64 folderBytes(const QString &folder)
{
    qint64 total = 0;
    // Adds up file lengths through all subfolders; links are not counted.
    QDirIterator files(
        folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        total += files.fileInfo().size();
    }
    return total;
}

QStringList storeFolders(const QString &root)
{
    QStringList folders;
    const QFileInfoList entries = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        // A linked folder is left out even when its target holds a mark, so the callers work only
        // on real folders inside the root.
        if (!entry.isSymLink() && QFileInfo::exists(entry.filePath() + u'/' + MediaFolders::markName))
            folders << entry.filePath();
    }
    return folders;
}

} // namespace

QString MediaFolders::mediaFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/media");
}

QString MediaFolders::oldMediaFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/media");
}

// Moves the store's folders from the old place under the temporary folder to the media folder.
// dialogIds lists the dialogues whose folders arrived; it stays empty when there was nothing to
// move.
MediaFolders::MovedCache MediaFolders::moveOldCache()
{
    MovedCache moved { oldMediaFolder(), mediaFolder(), {} };
    const QFileInfo old(moved.from);
    // The temporary folder can be shared between users, so the old folder may be another user's;
    // such a one is not taken over.
    if (moved.from == moved.to || !old.isDir() || old.isSymLink() || !ownedByUser(old))
        return moved;
    makeMediaFolder();
    for (const QString &folder : storeFolders(moved.from)) {
        const QFileInfo info(folder);
        const QString id = info.fileName();
        const QString target = moved.to + u'/' + id;
        // A dialogue that already has a folder in the new place keeps it, and its old folder stays
        // where it is. The separate link test is needed because exists() is false for a dangling
        // link.
        if (!MediaFileNames::isPlainId(id) || !ownedByUser(info) || QFileInfo::exists(target)
            || QFileInfo(target).isSymLink())
            continue;
        // One disk: the folder moves as it is. Two disks: a copy, and the old one goes only
        // when the copy is whole.
        if (QDir().rename(folder, target)) {
            moved.dialogIds << id;
            continue;
        }
        if (copyTree(folder, target)) {
            QDir(folder).removeRecursively();
            moved.dialogIds << id;
        } else {
            // Clears the partial copy, so that the target is free when the move is tried again;
            // the old folder is still whole.
            QDir(target).removeRecursively();
        }
    }
    QDir().rmdir(moved.from); // only when nothing else is left in it
    return moved;
}

// Only builds the path and touches nothing on disk. Callers that must not fail on an odd id test
// isPlainId first, as filesNamed does.
QString MediaFolders::dialogFolder(const QString &dialogId)
{
    if (!MediaFileNames::isPlainId(dialogId))
        throw MediaFileSystemError(QStringLiteral("The dialogue id cannot name a folder"), dialogId);
    return mediaFolder() + u'/' + dialogId;
}

std::optional<QString> MediaFolders::manualDownloadFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty())
        return std::nullopt;
    return downloads + QStringLiteral("/Quorvanta Telvano");
}

bool MediaFolders::isStoreFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() && QFileInfo::exists(path + u'/' + markName);
}

// Building the path first refuses a bad id before anything is made on disk. The media folder comes
// next because makePrivateFolder makes a single level.
QString MediaFolders::ensureDialogFolder(const QString &dialogId)
{
    QString folder = dialogFolder(dialogId);
    makeMediaFolder();
    if (makePrivateFolder(folder)) {
        // Opening for writing creates the file, left empty: its presence is the whole mark.
        QFile mark(folder + u'/' + markName);
        if (!mark.open(QIODevice::WriteOnly))
            throw MediaFileSystemError(QStringLiteral("Cannot mark the folder"), folder, mark.errorString());
    } else if (!isStoreFolder(folder)) {
        // Accepting it would let foreign files be counted and deleted with the cache later.
        throw MediaFileSystemError(QStringLiteral("The folder was not made by the media store"), folder);
    }
    return folder;
}

// Makes the folder and those above it, without a mark or private permissions, so the store's
// clean-up does not pick it up.
QString MediaFolders::ensureFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isSymLink())
        throw MediaFileSystemError(QStringLiteral("The download folder is a link"), folder);
    if (!QDir().mkpath(folder))
        throw MediaFileSystemError(QStringLiteral("Cannot make the folder"), folder);
    return folder;
}

QString MediaFolders::copyInto(const QString &folder, const QString &sourcePath, const QString &name)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        throw MediaFileSystemError(kCopyFailed, sourcePath, source.errorString());
    // Made only after the source has opened, so an unreadable source leaves no empty file behind.
    auto target = createFree(folder, name);
    QByteArray chunk;
    while (!source.atEnd()) {
        // Reading in pieces of 1 MiB keeps memory use small for large videos.
        chunk = source.read(kCopyChunk);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
            target->remove();
            throw MediaFileSystemError(kCopyFailed, sourcePath, source.errorString());
        }
        if (target->write(chunk) != chunk.size()) {
            // Saved before remove(), which works on the same object and can replace its error
            // text.
            const QString reason = target->errorString();
            target->remove();
            throw MediaFileSystemError(kCopyFailed, sourcePath, reason);
        }
    }
    // Written bytes may still sit in the buffer, so a full disk can show up only here.
    if (!target->flush()) {
        const QString reason = target->errorString();
        target->remove();
        throw MediaFileSystemError(kCopyFailed, sourcePath, reason);
    }
    target->close();
    // The path actually used, which is numbered when the wanted name was taken.
    return target->fileName();
}

QString MediaFolders::writeInto(const QString &folder, const QByteArray &bytes, const QString &name)
{
    auto target = createFree(folder, name);
    // Either all bytes are handed over or the new file is removed again, as in copyInto.
    if (target->write(bytes) != bytes.size() || !target->flush()) {
        const QString reason = target->errorString();
        target->remove();
        throw MediaFileSystemError(kCopyFailed, target->fileName(), reason);
    }
    target->close();
    return target->fileName();
}

// None means that there is no media folder; 0 means that it holds no marked folder or only empty
// files.
std::optional<qint64> MediaFolders::cacheSize()
{
    const QString root = mediaFolder();
    if (!QFileInfo(root).isDir())
        return std::nullopt;
    qint64 total = 0;
    for (const QString &folder : storeFolders(root))
        total += folderBytes(folder);
    return total;
}

bool MediaFolders::deleteCache()
{
    const QString root = mediaFolder();
    const QFileInfo info(root);
    if (!info.isDir() || info.isSymLink())
        return false;
    for (const QString &folder : storeFolders(root)) {
        // Stops at the first folder that resists; those before it are already gone.
        if (!QDir(folder).removeRecursively())
            throw MediaFileSystemError(QStringLiteral("Failed to delete cached media"), folder);
    }
    QDir().rmdir(root); // only when nothing else is left in it
    return true;
}

bool MediaFolders::deleteDialogFolder(const QString &dialogId)
{
    const QString folder = dialogFolder(dialogId);
    if (!isStoreFolder(folder))
        return false;
    if (!QDir(folder).removeRecursively())
        throw MediaFileSystemError(QStringLiteral("Cannot delete the folder"), folder);
    return true;
}

// Finds the stored files that could be the named one: same size, under the plain name or a number
// up to 99. Only names and sizes are compared, not contents.
QStringList MediaFolders::filesNamed(const QString &dialogId, const QString &name, qint64 size)
{
    constexpr int kNumbered = 99;
    QStringList found;
    // Tested here because dialogFolder would throw, while a search just finds nothing.
    if (!MediaFileNames::isPlainId(dialogId))
        return found;
    const QString folder = dialogFolder(dialogId);
    if (!isStoreFolder(folder))
        return found;
    // A missing number does not end the search: "a (2).txt" is still found after "a (1).txt" was
    // deleted.
    for (int n = 0; n <= kNumbered; ++n) {
        const QFileInfo info(folder + u'/' + (n == 0 ? name : MediaFileNames::numbered(name, n)));
        if (info.isFile() && !info.isSymLink() && info.size() == size)
            found << info.filePath();
    }
    return found;
}

} // namespace qv
