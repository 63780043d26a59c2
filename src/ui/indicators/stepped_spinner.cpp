#include "ui/indicators/stepped_spinner.h"

#include <QConicalGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QTimer>

namespace qv {

/// The one clock every spinner shown steps on.
class SpinnerClock
{
public:
    SpinnerClock()
    {
        m_timer.setInterval(SteppedSpinner::stepMs);
        m_timer.setTimerType(Qt::CoarseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    }

    int step() const { return m_step; }

    void hold(SteppedSpinner *spinner)
    {
        if (!m_spinners.contains(spinner))
            m_spinners.append(spinner);
        if (!m_timer.isActive())
            m_timer.start();
    }

    void release(SteppedSpinner *spinner)
    {
        m_spinners.removeAll(spinner);
        if (m_spinners.isEmpty())
            m_timer.stop();
    }

private:
    void tick()
    {
        m_step = (m_step + 1) % SteppedSpinner::stepsPerTurn;
        // A spinner may leave while it is told (its step handler hides it).
        const QList<SteppedSpinner *> spinners = m_spinners;
        for (SteppedSpinner *spinner : spinners) {
            if (m_spinners.contains(spinner)) {
                spinner->update();
                Q_EMIT spinner->stepChanged();
            }
        }
    }

    QTimer m_timer;
    QList<SteppedSpinner *> m_spinners;
    int m_step = 0;
};

namespace {
SpinnerClock &spinnerClock()
{
    // Made on first use on the user-interface thread, and kept: its timer stops with the last
    // spinner.
    static auto *clock = new SpinnerClock;
    return *clock;
}
} // namespace

SteppedSpinner::SteppedSpinner(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(40, 40);
}

SteppedSpinner::~SteppedSpinner()
{
    if (m_stepping)
        spinnerClock().release(this);
}

void SteppedSpinner::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void SteppedSpinner::setLineWidth(qreal width)
{
    if (qFuzzyCompare(m_lineWidth, width))
        return;
    m_lineWidth = width;
    update();
    Q_EMIT lineWidthChanged();
}

void SteppedSpinner::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    follow();
    update();
    Q_EMIT runningChanged();
}

int SteppedSpinner::step() const
{
    return spinnerClock().step();
}

void SteppedSpinner::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickPaintedItem::itemChange(change, data);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        follow();
}

void SteppedSpinner::follow()
{
    const bool stepping = m_running && isVisible() && window();
    if (stepping == m_stepping)
        return;
    m_stepping = stepping;
    if (stepping) {
        spinnerClock().hold(this);
        // It shows where the others are now.
        update();
    } else {
        spinnerClock().release(this);
    }
}

void SteppedSpinner::paint(QPainter *painter)
{
    const qreal inset = m_lineWidth / 2 + 0.5;
    const QRectF box = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    // The head turns clockwise from the top; the tail fades out behind it over three quarters
    // of the ring. A stopped spinner rests with its head at the top.
    const int at = m_running ? step() : 0;
    const qreal head = 90.0 - 360.0 * at / stepsPerTurn;
    // The gradient starts a little ahead of the head, so the head's round cap is drawn whole.
    QConicalGradient tail(box.center(), head - 8);
    QColor clear = m_color;
    clear.setAlphaF(0);
    tail.setColorAt(0, m_color);
    tail.setColorAt(0.75, clear);
    tail.setColorAt(1, clear);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QBrush(tail), m_lineWidth, Qt::SolidLine, Qt::RoundCap));
    painter->drawArc(box, int(head * 16), 270 * 16);
}

} // namespace qv
