#include "repositories/sip_ua_repository.h"

#include "app/app_logs.h"

#include <stdexcept>

namespace qv {

namespace {

const char kWho[] = "SIPUARepository";

QStringList jsonStrings(const Json &value)
{
    QStringList result;
    if (value.is_string())
        result << toQString(value.get<std::string>());
    else if (value.is_array()) {
        for (const Json &item : value) {
            if (item.is_string())
                result << toQString(item.get<std::string>());
        }
    }
    return result;
}

} // namespace

SIPUARepository::SIPUARepository(Sources sources, UserAgentFactory factory)
    : m_sources(std::move(sources))
    , m_factory(std::move(factory))
{ }

SIPUARepository::~SIPUARepository()
{
    stopListening();
}

void SIPUARepository::connect(SipUaListener *listener)
{
    log.d(kWho, QStringLiteral("connect"));
    if (m_owned) {
        log.d(kWho, QStringLiteral("connect: SIPUA helper already initialized"));
        return;
    }
    if (!m_factory)
        throw std::runtime_error("SIPUARepository:connect: no user agent factory");
    SipUserAgentSettings settings = buildSettings(); // before the agent: no user, no agent
    m_owned = m_factory();
    if (!m_owned)
        throw std::runtime_error("SIPUARepository:connect: the factory made no user agent");
    m_agent = m_owned.get();
    // Listening before the start: a report sent while starting is not lost.
    listen(listener);
    try {
        m_owned->start(std::move(settings));
    } catch (...) {
        stopListening();
        m_agent = nullptr;
        m_owned.release()->deleteLater();
        throw;
    }
}

void SIPUARepository::listen(SipUaListener *listener)
{
    stopListening();
    if (!listener)
        return;
    m_listener = listener;
    SipUserAgent *agent = m_owned.get();
    m_connections << QObject::connect(agent, &SipUserAgent::callStateChanged, agent,
        [listener](SipCall *call, const SipCallReport &report) { listener->callStateChanged(call, report); });
    m_connections << QObject::connect(agent, &SipUserAgent::registrationStateChanged, agent,
        [listener](const SipRegistrationReport &report) { listener->registrationStateChanged(report); });
    m_connections << QObject::connect(agent, &SipUserAgent::transportStateChanged, agent,
        [listener](const SipTransportReport &report) { listener->transportStateChanged(report); });
    m_connections << QObject::connect(agent, &SipUserAgent::newMessage, agent,
        [listener](const SipIncomingMessage &message) { listener->onNewMessage(message); });
}

void SIPUARepository::removeListener(SipUaListener *listener)
{
    if (listener && listener == m_listener)
        stopListening();
}

void SIPUARepository::stopListening()
{
    m_listener = nullptr;
    for (const auto &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
}

QCoro::Task<> SIPUARepository::dispose(SipUaListener *listener)
{
    Q_UNUSED(listener) // one listener at a time: it is the one that stops hearing
    log.d(kWho, QStringLiteral("dispose"));
    if (!m_owned)
        co_return;
    // Forgotten at once: a connect() while the old agent still stops makes a new one, and a
    // failure below can no longer leave a dead agent behind that connect() would keep.
    stopListening();
    std::unique_ptr<SipUserAgent> agent = std::move(m_owned);
    QPointer<SipUserAgent> guard(agent.get());
    if (m_agent == agent.get())
        m_agent = nullptr;
    try {
        if (agent->isRegistered())
            co_await agent->unregister();
        if (guard)
            co_await agent->stop();
    } catch (...) {
        log.e(kWho, QStringLiteral("dispose"), LogError::withStack(std::current_exception()));
    }
    if (guard)
        agent.release()->deleteLater();
    else
        agent.release(); // already gone with its parent
}

QCoro::Task<SipHangUpReport> SIPUARepository::hangUpEverything(std::chrono::milliseconds bound)
{
    log.d(kWho, QStringLiteral("hangUpEverything"));
    SipHangUpReport report;
    if (!m_owned)
        co_return report;
    std::unique_ptr<SipUserAgent> agent = std::move(m_owned);
    QPointer<SipUserAgent> guard(agent.get());
    if (m_agent == agent.get())
        m_agent = nullptr;
    try {
        report = co_await agent->hangUpEverything(bound);
    } catch (...) {
        log.e(kWho, QStringLiteral("hangUpEverything"), LogError::withStack(std::current_exception()));
    }
    stopListening();
    if (guard)
        agent.release()->deleteLater();
    else
        agent.release(); // already gone with its parent
    co_return report;
}

bool SIPUARepository::isRegistered() const
{
    log.d(kWho, QStringLiteral("isRegistered"));
    return m_agent && m_agent->isRegistered();
}

QStringList SIPUARepository::stunServerList(const QStringList &configured, const QString &userStunServer)
{
    QStringList list;
    if (!userStunServer.isEmpty()) {
        list << (userStunServer.startsWith(QStringLiteral("stun:"))
                ? userStunServer
                : QStringLiteral("stun:") + userStunServer);
    }
    for (const QString &entry : configured) {
        const QString url = QStringLiteral("stun:") + entry;
        if (!list.contains(url))
            list << url;
    }
    return list;
}

QStringList SIPUARepository::stunServers(const std::optional<Settings> &settings) const
{
    const QStringList configured = m_sources.stunServers ? m_sources.stunServers() : QStringList();
    return stunServerList(configured, settings ? settings->voIPSettings().userSTUNServer() : QString());
}

Json SIPUARepository::stunIceServers(const QStringList &stunServers)
{
    Json servers = Json::array();
    for (const QString &url : stunServers)
        servers.push_back(Json { { "url", toStdString(url) } });
    return servers;
}

SipUserAgentSettings SIPUARepository::buildSettings() const
{
    log.d(kWho, QStringLiteral("_buildSetting"));
    const std::optional<User> user = m_sources.user ? m_sources.user() : std::nullopt;
    if (!user)
        throw std::runtime_error("SIPUARepository:_buildSetting: no stored user");
    const std::optional<Settings> settings = m_sources.settings ? m_sources.settings() : std::nullopt;

    const QStringList stun = stunServers(settings);
    log.d(kWho, QStringLiteral("_buildSetting: STUN-Servers: ") + stun.join(QStringLiteral(", ")));

    QString server = user->registrationServer();
    const DebugLevel level = m_sources.debugLevel ? m_sources.debugLevel() : DebugLevel::none;
    if (level != DebugLevel::none && settings && !settings->debugSettings().registrationServer().isEmpty()) {
        server = settings->debugSettings().registrationServer();
        log.w(kWho, QStringLiteral("_buildSetting: use debug registration server: ") + server);
    }

    const QString port = QString::number(sipPort);
    SipUserAgentSettings result;
    result.webSocketUrl = QStringLiteral("wss://%1:%2").arg(server, port);
    result.sipUri = QStringLiteral("sip:%1@%2:%3").arg(user->qevSip(), server, port);
    result.authorizationUser = user->qevSip();
    result.displayName = user->qevSip();
    result.password = user->qevPassword();
    result.userAgent = m_sources.sipUserAgent ? m_sources.sipUserAgent() : QString();
    result.contactUri = result.sipUri + QStringLiteral(";transport=ws");
    result.contactParams
        = { { QStringLiteral("transport"), QStringLiteral("ws") }, { QStringLiteral("port"), port } };
    result.registerExpires = std::chrono::seconds(600);
    result.registerOnStart = true;
    result.recoveryInterval = std::chrono::seconds(5);
    result.defaultMedia.stunServers = stun;
    return result;
}

std::optional<Json> SIPUARepository::getTurnConfig() const
{
    log.d(kWho, QStringLiteral("getTurnConfig"));
    const std::optional<User> user = m_sources.user ? m_sources.user() : std::nullopt;
    if (!user) {
        log.w(kWho, QStringLiteral("getTurnConfig: user is null"));
        return std::nullopt;
    }
    const std::optional<Settings> settings = m_sources.settings ? m_sources.settings() : std::nullopt;
    if (!settings || !settings->voIPSettings().useTurn()) {
        log.d(kWho, QStringLiteral("getTurnConfig: TURN is disabled in settings, returning null"));
        return std::nullopt;
    }
    const auto &fields = user->fields();
    if (!fields.turnServers || !fields.turnTtl || !fields.turnPassword) {
        log.d(kWho, QStringLiteral("getTurnConfig: TURN data is incomplete, returning null"));
        return std::nullopt;
    }
    const QString policy = settings->voIPSettings().turnMode() == TurnMode::relay ? QStringLiteral("relay")
                                                                                  : QStringLiteral("all");
    Json iceServers = stunIceServers(stunServers(settings));
    Json urls = Json::array();
    for (const QString &url : *fields.turnServers)
        urls.push_back(toStdString(url));
    iceServers.push_back(Json {
        { "urls", urls },
        { "username",
            toStdString(QString::number(*fields.turnTtl) + QLatin1Char(':') + user->getUserNameForLogin()) },
        { "credential", toStdString(*fields.turnPassword) },
    });
    log.d(kWho, QStringLiteral("getTurnConfig: returning TURN + STUN config with policy: ") + policy);
    return Json { { "pcConfig",
        Json { { "iceServers", iceServers }, { "iceTransportPolicy", toStdString(policy) } } } };
}

void SIPUARepository::requireStartedAgent() const
{
    if (!m_agent || !m_agent->isStarted())
        throw std::runtime_error(notStartedMessage);
}

Json SIPUARepository::getCallOptions() const
{
    log.d(kWho, QStringLiteral("getCallOptions"));
    requireStartedAgent();
    const std::optional<Settings> settings = m_sources.settings ? m_sources.settings() : std::nullopt;
    const QStringList stun = stunServers(settings);
    return Json {
        { "mediaConstraints", Json { { "audio", true }, { "video", false } } },
        { "pcConfig", Json { { "iceServers", stunIceServers(stun) } } },
    };
}

SipCall *SIPUARepository::callTo(const QString &number, const std::optional<Json> &options)
{
    log.d(kWho, QStringLiteral("callTo: number:") + number);
    requireStartedAgent();
    Json callOptions = getCallOptions();
    if (options && options->is_object()) {
        for (const auto &[key, value] : options->items())
            callOptions[key] = value;
    }
    SipCallOptions sipOptions;
    sipOptions.media = mediaOptionsFromCallOptions(callOptions);
    return m_agent->call(number, sipOptions);
}

SipCall *SIPUARepository::callToSpy(const QString &spyId)
{
    log.d(kWho, QStringLiteral("callToSpy: spyId:") + spyId);
    requireStartedAgent();
    SipCallOptions sipOptions;
    sipOptions.media = mediaOptionsFromCallOptions(getCallOptions());
    sipOptions.extraHeaders.append({ QByteArrayLiteral("X-spy-unique"), spyId.toUtf8() });
    return m_agent->call(QStringLiteral("spychannel"), sipOptions);
}

MediaOptions SIPUARepository::mediaOptionsFromCallOptions(const Json &options)
{
    MediaOptions media;
    if (!options.is_object() || !options.contains("pcConfig") || !options["pcConfig"].is_object())
        return media;
    const Json &pcConfig = options["pcConfig"];
    if (pcConfig.contains("iceServers") && pcConfig["iceServers"].is_array()) {
        for (const Json &server : pcConfig["iceServers"]) {
            if (!server.is_object())
                continue;
            QStringList urls;
            if (server.contains("urls"))
                urls = jsonStrings(server["urls"]);
            if (server.contains("url"))
                urls += jsonStrings(server["url"]);
            const QString username = server.contains("username") && server["username"].is_string()
                ? toQString(server["username"].get<std::string>())
                : QString();
            const QString credential = server.contains("credential") && server["credential"].is_string()
                ? toQString(server["credential"].get<std::string>())
                : QString();
            for (const QString &url : urls) {
                if (url.startsWith(QStringLiteral("stun:"))) {
                    media.stunServers << url;
                } else if (url.startsWith(QStringLiteral("turn:"))
                    || url.startsWith(QStringLiteral("turns:"))) {
                    const TurnServerConfig turn { url, username, credential };
                    if (!media.turn)
                        media.turn = turn;
                    else
                        media.moreTurnServers << turn;
                }
            }
        }
    }
    media.relayOnly = pcConfig.contains("iceTransportPolicy") && pcConfig["iceTransportPolicy"] == "relay";
    return media;
}

} // namespace qv
