/*
 * Settles an operation once, by its result or by cancellation, and wakes the waiters through one
 * signal.
 */
#include "services/cache/cancelable_operation.h"

namespace qv {

void OperationState::complete(std::exception_ptr error)
{
    if (isSettled())
        return;
    m_error = std::move(error);
    m_completed = true;
    Q_EMIT settled();
}

void OperationState::cancel()
{
    if (m_canceled)
        return;
    const bool wasSettled = isSettled();
    m_canceled = true;
    if (auto source = std::move(m_source))
        source->cancel();
    if (!wasSettled)
        Q_EMIT settled();
}

QCoro::Task<> OperationState::waitSettled(std::shared_ptr<OperationState> state)
{
    // The signal comes only once, so waiting on a settled state would never end.
    if (!state->isSettled())
        co_await qCoro(state.get(), &OperationState::settled);
}

} // namespace qv
