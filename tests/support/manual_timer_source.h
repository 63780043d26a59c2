#pragma once

#include "services/helpers/timer_source.h"

#include <QList>

#include <chrono>
#include <functional>
#include <memory>

namespace qv::test {

/**
 * @brief A TimerSource whose clock moves only when the test says: advance() fires every
 * timer that falls due on the way, in time order, so timers of seconds and minutes are
 * checked without waiting.
 */
class ManualTimerSource : public TimerSource
{
public:
    explicit ManualTimerSource(qint64 startMs = 1'700'000'000'000);
    ~ManualTimerSource() override;

    qint64 nowMs() const override;
    std::unique_ptr<TimerHandle> start(
        std::chrono::milliseconds interval, bool periodic, std::function<void()> callback) override;

    /// Moves the clock by `by`, firing the timers due on the way; after each firing the Qt
    /// event loop runs briefly, so what the timer started can settle.
    void advance(std::chrono::milliseconds by);
    /// Timers still waiting to fire.
    int pendingTimers() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace qv::test
