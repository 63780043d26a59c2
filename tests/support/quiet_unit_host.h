#pragma once

#include "bloc/bloc/unit_host.h"

#include <QList>
#include <QObject>

namespace qv::test {

/// A host for a unit tried alone: the state, the closed flag and the raised events are the
/// test's; failures, presentations, waits and notifications go nowhere.
template<class State, class Request>
UnitHost<State, Request> quietUnitHost(
    QObject *owner, const State *state, QList<Request> *raised, const bool *closed = nullptr)
{
    return UnitHost<State, Request> {
        .owner = owner,
        .state = [state]() -> const State & { return *state; },
        .isClosed = [closed] { return closed && *closed; },
        .raise = [raised](const Request &request) { raised->append(request); },
        .runDetached = [](QCoro::Task<>, QString) {},
        .reportFailure = [](QString, std::exception_ptr) {},
        .presentation = [](const QVariant &) {},
        .waitFor = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; },
        .notify = [](QString, QString, bool) {},
    };
}

} // namespace qv::test
