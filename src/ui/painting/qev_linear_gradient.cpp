/*
 * Fills the item with a gradient that runs from corner to corner, so its line is worked out from
 * the current size at each paint.
 */
#include "ui/painting/qev_linear_gradient.h"

#include "ui/painting/app_colors.h"

#include <QLinearGradient>
#include <QPainter>

namespace qv {

QevLinearGradient::QevLinearGradient(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{ }

QGradientStops QevLinearGradient::stops()
{
    // The five white stops keep the middle plain, from 2 / 8 = 0.25 to 6 / 8 = 0.75.
    const QRgb colours[] = { palette::gradientGreen, palette::lightGreen, palette::white, palette::white,
        palette::white, palette::white, palette::white, palette::lightGreen, palette::gradientGreen };
    QGradientStops result;
    const int count = int(std::size(colours));
    // Dividing by count - 1 puts the last stop at exactly 1.
    for (int i = 0; i < count; ++i)
        result.append({ qreal(i) / (count - 1), QColor::fromRgba(colours[i]) });
    return result;
}

void QevLinearGradient::paint(QPainter *painter)
{
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
    gradient.setStops(stops());
    gradient.setSpread(QGradient::PadSpread);
    painter->fillRect(QRectF(0, 0, width(), height()), gradient);
}

} // namespace qv
