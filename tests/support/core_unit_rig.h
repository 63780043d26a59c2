#pragma once

#include "app/navigation_request.h"
#include "bloc/bloc/bloc.h"
#include "bloc/core/core_unit_host.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <memory>
#include <variant>

namespace qv::test {

/// Holds the main page's state for a unit tried alone: what the unit publishes lands here.
class CoreStateHolder : public Bloc<CoreState>
{
public:
    using Bloc<CoreState>::Bloc;
    /// Sets the state as a test arranges it.
    void put(CoreState state) { setState(std::move(state)); }
};

/**
 * @brief A stand-in for the main page's controller around one of its units: it holds the
 * state, records what the unit raises, logs and notifies, and gives the unit's handlers an
 * emitter onto the held state.
 *
 *   CoreUnitRig<CoreWindow::Request> rig;
 *   CoreWindow window(collaborators, rig.host());
 *   window.closeApp({}, rig.out());
 *   QVERIFY(rig.state().closeWindows);
 */
template<class Request> struct CoreUnitRig
{
    QObject owner;
    CoreStateHolder holder { CoreState {} };
    bool closed = false;
    QList<Request> raised;
    QStringList failures;
    /// The bodies of the notifications shown.
    QStringList notifications;
    /// The waits asked for (they end at once).
    QList<std::chrono::milliseconds> waits;
    /// The navigation asked for.
    QList<NavigationRequest> navigations;
    /// Tasks started and left to run (run to their end at once).
    int detached = 0;

    CoreUnitHost<Request> host()
    {
        return CoreUnitHost<Request> {
            .owner = &owner,
            .state = [this]() -> const CoreState & { return holder.state(); },
            .isClosed = [this] { return closed; },
            .raise = [this](const Request &request) { raised.append(request); },
            .runDetached =
                [this](QCoro::Task<> task, QString) {
                    ++detached;
                    [](QCoro::Task<> running) -> QCoro::Task<> {
                        try {
                            co_await std::move(running);
                        } catch (...) { }
                    }(std::move(task));
                },
            .reportFailure = [this](QString context, std::exception_ptr) { failures << context; },
            .presentation =
                [this](const QVariant &event) {
                    if (event.metaType() == QMetaType::fromType<NavigationRequest>())
                        navigations << event.value<NavigationRequest>();
                },
            .waitFor = [this](std::chrono::milliseconds delay) -> QCoro::Task<> {
                waits << delay;
                co_return;
            },
            .notify = [this](QString body, QString, bool) { notifications << body; },
        };
    }

    /// An emitter onto the held state, live until the rig is closed.
    Emitter<CoreState> out()
    {
        auto control = std::make_shared<detail::EmitterControl>();
        control->done = closed;
        return Emitter<CoreState>(QPointer<Bloc<CoreState>>(&holder), control);
    }

    const CoreState &state() const { return holder.state(); }

    template<class E> int count() const
    {
        return int(std::count_if(raised.begin(), raised.end(),
            [](const Request &request) { return std::holds_alternative<E>(request); }));
    }
};

} // namespace qv::test
