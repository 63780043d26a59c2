#pragma once

#include "bloc/bloc/unit_host.h"
#include "bloc/core/core_state.h"

namespace qv {

/// The main page's controller as one of its area units sees it (the one unit host shape).
template<class Request> using CoreUnitHost = UnitHost<CoreState, Request>;

} // namespace qv
