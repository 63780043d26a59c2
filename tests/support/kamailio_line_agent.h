#pragma once

#include "sip/sip_user_agent_impl.h"
#include "support/kamailio_server.h"

namespace qv::test {

/**
 * @brief The application's own user agent pointed at a test registrar: the settings the
 * telephony controller derives from the account are kept except the server, the SIP identity
 * and the test certificate.
 */
class KamailioLineAgent : public SipUserAgentImpl
{
public:
    KamailioLineAgent(MediaEngine &media, KamailioServer &server, const QString &user)
        : SipUserAgentImpl(media)
        , m_server(server)
        , m_user(user)
    {
        setTraceEnabled(qEnvironmentVariableIsSet("QV_SIP_TRACE"));
    }

    void start(SipUserAgentSettings settings) override
    {
        settings.webSocketUrl = m_server.wssUrl();
        settings.sipUri
            = QStringLiteral("sip:%1@%2:%3").arg(m_user, m_server.domain()).arg(m_server.wssPort());
        settings.authorizationUser = m_user;
        settings.password = KamailioServer::passwordFor(m_user);
        settings.contactParams = { { QStringLiteral("transport"), QStringLiteral("ws") } };
        settings.caCertificates = { m_server.certificate() };
        settings.contactUri.clear();
        settings.defaultMedia = {};
        SipUserAgentImpl::start(std::move(settings));
    }

private:
    KamailioServer &m_server;
    QString m_user;
};

} // namespace qv::test
