/*
 * Runs a pulseaudio child in a temporary folder and finds out by asking whether it is ready.
 * start() launches it, points this process's environment at it and then polls with pactl() until
 * the null sink is listed. freeze() and thaw() signal that same child, and stop() thaws it before
 * ending it. The server and each pactl run with an environment that isolate() has stripped.
 */
#include "support/pulse_server.h"
#include "support/test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>

namespace qv::test {

PulseServer::~PulseServer()
{
    stop();
}

// Without a session bus, pulseaudio asks the X display for one: it starts a D-Bus daemon
// that every later server of the run then shares and waits on at start-up, so one stalled
// bus or display holds every later start. Each server and its pactl stay off the display
// and off any session bus.
void PulseServer::isolate(QProcessEnvironment &environment)
{
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
}

QString PulseServer::serverAddress() const
{
    // The server puts its socket at pulse/native under its XDG_RUNTIME_DIR, which start() sets to
    // the folder "run"; the two must change together.
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("run/pulse/native"));
}

bool PulseServer::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString home = m_dir.filePath(QStringLiteral("home"));
    const QString runtime = m_dir.filePath(QStringLiteral("run"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.remove(QStringLiteral("PULSE_SERVER"));
    isolate(environment);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // -n skips the default script, so just the modules named here are loaded. --daemonize=no keeps
    // the server as the direct child, whose process id freeze() and thaw() signal, and the idle
    // time of -1 keeps it running without clients.
    m_process.start(QStringLiteral("pulseaudio"),
        { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--use-pid-file=no"), QStringLiteral("-L"),
            QStringLiteral("module-null-sink sink_name=qv_speaker"), QStringLiteral("-L"),
            QStringLiteral("module-null-source source_name=qv_mic"), QStringLiteral("-L"),
            QStringLiteral("module-native-protocol-unix") });
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("pulseaudio does not start: ") + m_process.errorString();
        return false;
    }
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("PULSE_SERVER", serverAddress().toUtf8());

    const QDeadlineTimer deadline(30000);
    // The deadline is looked at between attempts, so the wait can run over by about one pactl
    // call.
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("pulseaudio ended: ") + QString::fromLocal8Bit(m_process.readAll());
            return false;
        }
        // Until the server answers, pactl() returns an empty text, which lacks the sink's name,
        // and the loop goes round again.
        if (pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks") })
                .contains(QStringLiteral("qv_speaker")))
            return true;
        QThread::msleep(50);
    }
    m_error = QStringLiteral("pulseaudio does not answer");
    return false;
}

void PulseServer::stop()
{
    // A frozen process does not act on a request to terminate until it continues; for a running
    // one SIGCONT changes nothing.
    thaw();
    stopProcess(m_process, 3000);
}

void PulseServer::freeze()
{
    // The check matters: without a running process processId() is 0, and kill() with 0 signals the
    // caller's whole process group, which would freeze the test itself.
    if (m_process.state() == QProcess::Running)
        ::kill(pid_t(m_process.processId()), SIGSTOP);
}

void PulseServer::thaw()
{
    if (m_process.state() == QProcess::Running)
        ::kill(pid_t(m_process.processId()), SIGCONT);
}

QString PulseServer::pactl(const QStringList &arguments) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The address is given explicitly, so the call reaches this server even when this process's
    // PULSE_SERVER has since been pointed elsewhere.
    environment.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    environment.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    isolate(environment);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("pactl"), arguments);
    // Against a frozen server this gives up after five seconds and returns the empty text.
    if (!process.waitForFinished(5000) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace qv::test
