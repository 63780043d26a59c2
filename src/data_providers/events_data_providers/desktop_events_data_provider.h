#pragma once

#include "data_providers/events_data_providers/base_events_data_provider.h"
#include "data_providers/events_data_providers/events_web_socket_channel.h"
#include "services/helpers/task_scope.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace qv {

class User;

/**
 * @brief The events provider of the desktop: the notifications channel of the agent's
 * project and the messenger channel of the agent's messenger account, both feeding onData().
 *
 * Failures of setup, connect and dispose are logged and swallowed.
 */
class DesktopEventsDataProvider : public BaseEventsDataProvider
{
    Q_OBJECT

public:
    /// The channels' addresses come from ApiEndpoints::current() when they are created.
    explicit DesktopEventsDataProvider(QObject *parent = nullptr);
    ~DesktopEventsDataProvider() override;

    QCoro::Task<> setup(const User &user);
    /// Connects the notifications channel, then the messenger channel.
    QCoro::Task<> connect();
    QCoro::Task<> dispose(bool needReset = false);

    EventsWebSocketChannel *notificationsChannel() const { return m_notifications; }
    EventsWebSocketChannel *messengerChannel() const { return m_messenger; }

private:
    EventsWebSocketChannel *makeChannel(const QString &baseUrl);

    QPointer<EventsWebSocketChannel> m_notifications;
    QPointer<EventsWebSocketChannel> m_messenger;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

/// The events provider of the running platform.
using EventsDataProvider = DesktopEventsDataProvider;

} // namespace qv
