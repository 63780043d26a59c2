/*
 * Builds and compares the chat's media and message records. A message's id and its closed and
 * failed marks are not fields of their own but are looked up by name in customProperties, which
 * may be unset. The equality operators here are what ChatMessageList uses when it compares
 * messages one by one.
 */
#include "models/messenger/chat_records.h"

namespace qv {

ChatMedia::Type ChatMedia::typeOf(MediaType type)
{
    // There is no default case, so compilers can warn when a new MediaType is left out. Until it
    // is handled, such a value falls through to Type::file.
    switch (type) {
    case MediaType::image:
        return Type::image;
    case MediaType::video:
        return Type::video;
    case MediaType::audio:
        return Type::audio;
    case MediaType::text:
        return Type::text;
    case MediaType::file:
        break;
    }
    return Type::file;
}

ChatMedia ChatMedia::gif(const QString &url)
{
    ChatMedia media;
    media.url = url;
    media.fileName = QStringLiteral("GIF");
    // A GIF is given by its address and counts as an image with no upload pending; fields not set
    // here keep their defaults.
    media.type = Type::image;
    media.isUploading = false;
    return media;
}

// Upload state and progress take part, so a progress step alone makes two media unequal. A new
// field has to be added here too, or changes to it go unnoticed.
bool ChatMedia::operator==(const ChatMedia &other) const
{
    return url == other.url && fileName == other.fileName && type == other.type
        && isUploading == other.isUploading && isDownloadable == other.isDownloadable
        && fileSize == other.fileSize && statusText == other.statusText && progress == other.progress
        && mimeType == other.mimeType && error == other.error && isProcessing == other.isProcessing
        && isLottie == other.isLottie && remoteUrl == other.remoteUrl;
}

QString ChatMessage::messageId() const
{
    // Gives an empty text when there are no properties or no "id" among them, so callers need no
    // check of their own.
    return customProperties ? customProperties->value(QStringLiteral("id")).toString() : QString();
}

bool ChatMessage::isAutoclosed() const
{
    return customProperties && customProperties->value(QStringLiteral("isAutoclosed")).toBool();
}

bool ChatMessage::isFailed() const
{
    // The pointer-like test comes first because customProperties may be unset; a missing mark
    // reads as false.
    return customProperties && customProperties->value(QStringLiteral("failed")).toBool();
}

bool ChatMessage::operator==(const ChatMessage &other) const
{
    return user == other.user && createdAt == other.createdAt && text == other.text && medias == other.medias
        && customProperties == other.customProperties;
}

} // namespace qv

// The header holds gadgets only; its meta-objects are compiled here.
#include "moc_chat_records.cpp" // NOLINT(bugprone-suspicious-include)
