/*
 * Reads a sticker document from a local or resource file and paints one frame of it at a time,
 * scaled and centred in the item. A new source goes through load(), which replaces the document,
 * resets the frame and records success or the error text. The timer then drives advance(), which
 * moves m_frame on and asks for a repaint, and paint() renders that frame. updateTimer() is the
 * single place that starts or stops the timer, so a change to the document, playing or visibility
 * has to end there.
 */
#include "volubio/stickers/sticker_image.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QQuickWindow>

Q_LOGGING_CATEGORY(lcSticker, "qv.volubio.sticker")

namespace qv {

StickerImage::StickerImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StickerImage::advance);
}

StickerImage::~StickerImage() = default;

void StickerImage::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
    load();
}

void StickerImage::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged();
    updateTimer();
}

void StickerImage::setCurrentFrame(int frame)
{
    // Out-of-range requests are clamped: with 30 frames, 45 gives 29 and -1 gives 0. Without a
    // document the frame stays 0.
    const int bounded = m_document ? std::clamp(frame, 0, m_document->frameCount() - 1) : 0;
    if (bounded == m_frame)
        return;
    m_frame = bounded;
    Q_EMIT currentFrameChanged();
    update();
}

void StickerImage::load()
{
    m_document.reset();
    m_frame = 0;
    m_errorString.clear();
    m_status = Null;
    if (!m_source.isEmpty()) {
        const QString path = m_source.isLocalFile() ? m_source.toLocalFile()
            : m_source.scheme() == u"qrc"           ? QLatin1Char(':') + m_source.path()
            : m_source.scheme().isEmpty()           ? m_source.toString()
                                                    : QString();
        auto read = path.isEmpty()
            ? std::variant<LottieDocument, QString>(QStringLiteral("Stickers play from local files only"))
            : LottieDocument::fromFile(path);
        if (auto *error = std::get_if<QString>(&read)) {
            m_status = Error;
            m_errorString = *error;
            qCWarning(lcSticker) << "sticker" << m_source << "not shown:" << *error;
        } else {
            m_document.emplace(std::get<LottieDocument>(std::move(read)));
            m_status = Ready;
            // The interval is cut to whole milliseconds: 60 frames per second gives 16. The floor
            // of 8 ms caps playback at about 125 frames per second.
            m_timer.setInterval(std::max(8, int(1000.0 / m_document->frameRate())));
        }
    }
    Q_EMIT statusChanged();
    Q_EMIT currentFrameChanged();
    updateTimer();
    update();
}

void StickerImage::updateTimer()
{
    const bool run = m_document && m_playing && isVisible() && m_document->frameCount() > 1;
    // Starting an active timer again would restart its interval and delay the next frame, so a
    // running one is left alone.
    if (run && !m_timer.isActive())
        m_timer.start();
    else if (!run)
        m_timer.stop();
}

void StickerImage::advance()
{
    if (!m_document)
        return;
    m_frame = (m_frame + 1) % m_document->frameCount();
    Q_EMIT currentFrameChanged();
    update();
}

void StickerImage::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        updateTimer();
}

void StickerImage::paint(QPainter *painter)
{
    if (!m_document)
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rendering uses device pixels: a 100x100 item at ratio 2 gets a 200x200 image, which is drawn
    // 100 units wide.
    const QSize target = m_document->size().scaled(size().toSize() * ratio, Qt::KeepAspectRatio);
    QImage frame = m_document->render(m_frame, target);
    if (frame.isNull())
        return;
    frame.setDevicePixelRatio(ratio);
    const QSizeF shown = QSizeF(target) / ratio;
    painter->drawImage(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), frame);
}

} // namespace qv
