/*
 * Tests whether the internet is reachable by racing TCP connections to several addresses, and
 * tells registered listeners when that answer, the network or the public address changes.
 * ReachabilityChecker runs the race and schedules the next check with its timer;
 * AppInternetConnectionChecker builds it during initialization, subscribes to it and turns its
 * status signal into listener calls. A second path starts at Qt's network information and ends in
 * onNetworkChange(), which looks up the public address before it calls the listeners. Both paths
 * work on a copy of the listener list, since a callback may add or remove listeners.
 */
#include "app/app_internet_connection_checker.h"

#include "app/app_logs.h"

#include <QCoro/QCoroTimer>
#include <QNetworkInformation>
#include <QPointer>
#include <QTcpSocket>

namespace qv {

namespace {

QString statusText(InternetStatus status)
{
    return status == InternetStatus::connected ? QStringLiteral("InternetStatus.connected")
                                               : QStringLiteral("InternetStatus.disconnected");
}

} // namespace

ClientIpSource::~ClientIpSource() = default;

ReachabilityChecker::ReachabilityChecker(std::vector<ReachabilityProbe> probes,
    std::chrono::milliseconds timeout, std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent)
    , m_probes(std::move(probes))
    , m_timeout(timeout)
{
    // runCheck() starts the timer again after a check has ended, so the interval counts from the
    // end of a check, not from its start. With the default 10 s for both values, a machine whose
    // probes stay silent is checked about every 20 s.
    m_timer.setSingleShot(true);
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, [this] { runCheck(); });
}

QCoro::Task<bool> ReachabilityChecker::hasConnection()
{
    // An empty race has no socket that could end it early, so it would wait out the whole timeout
    // just to answer false.
    if (m_probes.empty())
        co_return false;
    // All probes at once; the first connection wins, the rest are dropped with the sockets.
    // The deadline timer doubles as the "decided" signal: finishing early restarts it at 0.
    struct Race
    {
        // Probes that have not failed; one that connects stays counted.
        int pending = 0;
        bool connected = false;
    };
    auto race = std::make_shared<Race>();
    QTimer deadline;
    deadline.setSingleShot(true);
    // Declared after the deadline, so the sockets are destroyed before the timer that their
    // handlers refer to.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (const auto &probe : m_probes) {
        auto socket = std::make_unique<QTcpSocket>();
        ++race->pending;
        QTcpSocket *raw = socket.get();
        connect(raw, &QTcpSocket::connected, &deadline, [race, raw, &deadline] {
            race->connected = true;
            raw->abort();
            // A timeout of 0 fires from the event loop, so the coroutine resumes and destroys the
            // sockets outside this socket's own signal.
            deadline.start(0);
        });
        connect(raw, &QTcpSocket::errorOccurred, &deadline, [race, &deadline] {
            // With four probes, three failures leave the count at 1 and the race goes on for the
            // fourth.
            if (--race->pending == 0)
                deadline.start(0);
        });
        raw->connectToHost(probe.address, probe.port);
        sockets.push_back(std::move(socket));
    }
    deadline.start(m_timeout);
    // Awaiting the timer itself: an await on its timeout signal would hand the signal's
    // private argument on as a reference to null.
    co_await deadline;
    for (auto &socket : sockets) {
        // The handlers are cut first, so nothing that abort() emits can alter the race or restart
        // the deadline.
        socket->disconnect();
        socket->abort();
    }
    // Still false when the deadline ran out before a probe connected.
    co_return race->connected;
}

void ReachabilityChecker::subscribe()
{
    // Only the first subscriber starts the loop; later ones share it and wait for the next change
    // of status.
    if (m_subscribers++ == 0) {
        // Makes checks from an earlier subscription stale. If subscribing gives 1, unsubscribing 2
        // and subscribing again 3, a check begun at 1 finds 3 when it resumes and ends without
        // emitting.
        ++m_generation;
        runCheck();
    }
}

void ReachabilityChecker::unsubscribe()
{
    // A surplus call is ignored, which keeps the count from going below zero.
    if (m_subscribers == 0)
        return;
    if (--m_subscribers == 0) {
        ++m_generation;
        m_timer.stop();
        // With no last status, the first check after the next subscription emits whatever it
        // finds.
        m_last.reset();
    }
}

