/*
 * Builds the set of services the telephony controller runs on. One function gathers the
 * application's own services, and the other completes a partly filled set from them, so a caller
 * can replace just the parts it cares about.
 */
#include "bloc/voip/voip_environment.h"

#include "app/app_config.h"
#include "app/app_deep_linking.h"
#include "app/app_window_manager.h"
#include "app/notifications/freedesktop_notifications_manager.h"
#include "services/audioplayer/app_player.h"
#include "services/helpers/timer_source.h"

namespace qv {

VoIPEnvironment VoIPEnvironment::application()
{
    // The power dialer and the contact book stay null here, so withDefaults() cannot supply them
    // either.
    VoIPEnvironment environment;
    environment.notifications = &appNotify;
    environment.showWindow = [] { appWindowManager.show(); };
    environment.deepLinking = &appDeepLinking;
    environment.timers = &TimerSource::system();
    environment.makePlayer = [](int volume) { return AppPlayer::getInstance(volume); };
    environment.sipDomain = appConfig.hasStage() ? appConfig.stage().sipRealm() : ProdStage().sipRealm();
    return environment;
}

VoIPEnvironment VoIPEnvironment::withDefaults() const
{
    // A field counts as left out when it is null or empty; one the caller set is kept.
    const VoIPEnvironment app = application();
    VoIPEnvironment result = *this;
    if (!result.notifications)
        result.notifications = app.notifications;
    if (!result.showWindow)
        result.showWindow = app.showWindow;
    if (!result.deepLinking)
        result.deepLinking = app.deepLinking;
    if (!result.timers)
        result.timers = app.timers;
    if (!result.makePlayer)
        result.makePlayer = app.makePlayer;
    if (result.sipDomain.isEmpty())
        result.sipDomain = app.sipDomain;
    return result;
}

} // namespace qv
