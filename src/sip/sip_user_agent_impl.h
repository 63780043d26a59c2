#pragma once

#include "sip/sip_grammar.h"
#include "sip/sip_message.h"
#include "sip/sip_user_agent.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace qv {

class SipCallImpl;
class SipWebSocketTransport;

/// When to refresh a registration the registrar granted `granted` seconds (absent when it
/// did not say) after we asked for `requested`: ahead of the expiry, never later than what
/// we asked for or a day, never sooner than a second.
std::chrono::seconds registrationRefreshInterval(
    std::optional<qint64> granted, std::chrono::seconds requested);

/// One request on its way: the request as last sent (a digest retry replaces it).
struct SipClientTransaction
{
    SipMessage request;
    std::function<void(const SipMessage &response)> onResponse;
    std::unique_ptr<QTimer> timer;
    int authAttempts = 0;
    bool provisional = false;
    bool done = false;
    /// The far end answered it (a response came); a local time-out or transport error does not.
    bool answered = false;
    /// The final status (the far end's, or the local 408/503).
    int finalStatus = 0;
    QByteArray finalReason;
};
using SipClientTransactionPtr = std::shared_ptr<SipClientTransaction>;

/// Announces the end of one transaction to a coroutine that awaits it.
class SipTransactionWaiter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    int statusCode = 0;

Q_SIGNALS:
    void finished();
};

/**
 * @brief The SIP user agent over WebSocket: transactions, digest authentication,
 * registration, MESSAGE, OPTIONS and the dispatch of requests to calls.
 */
class SipUserAgentImpl : public SipUserAgent
{
    Q_OBJECT

public:
    explicit SipUserAgentImpl(MediaEngine &media, QObject *parent = nullptr);
    ~SipUserAgentImpl() override;

    void start(SipUserAgentSettings settings) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> unregister() override;
    QCoro::Task<SipHangUpReport> hangUpEverything(std::chrono::milliseconds bound) override;
    bool isStarted() const override { return m_started; }
    bool isRegistered() const override { return m_registered; }
    bool isConnected() const override;
    SipCall *call(const QString &target, SipCallOptions options) override;
    QCoro::Task<int> sendMessage(QString target, QByteArray contentType, QByteArray body) override;
    QList<SipCall *> calls() const override;

    /// Writes every SIP message sent and received to the debug log (credentials masked).
    void setTraceEnabled(bool enabled) { m_trace = enabled; }
    /// Final timeout of a transaction (32 s by default; tests shorten it).
    void setTransactionTimeout(std::chrono::milliseconds timeout) { m_transactionTimeout = timeout; }
    /// Successful REGISTER answers so far (tests watch refreshes).
    int registrationCount() const { return m_registrationCount; }
    /// When the next REGISTER refresh goes out (zero when none is planned).
    std::chrono::milliseconds registrationRefreshIn() const
    {
        return m_refreshTimer.isActive() ? m_refreshTimer.intervalAsDuration() : std::chrono::milliseconds(0);
    }

