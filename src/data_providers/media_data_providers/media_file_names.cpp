/*
 * Turns names from outside into names the media store can use on disk, and builds the exception
 * its file work throws. A file name is repaired where possible: path dropped, characters filtered,
 * end trimmed, device name prefixed, length cut. A dialogue id is never repaired, only accepted or
 * refused. Numbered variants serve when a name is already taken.
 */
#include "data_providers/media_data_providers/media_file_names.h"

#include <QRegularExpression>

namespace qv {

// Composes what() as "message: path (reason)", leaving out an empty path or reason. The base class
// is initialised before the members, so path and osError are read there before they are moved
// from.
MediaFileSystemError::MediaFileSystemError(const QString &message, QString path, QString osError)
    : std::runtime_error((message + (path.isEmpty() ? QString() : QStringLiteral(": ") + path)
        + (osError.isEmpty() ? QString() : QStringLiteral(" (") + osError + u')'))
                             .toStdString())
    , m_message(message)
    , m_path(std::move(path))
    , m_osError(std::move(osError))
{ }

namespace {

// These characters are invisible but reorder the text around them: "photo", U+202E and "gpj.exe"
// can be displayed as "photoexe.jpg".
bool isDirectionControl(char32_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || isDirectionControl(c);
}

bool isReservedDeviceName(const QString &name)
{
    // An extension does not free a device name: "nul.txt" matches like "NUL", while "console" does
    // not.
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return device.match(name).hasMatch();
}

/// Cuts the name to `maxBytes` of UTF-8, keeping a short extension, never inside a character.
QString cutToBytes(const QString &name, int maxBytes)
{
    if (name.toUtf8().size() <= maxBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    // A tail of more than 16 characters, dot included, is no extension and is cut with the rest.
    QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    QString stem = extension.isEmpty() ? name : name.left(dot);
    // With a limit of 200 and ".jpg", 196 bytes remain: of 100 three-byte characters 65 are kept,
    // 195 bytes.
    const int room = maxBytes - int(extension.toUtf8().size());
    const QList<uint> codes = stem.toUcs4();
    QString cut;
    int bytes = 0;
    for (const uint code : codes) {
        const QString character = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        const int size = int(character.toUtf8().size());
        if (bytes + size > room)
            break;
        cut += character;
        bytes += size;
    }
    return cut + extension;
}

} // namespace

QString MediaFileNames::lastComponent(const QString &path)
{
    // Both separators count on every platform, as the name may come from another system.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return slash < 0 ? path : path.mid(slash + 1);
}

std::optional<QString> MediaFileNames::safeFileName(const QString &name)
{
    QString cleaned;
    for (const char32_t c : lastComponent(name).toUcs4()) {
        if (isControl(c))
            continue;
        switch (c) {
        case U'<':
        case U'>':
        case U':':
        case U'"':
        case U'|':
        case U'?':
        case U'*':
            cleaned += u'_';
            break;
        default:
            cleaned += QString::fromUcs4(&c, 1);
        }
    }
    // Windows drops trailing dots and blanks; a name of only dots ("..") would name a folder.
    while (!cleaned.isEmpty() && (cleaned.endsWith(u'.') || cleaned.endsWith(u' ')))
        cleaned.chop(1);
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty())
        return std::nullopt;
    // Tested after the trimming, which can uncover a device name: "con." becomes "con" and then
    // "_con". The cut follows because the prefix adds a byte.
    if (isReservedDeviceName(cleaned))
        cleaned.prepend(u'_');
    cleaned = cutToBytes(cleaned, maxNameBytes);
    if (cleaned.isEmpty() || cleaned == QStringLiteral(".") || cleaned == QStringLiteral(".."))
        return std::nullopt;
    return cleaned;
}

bool MediaFileNames::isPlainId(const QString &id)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_+\\-][A-Za-z0-9_+.\\-]{0,127}$"));
    return plain.match(id).hasMatch();
}

QString MediaFileNames::numbered(const QString &name, int n)
{
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last dot counts: "a.tar.gz" becomes "a.tar (2).gz".
    if (dot <= 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

} // namespace qv
