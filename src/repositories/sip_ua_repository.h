#pragma once

#include "models/debug_level.h"
#include "models/json.h"
#include "models/settings/settings.h"
#include "models/user.h"
#include "sip/sip_user_agent.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace qv {

/**
 * @brief The SIP user agent's configuration and the call operations that go through it.
 *
 * Builds the user-agent settings from the stored user and settings each time the agent
 * starts, the STUN list, the per-call TURN configuration ("pcConfig" with "iceServers" and
 * "iceTransportPolicy"), and places calls and listen-in calls through the started agent.
 * The stored values are read at the moment of use through the functions of Sources.
 */
class SIPUARepository
{
public:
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

    explicit SIPUARepository(Sources sources);

    /// The agent that the call operations use (null: none started).
    void setUserAgent(SipUserAgent *agent) { m_agent = agent; }
    SipUserAgent *userAgent() const { return m_agent; }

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

    Sources m_sources;
    QPointer<SipUserAgent> m_agent;
};

} // namespace qv
