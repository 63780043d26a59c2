#pragma once

#include <QPointer>

#include <memory>

namespace qv {

class EventsRepository;

/**
 * @brief The signed-in part of the working day behind the main page: while it is open the
 * two event channels are connected for the stored user.
 *
 * The root object opens one when the user is authenticated and closes it on sign-out. A
 * connection still being set up when the session closes is closed again as soon as it is
 * made, so a quick sign-out never leaves a channel open.
 */
class CoreSession
{
public:
    explicit CoreSession(EventsRepository *events);
    ~CoreSession();

    CoreSession(const CoreSession &) = delete;
    CoreSession &operator=(const CoreSession &) = delete;

    /// Connects both event channels for the stored user, without waiting.
    void open();
    /// Removes the channels' listeners and closes them (their ids are reset).
    void close();
    bool isOpen() const { return m_open && !*m_closed; }

private:
    QPointer<EventsRepository> m_events;
    bool m_open = false;
    std::shared_ptr<bool> m_closed = std::make_shared<bool>(false);
};

} // namespace qv
