#include "ui/painting/svg_picture.h"

#include <QCache>
#include <QFile>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

#include <algorithm>
#include <optional>

namespace qv {

namespace {

/// Pictures already drawn, by source, size, fit and tint: a list shows the same few pictures
/// in many rows (a channel's logo in each dialogue), and reading and drawing an SVG file for
/// each new row cost more than the rest of the row. Painted items may paint on the render
/// thread, hence the lock.
class DrawnPictures
{
public:
    static DrawnPictures &instance()
    {
        static DrawnPictures pictures;
        return pictures;
    }

    std::optional<QImage> find(const QString &key)
    {
        const QMutexLocker lock(&m_lock);
        if (const QImage *image = m_images.object(key))
            return *image;
        return std::nullopt;
    }

    void keep(const QString &key, const QImage &image)
    {
        const QMutexLocker lock(&m_lock);
        m_images.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    }

private:
    QMutex m_lock;
    // In kB: about thirty pictures of 48 by 48 pixels (only small ones are kept, see below).
    QCache<QString, QImage> m_images { 256 };
};

constexpr int keptPixels = 96 * 96;

QString pictureKey(const QString &source, const QSize &size, int fit, const QColor &tint)
{
    return QStringLiteral("%1|%2x%3|%4|%5")
        .arg(source)
        .arg(size.width())
        .arg(size.height())
        .arg(fit)
        .arg(tint.isValid() ? tint.rgba() : 0u);
}

} // namespace

SvgPicture::SvgPicture(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SvgPicture::setSource(const QString &source)
{
    if (m_source == source)
        return;
    m_source = source;
    m_valid = !source.isEmpty() && QFile::exists(resolve(source));
    Q_EMIT sourceChanged();
    update();
}

void SvgPicture::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void SvgPicture::setFit(Fit fit)
{
    if (m_fit == fit)
        return;
    m_fit = fit;
    Q_EMIT fitChanged();
    update();
}

QString SvgPicture::resolve(const QString &source)
{
    if (source.startsWith(QLatin1String("qrc:/")))
        return source.mid(3);
    if (source.startsWith(QLatin1String(":/")) || source.startsWith(QLatin1Char('/')))
        return source;
    return QStringLiteral(":/") + source;
}

QImage SvgPicture::render(const QString &source, const QSize &size, Fit fit, const QColor &tint)
{
    if (size.isEmpty())
        return {};
    QSvgRenderer renderer(resolve(source));
    if (!renderer.isValid())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QSizeF natural = renderer.defaultSize();
    if (natural.isEmpty())
        natural = size;
    QRectF target(QPointF(0, 0), QSizeF(size));
    if (fit != Stretch) {
        QSizeF scaled = natural.scaled(
            QSizeF(size), fit == Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        target = QRectF(
            QPointF((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2), scaled);
    }
    renderer.render(&painter, target);
    if (tint.isValid()) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    return image;
}

QImage SvgPicture::picture(const QString &source, const QSize &size, Fit fit, const QColor &tint)
{
    // Only packaged pictures are kept: a file on disk may change under the same name. Only
    // small ones too: the pictures repeated row after row are icons, and a large one (a
    // logo, a mascot) is shown once and held by its item anyway.
    if (!resolve(source).startsWith(QLatin1String(":/")) || size.width() * size.height() > keptPixels)
        return render(source, size, fit, tint);
    const QString key = pictureKey(source, size, fit, tint);
    if (const auto drawn = DrawnPictures::instance().find(key))
        return *drawn;
    QImage image = render(source, size, fit, tint);
    if (!image.isNull())
        DrawnPictures::instance().keep(key, image);
    return image;
}

void SvgPicture::paint(QPainter *painter)
{
    const QSize size = QSizeF(width(), height()).toSize();
    if (!m_valid || size.isEmpty())
        return;
    const qreal ratio = window() ? window()->devicePixelRatio() : 1.0;
    QImage image = picture(m_source, size * ratio, m_fit, m_color);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(ratio);
    painter->drawImage(QPointF(0, 0), image);
}

} // namespace qv
