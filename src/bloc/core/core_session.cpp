#include "bloc/core/core_session.h"

#include "app/app_logs.h"
#include "models/user.h"
#include "repositories/events_repository.h"
#include "repositories/user_repository.h"

#include <QCoro/QCoroTask>

namespace qv {

namespace {

// Which opening the channels belong to: a late connection of a session that has been closed
// is closed again only while no newer session has connected them for itself.
quint64 latestOpening = 0;

} // namespace

CoreSession::CoreSession(EventsRepository *events, UserRepository *users, QObject *parent)
    : QObject(parent)
    , m_events(events)
    , m_users(users)
{ }

QString CoreSession::signedInSip() const
{
    if (!m_users)
        return {};
    const std::optional<User> user = m_users->getUser();
    return user ? user->qevSip() : QString();
}

CoreSession::~CoreSession()
{
    close();
}

void CoreSession::open()
{
    if (m_open || !m_events)
        return;
    m_open = true;
    log.d(this, QStringLiteral("open"));
    ++latestOpening;
    connectChannels();
}

void CoreSession::reconnect()
{
    if (!isOpen() || !m_events)
        return;
    log.d(this, QStringLiteral("reconnect"));
    connectChannels();
}

void CoreSession::suspend()
{
    if (!isOpen() || !m_events)
        return;
    log.d(this, QStringLiteral("suspend"));
    m_events->dispose();
}

void CoreSession::connectChannels()
{
    // A second connect while one is under way would drop the socket being opened and start
    // over; the one under way ends connected anyway.
    if (*m_connecting)
        return;
    *m_connecting = true;
    // Not awaited: the channels reconnect on their own; a failure is logged here.
    [](QPointer<EventsRepository> events, std::shared_ptr<bool> closed, std::shared_ptr<bool> connecting,
        quint64 opening) -> QCoro::Task<> {
        try {
            if (events)
                co_await events->connect();
        } catch (...) {
            log.e("CoreSession", QStringLiteral("open: the event channels did not connect"),
                LogError::withStack(std::current_exception()));
        }
        *connecting = false;
        if (*closed && events && opening == latestOpening)
            events->closeChannels();
    }(m_events, m_closed, m_connecting, latestOpening);
}

void CoreSession::close()
{
    if (!m_open || *m_closed)
        return;
    *m_closed = true;
    log.d(this, QStringLiteral("close"));
    if (m_events)
        m_events->closeChannels();
}

} // namespace qv
