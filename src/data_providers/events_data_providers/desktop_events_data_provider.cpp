/*
 * Feeds the frames of up to two web socket channels, notifications and messenger, into the
 * dispatch of the base class. setup makes the channels and gives them their ids, and has to run
 * before connect and dispose, which skip a channel that does not exist. All three log and swallow
 * their failures, so a finished task does not tell the caller that it succeeded.
 */
#include "data_providers/events_data_providers/desktop_events_data_provider.h"

#include "api/api_endpoints.h"
#include "data_providers/provider_operation.h"
#include "models/user.h"

namespace qv {

DesktopEventsDataProvider::DesktopEventsDataProvider(QObject *parent)
    : BaseEventsDataProvider(parent)
{ }

DesktopEventsDataProvider::~DesktopEventsDataProvider() = default;

EventsWebSocketChannel *DesktopEventsDataProvider::makeChannel(const QString &baseUrl)
{
    // Both channels hand their frames to the same onData, so a listener cannot tell which one an
    // event came from.
    return new EventsWebSocketChannel(
        baseUrl, [this](const QByteArray &frame) { onData(frame); }, this);
}

QCoro::Task<> DesktopEventsDataProvider::setup(const User &user)
{
    return runOperation(
        this, QStringLiteral("setup"), QStringLiteral("setup"),
        [this, user]() -> QCoro::Task<> {
            // A repeated setup keeps the existing channel and only passes it the new id.
            if (!m_notifications)
                m_notifications = makeChannel(ApiEndpoints::current().wssMessageNotify);
            m_notifications->setup(QString::number(user.id()));
            // Without a veskId no messenger channel is made here.
            if (user.veskId()) {
                if (!m_messenger)
                    m_messenger = makeChannel(ApiEndpoints::current().wssMessageChat);
                m_messenger->setup(*user.veskId());
            }
            // Nothing is awaited in this body, so this statement is what makes the lambda a
            // coroutine.
            co_return;
        },
        OnFailure::logAndSwallow);
}

QCoro::Task<> DesktopEventsDataProvider::connect()
{
    return runOperation(
        this, QStringLiteral("connect"), QStringLiteral("connect"),
        [this]() -> QCoro::Task<> {
            // The channels connect in turn: the messenger starts only after the notifications'
            // connect has finished.
            if (m_notifications)
                co_await m_scope(m_notifications->connect());
            if (m_messenger)
                co_await m_scope(m_messenger->connect());
        },
        OnFailure::logAndSwallow);
}

QCoro::Task<> DesktopEventsDataProvider::dispose(bool needReset)
{
    return runOperation(
        this, QStringLiteral("dispose"),
        QStringLiteral("dispose: needReset:")
            + (needReset ? QStringLiteral("true") : QStringLiteral("false")),
        [this, needReset]() -> QCoro::Task<> {
            if (m_notifications)
                co_await m_scope(m_notifications->dispose(needReset));
            if (m_messenger)
                co_await m_scope(m_messenger->dispose(needReset));
        },
        OnFailure::logAndSwallow);
}

} // namespace qv
