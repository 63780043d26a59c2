// The main page's link to the service: connectivity, cache warming, the daily statistics,
// notifications and the TURN upkeep.

#include "bloc/core/core_connectivity.h"

#include "app/app_routes.h"
#include "app/notifications/app_notifications_manager.h"
#include "bloc/core/core_session.h"
#include "repositories/authentication_repository.h"
#include "repositories/call_history_repository.h"
#include "repositories/clients_on_site_repository.h"
#include "repositories/contact_book_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/small_repositories.h"
#include "repositories/turn_credentials_dispatcher.h"
#include "repositories/user_repository.h"
#include "services/helpers/timer_source.h"

#include <stdexcept>

namespace qv {

namespace {

// Cache warming: plain coroutines with value parameters, started and left to run.
QCoro::Task<> warmMyCalls(CallHistoryRepository *history)
{
    co_await history->getCachedMyCallsList();
}

QCoro::Task<> warmMissedCalls(CallHistoryRepository *history)
{
    co_await history->getCachedMissedCallsList();
}

QCoro::Task<> warmContactBook(ContactBookRepository *contactBook)
{
    co_await contactBook->getCachedContactBookData();
}

QCoro::Task<> warmClientsOnSite(ClientsOnSiteRepository *clientsOnSite)
{
    co_await clientsOnSite->getCachedClientsOnSite();
}

QCoro::Task<> warmCustomStatuses(UserRepository *users)
{
    co_await users->getCustomStatusesCached();
}

} // namespace

CoreConnectivity::CoreConnectivity(Collaborators collaborators, Host host)
    : m_c(std::move(collaborators))
    , m_host(std::move(host))
    , m_session(m_c.session)
{
    if (!m_c.users || !m_c.settings || !m_c.timers || !m_c.isOnline || !m_c.notificationsSupported
        || !m_host.isComplete())
        throw std::invalid_argument(
            "CoreConnectivity: the user, settings, clock and connectivity are required");
}

CoreConnectivity::~CoreConnectivity() = default;

void CoreConnectivity::start()
{
    QPointer<CoreConnectivity> self(this);
    if (m_statisticsTimer)
        m_statisticsTimer->cancel();
    m_statisticsTimer = m_c.timers->singleShot(statisticsInterval, [self] {
        if (!self || self->m_host.isClosed())
            return;
        self->m_host.raise(SetQEVCallStatisticRedisEvent {});
        self->start();
    });
}

void CoreConnectivity::stop()
{
    m_statisticsTimer.reset();
    if (m_turn) {
        m_turn->stop();
        m_turn = nullptr;
    }
}

bool CoreConnectivity::isTurnUpkeepStarted() const
{
    return m_turn && m_turn->isStarted();
}

// --- Connectivity -------------------------------------------------------------------------

void CoreConnectivity::internetConnected(InternetAvailableEvent, Out out)
{
    const CoreState state = m_host.state();
    const bool wasAway = !state.isInternetAvailable;
    // A close confirmation still open when the connection comes back is cancelled with it.
    const bool cancelsClose = wasAway && state.closeWindows;
    out(state.copyWith(
        { .isInternetAvailable = true, .closeWindows = cancelsClose ? false : state.closeWindows }));
    if (wasAway) {
        if (cancelsClose)
            m_host.present(NavigationRequest::close(AppRoutes::closeAppDialog));
        // Only the dialog itself: whatever lies above it stays.
        m_host.present(NavigationRequest::close(AppRoutes::lostConnectionDialog));
    }
    if (m_session)
        m_session->reconnect();
    m_host.raise(DialogsWSSCoreEvent {});
    m_host.raise(CheckVersionEvent {});
    m_host.raise(SetQEVCallStatisticRedisEvent {});
    m_host.raise(GetActualSipStatusEvent {});
    warmCaches();
    if (m_c.loadPowerDialer)
        m_c.loadPowerDialer();
}

void CoreConnectivity::warmCaches()
{
    // Each read fills its repository's cache, so the history, contact book and visitors
    // pages open on data already held; nobody waits for them and a failure is only logged.
    if (m_c.callHistory) {
        m_host.runDetached(warmMyCalls(m_c.callHistory), QStringLiteral("warm own calls"));
        m_host.runDetached(warmMissedCalls(m_c.callHistory), QStringLiteral("warm missed calls"));
    }
    if (m_c.contactBook)
        m_host.runDetached(warmContactBook(m_c.contactBook), QStringLiteral("warm contact book"));
    if (m_c.clientsOnSite)
        m_host.runDetached(warmClientsOnSite(m_c.clientsOnSite), QStringLiteral("warm visitors on site"));
    m_host.runDetached(warmCustomStatuses(m_c.users), QStringLiteral("warm custom statuses"));
}

void CoreConnectivity::internetNotConnected(InternetNotAvailableEvent, Out out)
{
    if (m_session)
        m_session->suspend();
    const bool wasAvailable = m_host.state().isInternetAvailable;
    out(m_host.state().copyWith({ .isInternetAvailable = false }));
    // Once per loss: a dialog the agent closed stays closed until the internet is back.
    if (wasAvailable)
        m_host.present(NavigationRequest::dialog(AppRoutes::lostConnectionDialog,
            { { QStringLiteral("coreBloc"), QVariant::fromValue<QObject *>(m_host.owner) } }));
}

QCoro::Task<> CoreConnectivity::checkConnection(CoreCheckInternetConnectionEvent, Out out)
{
    const bool online = co_await m_c.isOnline();
    if (out.isDone())
        co_return;
    if (online)
        m_host.raise(InternetAvailableEvent {});
    else
        m_host.raise(InternetNotAvailableEvent {});
}

// --- Statistics ---------------------------------------------------------------------------

QCoro::Task<> CoreConnectivity::sendCallStatistic(SetQEVCallStatisticRedisEvent, Out out)
{
    if (!m_c.callStatistic)
        co_return;
    try {
        const bool ok = co_await m_c.callStatistic->setQEVCallStatisticRedis();
        if (out.isDone())
            co_return;
        log.i(m_host.owner, QStringLiteral("_setQEVCallStatisticRedisEvent: %1").arg(ok ? "true" : "false"));
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_setQEVCallStatisticRedisEvent"), std::current_exception());
    }
}

// --- Notifications and TURN ---------------------------------------------------------------

QCoro::Task<> CoreConnectivity::checkAppPermissions(CheckAppPermissionsCoreEvent, Out out)
{
    if (m_c.notificationsSupported() && m_c.notifications) {
        co_await m_c.notifications->ensureInitialized();
        if (out.isDone())
            co_return;
    }
    // The upkeep runs for every agent with TURN on: a fresh sign-in has no TTL yet, and its
    // first check is what fetches the credentials.
    const std::optional<User> user = m_c.users->getUser();
    if (!user || !m_c.settings->getSettings().voIPSettings().useTurn() || !m_c.authentication)
        co_return;
    TimerSource *timers = m_c.timers;
    m_turn = &getTurnCredentialsDispatcher(TurnCredentialsDispatcher::Dependencies::over(
        m_c.users, m_c.authentication, [timers] { return timers->nowMs() / 1000; }));
    m_turn->start();
    co_await m_turn->refreshNowIfNeeded();
}

} // namespace qv
