#pragma once

#include "sip/sip_user_agent.h"

#include <QPointer>

#include <stdexcept>
#include <vector>

namespace qv {

/**
 * @brief A call of FakeSipUserAgent: every operation is recorded, every report is sent
 * by the test (emitReport), and any operation can be made to throw.
 */
class FakeSipCall : public SipCall
{
    Q_OBJECT

public:
    struct Data
    {
        QString callId;
        SipCallDirection direction = SipCallDirection::incoming;
        QString remoteUri;
        QString remoteUser;
        QString remoteDisplayName;
        QString localUri = QStringLiteral("sip:agent@127.0.0.1");
        QString fromTag = QStringLiteral("from-tag");
        QString toTag = QStringLiteral("to-tag");
        SipHeaderList headers;
    };

    /// One recorded REFER.
    struct Refer
    {
        QString target;
        std::optional<SipReplaces> replaces;
        SipHeaderList extraHeaders;
        QPointer<SipReferSubscription> subscription;
    };

    explicit FakeSipCall(Data data, QObject *parent = nullptr);

    QString callId() const override { return m_data.callId; }
    SipCallDirection direction() const override { return m_data.direction; }
    SipSessionState sessionState() const override { return m_state; }
    QString remoteUri() const override { return m_data.remoteUri; }
    QString remoteUser() const override { return m_data.remoteUser; }
    QString remoteDisplayName() const override { return m_data.remoteDisplayName; }
    QString localUri() const override { return m_data.localUri; }
    QString fromTag() const override { return m_data.fromTag; }
    QString toTag() const override { return m_data.toTag; }
    SipHeaderList initialHeaders() const override { return m_data.headers; }
    std::optional<QString> initialHeader(const QByteArray &name) const override;

    QCoro::Task<> answer(SipCallOptions options) override;
    void terminate(int statusCode = 0) override;
    QCoro::Task<> hold() override;
    QCoro::Task<> unhold() override;
    bool isOnHold() const override { return m_onHold; }
    bool isRemoteHold() const override { return m_remoteHold; }
    void mute() override;
    void unmute() override;
    bool isMuted() const override { return m_muted; }
    bool sendDtmf(const QString &tones) override;
    bool carriesDtmf() const override { return m_carriesDtmf; }
    SipReferSubscription *refer(const QString &target, std::optional<SipReplaces> replaces = {},
        SipHeaderList extraHeaders = {}) override;
    MediaSession *media() const override { return m_media; }

    // --- scripting ---
    /// Sends a report as the agent would; ended/failed/confirmed also move the session state.
    void emitReport(SipCallEvent event, int statusCode = 0, SipOriginator originator = SipOriginator::remote,
        const QString &reason = {});
    /// A REFER of the far end as the real agent reports it: referReceived, then the refer
    /// report with our answer and the target.
    void simulateRefer(const SipIncomingRefer &refer);
    void setSessionState(SipSessionState state) { m_state = state; }
    void setRemoteHold(bool held) { m_remoteHold = held; }
    void setMedia(MediaSession *media) { m_media = media; }
    /// The media agreed no telephone-events (a phone that offered or answered none).
    void setCarriesDtmf(bool carries) { m_carriesDtmf = carries; }
    /// The named operation ("answer", "terminate", "hold", "unhold", "mute", "unmute",
    /// "refer", "dtmf") throws std::runtime_error from now on.
    void failOperation(const QString &operation) { m_failing << operation; }
    /// refer() returns nullptr from now on (as when the session allows no REFER).
    void refuseRefer() { m_referRefused = true; }

    // --- what happened ---
    int answerCount = 0;
    std::optional<SipCallOptions> lastAnswerOptions;
    QList<int> terminations; ///< status codes given to terminate()
    int holdCount = 0;
    int unholdCount = 0;
    int muteCount = 0;
    int unmuteCount = 0;
    QStringList dtmfSent;
    std::vector<Refer> refers;

Q_SIGNALS:
    /// Any recorded operation, by the names of failOperation().
    void operationCalled(const QString &operation);

private:
    void check(const QString &operation);

    Data m_data;
    SipSessionState m_state = SipSessionState::initial;
    bool m_onHold = false;
    bool m_remoteHold = false;
    bool m_muted = false;
    bool m_referRefused = false;
    bool m_carriesDtmf = true;
    QStringList m_failing;
    QPointer<MediaSession> m_media;
};

/**
 * @brief The scriptable stand-in of the SIP user agent for the controller's tests.
 *
 * The test drives transport, registration, incoming calls and MESSAGE; placed calls are
 * recorded and reported as the real agent reports them (initiation at once).
 */
class FakeSipUserAgent : public SipUserAgent
{
    Q_OBJECT

public:
    using SipUserAgent::SipUserAgent;
    ~FakeSipUserAgent() override;

    void start(SipUserAgentSettings settings) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> unregister() override;
    bool isStarted() const override { return m_started; }
    bool isRegistered() const override { return m_registered; }
    bool isConnected() const override { return m_connected; }
    SipCall *call(const QString &target, SipCallOptions options) override;
    QCoro::Task<int> sendMessage(QString target, QByteArray contentType, QByteArray body) override;
    QList<SipCall *> calls() const override;

    // --- scripting ---
    void emitTransport(SipTransportState state, bool closedByUs = false, const QString &reason = {});
    void emitRegistration(SipRegistrationState state, int statusCode = 0, const QString &reason = {});
    /// An incoming INVITE: creates the call (direction incoming, ringing) and reports initiation.
    FakeSipCall *simulateIncomingCall(FakeSipCall::Data data);
    /// The same for a plain call from the extension `user` on the local registrar.
    FakeSipCall *simulateIncomingCallFrom(const QString &callId, const QString &user);
    /// The transport connected and the line registered (200).
    void simulateLineUp();
    void simulateMessage(const SipIncomingMessage &message);
    /// The status sendMessage() answers with (200 by default).
    void setMessageStatus(int status) { m_messageStatus = status; }
    /// Forgets a call as the real agent does after its last report.
    void removeCall(FakeSipCall *call);

    // --- what happened ---
    struct PlacedCall
    {
        QString target;
        SipCallOptions options;
        QPointer<FakeSipCall> call;
    };
    std::optional<SipUserAgentSettings> settings;
    std::vector<PlacedCall> placedCalls;
    struct SentMessage
    {
        QString target;
        QByteArray contentType;
        QByteArray body;
    };
    std::vector<SentMessage> sentMessages;
    int startCount = 0;
    int stopCount = 0;
    int unregisterCount = 0;

private:
    FakeSipCall *adopt(FakeSipCall *call);

    bool m_started = false;
    bool m_registered = false;
    bool m_connected = false;
    int m_messageStatus = 200;
    int m_nextCall = 1;
    QList<QPointer<FakeSipCall>> m_calls;
};

} // namespace qv
