/*
 * Runs a real SIP user agent against a test server and turns its signals into lists that a test
 * can query afterwards. The constructor builds the settings from the server and user and connects
 * the recorders, and start() then hands the settings to the agent. The state and event queries
 * hold nothing of their own: they read the recorded lists, so clearing a list also resets the
 * answers drawn from it.
 */
#include "support/sip_test_agent.h"

namespace qv::test {

SipTestAgent::SipTestAgent(KamailioServer &server, const QString &user, bool secure, MediaEngine *media)
    : m_user(user)
{
    // The fake engine is a member declared before the agent, so it outlives it; an engine passed
    // in is held by reference and must outlive this object.
    m_agent = std::make_unique<SipUserAgentImpl>(media ? *media : static_cast<MediaEngine &>(m_fakeMedia));
    m_agent->setTraceEnabled(qEnvironmentVariableIsSet("QV_SIP_TRACE"));
    const QString port = QString::number(secure ? server.wssPort() : server.wsPort());
    m_settings.webSocketUrl = secure ? server.wssUrl() : server.wsUrl();
    m_settings.sipUri = QStringLiteral("sip:%1@%2:%3").arg(user, server.domain(), port);
    m_settings.authorizationUser = user;
    m_settings.displayName = user;
    m_settings.password = KamailioServer::passwordFor(user);
    m_settings.userAgent = QStringLiteral("JsSIP L telvano-tests 1.0.0 main 0123456");
    // The transport parameter stays "ws" for secure connections too; the choice of wss lies in the
    // URL.
    m_settings.contactParams = { { QStringLiteral("transport"), QStringLiteral("ws") } };
    m_settings.caCertificates = { server.certificate() };
    connect(m_agent.get(), &SipUserAgent::registrationStateChanged, this,
        [this](const SipRegistrationReport &report) { registrations << report; });
    connect(m_agent.get(), &SipUserAgent::transportStateChanged, this,
        [this](const SipTransportReport &report) { transports << report; });
    connect(m_agent.get(), &SipUserAgent::callStateChanged, this,
        [this](SipCall *call, const SipCallReport &report) {
            // Call-ID and direction are stored beside the guarded pointer, so the record can still
            // be matched after the call object is deleted.
            reports << SipSeenReport { call, call->callId(), call->direction(), report };
        });
    connect(m_agent.get(), &SipUserAgent::newMessage, this,
        [this](const SipIncomingMessage &message) { messages << message; });
}

SipTestAgent::~SipTestAgent()
{
    // Destroys the agent while the lists are still alive, so a signal it emits on its way out has
    // somewhere to go.
    m_agent.reset();
}

void SipTestAgent::start()
{
    // Passes the settings as they stand now, so setSettings() has to come before this call.
    m_agent->start(m_settings);
}

SipRegistrationState SipTestAgent::registration() const
{
    return registrations.isEmpty() ? SipRegistrationState::unregistered : registrations.last().state;
}

SipTransportState SipTestAgent::transport() const
{
    return transports.isEmpty() ? SipTransportState::connecting : transports.last().state;
}

QList<QPointer<SipCall>> SipTestAgent::incomingCalls() const
{
    QList<QPointer<SipCall>> calls;
    for (const auto &seen : reports) {
        if (seen.report.event == SipCallEvent::initiation && seen.direction == SipCallDirection::incoming)
            calls << seen.call;
    }
    return calls;
}

QList<SipCallEvent> SipTestAgent::eventsOf(const SipCall *call) const
{
    // A null call gives an empty list; for a call already deleted, use the overload that takes its
    // Call-ID.
    return call ? eventsOf(call->callId()) : QList<SipCallEvent>();
}

QList<SipCallEvent> SipTestAgent::eventsOf(const QString &callId) const
{
    QList<SipCallEvent> events;
    for (const auto &seen : reports) {
        if (seen.callId == callId)
            events << seen.report.event;
    }
    return events;
}

std::optional<SipCallReport> SipTestAgent::lastReport(const QString &callId, SipCallEvent event) const
{
    // Searches from the newest report back, so when an event came twice for a call the later
    // report is returned.
    for (auto it = reports.crbegin(); it != reports.crend(); ++it) {
        if (it->callId == callId && it->report.event == event)
            return it->report;
    }
    return std::nullopt;
}

} // namespace qv::test
