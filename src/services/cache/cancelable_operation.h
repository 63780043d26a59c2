#pragma once

#include <utility>

#include "services/helpers/task_scope.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace qv {

/**
 * @brief The shared state of one cancelable operation: settled once, by its result or by
 * cancellation. Waiters are woken by `settled()`.
 */
class OperationState : public QObject
{
    Q_OBJECT

public:
    bool isCompleted() const { return m_completed; }
    bool isCanceled() const { return m_canceled; }
    bool isSettled() const { return m_completed || m_canceled; }
    std::exception_ptr error() const { return m_error; }

    /// Marks the result ready (value stored by the owner, or `error`).
    void complete(std::exception_ptr error = {});
    /// Drops the result; waiters get OperationCanceled. Also cancels a linked source.
    void cancel();
    /// An operation whose cancellation this one passes on.
    void setSource(std::shared_ptr<OperationState> source) { m_source = std::move(source); }

    /// Waits until settled (no time limit: the operation's own work carries its time-outs).
    static QCoro::Task<> waitSettled(std::shared_ptr<OperationState> state);

Q_SIGNALS:
    void settled();

private:
    bool m_completed = false;
    bool m_canceled = false;
    std::exception_ptr m_error;
    std::shared_ptr<OperationState> m_source;
};

namespace detail {

template<class T> class ValueState : public OperationState
{
public:
    std::optional<T> value;
};

} // namespace detail

/**
 * @brief A pending asynchronous result that can be cancelled (its result is then dropped).
 *
 * Started from a coroutine factory on behalf of an owner (its TaskScope); completed once its
 * value or error is ready, cancelled when the owner goes first. `then()` gives a new operation
 * that completes after a callback has run on the result, while the callback's owner is there.
 */
template<class T> class CancelableOperation
{
public:
    using State = detail::ValueState<T>;

    /// Starts `work` at once, as `owner`'s work: it is cancelled when the owner goes.
    static CancelableOperation start(const TaskScope &owner, std::function<QCoro::Task<T>()> work)
    {
        CancelableOperation operation(std::make_shared<State>());
        drive(operation.m_state, owner(work()));
        return operation;
    }

    bool isCompleted() const { return m_state->isCompleted(); }
    bool isCanceled() const { return m_state->isCanceled(); }
    std::shared_ptr<OperationState> state() const { return m_state; }

    /// The result: the value, the error rethrown, or OperationCanceled.
    QCoro::Task<T> value() const
    {
        auto state = m_state;
        co_await OperationState::waitSettled(state);
        if (state->isCanceled())
            throw OperationCanceled();
        if (state->error())
            std::rethrow_exception(state->error());
        // QCoro moves from a non-const lvalue given to co_return: hand it a const one, so
        // the held value stays for the next caller.
        co_return std::as_const(*state->value);
    }

    QCoro::Task<> cancel() const
    {
        m_state->cancel();
        co_return;
    }

    /**
     * Runs `onValue` or `onError` once this operation completes (not when it is cancelled,
     * nor once `owner`, the callbacks' owner, has gone) and completes the returned operation
     * afterwards. Cancelling the returned operation also cancels this one; the owner's end
     * cancels both.
     */
    CancelableOperation<std::monostate> then(const TaskScope &owner, std::function<void(const T &)> onValue,
        std::function<void(std::exception_ptr)> onError) const
    {
        auto next = std::make_shared<detail::ValueState<std::monostate>>();
        next->setSource(m_state);
        follow(owner(OperationState::waitSettled(m_state)), m_state, next, std::move(onValue),
            std::move(onError));
        return CancelableOperation<std::monostate>(next);
    }

    explicit CancelableOperation(std::shared_ptr<State> state)
        : m_state(std::move(state))
    { }

private:
    static QCoro::Task<> drive(std::shared_ptr<State> state, TaskScope::Wait<T> work)
    {
        std::exception_ptr error;
        try {
            T result = co_await std::move(work);
            if (!state->isCanceled())
                state->value = std::move(result);
        } catch (const OwnerGone &) {
            state->cancel();
            co_return;
        } catch (...) {
            error = std::current_exception();
        }
        if (!state->isCanceled())
            state->complete(error);
    }

    static QCoro::Task<> follow(TaskScope::Wait<void> settled, std::shared_ptr<State> source,
        std::shared_ptr<detail::ValueState<std::monostate>> next, std::function<void(const T &)> onValue,
        std::function<void(std::exception_ptr)> onError)
    {
        try {
            co_await std::move(settled);
        } catch (const OwnerGone &) {
            next->cancel();
            co_return;
        }
        if (source->isCanceled() || next->isCanceled())
            co_return;
        std::exception_ptr error;
        try {
            if (source->error()) {
                if (onError)
                    onError(source->error());
            } else if (onValue) {
                onValue(*source->value);
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (!next->isCanceled()) {
            next->value = std::monostate {};
            next->complete(error);
        }
    }

    std::shared_ptr<State> m_state;
};

} // namespace qv
