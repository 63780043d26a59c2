#pragma once

#include <QGradientStops>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief The green-white diagonal background of the sign-in and splash pages: nine evenly
 * spaced stops from the top-left to the bottom-right corner, padded beyond its ends.
 */
class QevLinearGradient : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit QevLinearGradient(QQuickItem *parent = nullptr);

    static QGradientStops stops();
    void paint(QPainter *painter) override;
};

} // namespace qv
