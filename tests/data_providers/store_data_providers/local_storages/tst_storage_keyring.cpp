// The encrypted store with its key in a real Secret Service: a gnome-keyring-daemon on a
// private session bus, with a fresh HOME and XDG_RUNTIME_DIR.

#include "support/dbus_session.h"
#include "support/storage_store_cases.h"

#include <QCoreApplication>
#include <QTest>

int main(int argc, char *argv[])
{
    qunsetenv("DISPLAY");
    QCoreApplication app(argc, argv);
    qv::test::DBusSession bus;
    qv::test::KeyringDaemon keyring;
    QString error;
    if (!bus.start(&error) || !keyring.start(bus, &error)) {
        qCritical("cannot start the Secret Service: %s", qPrintable(error));
        return 1;
    }
    // Everything that talks D-Bus in this process must see the private bus from the start.
    bus.exportAddress();
    qputenv("HOME", keyring.homeDir().toUtf8());
    qputenv("XDG_RUNTIME_DIR", keyring.runtimeDir().toUtf8());
    qv::test::StorageStoreCases cases(true);
    const int failures = QTest::qExec(&cases, argc, argv);
    keyring.stop();
    bus.stop();
    return failures;
}
