#pragma once

#include "bloc/provider/route_scope.h"

namespace qv {

/**
 * @brief The SMS chat page ("SMSMessengerDialogChatView"), pushed from a page of the main page's
 * route with the arguments "phone" and, when known, "googleClientId"; its controller
 * ("smsMessengerDialogChatBloc") starts loading at once.
 */
RouteSpec smsMessengerDialogChatRoute();

} // namespace qv
