#pragma once

#include "app/app_lifecycle.h"
#include "bloc/bloc/base_bloc.h"

#include <memory>

namespace qv {

/**
 * @brief A controller that hears the application's lifecycle (`appLifecycle`).
 *
 * The listener is built once, on the first addListeners(), and the same record is added and
 * removed. Each callback's default writes one debug line; overrides call it first.
 */
template<class S> class AbstractLifecycleBloc : public AbstractListenersBloc<S>
{
public:
    using AbstractListenersBloc<S>::AbstractListenersBloc;

    ~AbstractLifecycleBloc() override
    {
        // A controller destroyed without close() must not leave a dangling listener behind.
        if (m_lifecycleListener)
            appLifecycle.removeListener(m_lifecycleListener);
    }

    virtual void onDetachedLifecycle() { log.d(this, QStringLiteral("onDetachedLifecycle")); }
    virtual void onResumedLifecycle() { log.d(this, QStringLiteral("onResumedLifecycle")); }
    virtual void onInactiveLifecycle() { log.d(this, QStringLiteral("onInactiveLifecycle")); }
    virtual void onHiddenLifecycle() { log.d(this, QStringLiteral("onHiddenLifecycle")); }
    virtual void onPausedLifecycle() { log.d(this, QStringLiteral("onPausedLifecycle")); }

    const std::shared_ptr<AppLifecycleListener> &lifecycleListener() const { return m_lifecycleListener; }

protected:
    void addListeners() override
    {
        AbstractListenersBloc<S>::addListeners();
        if (!m_lifecycleListener) {
            auto *self = this;
            m_lifecycleListener = std::make_shared<AppLifecycleListener>(AppLifecycleListener {
                [self] { self->onDetachedLifecycle(); },
                [self] { self->onResumedLifecycle(); },
                [self] { self->onInactiveLifecycle(); },
                [self] { self->onHiddenLifecycle(); },
                [self] { self->onPausedLifecycle(); },
            });
        }
        appLifecycle.addListener(m_lifecycleListener);
    }

    void removeListeners() override
    {
        AbstractListenersBloc<S>::removeListeners();
        if (m_lifecycleListener)
            appLifecycle.removeListener(m_lifecycleListener);
    }

private:
    std::shared_ptr<AppLifecycleListener> m_lifecycleListener;
};

} // namespace qv
