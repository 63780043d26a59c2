#include "services/helpers/timer_source.h"

#include <QDateTime>
#include <QTimer>

namespace qv {

namespace {

class QtTimerHandle final : public TimerHandle
{
public:
    QtTimerHandle(std::chrono::milliseconds interval, bool periodic, std::function<void()> callback)
        : m_timer(new QTimer)
    {
        m_timer->setSingleShot(!periodic);
        m_timer->setTimerType(Qt::PreciseTimer);
        // The callback may destroy this handle: it owns nothing of the handle.
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(callback));
        m_timer->start(interval);
    }

    ~QtTimerHandle() override
    {
        // A handle may go inside its own callback: the timer is deleted once that returns.
        m_timer->stop();
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        m_timer->deleteLater();
    }

    void cancel() override { m_timer->stop(); }
    bool isActive() const override { return m_timer->isActive(); }

private:
    QTimer *m_timer;
};

class SystemTimerSource final : public TimerSource
{
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }

    std::unique_ptr<TimerHandle> start(
        std::chrono::milliseconds interval, bool periodic, std::function<void()> callback) override
    {
        return std::make_unique<QtTimerHandle>(interval, periodic, std::move(callback));
    }
};

} // namespace

TimerSource &TimerSource::system()
{
    static SystemTimerSource source;
    return source;
}

} // namespace qv
