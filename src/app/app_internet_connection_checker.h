#pragma once

#include "app/app.h"

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

/// The callbacks of one internet listener.
struct InternetConnectionListener
{
    std::function<void()> onInternetOnline;
    std::function<void()> onInternetOffline;
    std::function<void()> onIPAddressChanged;
    std::function<void()> onNetworkChanged;
};

/// One reachability probe: a TCP port on one address.
struct ReachabilityProbe
{
    QHostAddress address;
    quint16 port = 53;
};

/// The source of the computer's public address (the backend's client-address call).
class ClientIpSource
{
public:
    virtual ~ClientIpSource();
    /// The public address, or none when the service has none; throws on failure.
    virtual QCoro::Task<std::optional<QString>> getClientIp() = 0;
};

enum class InternetStatus { connected, disconnected };

/**
 * @brief Checks reachability by opening TCP connections to every probe at once: connected
 * as soon as one opens, disconnected when all failed or timed out.
 *
 * While subscribed to, it checks at once and again `interval` after each check, and emits
 * statusChanged only when the status differs from the last one emitted (the first one after
 * subscription always). Without subscribers it stops and forgets the last status.
 */
class ReachabilityChecker : public QObject
{
    Q_OBJECT

public:
    explicit ReachabilityChecker(std::vector<ReachabilityProbe> probes,
        std::chrono::milliseconds timeout = std::chrono::seconds(10),
        std::chrono::milliseconds interval = std::chrono::seconds(10), QObject *parent = nullptr);

    /// One check now.
    QCoro::Task<bool> hasConnection();

    void subscribe();
    void unsubscribe();
    int subscribers() const { return m_subscribers; }

Q_SIGNALS:
    void statusChanged(qv::InternetStatus status);

private:
    QCoro::Task<> runCheck();

    std::vector<ReachabilityProbe> m_probes;
    std::chrono::milliseconds m_timeout;
    QTimer m_timer;
    int m_subscribers = 0;
    quint64 m_generation = 0;
    std::optional<InternetStatus> m_last;
};

/**
 * @brief Tells listeners when the internet becomes reachable or unreachable, when the
 * network changes and when the public address changes (global `appInternetChecker`).
 *
 * The public address comes from the source that the start-up sets (the backend's
 * client-address call); without one, a network change logs the failure and still reaches
 * the listeners.
 */
class AppInternetConnectionChecker : public App
{
    Q_OBJECT

public:
    static AppInternetConnectionChecker &instance();

    /// The public resolvers of Cloudflare and Google, IPv4 and IPv6, on port 53.
    static std::vector<ReachabilityProbe> defaultProbes();

    /// Before initialization: the probes, their time-out and the check interval.
    void setProbes(std::vector<ReachabilityProbe> probes,
        std::chrono::milliseconds timeout = std::chrono::seconds(10),
        std::chrono::milliseconds interval = std::chrono::seconds(10));
    /// Where the public address comes from (set by the start-up before initialization).
    void setClientIpSource(std::shared_ptr<ClientIpSource> source) { m_ipSource = std::move(source); }
    /// Whether to follow Qt's network information (off in tests, which drive changes).
    void setFollowSystemNetwork(bool follow) { m_followSystem = follow; }

    void addListener(std::shared_ptr<InternetConnectionListener> listener);
    void removeListener(const std::shared_ptr<InternetConnectionListener> &listener);

    QCoro::Task<bool> isOnline();

    /// The network handler: `kinds` are the current connection kinds.
    QCoro::Task<> onNetworkChange(QStringList kinds);

    std::optional<QString> previousIp() const { return m_previousIp; }
    std::optional<QString> currentIp() const { return m_currentIp; }

protected:
    QCoro::Task<bool> initialization() override;

private:
    AppInternetConnectionChecker();
    void onStatusChange(InternetStatus status);
    QStringList systemConnectionKinds() const;

    std::vector<std::shared_ptr<InternetConnectionListener>> m_listeners;
    std::unique_ptr<ReachabilityChecker> m_checker;
    std::shared_ptr<ClientIpSource> m_ipSource;
    std::vector<ReachabilityProbe> m_probes;
    std::chrono::milliseconds m_timeout { 10000 };
    std::chrono::milliseconds m_interval { 10000 };
    bool m_followSystem = true;
    bool m_networkSubscribed = false;
    std::optional<QString> m_previousIp;
    std::optional<QString> m_currentIp;
};

/// The program's connectivity watcher.
inline AppInternetConnectionChecker &appInternetChecker = AppInternetConnectionChecker::instance();

} // namespace qv

Q_DECLARE_METATYPE(qv::InternetStatus)
