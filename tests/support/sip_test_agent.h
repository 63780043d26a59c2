#pragma once

#include "sip/sip_user_agent_impl.h"
#include "support/kamailio_server.h"
#include "support/sip_fake_media.h"

#include <QList>
#include <QPointer>

#include <memory>

namespace qv::test {

/// One report of a call as a test agent saw it.
struct SipSeenReport
{
    QPointer<SipCall> call;
    QString callId;
    SipCallDirection direction;
    SipCallReport report;
};

/**
 * @brief A user agent of ours registered at a KamailioServer, with every report it sends
 * recorded. The media is the fake unless an engine is given.
 */
class SipTestAgent : public QObject
{
    Q_OBJECT

public:
    SipTestAgent(
        KamailioServer &server, const QString &user, bool secure = true, MediaEngine *media = nullptr);
    ~SipTestAgent() override;

    SipUserAgentSettings settings() const { return m_settings; }
    void setSettings(const SipUserAgentSettings &settings) { m_settings = settings; }
    void start();

    SipUserAgentImpl &agent() { return *m_agent; }
    SipFakeMediaEngine &fakeMedia() { return m_fakeMedia; }
    const QString &user() const { return m_user; }

    /// The last registration / transport state reported (unregistered / connecting at first).
    SipRegistrationState registration() const;
    SipTransportState transport() const;
    /// The incoming calls reported so far, newest last.
    QList<QPointer<SipCall>> incomingCalls() const;
    /// The events reported for one call, in order.
    QList<SipCallEvent> eventsOf(const SipCall *call) const;
    QList<SipCallEvent> eventsOf(const QString &callId) const;
    std::optional<SipCallReport> lastReport(const QString &callId, SipCallEvent event) const;
    bool hasEvent(const QString &callId, SipCallEvent event) const
    {
        return lastReport(callId, event).has_value();
    }

    QList<SipRegistrationReport> registrations;
    QList<SipTransportReport> transports;
    QList<SipSeenReport> reports;
    QList<SipIncomingMessage> messages;

private:
    QString m_user;
    SipFakeMediaEngine m_fakeMedia;
    SipUserAgentSettings m_settings;
    std::unique_ptr<SipUserAgentImpl> m_agent;
};

} // namespace qv::test
