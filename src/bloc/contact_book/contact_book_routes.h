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

/**
 * A contact-book picker opened over the main page or a page above it ("NewCallSheet",
 * "TransferCallSheet", "ContactBookPickClientSheet", "ContactBookTransferDialogSheet"): the
 * view is the QML type of that name, and it receives the main page's one contact book, the
 * telephony controller and the navigator, so an opener passes only its own arguments.
 */
RouteSpec contactBookPickerRoute(const QString &name);

} // namespace qv
