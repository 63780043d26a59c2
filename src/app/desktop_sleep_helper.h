#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace qv {

/**
 * @brief The desktop's sleep-and-wake notices for the process: "sleep", "woke_up",
 * "terminate_app" and "quit_app".
 *
 * Sources: logind's PrepareForSleep (true: "sleep", false: "woke_up") and PrepareForShutdown
 * (true: "terminate_app") on the system bus, and the signals SIGTERM, SIGINT and SIGHUP
 * ("quit_app": whoever sent one waits for no question to be answered), caught through a
 * self-pipe so the notice arrives on the Qt thread. A signal that comes while two earlier ones
 * are still unread (the event loop is stuck) takes its default course and ends the process.
 * The service keeps one handler for the whole process: setting a handler replaces the
 * previous one.
 */
class DesktopSleepService : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const QString &notice)>;
    using Terminator = std::function<void()>;

    static DesktopSleepService &instance();

    void setHandler(Handler handler);
    /// Delivers one notice to the handler (also what the sources call).
    void deliver(const QString &notice);

    /// Listens to logind on `bus` (the system bus unless a test gives another); once.
    bool watchLogind(const QDBusConnection &bus = QDBusConnection::systemBus());
    /// Catches SIGTERM, SIGINT and SIGHUP; once per process.
    bool catchTerminationSignals();

    /// Ends the program: closes the windows and quits the event loop.
    void terminateApplication();
    /// What terminateApplication does (tests record the request instead).
    void setTerminator(Terminator terminator);

private Q_SLOTS:
    void onPrepareForSleep(bool start);
    void onPrepareForShutdown(bool start);

private:
    DesktopSleepService();
    void onSignalPipe();

    Handler m_handler;
    Terminator m_terminator;
    QSocketNotifier *m_signalNotifier = nullptr;
    bool m_watchingLogind = false;
};

/**
 * @brief Turns the desktop's notices into the callbacks of its creator.
 *
 * "woke_up" calls wokeUp; "terminate_app" calls terminateApp and "quit_app" (a termination
 * signal) calls quitApp, each, when none was given, ending the program. Creating a helper
 * makes its handler the service's one.
 */
class DesktopSleepHelper
{
public:
    explicit DesktopSleepHelper(std::function<void()> wokeUp = {}, std::function<void()> terminateApp = {},
        std::function<void()> quitApp = {});

private:
    struct Callbacks
    {
        std::function<void()> wokeUp;
        std::function<void()> terminateApp;
        std::function<void()> quitApp;
    };
    std::shared_ptr<Callbacks> m_callbacks;
};

} // namespace qv
