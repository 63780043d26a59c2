#include "data_providers/events_data_providers/desktop_events_data_provider.h"

#include "api/api_endpoints.h"
#include "app/app_logs.h"
#include "models/user.h"

namespace qv {

DesktopEventsDataProvider::DesktopEventsDataProvider(QObject *parent)
    : BaseEventsDataProvider(parent)
{ }

DesktopEventsDataProvider::~DesktopEventsDataProvider() = default;

EventsWebSocketChannel *DesktopEventsDataProvider::makeChannel(const QString &baseUrl)
{
    const ApiEndpoints endpoints = ApiEndpoints::current();
    return new EventsWebSocketChannel(
        baseUrl, endpoints.wss, [this](const QByteArray &frame) { onData(frame); }, this);
}

QCoro::Task<> DesktopEventsDataProvider::setup(const User &user)
{
    log.d(this, QStringLiteral("setup"));
    try {
        if (!m_notifications)
            m_notifications = makeChannel(ApiEndpoints::current().wssMessageNotify);
        m_notifications->setup(QString::number(user.id()));
        if (user.veskId()) {
            if (!m_messenger)
                m_messenger = makeChannel(ApiEndpoints::current().wssMessageChat);
            m_messenger->setup(*user.veskId());
        }
    } catch (...) {
        log.e(this, QStringLiteral("setup"), LogError::withStack(std::current_exception()));
    }
    co_return;
}

QCoro::Task<> DesktopEventsDataProvider::connect()
{
    log.d(this, QStringLiteral("connect"));
    try {
        if (m_notifications)
            co_await m_notifications->connect();
        if (m_messenger)
            co_await m_messenger->connect();
    } catch (...) {
        log.e(this, QStringLiteral("connect"), LogError::withStack(std::current_exception()));
    }
}

QCoro::Task<> DesktopEventsDataProvider::dispose(bool needReset)
{
    log.d(this,
        QStringLiteral("dispose: needReset:")
            + (needReset ? QStringLiteral("true") : QStringLiteral("false")));
    try {
        if (m_notifications)
            co_await m_notifications->dispose(needReset);
        if (m_messenger)
            co_await m_messenger->dispose(needReset);
    } catch (...) {
        log.e(this, QStringLiteral("dispose"), LogError::withStack(std::current_exception()));
    }
}

} // namespace qv
