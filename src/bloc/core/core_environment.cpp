#include "bloc/core/core_environment.h"

#include "app/app_deep_linking.h"
#include "app/app_internet_connection_checker.h"
#include "app/app_lifecycle.h"
#include "app/app_logs.h"
#include "app/app_window_manager.h"
#include "app/desktop_sleep_helper.h"
#include "app/notifications/freedesktop_notifications_manager.h"
#include "services/helpers/timer_source.h"

namespace qv {

CoreEnvironment CoreEnvironment::application()
{
    CoreEnvironment e;
    e.timers = &TimerSource::system();
    e.notifications = &appNotify;
    e.deepLinking = &appDeepLinking;
    e.window = &appWindowManager;
    e.windowSize = [] { return appWindowManager.getSize(); };
    e.setPreventClose = [](bool prevent) { appWindowManager.setPreventClose(prevent); };
    e.setupWindow = [](const ApplicationSettings &settings) { appWindowManager.setupWindowSize(settings); };
    e.showWindow = [] { appWindowManager.show(); };
    e.closeApplication = [] {
        appWindowManager.setPreventClose(false);
        DesktopSleepService::instance().terminateApplication();
        appWindowManager.close();
    };
    e.isOnline = [] { return appInternetChecker.isOnline(); };
    e.isResumed = [] { return appLifecycle.isResumed(); };
    e.notificationsSupported = [] { return true; };
    e.setErrorScopeUser = [](std::optional<QString> id, QString userName, QString sip) {
        // The error reporter has no user scope on this build; the log keeps who was signed in.
        if (id)
            log.d(
                "CoreBloc", QStringLiteral("error scope user: id:%1 name:%2 sip:%3").arg(*id, userName, sip));
        else
            log.d("CoreBloc", QStringLiteral("error scope user cleared"));
    };
    return e;
}

CoreEnvironment CoreEnvironment::withDefaults() const
{
    const CoreEnvironment app = application();
    CoreEnvironment r = *this;
    if (!r.timers)
        r.timers = app.timers;
    if (!r.notifications)
        r.notifications = app.notifications;
    if (!r.deepLinking)
        r.deepLinking = app.deepLinking;
    if (!r.window)
        r.window = app.window;
    if (!r.windowSize)
        r.windowSize = app.windowSize;
    if (!r.setPreventClose)
        r.setPreventClose = app.setPreventClose;
    if (!r.setupWindow)
        r.setupWindow = app.setupWindow;
    if (!r.showWindow)
        r.showWindow = app.showWindow;
    if (!r.closeApplication)
        r.closeApplication = app.closeApplication;
    if (!r.isOnline)
        r.isOnline = app.isOnline;
    if (!r.isResumed)
        r.isResumed = app.isResumed;
    if (!r.notificationsSupported)
        r.notificationsSupported = app.notificationsSupported;
    if (!r.setErrorScopeUser)
        r.setErrorScopeUser = app.setErrorScopeUser;
    return r;
}

} // namespace qv
