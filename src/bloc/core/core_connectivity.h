#pragma once

#include "bloc/bloc/bloc.h"
#include "bloc/core/core_events.h"
#include "bloc/core/core_unit_host.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <variant>

namespace qv {

class AppNotificationsManager;
class AuthenticationRepository;
class CallHistoryRepository;
class CallStatisticRepository;
class ClientsOnSiteRepository;
class ContactBookRepository;
class CoreSession;
class SettingsRepository;
class TimerHandle;
class TimerSource;
class TurnCredentialsDispatcher;
class UserRepository;

/**
 * @brief The main page's link to the service: the internet coming and going (the event
 * channels reconnected or suspended, and on return the badge, the version, the statistics
 * and the status the service holds asked again, and the caches warmed), the daily call
 * statistics, the desktop notifications' start and the TURN credentials' upkeep.
 *
 * Its slice of the main page's state is `isInternetAvailable`.
 */
class CoreConnectivity : public QObject
{
    Q_OBJECT

public:
    /// What the unit hands back to the controller.
    using Request = std::variant<InternetAvailableEvent, InternetNotAvailableEvent, DialogsWSSCoreEvent,
        CheckVersionEvent, SetQEVCallStatisticRedisEvent, GetActualSipStatusEvent>;
    using Host = CoreUnitHost<Request>;
    using Out = Emitter<CoreState>;

    struct Collaborators
    {
        UserRepository *users = nullptr;
        SettingsRepository *settings = nullptr;
        TimerSource *timers = nullptr;
        /// The connectivity service's answer now.
        std::function<QCoro::Task<bool>()> isOnline;
        /// Whether the desktop notification service runs on this platform.
        std::function<bool()> notificationsSupported;
        // Optional: each missing one leaves its part out.
        AuthenticationRepository *authentication = nullptr;
        CallStatisticRepository *callStatistic = nullptr;
        CallHistoryRepository *callHistory = nullptr;
        ContactBookRepository *contactBook = nullptr;
        ClientsOnSiteRepository *clientsOnSite = nullptr;
        /// The owner of the event channels (none: they are left alone).
        CoreSession *session = nullptr;
        AppNotificationsManager *notifications = nullptr;
        /// Tells the power dialer to load again.
        std::function<void()> loadPowerDialer;
    };

    static constexpr std::chrono::seconds statisticsInterval { 86400 };

    CoreConnectivity(Collaborators collaborators, Host host);
    ~CoreConnectivity() override;

    /// Arms the daily call statistics.
    void start();
    /// Drops the statistics timer and stops the TURN upkeep (the controller closes).
    void stop();

    // The handlers of the unit's events.
    void internetConnected(InternetAvailableEvent event, Out out);
    void internetNotConnected(InternetNotAvailableEvent event, Out out);
    QCoro::Task<> checkConnection(CoreCheckInternetConnectionEvent event, Out out);
    QCoro::Task<> sendCallStatistic(SetQEVCallStatisticRedisEvent event, Out out);
    QCoro::Task<> checkAppPermissions(CheckAppPermissionsCoreEvent event, Out out);

    bool isTurnUpkeepStarted() const;

private:
    void warmCaches();

    Collaborators m_c;
    Host m_host;
    QPointer<CoreSession> m_session;
    std::unique_ptr<TimerHandle> m_statisticsTimer;
    TurnCredentialsDispatcher *m_turn = nullptr;
};

} // namespace qv
