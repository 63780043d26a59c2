#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <variant>

namespace rlottie {
class Animation;
}

namespace qv {

/**
 * @brief A sticker's vector animation, read and checked before the renderer sees it.
 *
 * Accepts a ".tgs" file (gzip-compressed Lottie JSON) or plain Lottie JSON. The inflated
 * text is bounded, parsed as JSON and checked for the members every animation has before
 * rlottie builds its model, so a broken or hostile file gives an error text rather than a
 * crash or a memory blow-up.
 */
class LottieDocument
{
public:
    /// Largest compressed input and largest inflated JSON accepted.
    static constexpr qint64 maxInputBytes = 4LL * 1024 * 1024;
    static constexpr qint64 maxJsonBytes = 16LL * 1024 * 1024;
    static constexpr int maxSide = 4096;
    static constexpr int maxFrames = 100'000;

    LottieDocument(LottieDocument &&) noexcept;
    LottieDocument &operator=(LottieDocument &&) noexcept;
    ~LottieDocument();

    /// The document, or an error text.
    static std::variant<LottieDocument, QString> fromData(const QByteArray &data);
    static std::variant<LottieDocument, QString> fromFile(const QString &path);

    /// gzip or zlib data inflated, at most `limit` bytes; an error text when it is not
    /// compressed data or grows beyond the limit.
    static std::variant<QByteArray, QString> inflate(const QByteArray &data, qint64 limit);

    QSize size() const { return m_size; }
    int frameCount() const { return m_frames; }
    double frameRate() const { return m_frameRate; }

    /// One frame drawn into a premultiplied ARGB32 picture of `size`.
    QImage render(int frame, QSize size) const;

private:
    LottieDocument() = default;

    std::unique_ptr<rlottie::Animation> m_animation;
    QSize m_size;
    int m_frames = 0;
    double m_frameRate = 0;
};

} // namespace qv
