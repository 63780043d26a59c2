#pragma once

// The event-driven controller on which every ...Bloc is built.
//
//   class CounterBloc : public Bloc<CounterState> {
//   public:
//       CounterBloc() : Bloc(CounterState{}) {
//           on<Increment>(&CounterBloc::onIncrement, EventTransformer::droppable);
//       }
//   private:
//       QCoro::Task<> onIncrement(Increment event, Emitter<CounterState> out) {
//           co_await QCoro::sleepFor(10ms);
//           if (out.isDone()) co_return;          // closed or replaced meanwhile
//           out(state().copyWith(state().value + event.step));
//       }
//   };
//
// - One handler per event type, registered with on<E>() and a transformer.
// - Handlers are plain functions or coroutines (QCoro::Task<>); they take the event and an
//   Emitter by value. After every co_await a handler checks out.isDone() before touching
//   the controller: the controller may have been closed (or the handler replaced) meanwhile.
// - A new state is published only when it differs from the current one (operator==).
//   A family of states is a std::variant; stateIs<T>() tells the exact alternative apart.
// - present() sends a one-shot reaction on the presentation stream beside the state.
// - An exception in a handler is caught and logged; it never escapes.
// - close() stops new events, turns every emitter off and waits for running handlers and
//   detached work (see runDetached()).
// - A controller is let go with deleteLater() (the route scopes do). One whose handler still
//   waits on the outside world then stays, closed, until that handler has ended: an answer
//   that comes after the page has gone finds its controller there, closed, and stops at its
//   out.isDone() check, whatever it touched before that check (a log line, a member).
// - Work a controller (or one of its units) starts without waiting for it goes through
//   runDetached(): it is the controller's work (a TaskScope). close() waits for it as for the
//   handlers, so that a page's controllers go before the repositories they use; one still
//   running when close() gives up keeps the controller, closed, until it has ended.

#include "app/app_logs.h"
#include "services/helpers/task_scope.h"
#include "services/helpers/type_name.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <chrono>
#include <concepts>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <variant>

// A controller names its base through QV_BLOC: moc, which cannot see through the template
// bases, then records BlocBase as the controller's QObject base, so that QML tools know
// every controller is a QObject (the meta-object is the same either way).
//
//   class LoginBloc : public QV_BLOC(AbstractLifecycleBloc<LoginState>) { Q_OBJECT ... };
#ifdef Q_MOC_RUN
#define QV_BLOC(...) qv::BlocBase
#else
#define QV_BLOC(...) __VA_ARGS__
#endif

namespace qv {

/// How a handler treats events of its type that arrive while it runs.
enum class EventTransformer {
    concurrent, ///< every event runs at once, side by side (the default)
    sequential, ///< events queue and run one after another, in arrival order
    droppable, ///< events arriving while one runs are dropped
    restartable, ///< a new event cancels the running handler (its emitter goes off)
};

/**
 * @brief The QObject face of a controller: state signal, presentation stream, close.
 *
 * Each controller declares its own typed `state` property (its state record, a Q_GADGET
 * registered as a QML value type) on stateChanged(); views bind to it and call the
 * controller's invokable methods, which add events.
 */
class BlocBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool closed READ isClosed NOTIFY closedChanged)

public:
    using ErrorObserver
        = std::function<void(const BlocBase *bloc, const QString &context, std::exception_ptr error)>;

    explicit BlocBase(QObject *parent = nullptr);
    ~BlocBase() override;

    bool isClosed() const { return m_closed; }
    int runningHandlers() const { return m_running; }
    /// Tasks started with runDetached() still on their way.
    int runningDetached() const { return m_work.running(); }

    /// Runs `task` as this controller's work without waiting for it; a failure is logged with
    /// `context`. A controller let go while such work runs is deleted once it has ended.
    void runDetached(QCoro::Task<> task, const QString &context);

    /// Called for every exception caught in a handler (the start-up hooks the error reporter in here).
    static void setErrorObserver(ErrorObserver observer);

    /// How long close() waits for running handlers and detached work before it gives up.
    static constexpr std::chrono::milliseconds closeTimeout { 10000 };

    /// Stops the controller: no event is taken and no state published after it.
    virtual QCoro::Task<> close() = 0;

    /// True when deleteLater() was asked while a handler or detached work still ran: the
    /// controller goes when the last has ended.
    bool isDeletePending() const { return m_deleteWhenIdle; }

