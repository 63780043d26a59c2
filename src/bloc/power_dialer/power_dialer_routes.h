#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

class TimerSource;

/**
 * The power dialer as the main page's route provides it ("powerDialerBloc"), made from the
 * application's repositories at its first lookup; `timers` is the clock of its countdown
 * (the system clock when null).
 */
Provider powerDialerBlocProvider(TimerSource *timers = nullptr);

} // namespace qv
