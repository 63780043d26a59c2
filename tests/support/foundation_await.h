#pragma once

// Waiting for a coroutine from a test. QCoro 0.8's waitFor never returns when the task
// throws; awaitTask() hands the error back to the test instead.

#include <QCoro/QCoroTask>
#include <QTest>

#include <exception>
#include <optional>

namespace qv::test {

namespace detail {

template<class T> QCoro::Task<std::optional<T>> guarded(QCoro::Task<T> task, std::exception_ptr *error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
        co_return std::nullopt;
    }
}

inline QCoro::Task<bool> guardedVoid(QCoro::Task<> task, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

} // namespace detail

/// Runs the event loop until the task ends; its error is rethrown here.
template<class T> T awaitTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    auto result = QCoro::waitFor(detail::guarded(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<> task)
{
    std::exception_ptr error;
    QCoro::waitFor(detail::guardedVoid(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

/// Lets queued coroutine resumptions and signals run.
inline void settle(int ms = 30)
{
    QTest::qWait(ms);
}

} // namespace qv::test