Q_SIGNALS:
    void stateChanged();
    /// A one-shot reaction for the view (snack bar, dialog, closing a page).
    void presentation(const QVariant &event);
    void closedChanged();
    /// No handler and no detached work runs any more.
    void workIdle();

protected:
    bool event(QEvent *event) override;
    void present(const QVariant &event);
    void handlerStarted() { ++m_running; }
    void handlerFinished();
    void reportHandlerError(const QString &context, std::exception_ptr error);
    QCoro::Task<> closeBase();

    bool m_closed = false;
    int m_running = 0;
    bool m_deleteWhenIdle = false;

private:
    /// Called whenever a handler or a detached task ends.
    void workEnded();

    TaskScope m_work;
};

template<class S> class Bloc;

namespace detail {

/// Shared between one handler run and its controller: the run's on/off switch.
struct EmitterControl
{
    bool done = false;
};

template<class T> struct IsVariant : std::false_type
{ };
template<class... Ts> struct IsVariant<std::variant<Ts...>> : std::true_type
{ };

template<class T> struct IsTask : std::false_type
{ };
template<class T> struct IsTask<QCoro::Task<T>> : std::true_type
{ };

template<class M> struct MemberOf;
template<class C, class R, class... A> struct MemberOf<R (C::*)(A...)>
{
    using type = C;
};
template<class C, class R, class... A> struct MemberOf<R (C::*)(A...) const>
{
    using type = C;
};

} // namespace detail

/// The means by which one handler run publishes states; inert once the run is done.
template<class S> class Emitter
{
public:
    Emitter(QPointer<Bloc<S>> bloc, std::shared_ptr<detail::EmitterControl> control)
        : m_bloc(std::move(bloc))
        , m_control(std::move(control))
    { }

    /// Publishes a new state unless the run is done or the controller closed.
    void operator()(S state) const
    {
        if (isDone())
            return;
        m_bloc->setState(std::move(state));
    }

    /// True when the controller closed or the run was cancelled (restartable).
    bool isDone() const { return !m_bloc || m_control->done || m_bloc->isClosed(); }

private:
    QPointer<Bloc<S>> m_bloc;
    std::shared_ptr<detail::EmitterControl> m_control;
};

/**
 * @brief Controller with an immutable state of type S.
 */
