#pragma once

#include "models/debug_level.h"
#include "models/json.h"
#include "models/settings/settings.h"
#include "models/user.h"
#include "sip/sip_user_agent.h"

#include <QPointer>
#include <QStringList>

#include <chrono>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

/**
 * @brief Who hears the reports of the SIP user agent (the telephony controller). Called on
 * the Qt thread, from the agent's own processing.
 */
class SipUaListener
{
public:
    virtual ~SipUaListener() = default;
    virtual void callStateChanged(SipCall *call, const SipCallReport &report) = 0;
    virtual void registrationStateChanged(const SipRegistrationReport &report) = 0;
    virtual void transportStateChanged(const SipTransportReport &report) = 0;
    virtual void onNewMessage(const SipIncomingMessage &message) = 0;
};

/**
 * @brief The SIP user agent's configuration and the call operations that go through it.
 *
 * Builds the user-agent settings from the stored user and settings each time the agent
 * starts, the STUN list, the per-call TURN configuration ("pcConfig" with "iceServers" and
 * "iceTransportPolicy"), and places calls and listen-in calls through the started agent.
 * The stored values are read at the moment of use through the functions of Sources.
 *
 * It also owns the line: connect() makes one user agent through the factory the assembly
 * gives (the real agent with the GStreamer media engine; tests give a scriptable one),
 * starts it and passes its reports to one listener; dispose() stops and forgets it.
 */
class SIPUARepository
{
public:
    using UserAgentFactory = std::function<std::unique_ptr<SipUserAgent>()>;

    struct Sources
    {
        std::function<std::optional<User>()> user; ///< the stored user
        std::function<std::optional<Settings>()> settings; ///< the stored settings, absent when none
        std::function<DebugLevel()> debugLevel;
        std::function<QString()> sipUserAgent; ///< the User-Agent header text
        /// The configured STUN servers, "host:port", in order (appConfig's stage).
        std::function<QStringList()> stunServers;
    };

    /// The message of every call operation made without a started agent.
    static constexpr const char *notStartedMessage
        = "SIPUARepository:getCallOptions: SIPUA must be initialized and connected first";
    static constexpr int sipPort = 5071;

    explicit SIPUARepository(Sources sources, UserAgentFactory factory = {});
    ~SIPUARepository();

    /// How connect() makes the agent (the assembly's real agent unless a test replaces it).
    void setUserAgentFactory(UserAgentFactory factory) { m_factory = std::move(factory); }

    /// The agent that the call operations use (null: none started). An agent set here is
    /// not owned and connect() leaves it alone.
    void setUserAgent(SipUserAgent *agent) { m_agent = agent; }
    SipUserAgent *userAgent() const { return m_agent; }

    /// Makes and starts the agent when there is none and hands its reports to `listener`;
    /// does nothing while an agent exists. Throws when no user is stored (then no agent
    /// stays behind).
    void connect(SipUaListener *listener);
    /// Stops hearing the agent, unregisters it, stops it and forgets it. A failure is logged;
    /// the agent is forgotten all the same, so the next connect() brings the line back.
    QCoro::Task<> dispose(SipUaListener *listener);
    /// For the end of the program: hangs every call up on the wire and removes the
    /// registration, waiting at most `bound` for the far ends' answers
    /// (SipUserAgent::hangUpEverything), then forgets the agent as dispose() does. The
    /// listener hears the calls end meanwhile. An empty report when no agent exists.
    QCoro::Task<SipHangUpReport> hangUpEverything(std::chrono::milliseconds bound);
    /// Stops passing reports to `listener` (a listener that goes away without dispose()).
    void removeListener(SipUaListener *listener);
    /// An agent exists and is registered.
    bool isRegistered() const;

    /// "stun:" + each configured entry; the agent's own server first (once) when given.
    static QStringList stunServerList(const QStringList &configured, const QString &userStunServer);
    /// [{"url": "stun:..."}, ...]
    static Json stunIceServers(const QStringList &stunServers);

    /// The settings the agent starts with; throws std::runtime_error when no user is stored.
    SipUserAgentSettings buildSettings() const;
    /// {"pcConfig": {"iceServers": [...], "iceTransportPolicy": ...}} or absent.
    std::optional<Json> getTurnConfig() const;
    /// The default options of an audio-only call; throws without a started agent.
    Json getCallOptions() const;
    /// Places an audio-only call with the default options and `options` laid over them.
    SipCall *callTo(const QString &number, const std::optional<Json> &options);
    /// Places a listen-in call to "spychannel" with "X-spy-unique: <spyId>", no TURN.
    SipCall *callToSpy(const QString &spyId);

    /// The media of a call from its options map ("pcConfig" as the WebRTC engine reads it).
    static MediaOptions mediaOptionsFromCallOptions(const Json &options);

private:
    void requireStartedAgent() const;
    /// The STUN list of calls with the agent's own server from the settings (none without).
    QStringList stunServers(const std::optional<Settings> &settings) const;

    void listen(SipUaListener *listener);
    void stopListening();

    Sources m_sources;
    UserAgentFactory m_factory;
    QPointer<SipUserAgent> m_agent;
    std::unique_ptr<SipUserAgent> m_owned; ///< the agent connect() made
    QList<QMetaObject::Connection> m_connections;
    SipUaListener *m_listener = nullptr;
};

} // namespace qv
