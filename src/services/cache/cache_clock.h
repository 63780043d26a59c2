#pragma once

#include <chrono>
#include <functional>

namespace qv {

/// The time source of the result caches: a monotonic clock, replaceable in tests.
struct CacheClock
{
    using TimePoint = std::chrono::steady_clock::time_point;
    using Now = std::function<TimePoint()>;

    static TimePoint systemNow() { return std::chrono::steady_clock::now(); }
};

} // namespace qv
