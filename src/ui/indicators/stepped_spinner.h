#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief A ring that turns in steps, a few a second: the "still working" mark of waits that
 * may last for hours (the line being sought, the internet away).
 *
 * A smoothly turning spinner redraws the window at every frame the screen offers, which the
 * software renderer pays for with a quarter of a core for as long as the wait lasts; this one
 * asks for a frame every `stepMs` (two and a half a second). Every spinner shown steps on one
 * shared clock, so that two of them in a window (the app bar's and a dialog's) still cost one
 * frame a step. It steps only while `running` and shown in a window; hidden, it costs nothing.
 */
class SteppedSpinner : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    Q_PROPERTY(bool running READ isRunning WRITE setRunning NOTIFY runningChanged)
    /// The position of the ring's head, 0 to stepsPerTurn - 1; the same in every spinner.
    Q_PROPERTY(int step READ step NOTIFY stepChanged)

public:
    static constexpr int stepsPerTurn = 8;
    static constexpr int stepMs = 400;

    explicit SteppedSpinner(QQuickItem *parent = nullptr);
    ~SteppedSpinner() override;

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal width);
    bool isRunning() const { return m_running; }
    void setRunning(bool running);
    int step() const;
    /// Whether the shared clock holds this spinner now (running, visible, in a window).
    bool isStepping() const { return m_stepping; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorChanged();
    void lineWidthChanged();
    void runningChanged();
    void stepChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void follow();

    QColor m_color { 0x4B, 0xAE, 0x50 };
    qreal m_lineWidth = 4;
    bool m_running = true;
    bool m_stepping = false;
};

} // namespace qv
