/*
 * Derives how an attachment is drawn from its plain fields. tile() is the base: it ranks the
 * states, and the glyph and its two colours ask it first for error and processing before they look
 * at the transfer flags. Nothing is cached, so each call reflects the fields as they are, and
 * fromMap() fills those fields from a QML map.
 */
#include "volubio/messages/chat_media_item.h"

#include "volubio/images/chat_images.h"

namespace qv {

ChatMediaItem::Tile ChatMediaItem::tile() const
{
    // The order is the rule: an error hides processing, and both hide the kind of file.
    if (!error.isEmpty())
        return Tile::error;
    if (isProcessing)
        return Tile::processing;
    if (type != u"image")
        return Tile::file;
    // Only images reach this line, so a video or document without a url still gets the file tile.
    if (url.isEmpty())
        return Tile::placeholder;
    if (isLottie)
        return Tile::sticker;
    // Animated stickers sent as webm video are not played.
    if (mimeKind == u"video" && mimeExtension == u"webm")
        return Tile::file;
    return ChatImages::isRenderImageName(fileName) ? Tile::picture : Tile::file;
}

QString ChatMediaItem::glyph() const
{
    char16_t code = 0xE811; // file
    if (tile() == Tile::error)
        code = 0xE80C;
    else if (tile() == Tile::processing)
        code = 0xE80B;
    else if (isUploading)
        code = 0xE80A;
    else if (isDownloadable)
        code = 0xE802;
    else {
        // A type of "file" or "text" says too little, so mimeKind decides; an image type wins over
        // it, so a webm sticker has the file tile but the image glyph.
        const QString kind = type == u"image" || type == u"audio" || type == u"video"
            ? type
            : (mimeKind.isEmpty() ? QStringLiteral("file") : mimeKind);
        if (kind == u"image")
            code = 0xE805;
        else if (kind == u"audio")
            code = 0xE801;
        else if (kind == u"video")
            code = 0xE807;
    }
    return QString(QChar(code));
}

QColor ChatMediaItem::glyphColor() const
{
    if (tile() == Tile::error)
        return QColor(0xF4, 0x43, 0x36);
    if (tile() == Tile::processing || isDownloadable)
        return Qt::white;
    // The value reads as alpha, red, green, blue: FF is opaque.
    if (isUploading)
        return QColor::fromRgba(0xFF8CDE90);
    return Qt::black;
}

QColor ChatMediaItem::glyphBackground() const
{
    if (tile() == Tile::error || tile() == Tile::processing || isUploading || isDownloadable)
        return QColor(0, 0, 0, 128);
    return Qt::white;
}

ChatMediaItem ChatMediaItem::fromMap(const QVariantMap &fields)
{
    ChatMediaItem item;
    auto text = [&](const char *name, QString &into) {
        // An absent name keeps the member's default, such as "file" for type, while a present one
        // overwrites it even with an empty value.
        if (fields.contains(QLatin1String(name)))
            into = fields.value(QLatin1String(name)).toString();
    };
    auto flag = [&](const char *name, bool &into) {
        if (fields.contains(QLatin1String(name)))
            into = fields.value(QLatin1String(name)).toBool();
    };
    text("url", item.url);
    text("fileName", item.fileName);
    text("type", item.type);
    text("sizeText", item.sizeText);
    text("statusText", item.statusText);
    text("error", item.error);
    text("mimeKind", item.mimeKind);
    text("mimeExtension", item.mimeExtension);
    flag("isUploading", item.isUploading);
    flag("isDownloadable", item.isDownloadable);
    flag("isProcessing", item.isProcessing);
    flag("isLottie", item.isLottie);
    // Without the key, progress stays -1, which means unknown.
    if (fields.contains(QStringLiteral("progress")))
        item.progress = fields.value(QStringLiteral("progress")).toDouble();
    return item;
}

} // namespace qv
