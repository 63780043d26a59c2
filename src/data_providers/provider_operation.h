#pragma once

#include "app/app_logs.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <type_traits>
#include <utility>

namespace qv {

/// What becomes of the failure of a data provider's operation.
enum class OnFailure {
    /// Logged at error level with the stack trace, thrown as an ApiException.
    logAndConvert,
    /// The same, logged at debug level only (a refusal the callers expect and handle).
    logQuietlyAndConvert,
    /// Thrown as it is and not logged: the caller converts and reports it.
    passOn,
    /// Logged at error level with the stack trace and swallowed (operations without a result).
    logAndSwallow,
};

namespace detail {
/// Logs a failure as onFailure says; throws unless it is swallowed.
void handleOperationFailure(
    const LogWho &who, const QString &name, const std::exception_ptr &failure, OnFailure onFailure);
} // namespace detail

/**
 * @brief One operation of a data provider: the debug line, then the body in one guarded
 * block, then the failure handled as `onFailure` says.
 *
 *     return runOperation(this, QStringLiteral("closeDialog"),
 *         QStringLiteral("closeDialog: dialogId:") + dialogId,
 *         [this, dialogId]() -> QCoro::Task<bool> { ... co_return answer; });
 *
 * The body is kept in this call's frame until it has finished, so it may capture `this` and
 * copies of the arguments. The failure's log line names the operation and carries the stack.
 */
template<class Body, class Result = typename std::invoke_result_t<Body &>::value_type>
QCoro::Task<Result> runOperation(
    LogWho who, QString name, QString debugLine, Body body, OnFailure onFailure = OnFailure::logAndConvert)
{
    log.d(who, debugLine);
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<Result>) {
            co_await body();
            co_return;
        } else {
            co_return co_await body();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    detail::handleOperationFailure(who, name, failure, onFailure);
    if constexpr (!std::is_void_v<Result>)
        std::rethrow_exception(failure); // nothing to answer with: a swallowed failure goes on
}

} // namespace qv
