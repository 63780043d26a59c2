#pragma once

#include "bloc/bloc/bloc.h"

namespace qv {

/**
 * Follows `controller`'s own states, the one place where a flag of its state leads to a
 * one-shot reaction: `react` runs with each new state for which `holds` is true while it was
 * false for the state before (a failure entered, not one that goes on). Called by the
 * controller itself, whose `react` may then present what it likes.
 *
 *   onEntering(this, [](const S &s) { return s.failed; },
 *       [this](const S &s) { present(QVariant::fromValue(SnackBarRequest::alert(s.error))); });
 */
template<class S, class Holds, class React> void onEntering(Bloc<S> *controller, Holds holds, React react)
{
    QObject::connect(controller, &BlocBase::stateChanged, controller,
        [controller, holds, react, held = holds(controller->state())]() mutable {
            const bool holdsNow = holds(controller->state());
            if (holdsNow && !held)
                react(controller->state());
            held = holdsNow;
        });
}

} // namespace qv
