#pragma once

#include "bloc/provider/route_scope.h"

#include <QVariantMap>

namespace qv {

class AppContext;

/// The arguments of a route on the stack (the newest route of that name), empty when none.
QVariantMap routeArguments(AppContext &context, const QString &routeName);

/**
 * @brief The dialogue chat page ("MessengerDialogView"), pushed with the arguments "dialogId",
 * "phone" and "integrationName"; its controller ("messengerDialogChatBloc") starts at once.
 */
RouteSpec messengerDialogRoute();

} // namespace qv
