#include "ui/painting/svg_picture.h"

#include <QFile>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

namespace qv {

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

void SvgPicture::paint(QPainter *painter)
{
    const QSize size = QSizeF(width(), height()).toSize();
    if (!m_valid || size.isEmpty())
        return;
    const qreal ratio = window() ? window()->devicePixelRatio() : 1.0;
    QImage image = render(m_source, size * ratio, m_fit, m_color);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(ratio);
    painter->drawImage(QPointF(0, 0), image);
}

} // namespace qv