// One turn of the loop: check, emit on a change, schedule the next turn. Its callers drop the
// returned task, and the coroutine runs on without them.
QCoro::Task<> ReachabilityChecker::runCheck()
{
    const quint64 generation = m_generation;
    QPointer<ReachabilityChecker> self(this);
    const bool connected = co_await hasConnection();
    // The checker may have been destroyed during the await, so `self` is tested before a member is
    // read.
    if (!self || generation != m_generation || m_subscribers == 0)
        co_return;
    const InternetStatus status = connected ? InternetStatus::connected : InternetStatus::disconnected;
    // The results connected, connected, disconnected emit twice: for the first and for the third.
    if (!m_last || *m_last != status) {
        m_last = status;
        Q_EMIT statusChanged(status);
    }
    // Tested again because a slot of statusChanged may have unsubscribed or destroyed the checker.
    if (self && generation == m_generation && m_subscribers > 0)
        m_timer.start();
}

AppInternetConnectionChecker &AppInternetConnectionChecker::instance()
{
    // Nothing here deletes the object, so the global reference to it stays valid while other
    // statics are destroyed at exit.
    static auto *checker = new AppInternetConnectionChecker;
    return *checker;
}

AppInternetConnectionChecker::AppInternetConnectionChecker()
    : m_probes(defaultProbes())
{
    qRegisterMetaType<InternetStatus>();
}

std::vector<ReachabilityProbe> AppInternetConnectionChecker::defaultProbes()
{
    // Numeric addresses keep name lookup out of the test, and a machine with only one of the two
    // IP versions still has probes that can win.
    return {
        { QHostAddress(QStringLiteral("1.1.1.1")), 53 },
        { QHostAddress(QStringLiteral("2606:4700:4700::1111")), 53 },
        { QHostAddress(QStringLiteral("8.8.8.8")), 53 },
        { QHostAddress(QStringLiteral("2001:4860:4860::8888")), 53 },
    };
}

void AppInternetConnectionChecker::setProbes(std::vector<ReachabilityProbe> probes,
    std::chrono::milliseconds timeout, std::chrono::milliseconds interval)
{
    // Only stored here: initialization() hands the values to the checker once, and a checker that
    // already exists keeps its own.
    m_probes = std::move(probes);
    m_timeout = timeout;
    m_interval = interval;
}

QCoro::Task<bool> AppInternetConnectionChecker::initialization()
{
    log.d(this, QStringLiteral("initialization"));
    // A repeated initialization keeps the existing checker and its single subscription.
    if (!m_checker) {
        m_checker = std::make_unique<ReachabilityChecker>(m_probes, m_timeout, m_interval);
        connect(m_checker.get(), &ReachabilityChecker::statusChanged, this,
            [this](InternetStatus status) { onStatusChange(status); });
        // Subscribing comes after the connection because with an empty probe list the first check
        // finishes, and emits, inside this call.
        m_checker->subscribe();
    }
    if (!m_networkSubscribed && m_followSystem) {
        // Set before the backend is loaded, so a failed load is not tried again by a later call.
        m_networkSubscribed = true;
        if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            auto *info = QNetworkInformation::instance();
            connect(info, &QNetworkInformation::reachabilityChanged, this,
                [this] { onNetworkChange(systemConnectionKinds()); });
            // Reachability and medium are separate signals, so one switch of network can run the
            // handler twice.
            connect(info, &QNetworkInformation::transportMediumChanged, this,
                [this] { onNetworkChange(systemConnectionKinds()); });
        } else {
            log.w(this, QStringLiteral("initialization: no network information backend"));
        }
    }
    co_return true;
}

QStringList AppInternetConnectionChecker::systemConnectionKinds() const
{
    auto *info = QNetworkInformation::instance();
    // Without a loaded backend there is no instance, which counts as no connection. An unknown
    // reachability goes on to the medium below.
    if (!info || info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return { QStringLiteral("ConnectivityResult.none") };
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return { QStringLiteral("ConnectivityResult.ethernet") };
    case QNetworkInformation::TransportMedium::WiFi:
        return { QStringLiteral("ConnectivityResult.wifi") };
    case QNetworkInformation::TransportMedium::Cellular:
        return { QStringLiteral("ConnectivityResult.mobile") };
    case QNetworkInformation::TransportMedium::Bluetooth:
        return { QStringLiteral("ConnectivityResult.bluetooth") };
    default:
        return { QStringLiteral("ConnectivityResult.other") };
    }
}

