#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace qv {

/**
 * @brief A failure of the media store's files: the message is one of the store's fixed texts
 * ("Failed to copy file to temporary directory", "Failed to delete cached media", "Failed to
 * calculate media cache size") or says which name was refused; `path` names the file and
 * `osError` the system's reason when that was the cause.
 */
class MediaFileSystemError : public std::runtime_error
{
public:
    MediaFileSystemError(const QString &message, QString path = {}, QString osError = {});
    const QString &message() const { return m_message; }
    const QString &path() const { return m_path; }
    const QString &osError() const { return m_osError; }

private:
    QString m_message;
    QString m_path;
    QString m_osError;
};

/**
 * @brief The names the media store gives files and folders, from names it does not control
 * (a file name chosen by a dialogue's client, a dropped file, a dialogue id of the service).
 *
 * A stored name never leaves its folder and is one the file systems of the platforms take.
 */
class MediaFileNames
{
public:
    /// The longest name made here, in UTF-8 bytes: room is left for " (999)" and the
    /// transfer's partial-file name within the usual 255-byte limit.
    static constexpr int maxNameBytes = 200;

    /**
     * The file name to store under, or none when nothing usable is left: the text after the
     * last "/" or "\"; control characters (and the invisible direction controls that can
     * disguise an extension) removed; the characters < > : " | ? * replaced by "_"; trailing
     * dots and blanks removed; a device name of Windows (CON, NUL, COM1 ...) prefixed with
     * "_"; cut to maxNameBytes keeping the extension. "", "." and ".." give none.
     */
    static std::optional<QString> safeFileName(const QString &name);

    /// A dialogue id that is a plain id (letters, digits, "-", "_", "+", "." and not starting
    /// with "."; at most 128 characters) may name a folder; anything else is refused.
    static bool isPlainId(const QString &id);

    /// The name with " (n)" before its extension, as file managers number copies:
    /// "photo.jpg" -> "photo (2).jpg"; "notes" -> "notes (2)"; ".profile" -> ".profile (2)".
    static QString numbered(const QString &name, int n);

    /// The last path component (after the last "/" or "\").
    static QString lastComponent(const QString &path);
};

} // namespace qv
