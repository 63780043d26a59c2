#pragma once

#include "models/events/event_table.h"

#include <functional>

namespace qv {

/**
 * @brief One controller's callbacks for the server events of the event table; each is optional.
 *
 * Registered with EventsRepository::addListener (by shared pointer: the pointer is the
 * listener's identity for removal). Callbacks run on the Qt thread and should only post
 * an event to their controller.
 */
struct EventsListener
{
#define QV_EVENTS_LISTENER_CALLBACK(callback, name, Payload, parameters)                                     \
    std::function<void parameters> callback;
    QV_SERVER_EVENTS(QV_EVENTS_LISTENER_CALLBACK)
#undef QV_EVENTS_LISTENER_CALLBACK
};

} // namespace qv
