#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace qv {

/**
 * @brief The desktop's sleep-and-wake notices for the process: "sleep", "woke_up" and
 * "terminate_app".
 *
 * Sources: logind's PrepareForSleep (true: "sleep", false: "woke_up") and PrepareForShutdown
 * (true: "terminate_app") on the system bus, and the signals SIGTERM and SIGINT
 * ("terminate_app"), caught through a self-pipe so the notice arrives on the Qt thread.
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
    /// Catches SIGTERM and SIGINT; once per process.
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
 * "woke_up" calls wokeUp; "terminate_app" calls terminateApp, or, when none was given,
 * ends the program. Creating a helper makes its handler the service's one.
 */
class DesktopSleepHelper
{
public:
    explicit DesktopSleepHelper(std::function<void()> wokeUp = {}, std::function<void()> terminateApp = {});

private:
    struct Callbacks
    {
        std::function<void()> wokeUp;
        std::function<void()> terminateApp;
    };
    std::shared_ptr<Callbacks> m_callbacks;
};

} // namespace qv
