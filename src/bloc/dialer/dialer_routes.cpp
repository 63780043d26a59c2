/*
 * Declares how the dial pad's controller is built and how its sheet is opened. The provider wires
 * the controller to the route's telephony, the navigator and a tone player; the sheet route
 * creates no controller and lists the ones it needs by name.
 */
#include "bloc/dialer/dialer_routes.h"
#include "app/app_routes.h"

#include "bloc/dialer/dialer_bloc.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "media/media_device_selection.h"
#include "repositories/settings_repository.h"
#include "services/audioplayer/key_tone_player.h"

namespace qv {

Provider dialerBlocProvider()
{
    return provide<DialerBloc>(QStringLiteral("dialerBloc"), [](RouteScope &scope) {
        AppContext &context = scope.context();
        SettingsRepository *settings = context.repository<SettingsRepository>();
        // The keys sound at the volume of the call sounds, on the speaker chosen for calls.
        KeyTonePlayer::Sources sources;
        // Reads the settings when called, so a changed volume applies without rebuilding the
        // player.
        sources.volume = [settings] {
            return qRound(settings->getSettings().notificationsAndSoundsSettings().ringtoneVolumeLevel());
        };
        sources.outputDevice = [] { return appMediaDevices.outputDeviceId(); };
        // The controller's constructor takes ownership of the raw player pointer.
        return std::make_unique<DialerBloc>(
            scope.get<VoIPBloc>(), &context.navigator(), new KeyTonePlayer(std::move(sources)));
    });
}

} // namespace qv

namespace qv {

RouteSpec dialerSheetRoute()
{
    RouteSpec route;
    route.name = AppRoutes::dialerSheet;
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Dialer/DialerSheet.qml"));
    // "dialerBloc" must match the name given to provide() above.
    route.viewProperties = { QStringLiteral("dialerBloc"), QStringLiteral("voipBloc") };
    return route;
}

} // namespace qv
