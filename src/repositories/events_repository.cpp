/*
 * Drives the event channels through a single provider that it owns, adding the stored user and the
 * order of the steps. Connecting is a coroutine that waits for setup, while the closing calls are
 * plain and return at once. Those differ in the flag passed to the provider's dispose (true for a
 * reset) and in whether the listeners are removed.
 */
#include "repositories/events_repository.h"

#include "app/app_logs.h"
#include "data_providers/store_data_providers/user_data_provider.h"

#include <stdexcept>

namespace qv {

EventsRepository::EventsRepository(
    std::shared_ptr<UserDataProvider> users, std::unique_ptr<EventsDataProvider> provider, QObject *parent)
    : QObject(parent)
    , m_users(std::move(users))
    , m_provider(std::move(provider))
{ }

EventsRepository::~EventsRepository() = default;

QCoro::Task<> EventsRepository::connect()
{
    log.d(this, QStringLiteral("connect"));
    const auto user = m_users->getUser();
    if (!user)
        throw std::runtime_error("EventsRepository.connect: no user is stored");
    // Setup is awaited before connecting, so a failed setup leaves through this line and connect
    // is not attempted.
    co_await m_scope(m_provider->setup(*user));
    co_await m_scope(m_provider->connect());
}

void EventsRepository::dispose()
{
    log.d(this, QStringLiteral("dispose"));
    m_provider->dispose(false);
}

void EventsRepository::destroy()
{
    log.d(this, QStringLiteral("destroy"));
    // Listeners go before the channels close, so that events sent out during the closing find
    // nobody to call.
    m_provider->removeAllListeners();
    m_provider->dispose(true);
}

void EventsRepository::closeChannels()
{
    log.d(this, QStringLiteral("closeChannels"));
    // The same reset as in destroy, but listeners stay registered and a later connect needs no new
    // addListener calls.
    m_provider->dispose(true);
}

void EventsRepository::addListener(BaseEventsDataProvider::ListenerPtr listener)
{
    log.d(this, QStringLiteral("addListener"));
    m_provider->addListener(std::move(listener));
}

void EventsRepository::removeListener(const BaseEventsDataProvider::ListenerPtr &listener)
{
    log.d(this, QStringLiteral("removeListener"));
    m_provider->removeListener(listener);
}

} // namespace qv
