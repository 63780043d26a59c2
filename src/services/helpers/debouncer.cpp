#include "services/helpers/debouncer.h"

namespace qv {

Debouncer::Debouncer(std::chrono::milliseconds delay)
    : m_delay(delay)
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire up to 5% early; the action must not run before the delay.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(delay);
    m_timer.callOnTimeout([this] {
        auto action = std::move(m_action);
        m_action = nullptr;
        if (action)
            action();
    });
}

Debouncer::~Debouncer()
{
    cancel();
}

void Debouncer::run(std::function<void()> action)
{
    m_timer.stop();
    m_action = std::move(action);
    m_timer.start();
}

void Debouncer::cancel()
{
    m_timer.stop();
    m_action = nullptr;
}

} // namespace qv
