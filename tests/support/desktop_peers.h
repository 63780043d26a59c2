#pragma once

#include <QString>

namespace qv::test {

class DBusSession;
class LocalServiceFixture;
class TestNotificationServer;

/**
 * The peers a controller test talks to, started in one go: a private session bus with the
 * notification server on it (the app's notifier connected to that bus) and the local service.
 * False with the reason in `error` when one does not start.
 */
bool openDesktopPeers(
    DBusSession &bus, TestNotificationServer &notifications, LocalServiceFixture &service, QString *error);
/// Lets the app's notifier go and stops the local service.
void closeDesktopPeers(LocalServiceFixture &service);

} // namespace qv::test
