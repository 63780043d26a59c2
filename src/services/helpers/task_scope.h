#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv {

/// What a caller waiting for a cancelled operation receives.
class OperationCanceled : public std::runtime_error
{
public:
    OperationCanceled()
        : std::runtime_error("the operation was cancelled")
    { }

protected:
    explicit OperationCanceled(const char *what)
        : std::runtime_error(what)
    { }
};

/// What a wait of an owner's work throws once the owner has gone (its TaskScope ended).
class OwnerGone : public OperationCanceled
{
public:
    OwnerGone()
        : OperationCanceled("the owner of the operation has gone")
    { }
};

namespace scope_detail {

/// One wait of an owner's coroutine on something outside it.
struct ScopeWait
{
    std::coroutine_handle<> awaiting;
    /// The awaiting coroutine was resumed (the wait ended, or the owner did).
    bool resumed = false;
    /// It was resumed because the owner has gone.
    bool ownerGone = false;
};

template<class T> struct ScopeWaitOf : ScopeWait
{
    std::optional<T> value;
    std::exception_ptr error;
};

template<> struct ScopeWaitOf<void> : ScopeWait
{
    std::exception_ptr error;
};

/// The state of one scope, shared with the waits that are still on their way.
struct ScopeCore
{
    bool ended = false;
    int running = 0;
    std::vector<std::shared_ptr<ScopeWait>> waits;
    std::function<void()> onIdle;

    void remove(const ScopeWait *wait);
};

template<class T>
using AwaitResult = decltype(std::declval<QCoro::Task<T> &>().operator co_await().await_resume());

template<class T> struct IsTask : std::false_type
{ };
template<class T> struct IsTask<QCoro::Task<T>> : std::true_type
{ };

/// What co_await gives for an awaitable that is not a task, as a QCoro task waits for it.
template<class A>
using AwaitedOf = std::remove_cvref_t<decltype(std::declval<QCoro::detail::TaskPromiseBase &>()
                                                   .await_transform(std::declval<A>())
                                                   .await_resume())>;

} // namespace scope_detail

/**
 * @brief The work of one owner (a repository, a data provider, a cache, a controller's unit):
 * what its coroutines wait for, and the tasks it starts, end with it.
 *
 * A coroutine of the owner, resumed after the owner has been destroyed, would run on freed
 * memory: every co_await in an owner's coroutine goes through its scope, and the scope is the
 * owner's last member, so that it ends first when the owner goes, while everything else of
 * the owner is still there:
 *
 *     QCoro::Task<ClientsData> ContactBookRepository::getClientsPage(qint64 page, QString search)
 *     {
 *         const User user = co_await m_scope(refreshUser());
 *         co_return co_await m_scope(miniCrmProvider()->getClientsList(page, search, user));
 *     }
 *     ...
 *     TaskScope m_scope; // last: ends before the members the coroutines use go
 *
 * When the scope ends (end(), or its destruction), every coroutine of the owner that waits
 * through it is resumed at once, on the spot, with OwnerGone: it unwinds while the owner is
 * still whole, and whoever waits for it outside gets OwnerGone (an OperationCanceled) in
 * turn. What it waited for goes on where it is (a network call, another owner's work) and is
 * dropped when it ends; a wait that starts after the end throws OwnerGone at once. A handler
 * that turns failures into an answer lets OwnerGone through (`catch (const OwnerGone &) {
 * throw; }`): the owner's work ends, it does not answer.
 *
 * start() runs a task of the owner's that nobody waits for; running() counts those still on
 * their way, for an owner that stays until they end rather than cutting them short (the
 * controllers, whose handlers the framework keeps alive).
 *
 * Everything runs on the owner's thread.
 */
