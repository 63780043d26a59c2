#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

namespace qv {

/**
 * @brief Lets a started task run to its end without the caller waiting for it; a failure goes
 * to `onFailure` (to be logged) instead of being lost.
 */
inline void runDetached(QCoro::Task<> task, std::function<void(std::exception_ptr)> onFailure)
{
    [](QCoro::Task<> running, std::function<void(std::exception_ptr)> failed) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
            if (failed)
                failed(std::current_exception());
        }
    }(std::move(task), std::move(onFailure));
}

} // namespace qv
