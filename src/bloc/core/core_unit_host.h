#pragma once

#include "app/navigation_request.h"
#include "bloc/core/core_state.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <chrono>
#include <exception>
#include <functional>

class QObject;

namespace qv {

/**
 * @brief The main page's controller as one of its area units sees it.
 *
 * `Request` lists the events the unit hands back to the controller: every change a unit
 * wants beyond its own handler's state goes through the controller's queue as one of them.
 * A unit publishes only the fields of the main page's state it owns.
 */
template<class Request> struct CoreUnitHost
{
    /// The log lines' owner and the context of the unit's connections (the controller).
    QObject *owner = nullptr;
    /// The state published now (the controller's own, not a copy).
    std::function<const CoreState &()> state;
    std::function<bool()> isClosed;
    /// Adds an event to the controller.
    std::function<void(const Request &)> raise;
    /// Runs a task to its end without waiting for it; its failure is logged.
    std::function<void(QCoro::Task<>, QString)> runDetached;
    /// Logs a handler's failure with its stack.
    std::function<void(QString, std::exception_ptr)> logFailure;
    /// Shows a desktop notification (body, title, with or without its sound).
    std::function<void(QString, QString, bool)> notify;
    /// Waits on the controller's clock; ends early when the controller closes.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> waitFor;
    /// Asks the navigator that follows the controller for a route (after the current frame).
    std::function<void(const NavigationRequest &)> navigate;

    /// Whether every callback is there (a unit refuses an incomplete host).
    bool isComplete() const
    {
        return owner && state && isClosed && raise && runDetached && logFailure && notify && waitFor
            && navigate;
    }
};

} // namespace qv
