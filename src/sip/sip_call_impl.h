#pragma once

#include "sip/sip_message.h"
#include "sip/sip_user_agent.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace qv {

class SipUserAgentImpl;
struct SipClientTransaction;

/**
 * @brief One INVITE dialog of SipUserAgentImpl: the outgoing and incoming session,
 * re-INVITE hold, BYE, CANCEL, REFER (both ways) and its NOTIFY subscription.
 */
class SipCallImpl : public SipCall
{
    Q_OBJECT

public:
    /// A call to place; start() sends the INVITE once the media offer is ready.
    SipCallImpl(SipUserAgentImpl *agent, QByteArray targetUri, SipCallOptions options);
    /// A call from a received INVITE (not yet answered).
    SipCallImpl(SipUserAgentImpl *agent, const SipMessage &invite);
    ~SipCallImpl() override;

    QString callId() const override { return QString::fromUtf8(m_callId); }
    SipCallDirection direction() const override { return m_direction; }
    SipSessionState sessionState() const override { return m_state; }
    QString remoteUri() const override;
    QString remoteUser() const override;
    QString remoteDisplayName() const override;
    QString localUri() const override;
    QString fromTag() const override;
    QString toTag() const override;
    SipHeaderList initialHeaders() const override { return m_initialInvite.headers; }
    std::optional<QString> initialHeader(const QByteArray &name) const override;
    QCoro::Task<> answer(SipCallOptions options) override;
    void terminate(int statusCode = 0) override;
    QCoro::Task<> hold() override;
    QCoro::Task<> unhold() override;
    bool isOnHold() const override { return m_localHold; }
    bool isRemoteHold() const override { return m_remoteHold; }
    void mute() override;
    void unmute() override;
    bool isMuted() const override { return m_muted; }
    bool sendDtmf(const QString &tones) override;
    bool carriesDtmf() const override;
    SipReferSubscription *refer(const QString &target, std::optional<SipReplaces> replaces = {},
        SipHeaderList extraHeaders = {}) override;
    MediaSession *media() const override { return m_mediaSession.get(); }
    QString replacesCallId() const override { return m_replacesCallId; }

    // --- for the agent ---
    /// Reports initiation and starts the outgoing session.
    void startOutgoing();
    /// Reports initiation of an incoming call and rings (180).
    void startIncoming();
    bool isFinished() const
    {
        return m_state == SipSessionState::ended || m_state == SipSessionState::failed;
    }
    /// What is still missing of this call's end on the wire: empty once the call is over
    /// and the far end answered its BYE (when one was sent), else a short text ("BYE not
    /// answered", "CANCEL not answered").
    QString hangUpMissing() const;
    /// Not over yet, or its BYE still waits for an answer.
    bool isHangUpPending() const;
    bool matchesDialog(
        const QByteArray &callId, const QByteArray &localTag, const QByteArray &remoteTag) const;
    /// True when `request` (the INVITE again, or its CANCEL) belongs to the INVITE this
    /// incoming call came with: same top Via branch, Call-ID and CSeq number (without a
    /// branch, the From tag stands in for it).
    bool isInviteServerTransaction(const SipMessage &request) const;
    void handleCancel(const SipMessage &cancel);
    /// A 2xx that matched no client transaction: when it answers an INVITE this call sent,
    /// it is acknowledged (again), and a dialog it would create besides ours is ended with
    /// ACK and BYE. Never changes this call's state or dialog. True when it was this
    /// call's to handle.
    bool takeLateInviteAnswer(const SipMessage &response);
    void handleInDialogRequest(const SipMessage &request);
    /// An incoming INVITE with Replaces that names this call: answered and this call ends.
    void setReplacing(SipCallImpl *replaced);
    QByteArray localTagBytes() const { return m_localTag; }
    QByteArray remoteTagBytes() const { return m_remoteTag; }
    QByteArray callIdBytes() const { return m_callId; }

Q_SIGNALS:
    /// A re-INVITE (ours or the far end's) has finished.
    void reinviteFinished();

private:
    QCoro::Task<> runOutgoing();
    void onInviteResponse(const SipMessage &response);
    QCoro::Task<> applyAnswer(QByteArray sdp, bool final);
    QCoro::Task<> reinvite(MediaDirection direction);
    QCoro::Task<> handleReinvite(SipMessage request);
    void handleBye(const SipMessage &request);
    void handleRefer(const SipMessage &request);
    void handleNotify(const SipMessage &request);
    void sendBye();
    void setReinvitePending(bool pending);
    void sendCancel();
    void sendNotify(int statusCode, const QByteArray &reason, bool final);
    void establishDialogFromResponse(const SipMessage &response);
    SipMessage inDialogRequest(const QByteArray &method);
    void sendAckFor(const SipMessage &invite);
    void endUnwantedDialog(const SipMessage &response);
    void report(SipCallEvent event, int statusCode, SipOriginator originator, const QString &reason);
    void finish(SipSessionState state, SipCallEvent event, int statusCode, SipOriginator originator,
        const QString &reason);
    void fail(int statusCode, SipOriginator originator, const QString &reason);
    MediaOptions mediaOptions(const SipCallOptions &options) const;
    void ensureMedia(const SipCallOptions &options);

    QPointer<SipUserAgentImpl> m_agent;
    SipCallDirection m_direction;
    SipSessionState m_state = SipSessionState::initial;
    SipCallOptions m_options;
    std::unique_ptr<MediaSession> m_mediaSession;

    QByteArray m_callId;
    QByteArray m_localTag;
    QByteArray m_remoteTag;
    QByteArray m_localHeader; ///< From of our requests (with tag)
    QByteArray m_remoteHeader; ///< To of our requests
    QByteArray m_remoteTarget; ///< Request-URI of in-dialog requests
    QList<QByteArray> m_routeSet;
    quint32 m_remoteCSeq = 0;
    bool m_haveRemoteCSeq = false;

    SipMessage m_initialInvite; ///< the INVITE as sent (outgoing) or received (incoming)
    QList<quint32> m_sentInviteCSeqs; ///< every INVITE this side sent in this call
    QHash<quint32, SipMessage> m_sentAcks; ///< the ACK sent for the 2xx of each of them
    bool m_dialogConfirmed = false; ///< a 2xx of our INVITE made the dialog (outgoing)
    std::shared_ptr<SipClientTransaction> m_inviteTransaction;
    std::shared_ptr<SipClientTransaction> m_byeTransaction; ///< the last BYE this side sent
    SipMessage m_lastInviteResponse; ///< what we answered to an incoming INVITE
    bool m_provisionalSeen = false;
    bool m_cancelPending = false;
    bool m_cancelSent = false;
    bool m_remoteSdpApplied = false;
    bool m_earlyMedia = false;
    bool m_localHold = false;
    bool m_remoteHold = false;
    bool m_muted = false;
    bool m_reinvitePending = false;
    QByteArray m_pendingReinviteBranch; ///< an incoming re-INVITE waiting for its ACK
    QTimer m_ackTimer;
    QString m_replacesCallId;
    QPointer<SipCallImpl> m_replaced;

    // REFER we sent, and the call we placed for a REFER we received
    QPointer<SipReferSubscription> m_referSubscription;
    bool m_blindRefer = false;
    QPointer<SipCallImpl> m_referredCall;
    QTimer m_referTimer;
};

} // namespace qv
