#include "services/helpers/task_scope.h"

#include <algorithm>

namespace qv {

namespace scope_detail {

void ScopeCore::remove(const ScopeWait *wait)
{
    std::erase_if(waits, [wait](const std::shared_ptr<ScopeWait> &held) { return held.get() == wait; });
}

} // namespace scope_detail

namespace {

QCoro::Task<> runStarted(TaskScope::Wait<void> wait, std::function<void(std::exception_ptr)> onFailure,
    std::shared_ptr<scope_detail::ScopeCore> core)
{
    try {
        co_await std::move(wait);
    } catch (const OwnerGone &) {
        // the owner's end cut it short: nothing failed
    } catch (...) {
        if (onFailure)
            onFailure(std::current_exception());
    }
    if (--core->running == 0 && core->onIdle)
        core->onIdle();
}

} // namespace

TaskScope::TaskScope()
    : m_core(std::make_shared<scope_detail::ScopeCore>())
{ }

TaskScope::~TaskScope()
{
    end();
}

void TaskScope::start(QCoro::Task<> task, std::function<void(std::exception_ptr)> onFailure)
{
    ++m_core->running;
    runStarted((*this)(std::move(task)), std::move(onFailure), m_core);
}

void TaskScope::end()
{
    if (m_core->ended)
        return;
    m_core->ended = true;
    m_core->onIdle = nullptr;
    // Each is resumed on the spot; one that unwinds may end others (their relays find them
    // resumed) but starts none (a wait after the end throws at once).
    std::vector<std::shared_ptr<scope_detail::ScopeWait>> waits;
    waits.swap(m_core->waits);
    for (const std::shared_ptr<scope_detail::ScopeWait> &wait : waits) {
        if (wait->resumed)
            continue;
        wait->resumed = true;
        wait->ownerGone = true;
        wait->awaiting.resume();
    }
}

} // namespace qv
