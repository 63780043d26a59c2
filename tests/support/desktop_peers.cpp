/*
 * Brings the test's desktop up from the bottom: the bus, the notification server on it, the app's
 * notifier, then the local service. Closing covers the notifier and the service, while the bus and
 * the server stay with the caller.
 */
#include "support/desktop_peers.h"

#include "app/notifications/freedesktop_notifications_manager.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

namespace qv::test {

// `error` must point to a string, since failure paths here write through it unchecked.
bool openDesktopPeers(
    DBusSession &bus, TestNotificationServer &notifications, LocalServiceFixture &service, QString *error)
{
    if (!bus.start(error))
        return false;
    if (!notifications.registerOn(bus.connect(QStringLiteral("notification-server")))) {
        *error = QStringLiteral("the notification server could not register on the private bus");
        return false;
    }
    // The server is registered by now, so the notifier finds it when it initialises.
    appNotify.setBus(bus.connect(QStringLiteral("app")));
    runTask(appNotify.ensureInitialized());
    if (!service.start()) {
        *error = service.errorText();
        return false;
    }
    return true;
}

void closeDesktopPeers(LocalServiceFixture &service)
{
    runTask(appNotify.dispose());
    service.stop();
}

} // namespace qv::test
