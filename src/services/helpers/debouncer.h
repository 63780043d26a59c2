#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

namespace qv {

/// Runs an action once input has been quiet for a fixed delay.
class Debouncer
{
public:
    explicit Debouncer(std::chrono::milliseconds delay);
    ~Debouncer();

    Debouncer(const Debouncer &) = delete;
    Debouncer &operator=(const Debouncer &) = delete;

    /// Cancels the pending action and schedules `action` after the delay.
    void run(std::function<void()> action);
    /// Cancels the pending action, if any.
    void cancel();

    bool isPending() const { return m_timer.isActive(); }
    std::chrono::milliseconds delay() const { return m_delay; }

private:
    std::chrono::milliseconds m_delay;
    QTimer m_timer;
    std::function<void()> m_action;
};

} // namespace qv
