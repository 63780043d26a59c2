/*
 * Builds the provider whose factory collects the controller's repositories from the application
 * context and completes the environment with the power dialer and contact book found in the
 * route's scope.
 */
#include "bloc/voip/voip_routes.h"

#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/audio_device_repository.h"
#include "repositories/authentication_repository.h"
#include "repositories/call_history_repository.h"
#include "repositories/inside_info_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/sip_ua_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"

namespace qv {

Provider voipBlocProvider(VoIPEnvironment environment,
    std::function<VoIPPowerDialer *(RouteScope &)> powerDialer,
    std::function<VoIPContactBookStates *(RouteScope &)> contactBook)
{
    // The factory runs after this function has returned, so the environment and both finders are
    // captured by value; references to the parameters would dangle by then.
    return provide<VoIPBloc>(
        QStringLiteral("voipBloc"), [environment, powerDialer, contactBook](RouteScope &scope) {
            AppContext &context = scope.context();
            VoIPCollaborators collaborators;
            collaborators.sipUa = context.repository<SIPUARepository>();
            collaborators.users = context.repository<UserRepository>();
            collaborators.settings = context.repository<SettingsRepository>();
            collaborators.authentication = context.repository<AuthenticationRepository>();
            collaborators.telephonyData = context.repository<TelephonyDataStoreRepository>();
            collaborators.callHistory = context.repository<CallHistoryRepository>();
            collaborators.insideInfo = context.repository<InsideInfoRepository>();
            collaborators.audioDevices = context.repository<AudioDeviceRepository>();
            // Edited as a copy: the captured environment is const inside the lambda, and what is
            // found in one scope must not carry over to another run of the factory.
            VoIPEnvironment env = environment;
            // The route's power dialer when it provides one (it is made before this controller).
            if (!env.powerDialer && powerDialer)
                env.powerDialer = powerDialer(scope);
            // A contact book already set in the environment wins, and with no finder given the
            // field stays as it was.
            if (!env.contactBook && contactBook)
                env.contactBook = contactBook(scope);
            return std::make_unique<VoIPBloc>(collaborators, env);
        });
}

} // namespace qv
