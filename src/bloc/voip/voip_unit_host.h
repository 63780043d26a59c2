#pragma once

#include "bloc/voip/voip_state.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <exception>
#include <functional>

class QObject;

namespace qv {

/**
 * @brief The telephony controller as one of its call units sees it.
 *
 * `Request` lists the events the unit hands back to the controller: every change a unit
 * wants beyond its own handler's state goes through the controller's queue as one of them.
 */
template<class Request> struct VoIPUnitHost
{
    /// The log lines' owner and the context of the unit's signal connections (the controller).
    QObject *owner = nullptr;
    /// The state published now (the controller's own, not a copy).
    std::function<const VoIPState &()> state;
    std::function<bool()> isClosed;
    /// Adds an event to the controller.
    std::function<void(const Request &)> raise;
    /// Runs a task to its end without waiting for it; its failure is logged.
    std::function<void(QCoro::Task<>, QString)> runDetached;
    /// Logs a failure and shows it to the agent.
    std::function<void(QString, std::exception_ptr)> reportFailure;
    /// Shows a one-shot error to the agent.
    std::function<void(VoIPError)> presentError;

    /// Whether every callback is there (a unit refuses an incomplete host).
    bool isComplete() const
    {
        return owner && state && isClosed && raise && runDetached && reportFailure && presentError;
    }
};

} // namespace qv
