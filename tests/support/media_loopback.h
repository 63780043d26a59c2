#pragma once

#include "media/gst_media_engine.h"
#include "media/gst_media_session.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qv::test {

/// Two calls' media in one process, connected over 127.0.0.1 with test tones as microphones.
struct MediaLoopbackPair
{
    MediaLoopbackPair();

    /// Offer from `caller`, answer from `callee`, answer back: the first exchange of a call.
    QCoro::Task<> connect();
    /// A re-offer with `direction` from `from` to `to` and its answer.
    static QCoro::Task<QString> reoffer(GstMediaSession &from, GstMediaSession &to, MediaDirection direction);

    GstMediaEngine engine;
    std::unique_ptr<GstMediaSession> caller;
    std::unique_ptr<GstMediaSession> callee;
};

/**
 * Runs a task to its end from a test function (bounded). Unlike QCoro::waitFor it also
 * copes with tasks that finish or throw before their first suspension.
 */
template<class T> T awaitTask(QCoro::Task<T> task, int timeoutMs = 15000)
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    if (!done)
        (void)QTest::qWaitFor([&] { return done; }, timeoutMs);
    if (!done)
        throw std::runtime_error("the task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

/// The engine configuration of tests: loopback ICE, tone source, counting sink.
GstMediaEngine::Config loopbackMediaConfig();

} // namespace qv::test
