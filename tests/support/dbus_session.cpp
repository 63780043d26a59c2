/*
 * Runs two helper daemons for tests: a private message bus and a keyring service on it. The bus
 * daemon prints its address, which start() keeps for connect(), for exportAddress() and for the
 * keyring daemon's environment, so the bus has to be started before the keyring. Each daemon works
 * in a temporary folder that belongs to its object. A failed start returns false, with the reason
 * in the optional error string.
 */
#include "support/dbus_session.h"
#include "support/test_support.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>

namespace qv::test {

namespace {

// A session bus that lets everyone own and call everything and activates nothing.
const char *busConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

DBusSession::DBusSession() = default;

DBusSession::~DBusSession()
{
    stop();
}

bool DBusSession::start(QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString configPath = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write the bus configuration"));
    config.write(QString::fromLatin1(busConfig).arg(m_dir.path()).toUtf8());
    config.close();
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    // The address goes to standard output (descriptor 1), and without a fork the QProcess keeps
    // hold of the daemon itself.
    m_daemon.setArguments({ QStringLiteral("--config-file=") + configPath,
        QStringLiteral("--print-address=1"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile") });
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000))
        return fail(QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString());
    QByteArray line;
    const QDeadlineTimer deadline(5000);
    // The address may arrive in pieces, so reading goes on up to the line break; the 5 seconds are
    // shared by all the reads, not given to each.
    while (!line.contains('\n') && !deadline.hasExpired()) {
        if (!m_daemon.waitForReadyRead(int(deadline.remainingTime())))
            break;
        line += m_daemon.readAllStandardOutput();
    }
    if (!line.contains('\n')) {
        stopProcess(m_daemon);
        return fail(QStringLiteral("dbus-daemon printed no address"));
    }
    m_address = QString::fromUtf8(line.left(line.indexOf('\n'))).trimmed();
    return true;
}

void DBusSession::stop()
{
    stopProcess(m_daemon);
    // isRunning() goes by the address, so it must be emptied.
    m_address.clear();
}

void DBusSession::exportAddress() const
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

QDBusConnection DBusSession::connect(const QString &name) const
{
    return QDBusConnection::connectToBus(m_address, name);
}

bool DBusSession::waitForService(const QString &service, int timeoutMs) const
{
    // Connection names are shared across the process: the one used here is released at the end, so
    // that a later wait connects afresh, to the address then in use.
    QDBusConnection bus = connect(QStringLiteral("qv-test-wait"));
    const QDeadlineTimer deadline(timeoutMs);
    bool found = false;
    while (!found && !deadline.hasExpired()) {
        // isConnected() comes first because there is no bus interface to ask without a connection.
        // At 50 ms between tries, the default 10000 ms allow about 200 checks.
        found = bus.isConnected() && bus.interface()->isServiceRegistered(service).value();
        if (!found)
            QTest::qWait(50);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("qv-test-wait"));
    return found;
}

KeyringDaemon::KeyringDaemon() = default;

KeyringDaemon::~KeyringDaemon()
{
    stop();
}

bool KeyringDaemon::start(const DBusSession &bus, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    QDir().mkpath(homeDir() + QStringLiteral("/.local/share/keyrings"));
    QDir().mkpath(runtimeDir());
    // The runtime folder is for its owner alone (mode 0700), as the XDG rules ask.
    QFile::setPermissions(
        runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), homeDir());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.remove(QStringLiteral("DISPLAY"));
    m_daemon.setProcessEnvironment(env);
    m_daemon.setProgram(QStringLiteral("gnome-keyring-daemon"));
    m_daemon.setArguments({ QStringLiteral("--foreground"), QStringLiteral("--unlock"),
        QStringLiteral("--components=secrets") });
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000))
        return fail(QStringLiteral("gnome-keyring-daemon did not start: ") + m_daemon.errorString());
    // The unlock password comes on standard input; a non-empty one creates the login keyring.
    m_daemon.write(password());
    // End of input marks the end of the password.
    m_daemon.closeWriteChannel();
    // A started process may not serve requests yet; its name on the bus is the sign to go on.
    if (!bus.waitForService(QStringLiteral("org.freedesktop.secrets"))) {
        stop();
        return fail(QStringLiteral("the Secret Service did not appear on the bus"));
    }
    return true;
}

void KeyringDaemon::stop()
{
    // A process held by SIGSTOP would not act on a request to terminate until it is continued.
    resume();
    stopProcess(m_daemon);
}

bool KeyringDaemon::pause()
{
    // The state check matters: processId() is 0 without a process, and kill() with 0 would signal
    // the test's whole process group.
    return m_daemon.state() == QProcess::Running && ::kill(pid_t(m_daemon.processId()), SIGSTOP) == 0;
}

bool KeyringDaemon::resume()
{
    return m_daemon.state() == QProcess::Running && ::kill(pid_t(m_daemon.processId()), SIGCONT) == 0;
}

} // namespace qv::test
