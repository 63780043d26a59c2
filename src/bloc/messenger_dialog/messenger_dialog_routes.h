#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/**
 * @brief The dialogue chat page ("MessengerDialogView"), pushed with the arguments "dialogId",
 * "phone" and "integrationName"; its controller
 * ("messengerDialogChatBloc") is made from its own route's arguments and starts at once, and
 * the agent's CRM settings ("dialogCrmSettings") are read from the stored user.
 */
RouteSpec messengerDialogRoute();

} // namespace qv
