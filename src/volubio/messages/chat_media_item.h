#pragma once

#include <QColor>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief One attachment of a chat message as the message view draws it: where it is, its
 * name and kind, and its transfer state. Worked out here: which tile shows it and which
 * glyph of the icon font stands for it.
 */
class ChatMediaItem
{
    Q_GADGET
    QML_VALUE_TYPE(chatMedia)
    Q_PROPERTY(QString url MEMBER url CONSTANT)
    Q_PROPERTY(QString fileName MEMBER fileName CONSTANT)
    Q_PROPERTY(QString type MEMBER type CONSTANT)
    Q_PROPERTY(bool isUploading MEMBER isUploading CONSTANT)
    Q_PROPERTY(bool isDownloadable MEMBER isDownloadable CONSTANT)
    Q_PROPERTY(QString sizeText MEMBER sizeText CONSTANT)
    Q_PROPERTY(QString statusText MEMBER statusText CONSTANT)
    Q_PROPERTY(double progress MEMBER progress CONSTANT)
    Q_PROPERTY(QString error MEMBER error CONSTANT)
    Q_PROPERTY(bool isProcessing MEMBER isProcessing CONSTANT)
    Q_PROPERTY(bool isLottie MEMBER isLottie CONSTANT)
    Q_PROPERTY(Tile tile READ tile CONSTANT)
    Q_PROPERTY(QString glyph READ glyph CONSTANT)
    Q_PROPERTY(QColor glyphColor READ glyphColor CONSTANT)
    Q_PROPERTY(QColor glyphBackground READ glyphBackground CONSTANT)
    Q_PROPERTY(bool showsProgress READ showsProgress CONSTANT)

public:
    /// Which tile draws the attachment.
    enum class Tile {
        error,
        processing,
        file,
        placeholder,
        sticker,
        picture,
        Error = error,
        Processing = processing,
        File = file,
        Placeholder = placeholder,
        Sticker = sticker,
        Picture = picture
    };
    Q_ENUM(Tile)

    QString url; ///< local path, "http…" address or "assets…" path; empty while nothing is local
    QString fileName;
    QString type = QStringLiteral("file"); ///< "image", "video", "audio", "file" or "text"
    bool isUploading = false;
    bool isDownloadable = false;
    QString sizeText;
    QString statusText;
    double progress = -1; ///< 0..1, or -1 when unknown
    QString mimeKind; ///< what the file really is ("audio", "image", "video", "file"); empty: file
    QString mimeExtension;
    QString error;
    bool isProcessing = false;
    bool isLottie = false;

    Tile tile() const;
    QString glyph() const;
    QColor glyphColor() const;
    QColor glyphBackground() const;
    bool showsProgress() const { return isUploading; }

    /// From named fields (the names of the properties above, plus "mimeKind" and
    /// "mimeExtension"); unknown names are ignored.
    static ChatMediaItem fromMap(const QVariantMap &fields);

    bool operator==(const ChatMediaItem &) const = default;
};

namespace ChatMediaItemEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(ChatMediaItem)
QML_NAMESPACE_EXTENDED(qv::ChatMediaItem)
} // namespace ChatMediaItemEnums

} // namespace qv
