/*
 * Builds the route of the debug page. The spec pairs a QML file with a factory that runs against a
 * RouteScope: it gathers repositories from the scope's context, application-wide managers by
 * address and two controllers from the scope itself, then moves the bundle into a new DebugBloc.
 */
#include "bloc/settings/admin_debug/debug_routes.h"
#include "app/app_routes.h"

#include "app/app_debug.h"
#include "app/permissions/app_permissions_manager.h"
#include "app/push_managers/app_push_manager.h"
#include "bloc/core/core_bloc.h"
#include "bloc/settings/admin_debug/debug_bloc.h"
#include "bloc/settings/frame/settings_page_route.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/app_info_repository.h"
#include "repositories/audio_device_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"

namespace qv {

RouteSpec debugViewRoute()
{
    return settingsPageRoute({ .name = AppRoutes::debug,
        .file = QStringLiteral("admin_debug/DebugView.qml"),
        .content = provide<DebugBloc>(QStringLiteral("debugBloc"),
            [](RouteScope &scope) {
                // Checked when the factory runs, not when the spec is built. The empty pointer is
                // spelled out because the lambda declares no return type, so both returns must
                // have the same type.
                if (appDebug.debugLevel() != DebugLevel::admin)
                    return std::unique_ptr<DebugBloc>();
                DebugBlocServices services;
                services.appInfo = scope.context().repository<AppInfoRepository>();
                services.audioDevices = scope.context().repository<AudioDeviceRepository>();
                services.settings = scope.context().repository<SettingsRepository>();
                services.users = scope.context().repository<UserRepository>();
                services.push = &appPushManager;
                services.permissions = &appPermissionsManager;
                services.logs = DebugLogAccess::application();
                // Passed as a function, so each call reads the flags of that moment.
                services.debugFlags = [] { return appDebug.toJson(); };
                // Kept in a QPointer, which turns null if the controller is destroyed first.
                services.core = scope.get<CoreBloc>();
                services.voip = scope.get<VoIPBloc>();
                return std::make_unique<DebugBloc>(std::move(services));
            }),
        .withCore = false });
}

} // namespace qv
