/*
 * Brings logind's notices and the termination signals together in one handler. The D-Bus slots and
 * onSignalPipe() all end in deliver(), which passes the notice to m_handler; a DesktopSleepHelper
 * installs a handler that picks the matching callback. The signal handler itself does little more
 * than write a byte to a socket pair, and the event loop does the rest. terminateApplication()
 * steps in when a helper has no callback for ending the program.
 */
#include "app/desktop_sleep_helper.h"

#include "app/app_logs.h"

#include <QGuiApplication>
#include <QWindow>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

namespace {

// The signal handler writes to end 0 and the event loop reads from end 1. Global because a signal
// handler receives no object.
int signalPipe[2] = { -1, -1 };

// Signals written to the pipe and not read yet. Two unread when a third comes: the event
// loop is stuck, and the signal takes its default course (a second Ctrl-C ends a program
// that no longer quits by itself).
volatile std::sig_atomic_t unreadSignals = 0;

void onTerminationSignal(int number)
{
    if (unreadSignals >= 2) {
        std::signal(number, SIG_DFL);
        // The signal is blocked while its own handler runs, so the raised one takes its default
        // action as soon as this handler returns.
        std::raise(number);
        return;
    }
    unreadSignals = unreadSignals + 1;
    // Only async-signal-safe calls may be made here. write() is one; logging or calling into Qt
    // objects could deadlock on a lock that the interrupted code holds.
    const char byte = char(number);
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

DesktopSleepService &DesktopSleepService::instance()
{
    static auto *service = new DesktopSleepService;
    return *service;
}

DesktopSleepService::DesktopSleepService() = default;

void DesktopSleepService::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void DesktopSleepService::deliver(const QString &notice)
{
    log.d(this, QStringLiteral("deliver: ") + notice);
    // Without a handler the notice is logged and dropped; it isn't kept for a handler set later.
    if (m_handler)
        m_handler(notice);
}

bool DesktopSleepService::watchLogind(const QDBusConnection &bus)
{
    if (m_watchingLogind)
        return true;
    if (!bus.isConnected()) {
        log.w(this, QStringLiteral("watchLogind: no system bus"));
        return false;
    }
    // connect() isn't const, so it needs a copy; copies of a QDBusConnection refer to the same
    // connection.
    QDBusConnection connection = bus;
    // The slots are looked up by their text signature, so renaming one or changing its parameter
    // breaks the subscription at run time, not at compile time.
    const bool sleep = connection.connect(login1Service, login1Path, login1Manager,
        QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    const bool shutdown = connection.connect(login1Service, login1Path, login1Manager,
        QStringLiteral("PrepareForShutdown"), this, SLOT(onPrepareForShutdown(bool)));
    // Counts as watching only when both subscriptions were made; otherwise the next call tries
    // again.
    m_watchingLogind = sleep && shutdown;
    if (!m_watchingLogind)
        log.w(this, QStringLiteral("watchLogind: cannot subscribe to logind"));
    return m_watchingLogind;
}

bool DesktopSleepService::catchTerminationSignals()
{
    // The notifier doubles as the mark that the setup is done. A second run would overwrite the
    // socket pair that the first notifier watches.
    if (m_signalNotifier)
        return true;
    // Close-on-exec keeps both ends out of programs that this one starts.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        log.w(this, QStringLiteral("catchTerminationSignals: no socket pair"));
        return false;
    }
    ::fcntl(signalPipe[0], F_SETFL, O_NONBLOCK);
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    // The pair and its notifier come before the sigaction() calls, so a signal that arrives right
    // after them already has a place to go.
    m_signalNotifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [this] { onSignalPipe(); });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Lets many system calls that a signal interrupts resume, where they would otherwise fail with
    // EINTR in unrelated code.
    action.sa_flags = SA_RESTART;
    for (const int number : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(number, &action, nullptr);
    return true;
}

void DesktopSleepService::onSignalPipe()
{
    char byte = 0;
    bool got = false;
    // Drains the socket. The end is non-blocking, so read() fails once it is empty; a blocking one
    // would freeze the event loop here.
    while (::read(signalPipe[1], &byte, 1) == 1)
        got = true;
    unreadSignals = 0;
    if (!got)
        return;
    // Signals that were waiting together become one notice, and `byte` holds the last of them:
    // SIGINT (2) followed by SIGTERM (15) logs 15 and delivers "quit_app" once.
    log.i(this, QStringLiteral("termination signal %1").arg(int(byte)));
    deliver(QStringLiteral("quit_app"));
}

void DesktopSleepService::onPrepareForSleep(bool start)
{
    deliver(start ? QStringLiteral("sleep") : QStringLiteral("woke_up"));
}

void DesktopSleepService::onPrepareForShutdown(bool start)
{
    // False means that no shutdown is under way any more, which calls for no notice.
    if (start)
        deliver(QStringLiteral("terminate_app"));
}

void DesktopSleepService::setTerminator(Terminator terminator)
{
    m_terminator = std::move(terminator);
}

void DesktopSleepService::terminateApplication()
{
    log.i(this, QStringLiteral("terminateApplication"));
    if (m_terminator) {
        m_terminator();
        return;
    }
    // Without a GUI application there are no windows to list. In Qt 6, quit() first asks the open
    // windows of a GUI application to close, and one that refuses keeps the program running;
    // destroying them beforehand avoids the question.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        for (QWindow *window : QGuiApplication::topLevelWindows())
            window->destroy();
    }
    QCoreApplication::quit();
}

DesktopSleepHelper::DesktopSleepHelper(
    std::function<void()> wokeUp, std::function<void()> terminateApp, std::function<void()> quitApp)
    : m_callbacks(std::make_shared<Callbacks>(
        Callbacks { std::move(wokeUp), std::move(terminateApp), std::move(quitApp) }))
{
    // The handler shares ownership of the callbacks, so they stay valid in the service after the
    // helper is gone. Whatever they capture has to live as long as the handler is set.
    DesktopSleepService::instance().setHandler([callbacks = m_callbacks](const QString &notice) {
        // "sleep" matches none of the branches and is ignored. A missing wokeUp does nothing,
        // while the other two fall back to ending the program.
        if (notice == QLatin1String("woke_up")) {
            if (callbacks->wokeUp)
                callbacks->wokeUp();
        } else if (notice == QLatin1String("terminate_app")) {
            if (callbacks->terminateApp)
                callbacks->terminateApp();
            else
                DesktopSleepService::instance().terminateApplication();
        } else if (notice == QLatin1String("quit_app")) {
            if (callbacks->quitApp)
                callbacks->quitApp();
            else
                DesktopSleepService::instance().terminateApplication();
        }
    });
}

} // namespace qv
