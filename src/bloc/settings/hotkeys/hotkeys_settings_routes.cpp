#include "bloc/settings/hotkeys/hotkeys_settings_routes.h"

#include "bloc/core/core_bloc.h"
#include "bloc/settings/frame/settings_navigation.h"
#include "bloc/settings/hotkeys/hotkeys_settings_bloc.h"
#include "repositories/settings_repository.h"
#include "services/hotkeys/hotkey_service.h"

namespace qv {

RouteSpec hotkeysSettingsRoute()
{
    RouteSpec route;
    route.name = QStringLiteral("HotkeysSettingsView");
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Settings/hotkeys/HotkeysSettingsView.qml"));
    route.providers.push_back(
        provide<HotkeysSettingsBloc>(QStringLiteral("hotkeysSettingsBloc"), [](RouteScope &scope) {
            QPointer<CoreBloc> core = scope.get<CoreBloc>();
            auto reRegister = [core] {
                if (core && !core->isClosed())
                    core->reRegisterHotkeys();
            };
            return std::make_unique<HotkeysSettingsBloc>(
                scope.context().repository<SettingsRepository>(), scope.get<HotkeyService>(), reRegister);
        }));
    // The way out: it asks the main page's controller to send the settings, then closes the page.
    route.providers.push_back(
        provide<SettingsNavigation>(QStringLiteral("settingsNavigation"), [](RouteScope &scope) {
            return std::make_unique<SettingsNavigation>(scope.get<CoreBloc>(), &scope.context().navigator());
        }));
    route.viewProperties = { QStringLiteral("hotkeysSettingsBloc"), QStringLiteral("coreBloc"),
        QStringLiteral("settingsNavigation") };
    return route;
}

} // namespace qv
