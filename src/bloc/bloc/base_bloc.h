#pragma once

#include "bloc/bloc/bloc.h"

#include <type_traits>
#include <utility>

namespace qv {

/**
 * @brief A controller that can register handlers which run only in one exact state.
 *
 *   onIf<LoadedState, Refresh>(&MyBloc::onRefresh, EventTransformer::droppable);
 *
 * The handler runs only while the current state is exactly `Required` (stateIs<Required>():
 * a type derived from it does not count); otherwise the event is dropped with a debug line
 * naming the required and the current state type.
 */
template<class S> class BaseBloc : public Bloc<S>
{
public:
    explicit BaseBloc(S initial, QObject *parent = nullptr)
        : Bloc<S>(std::move(initial), parent)
    { }

protected:
    template<class Required, class E, class Handler>
    void onIf(Handler handler, EventTransformer transformer = EventTransformer::concurrent)
    {
        log.d(this, QStringLiteral("onIf"));
        BaseBloc *self = this;
        this->template on<E>(
            [self, handler](E event, Emitter<S> out) -> QCoro::Task<> {
                return runIf<Required, E, Handler>(self, handler, std::move(event), std::move(out));
            },
            transformer);
    }

private:
    template<class Required, class E, class Handler>
    static QCoro::Task<> runIf(BaseBloc *self, Handler handler, E event, Emitter<S> out)
    {
        if (!self->template stateIs<Required>()) {
            log.d(self,
                QStringLiteral("onIf: skip due to state need:%1 exist:%2")
                    .arg(typeName<Required>(), self->stateTypeName()));
            co_return;
        }
        if constexpr (std::is_member_function_pointer_v<Handler>) {
            using Owner = typename detail::MemberOf<Handler>::type;
            auto *owner = static_cast<Owner *>(self);
            using Result = std::invoke_result_t<Handler, Owner *, E, Emitter<S>>;
            if constexpr (detail::IsTask<Result>::value)
                co_await std::invoke(handler, owner, std::move(event), std::move(out));
            else
                std::invoke(handler, owner, std::move(event), std::move(out));
        } else {
            using Result = std::invoke_result_t<Handler &, E, Emitter<S>>;
            if constexpr (detail::IsTask<Result>::value)
                co_await std::invoke(handler, std::move(event), std::move(out));
            else
                std::invoke(handler, std::move(event), std::move(out));
        }
    }
};

/**
 * @brief The construction and closing protocol of controllers with outside listeners.
 *
 * C++ cannot reach a subclass's overrides from a base constructor, so the start is in two
 * steps: the most-derived constructor first stores the collaborators its listeners use, then
 * calls startListeners() (logs "constructor" and runs addListeners(), which now reaches every
 * override), then registers its handlers. Listener callbacks call the virtual operations at
 * delivery time, so they always reach the most-derived override.
 *
 * close() logs "close", runs removeListeners() and then closes the controller. A controller
 * with a presentation stream or resources of its own overrides close(), releases those first
 * and then calls this close().
 */
template<class S> class AbstractListenersBloc : public BaseBloc<S>
{
public:
    explicit AbstractListenersBloc(S initial, QObject *parent = nullptr)
        : BaseBloc<S>(std::move(initial), parent)
    { }

    QCoro::Task<> close() override
    {
        log.d(this, QStringLiteral("close"));
        if (m_listening) {
            m_listening = false;
            removeListeners();
        }
        co_await Bloc<S>::close();
    }

    bool isListening() const { return m_listening; }

protected:
    /// Logs "constructor" and adds the listeners; later calls do nothing.
    void startListeners()
    {
        if (m_started)
            return;
        m_started = true;
        log.d(this, QStringLiteral("constructor"));
        m_listening = true;
        addListeners();
    }

    /// Overrides run this first, then add their own listeners.
    virtual void addListeners() { log.d(this, QStringLiteral("addListeners")); }
    /// Overrides run this first, then remove their own listeners.
    virtual void removeListeners() { log.d(this, QStringLiteral("removeListeners")); }

private:
    bool m_started = false;
    bool m_listening = false;
};

} // namespace qv
