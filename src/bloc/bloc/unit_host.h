#pragma once

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>
#include <exception>
#include <functional>

namespace qv {

class AppNotificationsManager;
class BlocBase;
class TimerSource;

/**
 * @brief A controller as one of its units sees it: the one shape every unit of every
 * façade controller gets (the main page's, the telephony controller's).
 *
 * `State` is the controller's state; `Request` lists the events the unit hands back to the
 * controller: every change a unit wants beyond its own handler's state goes through the
 * controller's queue as one of them. A unit publishes only the fields of the state it owns.
 *
 *   VoIPCalls calls(collaborators, unitHost<VoIPCalls::Request>());
 *   m_host.raise(CloseCallViewVoIPEvent { false });
 *   m_host.present(VoIPError::transferError);
 */
template<class State, class Request> struct UnitHost
{
    /// The log lines' owner and the context of the unit's connections (the controller).
    QObject *owner = nullptr;
    /// The state published now (the controller's own, not a copy).
    std::function<const State &()> state;
    std::function<bool()> isClosed;
    /// Adds an event to the controller.
    std::function<void(const Request &)> raise;
    /// Runs a task to its end without waiting for it; its failure is logged.
    std::function<void(QCoro::Task<>, QString)> runDetached;
    /// Logs a handler's failure with its stack, and shows it where the controller shows its
    /// failures (the telephony controller as a call action error).
    std::function<void(QString, std::exception_ptr)> reportFailure;
    /// Sends a one-shot reaction on the controller's presentation stream (an error to show,
    /// a route to open or close); see present().
    std::function<void(const QVariant &)> presentation;
    /// Waits on the controller's clock; ends early when the controller closes.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> waitFor;
    /// Shows a desktop notification (body, title, with or without its sound).
    std::function<void(QString, QString, bool)> notify;

    /// Sends `event` once on the controller's presentation stream.
    template<class E> void present(const E &event) const { presentation(QVariant::fromValue(event)); }

    /// Whether every callback is there (a unit refuses an incomplete host).
    bool isComplete() const
    {
        return owner && state && isClosed && raise && runDetached && reportFailure && presentation && waitFor
            && notify;
    }
};

/// Waits `delay` on `timers`; ends early when `controller` closes (at once when it is closed).
QCoro::Task<> waitOnControllerClock(
    BlocBase *controller, TimerSource *timers, std::chrono::milliseconds delay);

/// Sends a desktop notification through `notifications` (nothing without one).
QCoro::Task<> sendDesktopNotification(
    AppNotificationsManager *notifications, QString body, QString title, bool playSound);

/// Wakes one waiting handler (a delay on the controller's clock, or the controller closing).
class ControllerWake : public QObject
{
    Q_OBJECT

public:
    void fire() { Q_EMIT fired(); }

Q_SIGNALS:
    void fired();
};

} // namespace qv
