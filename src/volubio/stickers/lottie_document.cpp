/*
 * Loads a sticker in stages, each of which can end with an error text instead of a document: size
 * check, inflating if gzip, JSON parsing, checks on the main members, then the rlottie model. A
 * document handed out by fromData() therefore has an animation, a non-empty size and at least one
 * frame, and render() depends on that. fromFile() only reads the bytes and passes them on.
 */
#include "volubio/stickers/lottie_document.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <rlottie.h>
#include <zlib.h>

namespace qv {

// Defined here because the header only declares rlottie::Animation, and the unique_ptr needs the
// full type to delete it.
LottieDocument::LottieDocument(LottieDocument &&) noexcept = default;
LottieDocument &LottieDocument::operator=(LottieDocument &&) noexcept = default;
LottieDocument::~LottieDocument() = default;

std::variant<QByteArray, QString> LottieDocument::inflate(const QByteArray &data, qint64 limit)
{
    // Zeroed fields make zlib use its own allocator. Once inflateInit2 succeeds, every way out
    // must call inflateEnd or the state leaks.
    z_stream stream {};
    // 32 + MAX_WBITS: detect gzip or zlib headers.
    if (inflateInit2(&stream, 32 + MAX_WBITS) != Z_OK)
        return QStringLiteral("The decompressor could not start");
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    QByteArray out;
    char chunk[16384];
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof(chunk);
        status = ::inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            return QStringLiteral("Broken compressed data");
        }
        // avail_out is what zlib left unused of the chunk, so the difference is what it wrote.
        out.append(chunk, static_cast<qsizetype>(sizeof(chunk) - stream.avail_out));
        // Checked after each chunk, so a small input that expands hugely is stopped at most 16384
        // bytes past the limit.
        if (out.size() > limit) {
            inflateEnd(&stream);
            return QStringLiteral("The animation is larger than %1 bytes").arg(limit);
        }
        // Input used up with room left in the chunk means zlib wants more data than there is. With
        // a full chunk, output may still be waiting, so the loop goes on.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            inflateEnd(&stream);
            return QStringLiteral("The compressed data ends too early");
        }
    }
    inflateEnd(&stream);
    return out;
}

std::variant<LottieDocument, QString> LottieDocument::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
    if (file.size() > maxInputBytes)
        return QStringLiteral("The sticker file is larger than %1 bytes").arg(maxInputBytes);
    // One byte more than allowed is read, so a file that grew after the size check is still
    // refused by fromData().
    return fromData(file.read(maxInputBytes + 1));
}

std::variant<LottieDocument, QString> LottieDocument::fromData(const QByteArray &data)
{
    if (data.isEmpty())
        return QStringLiteral("The sticker file is empty");
    if (data.size() > maxInputBytes)
        return QStringLiteral("The sticker file is larger than %1 bytes").arg(maxInputBytes);

    QByteArray json;
    // 1f 8b is the gzip signature; data without it is taken as plain JSON.
    const bool gzip = data.size() >= 2 && uchar(data[0]) == 0x1f && uchar(data[1]) == 0x8b;
    if (gzip) {
        auto inflated = inflate(data, maxJsonBytes);
        if (auto *error = std::get_if<QString>(&inflated))
            return *error;
        json = std::get<QByteArray>(std::move(inflated));
    } else {
        json = data;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return QStringLiteral("Not a Lottie animation: %1").arg(parseError.errorString());
    const QJsonObject root = document.object();
    // A missing or non-numeric member takes the fallback, which the checks below refuse: -1 for
    // sizes and frame points, 0 for the rate.
    const int width = root.value(u"w").toInt(-1);
    const int height = root.value(u"h").toInt(-1);
    const double inPoint = root.value(u"ip").toDouble(-1);
    const double outPoint = root.value(u"op").toDouble(-1);
    const double rate = root.value(u"fr").toDouble(0);
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide)
        return QStringLiteral("The animation has no usable size");
    // For example ip 0, op 180 and fr 60 pass: 180 frames, three seconds.
    if (!(rate > 0 && rate <= 240) || inPoint < 0 || !(outPoint > inPoint) || outPoint - inPoint > maxFrames)
        return QStringLiteral("The animation has no usable frame range");
    if (!root.value(u"layers").isArray())
        return QStringLiteral("The animation has no layers");

    // No cache: the renderer keys its cache by the text, and stickers are many and small.
    auto animation
        = rlottie::Animation::loadFromData(json.toStdString(), std::string(), std::string(), false);
    if (!animation)
        return QStringLiteral("The animation could not be read");
    LottieDocument result;
    size_t w = 0;
    size_t h = 0;
    animation->size(w, h);
    result.m_size = QSize(int(w), int(h));
    result.m_frames = int(animation->totalFrame());
    result.m_frameRate = animation->frameRate();
    // These are the renderer's own figures, which need not equal the JSON's, so they are checked
    // again.
    if (result.m_size.isEmpty() || result.m_frames <= 0 || result.m_frames > maxFrames
        || !(result.m_frameRate > 0))
        return QStringLiteral("The animation has no frames");
    result.m_animation = std::move(animation);
    return result;
}

QImage LottieDocument::render(int frame, QSize size) const
{
    // A document that was moved from has no animation and gives a null image.
    if (!m_animation || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before drawing.
    image.fill(Qt::transparent);
    // The surface draws straight into the image's memory, so the image must outlive it, and the
    // row length has to be the image's own.
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(image.bits()), size_t(size.width()),
        size_t(size.height()), size_t(image.bytesPerLine()));
    // Out-of-range frames go to the nearest end: of 180 frames, 500 draws 179 and -1 draws 0. The
    // clamp needs m_frames to be at least 1.
    m_animation->renderSync(size_t(std::clamp(frame, 0, m_frames - 1)), surface);
    return image;
}

} // namespace qv
