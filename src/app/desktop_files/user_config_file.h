#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace qv {

/// A file of the user's desktop configuration that could not be read or written.
class UserConfigFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/**
 * @brief Reads and writes the files that the user's desktop shares with other programs
 * (mimeapps.list, desktop entries, autostart entries), never losing what is in them.
 *
 * A file is read whole, as bytes. A write goes through symbolic links to the file they name
 * (a mimeapps.list kept in a dotfiles folder stays a link there), atomically: a temporary
 * file beside that target, synced, then renamed over it, with the target's permissions.
 * Missing folders are made. A link whose target is not a plain file of this user is refused,
 * so a link planted to another user's file or to a device is never written through.
 */
class UserConfigFile
{
public:
    /// Larger files are not taken for desktop configuration: they are left as they are.
    static constexpr qint64 maxSize = qint64(64) * 1024 * 1024;

    /// The file's bytes; empty when it does not exist. Throws when it exists but cannot be
    /// read whole (no access, not a plain file, larger than maxSize).
    static QByteArray read(const QString &path);
    /// Replaces the content of `path`'s final target with `bytes` (see above); throws on failure,
    /// leaving the old content as it was.
    static void write(const QString &path, const QByteArray &bytes);
    /// Whether `path` is a symbolic link.
    static bool isLink(const QString &path);
    /// The file that `path` names once its links are followed (itself when it is none);
    /// throws on a loop of links.
    static QString target(const QString &path);
};

} // namespace qv
