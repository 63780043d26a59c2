#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace qv {

/**
 * @brief Runs `work` on the thread `startOn` hands it to; the future finishes with its result
 * or with the exception it threw.
 *
 * `work` runs on another thread: it must capture values only, never objects of the calling
 * thread.
 */
template<class R>
QFuture<R> startOffThread(std::function<R()> work, const std::function<void(std::function<void()>)> &startOn)
{
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    startOn([promise, work = std::move(work)] {
        try {
            if constexpr (std::is_void_v<R>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

/// The same on a thread of Qt's global pool, for file-system work that must not hold up the
/// user-interface thread.
template<class R> QFuture<R> startOffThread(std::function<R()> work)
{
    return startOffThread<R>(std::move(work),
        [](std::function<void()> task) { QThreadPool::globalInstance()->start(std::move(task)); });
}

/// The same as a coroutine: the caller resumes on its own thread with the result.
template<class R> QCoro::Task<R> offThread(std::function<R()> work)
{
    co_return co_await startOffThread<R>(std::move(work));
}

} // namespace qv
