/*
 * Reads and replaces whole configuration files, keeping no state between calls. Both read() and
 * write() first follow links with target(), then check with stat() what the path leads to, and
 * only then open it. Refusals and failures are thrown as UserConfigFileError; a file that doesn't
 * exist is no failure, since it reads as empty and write() creates it.
 */
#include "app/desktop_files/user_config_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Ends the walk when links form a loop, where no plain file would ever be reached.
constexpr int maxLinkHops = 32;

std::string describe(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdString();
}

std::string systemError()
{
    return std::strerror(errno);
}

} // namespace

bool UserConfigFile::isLink(const QString &path)
{
    struct stat info
    { };
    // lstat() looks at the link itself, so a link to a missing file still counts as one. A path
    // that doesn't exist gives false.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

QString UserConfigFile::target(const QString &path)
{
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (int hop = 0; hop < maxLinkHops; ++hop) {
        const QByteArray encoded = QFile::encodeName(current);
        struct stat info
        { };
        // A path that can't be examined also ends the walk. A link to a file not made yet thus
        // gives that file's name, and write() creates it there.
        if (::lstat(encoded.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(encoded.constData(), link.data(), size_t(link.size()));
        // readlink() cuts a long name without an error, so a result that fills the whole buffer
        // may be incomplete and is refused.
        if (length < 0 || length >= link.size())
            throw UserConfigFileError("Can't read the link " + describe(current) + ": " + systemError());
        link.truncate(length);
        const QString next = QFile::decodeName(link);
        // A relative link counts from the folder it lies in: "../dotfiles/m.list" in
        // "/home/u/.config" leads to "/home/u/dotfiles/m.list".
        current = QDir::cleanPath(
            QDir::isAbsolutePath(next) ? next : QFileInfo(current).absoluteDir().filePath(next));
    }
    // Reached once 32 links have been followed, so the longest chain that still resolves has 31.
    throw UserConfigFileError("Too many links from " + describe(path));
}

QByteArray UserConfigFile::read(const QString &path)
{
    const QString file = target(path);
    struct stat info
    { };
    if (::stat(QFile::encodeName(file).constData(), &info) != 0) {
        if (errno == ENOENT)
            return {};
        throw UserConfigFileError("Can't read " + describe(path) + ": " + systemError());
    }
    // Checked before opening, because opening a pipe can block and reading a device may never end.
    if (!S_ISREG(info.st_mode))
        throw UserConfigFileError(describe(path) + " is not a plain file");
    if (info.st_size > maxSize)
        throw UserConfigFileError(describe(path) + " is too large to be a desktop file");
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw UserConfigFileError("Can't read " + describe(path) + ": " + in.errorString().toStdString());
    QByteArray bytes = in.readAll();
    // readAll() returns what it got even after an error. Passing that on as the whole file would
    // lose the rest at the next write.
    if (in.error() != QFileDevice::NoError)
        throw UserConfigFileError("Can't read " + describe(path) + ": " + in.errorString().toStdString());
    return bytes;
}

void UserConfigFile::write(const QString &path, const QByteArray &bytes)
{
    const QString file = target(path);
    struct stat info
    { };
    if (::stat(QFile::encodeName(file).constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            throw UserConfigFileError(describe(file) + " is not a plain file");
        // The user's own files only: a link to someone else's file is not followed.
        if (info.st_uid != ::geteuid())
            throw UserConfigFileError(describe(file) + " belongs to another user");
    } else if (errno != ENOENT) {
        throw UserConfigFileError("Can't write " + describe(file) + ": " + systemError());
    }
    // The folder of the final target, not of the link, since the temporary file has to lie beside
    // the file it replaces.
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        throw UserConfigFileError("Can't create the folder " + describe(folder));
    // QSaveFile writes a temporary file beside the target, syncs it and renames it over the
    // target (keeping the target's permissions); the target is a plain file here.
    QSaveFile out(file);
    // With the fallback, a folder that takes no temporary file would have the target overwritten
    // in place, and an interruption could leave it half written. Without it, open() fails instead.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        throw UserConfigFileError("Can't write " + describe(file) + ": " + out.errorString().toStdString());
    // After a short write commit() is skipped; the temporary file is then discarded and the target
    // keeps its old content.
    if (out.write(bytes) != bytes.size() || !out.commit())
        throw UserConfigFileError("Can't write " + describe(file) + ": " + out.errorString().toStdString());
}

} // namespace qv
