#include "bloc/dialer/dialer_routes.h"

#include "bloc/dialer/dialer_bloc.h"
#include "bloc/voip/voip_bloc.h"

namespace qv {

Provider dialerBlocProvider()
{
    return provide<DialerBloc>(QStringLiteral("dialerBloc"),
        [](RouteScope &scope) { return std::make_unique<DialerBloc>(scope.get<VoIPBloc>()); });
}

} // namespace qv