void AppInternetConnectionChecker::addListener(std::shared_ptr<InternetConnectionListener> listener)
{
    log.d(this, QStringLiteral("addListener"));
    // Null is kept out because the delivery loops use the pointers unchecked. A listener added
    // twice is called twice, and one removeListener() takes out both entries.
    if (listener)
        m_listeners.push_back(std::move(listener));
}

void AppInternetConnectionChecker::removeListener(const std::shared_ptr<InternetConnectionListener> &listener)
{
    log.d(this, QStringLiteral("removeListener"));
    if (listener)
        std::erase(m_listeners, listener);
}

QCoro::Task<bool> AppInternetConnectionChecker::isOnline()
{
    log.d(this, QStringLiteral("isOnline"));
    // Before initialization the answer is false without a probe.
    if (!m_checker)
        co_return false;
    // A race of its own: it neither changes the last status nor emits statusChanged.
    co_return co_await m_checker->hasConnection();
}

void AppInternetConnectionChecker::onStatusChange(InternetStatus status)
{
    try {
        log.d(this,
            QStringLiteral("AppInternetConnectionChecker:onStatusChange: status:") + statusText(status));
        // A listener removed by a callback during this round still gets the status, as the copy
        // holds it.
        const auto listeners = m_listeners;
        for (const auto &listener : listeners) {
            const bool online = status == InternetStatus::connected;
            try {
                const auto &callback = online ? listener->onInternetOnline : listener->onInternetOffline;
                // Thrown so that a missing callback is logged like a failing one, and the next
                // listener still gets its turn.
                if (!callback)
                    throw std::runtime_error("callback is not set");
                callback();
            } catch (const std::exception &error) {
                log.e(this, online ? QStringLiteral("connected") : QStringLiteral("disconnected"),
                    LogError::withStack(error));
            }
        }
    } catch (const std::exception &error) {
        log.e(
            this, QStringLiteral("AppInternetConnectionChecker:onStatusChange"), LogError::withStack(error));
    }
}

QCoro::Task<> AppInternetConnectionChecker::onNetworkChange(QStringList kinds)
{
    log.d(this, QStringLiteral("onNetworkChange: status:[") + kinds.join(QStringLiteral(", ")) + u']');
    // Moved before the lookup. When the lookup throws, m_currentIp keeps its value, both addresses
    // are equal and no address change is reported.
    m_previousIp = m_currentIp;
    try {
        if (!m_ipSource)
            throw std::runtime_error("no public-address source");
        const std::optional<QString> ip = co_await m_ipSource->getClientIp();
        m_currentIp = ip;
        log.d(this,
            QStringLiteral("AppInternetConnectionChecker:onConnectivityChanged:getCurrentIPAddress: ")
                + ip.value_or(QStringLiteral("null")));
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("AppInternetConnectionChecker:onConnectivityChanged:getCurrentIPAddress"),
            LogError::withStack(error));
    }
    // Copied after the await, so listeners added during the lookup are included.
    const auto listeners = m_listeners;
    try {
        for (const auto &listener : listeners) {
            // Both addresses must be known: going from A to none and then to B reports no change,
            // going from A straight to B does.
            if (m_previousIp && m_currentIp && *m_previousIp != *m_currentIp) {
                try {
                    if (!listener->onIPAddressChanged)
                        throw std::runtime_error("onIPAddressChanged is not set");
                    listener->onIPAddressChanged();
                } catch (const std::exception &error) {
                    log.e(this, QStringLiteral("onIPAddressChanged"), LogError::withStack(error));
                }
            }
            if (!listener->onNetworkChanged)
                throw std::runtime_error("onNetworkChanged is not set");
            listener->onNetworkChanged();
        }
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("onNetworkChange"), LogError::withStack(error));
    }
}

} // namespace qv
