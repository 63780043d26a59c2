/*
 * Coroutines behind a unit's delay and its desktop notification, each finishing at once when the
 * object it needs first is null.
 */
#include "bloc/bloc/unit_host.h"

#include "app/notifications/app_notifications_manager.h"
#include "bloc/bloc/bloc.h"
#include "services/helpers/timer_source.h"

#include <QCoro/QCoroSignal>

#include <memory>

namespace qv {

QCoro::Task<> waitOnControllerClock(
    BlocBase *controller, TimerSource *timers, std::chrono::milliseconds delay)
{
    if (!controller || controller->isClosed())
        co_return;
    ControllerWake wake;
    // Closing and the timer fire the same wake, so whichever comes first ends the wait; the caller
    // isn't told which and has to check for closing itself.
    QObject::connect(controller, &BlocBase::closedChanged, &wake, &ControllerWake::fire);
    std::unique_ptr<TimerHandle> timer = timers->singleShot(delay, [&wake] { wake.fire(); });
    co_await qCoro(&wake, &ControllerWake::fired);
}

QCoro::Task<> sendDesktopNotification(
    AppNotificationsManager *notifications, QString body, QString title, bool playSound)
{
    if (!notifications)
        co_return;
    const NotificationPayload payload;
    co_await notifications->send(std::move(body), std::move(title), std::nullopt, payload, playSound);
}

} // namespace qv