    // --- for calls ---
    const SipUserAgentSettings &settings() const { return m_settings; }
    MediaEngine &mediaEngine() { return m_media; }
    /// Sends a request through a new client transaction (Via, Max-Forwards, User-Agent added);
    /// 401/407 are answered with credentials once; a timeout or a lost transport gives a
    /// local 408. onResponse is called for every response.
    SipClientTransactionPtr sendRequest(
        SipMessage request, std::function<void(const SipMessage &)> onResponse);
    /// Sends an ACK or a CANCEL outside any client transaction; returns it as sent (with
    /// the Via and Max-Forwards added when missing), so it can be sent again unchanged.
    SipMessage sendAck(SipMessage ack);
    /// Sends a response to a received request.
    void sendResponse(const SipMessage &response);
    /// A response to `request` with its Via, From, To (tag added when given), Call-ID and CSeq.
    SipMessage makeResponse(const SipMessage &request, int statusCode, const QByteArray &toTag = {},
        const QByteArray &reason = {}) const;
    quint32 nextCSeq(const QByteArray &callId);
    void forgetCSeq(const QByteArray &callId) { m_cseq.remove(callId); }
    QByteArray contactUri() const;
    QByteArray aor() const; ///< the SIP URI of the settings
    QByteArray localNameAddr(const QByteArray &tag) const;
    /// "sip:user@host:port" of our registrar for a user part (a request we send through it),
    /// or the URI itself.
    QByteArray targetUri(const QString &target) const;
    /// "sip:user@domain" for a user part: the party we refer dials it over its own transport,
    /// so it names our SIP domain (the host of our SIP URI) with no port of our transport's; a
    /// SIP URI as it is.
    QByteArray referTargetUri(const QString &target) const;
    /// True when the URI lies in our SIP domain (the host of our SIP URI, the registrar's),
    /// and no maddr parameter sends it elsewhere.
    bool isOwnDomain(const SipUri &uri) const;
    QByteArray allowHeader() const;
    /// Places a call on behalf of an incoming REFER (Replaces and Referred-By given).
    SipCallImpl *placeCall(const QByteArray &uri, SipCallOptions options);
    /// Called by a call on its final report.
    void callFinished(SipCallImpl *call);
    void forwardReport(SipCallImpl *call, const SipCallReport &report);
    SipCallImpl *findCallByDialog(
        const QByteArray &callId, const QByteArray &localTag, const QByteArray &remoteTag) const;

private:
    /// Everything hangUpEverything started is answered or over, and written out.
    bool hangUpSettled(const SipClientTransactionPtr &unregistering) const;
    /// A user part in our SIP domain, with our registrar's port or without; a SIP URI as it is.
    QByteArray addressed(const QString &target, bool withPort) const;
    void onTransportState(const SipTransportReport &report);
    void onTransportMessage(const QByteArray &data);
    void handleResponse(const SipMessage &response);
    void handleRequest(const SipMessage &request);
    /// Answers 416 for a Request-URI scheme other than sip/sips and 420 for an unknown
    /// Require option; true when it did.
    bool refuseUnsupported(const SipMessage &request);
    void handleOutOfDialogRequest(const SipMessage &request);
    void handleIncomingInvite(const SipMessage &request);
    void finishTransaction(const QByteArray &key, const SipMessage &response);
    void failAllTransactions(int statusCode, const QByteArray &reason);
    bool retryWithCredentials(
        const QByteArray &key, const SipClientTransactionPtr &transaction, const SipMessage &response);
    void sendRaw(const SipMessage &message);
    void trace(const char *direction, const QByteArray &data) const;
    void sendRegister(std::chrono::seconds expires);
    void setRegistration(SipRegistrationState state, int statusCode, const QString &reason);
    /// The expiry a 2xx to our REGISTER grants our binding, when it says.
    std::optional<qint64> grantedExpiry(const SipMessage &response) const;
    SipCallImpl *adopt(SipCallImpl *call);
    QByteArray viaHost() const { return m_viaHost; }
    static QByteArray transactionKey(const QByteArray &branch, const QByteArray &method);

    MediaEngine &m_media;
    SipUserAgentSettings m_settings;
    SipWebSocketTransport *m_transport = nullptr;
    bool m_started = false;
    bool m_registered = false;
    bool m_stopping = false;
    /// Hanging everything up for the end of the program: new calls are turned away.
    bool m_leaving = false;
    bool m_trace = false;
    int m_registrationCount = 0;
    std::chrono::milliseconds m_transactionTimeout { 32000 };
    QByteArray m_viaHost;
    QByteArray m_registerCallId;
    QByteArray m_instanceTag;
    QTimer m_refreshTimer;
    SipClientTransactionPtr m_registerTransaction;
    QHash<QByteArray, SipClientTransactionPtr> m_transactions;
    QHash<QByteArray, quint32> m_cseq;
    QList<QPointer<SipCallImpl>> m_calls;
};

} // namespace qv
