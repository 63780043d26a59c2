#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/**
 * The contact-book controller as the main page's route provides it ("contactBookBloc"): made
 * from the application's user and contact-book repositories at its first lookup, loaded at
 * once (the plain reload), closed with the route. Every contact-book picker opened from the
 * main page reaches this one controller.
 */
Provider contactBookBlocProvider();

} // namespace qv
