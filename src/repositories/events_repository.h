#pragma once

#include "data_providers/events_data_providers/desktop_events_data_provider.h"
#include "services/helpers/task_scope.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

namespace qv {

class UserDataProvider;

/**
 * @brief The owner of the event channels: sets them up for the signed-in user, connects and
 * disposes of them, and keeps the controllers' listeners.
 */
class EventsRepository : public QObject
{
    Q_OBJECT

public:
    EventsRepository(std::shared_ptr<UserDataProvider> users, std::unique_ptr<EventsDataProvider> provider,
        QObject *parent = nullptr);
    ~EventsRepository() override;

    /// Sets the channels up for the stored user and connects them; throws without a user.
    QCoro::Task<> connect();
    /// Closes both channels without reset (the internet is gone); not awaited.
    void dispose();
    /// Removes every listener and closes both channels with reset.
    void destroy();
    /// Closes both channels with reset and keeps the listeners (each owner removes its own).
    void closeChannels();

    void addListener(BaseEventsDataProvider::ListenerPtr listener);
    void removeListener(const BaseEventsDataProvider::ListenerPtr &listener);

    EventsDataProvider &provider() const { return *m_provider; }

private:
    std::shared_ptr<UserDataProvider> m_users;
    std::unique_ptr<EventsDataProvider> m_provider;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