class TaskScope
{
public:
    /// Waits for one task of something outside the owner (or of the owner itself).
    template<class T> class Wait
    {
    public:
        Wait(std::shared_ptr<scope_detail::ScopeCore> core, QCoro::Task<T> &&task)
            : m_core(std::move(core))
            , m_task(std::move(task))
        { }
        Wait(Wait &&) noexcept = default;
        Wait(const Wait &) = delete;
        Wait &operator=(const Wait &) = delete;
        Wait &operator=(Wait &&) = delete;

        bool await_ready() const noexcept { return m_core->ended || m_task.isReady(); }

        void await_suspend(std::coroutine_handle<> awaiting)
        {
            auto wait = std::make_shared<scope_detail::ScopeWaitOf<T>>();
            wait->awaiting = awaiting;
            m_wait = wait;
            m_core->waits.push_back(wait);
            // May resume `awaiting` before it returns (a task that ends at once): this object
            // is not touched after the call.
            relay(std::move(m_task), std::move(wait), m_core);
        }

        scope_detail::AwaitResult<T> await_resume()
        {
            if (!m_wait) {
                // Never suspended: the task had ended, or the owner had.
                if (m_core->ended)
                    throw OwnerGone();
                return m_task.operator co_await().await_resume();
            }
            if (m_wait->ownerGone)
                throw OwnerGone();
            if (m_wait->error)
                std::rethrow_exception(m_wait->error);
            if constexpr (!std::is_void_v<T>)
                return std::move(*m_wait->value);
        }

    private:
        static QCoro::Task<> relay(QCoro::Task<T> task, std::shared_ptr<scope_detail::ScopeWaitOf<T>> wait,
            std::weak_ptr<scope_detail::ScopeCore> core)
        {
            try {
                if constexpr (std::is_void_v<T>)
                    co_await std::move(task);
                else
                    wait->value.emplace(co_await std::move(task));
            } catch (...) {
                wait->error = std::current_exception();
            }
            if (wait->resumed)
                co_return; // the owner has gone: nobody waits for this any more
            wait->resumed = true;
            if (auto alive = core.lock())
                alive->remove(wait.get());
            wait->awaiting.resume();
        }

        std::shared_ptr<scope_detail::ScopeCore> m_core;
        QCoro::Task<T> m_task;
        std::shared_ptr<scope_detail::ScopeWaitOf<T>> m_wait;
    };

    TaskScope();
    /// Ends the scope (see end()).
    ~TaskScope();
    TaskScope(const TaskScope &) = delete;
    TaskScope &operator=(const TaskScope &) = delete;

    /// `co_await scope(task)`: the task's result, or OwnerGone once the scope has ended.
    template<class T> [[nodiscard]] Wait<T> operator()(QCoro::Task<T> &&task) const
    {
        return Wait<T>(m_core, std::move(task));
    }

    /// Any other awaitable (a signal, a future, a timer), waited for the same way.
    template<class Awaitable>
    requires(!scope_detail::IsTask<std::remove_cvref_t<Awaitable>>::value) [[nodiscard]] auto operator()(
        Awaitable &&awaitable) const
    {
        return (*this)(asTask<std::remove_cvref_t<Awaitable>>(std::forward<Awaitable>(awaitable)));
    }

    /// Runs `task` as the owner's without waiting for it: it runs to its end, or to the end of
    /// the scope; a failure other than OwnerGone goes to `onFailure` (to be logged).
    void start(QCoro::Task<> task, std::function<void(std::exception_ptr)> onFailure = {});

    /// Ends the owner's work: every wait of it is resumed now with OwnerGone, and waits that
    /// start later throw it at once. Idempotent.
    void end();
    bool isEnded() const { return m_core->ended; }

    /// Tasks of start() still on their way.
    int running() const { return m_core->running; }
    /// Called each time the last task of start() ends.
    void setIdleCallback(std::function<void()> onIdle) { m_core->onIdle = std::move(onIdle); }

private:
    template<class Awaitable>
    static QCoro::Task<scope_detail::AwaitedOf<Awaitable>> asTask(Awaitable awaitable)
    {
        co_return co_await std::move(awaitable);
    }

    std::shared_ptr<scope_detail::ScopeCore> m_core;
};

} // namespace qv
