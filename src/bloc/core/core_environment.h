#pragma once

#include <QCoro/QCoroTask>
#include <QSize>

#include <functional>
#include <optional>

namespace qv {

class AppDeepLinking;
class AppNotificationsManager;
class AppRouteObserver;
class AppWindowManager;
class ApplicationSettings;
class TimerSource;

/**
 * @brief The system-wide call hotkeys as the main page's controller drives them. The hotkey
 * service provides it; without one (or where the platform has none) the controller works
 * without hotkeys.
 */
class CoreHotkeys
{
public:
    virtual ~CoreHotkeys() = default;
    virtual bool isSupported() const = 0;
    virtual bool isInitialized() const = 0;
    /// Drops every hotkey of the application, then registers the two call hotkeys.
    virtual QCoro::Task<> initialize(std::function<void()> onPickup, std::function<void()> onDeclineEnd) = 0;
    /// After the hotkey settings changed.
    virtual QCoro::Task<> reRegisterHotkeys() = 0;
    virtual QCoro::Task<> unregisterAll() = 0;
};

/**
 * @brief The desktop services, clock and sibling controllers the main page's controller
 * uses. The application gives its own (application()); tests replace what they drive.
 */
struct CoreEnvironment
{
    TimerSource *timers = nullptr;
    AppNotificationsManager *notifications = nullptr;
    AppDeepLinking *deepLinking = nullptr;
    /// The navigation-history observer (the route provider gives the application's).
    AppRouteObserver *routeObserver = nullptr;
    /// The window whose resizes and close button the controller follows (none: no window).
    AppWindowManager *window = nullptr;
    std::function<std::optional<QSize>()> windowSize;
    std::function<void(bool)> setPreventClose;
    std::function<void(const ApplicationSettings &)> setupWindow;
    /// Shows and raises the main window.
    std::function<void()> showWindow;
    /// Asks the desktop to end the application and closes the window (no call is left).
    std::function<void()> closeApplication;
    /// The connectivity service's answer now.
    std::function<QCoro::Task<bool>()> isOnline;
    /// Whether the application is in the foreground.
    std::function<bool()> isResumed;
    /// Whether the desktop notification service runs on this platform.
    std::function<bool()> notificationsSupported;
    /// Tells the power dialer to load again (the internet is back); none until it exists.
    std::function<void()> loadPowerDialer;
    /// Hands the window size to the application settings (stored as appWidth, appHeight).
    std::function<void(QSize)> updateAppSize;
    /// Sets (or, with none, clears) the user of the error-reporting scope.
    std::function<void(std::optional<QString> id, QString userName, QString sip)> setErrorScopeUser;
    CoreHotkeys *hotkeys = nullptr;
    /// Follow the desktop's sleep, wake and termination notices.
    bool followSleep = true;

    /// The application's services: the system clock, appNotify, appDeepLinking,
    /// appWindowManager, appInternetChecker, appLifecycle and the sleep-and-wake service.
    static CoreEnvironment application();
    /// This environment with every service it leaves out taken from application().
    CoreEnvironment withDefaults() const;
};

} // namespace qv