template<class S> class Bloc : public BlocBase
{
public:
    using State = S;

    explicit Bloc(S initial, QObject *parent = nullptr)
        : BlocBase(parent)
        , m_state(std::move(initial))
    { }

    const S &state() const { return m_state; }

    /// True when the current state is exactly of type T (a state family is a variant).
    template<class T> bool stateIs() const
    {
        if constexpr (detail::IsVariant<S>::value)
            return std::holds_alternative<T>(m_state);
        else
            return std::is_same_v<T, S>;
    }

    /// The exact type name of the current state.
    QString stateTypeName() const
    {
        if constexpr (detail::IsVariant<S>::value)
            return std::visit([](const auto &s) { return typeName(typeid(s)); }, m_state);
        else
            return typeName(typeid(S));
    }

    /// Adds an event; it is handled by the handler registered for its exact type.
    template<class E> void add(E event)
    {
        if (m_closed) {
            log.w(this, QStringLiteral("add: %1 after close is ignored").arg(typeName<E>()));
            return;
        }
        auto it = m_slots.find(std::type_index(typeid(E)));
        if (it == m_slots.end()) {
            log.e(this, QStringLiteral("add: no handler registered for %1").arg(typeName<E>()));
            return;
        }
        auto boxed = std::make_shared<E>(std::move(event));
        it->second->dispatch(std::static_pointer_cast<void>(boxed));
    }

    QCoro::Task<> close() override
    {
        for (auto &[type, slot] : m_slots)
            slot->cancelAll();
        co_await closeBase();
    }

protected:
    /**
     * Registers the handler of events of type E. The handler is a member function
     * (`QCoro::Task<> f(E, Emitter<S>)` or `void f(E, Emitter<S>)`) or any callable of that form.
     */
    template<class E, class Handler>
    void on(Handler handler, EventTransformer transformer = EventTransformer::concurrent)
    {
        const auto key = std::type_index(typeid(E));
        if (m_slots.count(key)) {
            log.e(this, QStringLiteral("on: %1 already has a handler").arg(typeName<E>()));
            return;
        }
        std::function<QCoro::Task<>(std::shared_ptr<void>, Emitter<S>)> invoke;
        if constexpr (std::is_member_function_pointer_v<Handler>) {
            using Owner = typename detail::MemberOf<Handler>::type;
            auto *owner = static_cast<Owner *>(this);
            invoke = [owner, handler](std::shared_ptr<void> boxed, Emitter<S> out) {
                return callHandler<E>(
                    [owner, handler](E &event, Emitter<S> emitter) {
                        return std::invoke(handler, owner, event, std::move(emitter));
                    },
                    std::move(boxed), std::move(out));
            };
        } else {
            invoke = [handler](std::shared_ptr<void> boxed, Emitter<S> out) {
                return callHandler<E>(handler, std::move(boxed), std::move(out));
            };
        }
        m_slots.emplace(key, std::make_unique<Slot>(this, typeName<E>(), transformer, std::move(invoke)));
    }

    /// Publishes a state directly (for controllers that change state outside a handler).
    void setState(S state)
    {
        if (m_closed || state == m_state)
            return;
        m_state = std::move(state);
        Q_EMIT stateChanged();
    }

private:
    friend class Emitter<S>;

    // Calls a handler with the boxed event; the event lives in this frame for the whole run.
    template<class E, class F>
    static QCoro::Task<> callHandler(F handler, std::shared_ptr<void> boxed, Emitter<S> out)
    {
        E &event = *std::static_pointer_cast<E>(boxed);
        using Result = std::invoke_result_t<F &, E &, Emitter<S>>;
        if constexpr (detail::IsTask<Result>::value)
            co_await std::invoke(handler, event, std::move(out));
        else
            std::invoke(handler, event, std::move(out));
    }

    class Slot
    {
    public:
        Slot(Bloc *bloc, QString eventName, EventTransformer transformer,
            std::function<QCoro::Task<>(std::shared_ptr<void>, Emitter<S>)> invoke)
            : m_bloc(bloc)
            , m_eventName(std::move(eventName))
            , m_transformer(transformer)
            , m_invoke(std::move(invoke))
        { }

        void dispatch(std::shared_ptr<void> event)
        {
            switch (m_transformer) {
            case EventTransformer::concurrent:
                start(std::move(event));
                break;
            case EventTransformer::sequential:
                if (m_active.empty())
                    start(std::move(event));
                else
                    m_queue.push_back(std::move(event));
                break;
            case EventTransformer::droppable:
                if (m_active.empty())
                    start(std::move(event));
                else
                    log.d(m_bloc, QStringLiteral("%1 dropped: its handler is running").arg(m_eventName));
                break;
            case EventTransformer::restartable:
                for (auto &control : m_active)
                    control->done = true;
                start(std::move(event));
                break;
            }
        }

        void cancelAll()
        {
            m_queue.clear();
            for (auto &control : m_active)
                control->done = true;
        }

    private:
        void start(std::shared_ptr<void> event)
        {
            auto control = std::make_shared<detail::EmitterControl>();
            m_active.push_back(control);
            m_bloc->handlerStarted();
            run(QPointer<Bloc>(m_bloc), this, std::move(event), control);
        }

        // Runs one handler to its end; `self` guards against the controller being gone.
        static QCoro::Task<> run(QPointer<Bloc> self, Slot *slot, std::shared_ptr<void> event,
            std::shared_ptr<detail::EmitterControl> control)
        {
            const QString name = slot->m_eventName;
            try {
                co_await slot->m_invoke(std::move(event), Emitter<S>(self, control));
            } catch (...) {
                if (self)
                    self->reportHandlerError(
                        QStringLiteral("handler of %1").arg(name), std::current_exception());
            }
            control->done = true;
            if (!self)
                co_return;
            std::erase(slot->m_active, control);
            if (!slot->m_queue.empty() && !self->isClosed()) {
                auto next = std::move(slot->m_queue.front());
                slot->m_queue.pop_front();
                slot->start(std::move(next));
            }
            self->handlerFinished();
        }

        Bloc *m_bloc;
        QString m_eventName;
        EventTransformer m_transformer;
        std::function<QCoro::Task<>(std::shared_ptr<void>, Emitter<S>)> m_invoke;
        std::vector<std::shared_ptr<detail::EmitterControl>> m_active;
        std::deque<std::shared_ptr<void>> m_queue;
    };

    S m_state;
    std::unordered_map<std::type_index, std::unique_ptr<Slot>> m_slots;
};

} // namespace qv
