#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace qv::test {

/**
 * @brief A private D-Bus session bus for one test program: its own dbus-daemon with a
 * configuration that activates no services, stopped when the object goes.
 */
class DBusSession
{
public:
    DBusSession();
    ~DBusSession();

    /// Starts the daemon; false (with the reason in `error`) when it cannot.
    bool start(QString *error = nullptr);
    void stop();

    bool isRunning() const { return !m_address.isEmpty(); }
    /// The bus address ("unix:path=...").
    const QString &address() const { return m_address; }
    /// Sets DBUS_SESSION_BUS_ADDRESS of this process to the bus (before any D-Bus use).
    void exportAddress() const;
    /// A named connection of its own to the bus.
    QDBusConnection connect(const QString &name) const;
    /// Waits (bounded by `timeoutMs`) until `service` has an owner on the bus.
    bool waitForService(const QString &service, int timeoutMs = 10000) const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

/**
 * @brief A gnome-keyring-daemon serving the Secret Service on a private bus, with a fresh
 * HOME and XDG_RUNTIME_DIR of its own and its login keyring unlocked.
 *
 * stop() and start() again keep the keyrings (the same HOME): the login keyring comes back
 * unlocked with its items.
 */
class KeyringDaemon
{
public:
    KeyringDaemon();
    ~KeyringDaemon();

    /// Starts the daemon on `bus` and waits for "org.freedesktop.secrets".
    bool start(const DBusSession &bus, QString *error = nullptr);
    void stop();

    QString homeDir() const { return m_dir.filePath(QStringLiteral("home")); }
    QString runtimeDir() const { return m_dir.filePath(QStringLiteral("run")); }
    /// The login keyring's password.
    static QByteArray password() { return QByteArrayLiteral("test-keyring-password"); }
    /// Stops the daemon's process where it stands (it answers nothing) and lets it go on.
    bool pause();
    bool resume();

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

} // namespace qv::test
