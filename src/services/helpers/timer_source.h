#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

namespace qv {

/// One scheduled callback of a TimerSource; destroying the handle cancels it.
class TimerHandle
{
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
    /// True until a one-shot timer has fired or the timer was cancelled.
    virtual bool isActive() const = 0;
};

/**
 * @brief The wall clock and the timers of a controller, replaceable in tests.
 *
 * The system source reads the real clock and runs QTimers on the thread that starts them;
 * a test gives a source whose time it moves by hand, so timers of seconds and minutes
 * are checked without waiting for them.
 */
class TimerSource
{
public:
    virtual ~TimerSource() = default;

    /// Milliseconds since the Unix epoch.
    virtual qint64 nowMs() const = 0;
    /// Calls `callback` after `interval`, and every `interval` after that when `periodic`,
    /// until the handle is cancelled or destroyed.
    virtual std::unique_ptr<TimerHandle> start(
        std::chrono::milliseconds interval, bool periodic, std::function<void()> callback)
        = 0;

    std::unique_ptr<TimerHandle> singleShot(
        std::chrono::milliseconds interval, std::function<void()> callback)
    {
        return start(interval, false, std::move(callback));
    }
    std::unique_ptr<TimerHandle> periodic(std::chrono::milliseconds interval, std::function<void()> callback)
    {
        return start(interval, true, std::move(callback));
    }

    /// The real clock with QTimers.
    static TimerSource &system();
};

} // namespace qv
