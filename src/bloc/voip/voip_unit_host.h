#pragma once

#include "bloc/bloc/unit_host.h"
#include "bloc/voip/voip_state.h"

namespace qv {

/// The telephony controller as one of its call units sees it (the one unit host shape).
template<class Request> using VoIPUnitHost = UnitHost<VoIPState, Request>;

} // namespace qv
