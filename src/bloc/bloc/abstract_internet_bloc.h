/*
 * Connects a controller to the shared connectivity checker through one listener record, whose four
 * callbacks call the matching virtual hooks. The record is built on the first addListeners() and
 * kept after removal, so adding and removing pass the same pointer.
 */
#pragma once

#include "app/app_internet_connection_checker.h"
#include "bloc/bloc/abstract_lifecycle_bloc.h"

#include <memory>

namespace qv {

/**
 * @brief A controller that hears connectivity changes (`appInternetChecker`) besides the
 * application's lifecycle.
 */
template<class S> class AbstractInternetBloc : public AbstractLifecycleBloc<S>
{
public:
    using AbstractLifecycleBloc<S>::AbstractLifecycleBloc;

    ~AbstractInternetBloc() override
    {
        // The callbacks hold a plain pointer to this object, so the record must leave the checker
        // before the object is gone. After close() this removes the same record a second time.
        if (m_internetListener)
            appInternetChecker.removeListener(m_internetListener);
    }

    virtual void onInternetOnline() { log.d(this, QStringLiteral("onInternetOnline")); }
    virtual void onInternetOffline() { log.d(this, QStringLiteral("onInternetOffline")); }
    virtual void onIPAddressChanged() { log.d(this, QStringLiteral("onIPAddressChanged")); }
    virtual void onNetworkChanged() { log.d(this, QStringLiteral("onNetworkChanged")); }

    // Null until addListeners() has first run.
    const std::shared_ptr<InternetConnectionListener> &internetListener() const { return m_internetListener; }

protected:
    void addListeners() override
    {
        // The lifecycle listener is added first, and overrides further down rely on the same
        // base-first order.
        AbstractLifecycleBloc<S>::addListeners();
        // A new record on a later call would leave the earlier one registered with no pointer left
        // to remove it.
        if (!m_internetListener) {
            auto *self = this;
            m_internetListener = std::make_shared<InternetConnectionListener>(InternetConnectionListener {
                [self] { self->onInternetOnline(); },
                [self] { self->onInternetOffline(); },
                [self] { self->onIPAddressChanged(); },
                [self] { self->onNetworkChanged(); },
            });
        }
        appInternetChecker.addListener(m_internetListener);
    }

    void removeListeners() override
    {
        AbstractLifecycleBloc<S>::removeListeners();
        if (m_internetListener)
            appInternetChecker.removeListener(m_internetListener);
    }

private:
    std::shared_ptr<InternetConnectionListener> m_internetListener;
};

} // namespace qv
