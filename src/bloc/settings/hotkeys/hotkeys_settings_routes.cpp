/*
 * Declares the hotkeys page's route and links its controller to the main one, so that changed keys
 * are registered again.
 */
#include "bloc/settings/hotkeys/hotkeys_settings_routes.h"
#include "app/app_routes.h"

#include "bloc/core/core_bloc.h"
#include "bloc/settings/frame/settings_page_route.h"
#include "bloc/settings/hotkeys/hotkeys_settings_bloc.h"
#include "repositories/settings_repository.h"
#include "services/hotkeys/hotkey_service.h"

namespace qv {

RouteSpec hotkeysSettingsRoute()
{
    return settingsPageRoute({ .name = AppRoutes::hotkeysSettings,
        .file = QStringLiteral("hotkeys/HotkeysSettingsView.qml"),
        .content = provide<HotkeysSettingsBloc>(QStringLiteral("hotkeysSettingsBloc"), [](RouteScope &scope) {
            QPointer<CoreBloc> core = scope.get<CoreBloc>();
            // Captures a guarded pointer by value, since the callback outlives this function. If
            // the core has been destroyed or closed by the time a key changes, the call does
            // nothing.
            auto reRegister = [core] {
                if (core && !core->isClosed())
                    core->reRegisterHotkeys();
            };
            return std::make_unique<HotkeysSettingsBloc>(
                scope.context().repository<SettingsRepository>(), scope.get<HotkeyService>(), reRegister);
        }) });
}

} // namespace qv
