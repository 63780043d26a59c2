#pragma once

// The SIP user agent as the telephony controller sees it: the agent (registration,
// transport, placing calls, MESSAGE), the call object (answer, terminate, hold, mute,
// DTMF, REFER) and the reports both send. SipUserAgentImpl speaks SIP over WebSocket;
// the controller's tests script the agent through FakeSipUserAgent (tests/support).

#include "media/media_session.h"
#include "sip/sip_header.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace qv {

class MediaSession;

/// The registration as the agent reports it.
enum class SipRegistrationState { unregistered, registered, failed };

/// The WebSocket transport as the agent reports it.
enum class SipTransportState { connecting, connected, disconnected };

/// Who caused a call report: the far end, this side or the system (time-out, transport).
enum class SipOriginator { local, remote, system };

enum class SipCallDirection { incoming, outgoing };

/// What happened to a call (the report a call sends on every change).
enum class SipCallEvent {
    initiation, ///< the call was created (incoming INVITE received, or outgoing call placed)
    connecting, ///< an outgoing INVITE is on its way / an answer is being sent
    progress, ///< a provisional answer (100, 180, 183) was sent or received
    accepted, ///< a 2xx was sent or received
    confirmed, ///< the ACK was sent or received: the call talks
    ended, ///< an established call ended (BYE)
    failed, ///< the call ended before it was established (error answer, CANCEL, time-out)
    muted,
    unmuted,
    hold,
    unhold,
    /// The far end asked to transfer this call (an incoming REFER, followed or not): the
    /// cause holds our answer (202 when followed) and the target URI as its reason.
    refer,
};

/// The SIP state of a call's session (what the call object says at any moment).
enum class SipSessionState {
    initial, ///< created, no request sent yet
    inviteSent, ///< outgoing INVITE sent, no answer yet
    inviteReceived, ///< incoming INVITE received, ringing here
    progress, ///< a provisional answer seen (outgoing)
    answered, ///< 2xx sent, waiting for the ACK
    confirmed, ///< established
    ended, ///< ended after being established
    failed, ///< ended before being established
};

/// The cause attached to a report.
struct SipCause
{
    int statusCode = 0; ///< SIP status code, 0 when none (local end, transport)
    QString reason; ///< reason phrase or a short text ("Canceled", "Request Timeout", "BYE")
    SipOriginator originator = SipOriginator::system;

    bool operator==(const SipCause &) const = default;
};

struct SipCallReport
{
    SipCallEvent event = SipCallEvent::initiation;
    SipCause cause;

    bool operator==(const SipCallReport &) const = default;
};

struct SipRegistrationReport
{
    SipRegistrationState state = SipRegistrationState::unregistered;
    int statusCode = 0; ///< the REGISTER's final status (409 for a conflict), 0 for transport causes
    QString reason;

    bool operator==(const SipRegistrationReport &) const = default;
};

struct SipTransportReport
{
    SipTransportState state = SipTransportState::connecting;
    /// For disconnected: true when this side closed the WebSocket (stop, reconnection).
    bool closedByUs = false;
    QString reason;

    bool operator==(const SipTransportReport &) const = default;
};

/// What SipUserAgent::hangUpEverything could not finish before its bound ran out.
struct SipHangUpReport
{
    /// One line for each call whose end did not reach the far end or was not answered:
    /// "<Call-ID> with <remote user>: <what is missing>".
    QStringList callsNotEnded;
    /// False when the REGISTER with Expires 0 got no answer (true when none was registered).
    bool registrationRemoved = true;
};

/// An incoming MESSAGE request as the agent hands it on.
struct SipIncomingMessage
{
    QString from; ///< From URI
    QString fromUser; ///< user part of the From URI
    QByteArray contentType;
    QByteArray body;
    SipHeaderList headers;
};

/// The dialog an attended transfer replaces (RFC 3891), as the Replaces parameter names it.
struct SipReplaces
{
    QString callId; ///< call_id
    QString fromTag; ///< from_tag: this side's tag in the replaced dialog
    QString toTag; ///< to_tag: the other side's tag in the replaced dialog

    bool operator==(const SipReplaces &) const = default;
};

/// A REFER the far end sent on a call (RFC 3515) and what the agent did with it. The agent
/// follows only a REFER to a target in its own SIP domain (the registrar's host).
struct SipIncomingRefer
{
    QString target; ///< the Refer-To URI without its headers; empty when unreadable
    bool replaces = false; ///< it names a dialog for the target to replace (attended transfer)
    QString referredBy; ///< the Referred-By value as received; empty when absent
    /// Our answer: 202 followed (the agent places the call), 403 target outside our
    /// domain, 400 unreadable Refer-To, 603 call not established.
    int statusCode = 0;

    bool operator==(const SipIncomingRefer &) const = default;
};

/// Options of one call: its media and the extra headers of its INVITE.
struct SipCallOptions
{
    MediaOptions media;
    /// Extra request headers ("X-spy-unique" ...); a value holding CR, LF or another
    /// control character makes the call fail at once with std::invalid_argument.
    SipHeaderList extraHeaders;
};

/// What the agent is started with (built from the stored user and settings).
struct SipUserAgentSettings
{
    QString webSocketUrl; ///< "wss://host:5071" ("ws://" only in tests)
    QString sipUri; ///< "sip:user@host:5071"
    QString authorizationUser;
    QString displayName;
    QString password; ///< never logged
    QString userAgent; ///< the User-Agent header text
    /// The Contact URI of registration and calls; empty: the user at a random ".invalid"
    /// host with transport=ws (RFC 7118).
    QString contactUri;
    /// Extra parameters of the registration's Contact URI (e.g. transport=ws).
    QList<QPair<QString, QString>> contactParams;
    std::chrono::seconds registerExpires { 600 };
    bool registerOnStart = true;
    std::chrono::seconds recoveryInterval { 5 };
    /// Default media of calls (STUN list) where a call brings none of its own.
    MediaOptions defaultMedia;
    /// Extra trusted CAs for wss:// (tests trust their self-signed certificate this way);
    /// peer verification stays on.
    QList<QSslCertificate> caCertificates;
};

/**
 * @brief The subscription of one REFER (RFC 3515): the NOTIFY message/sipfrag reports.
 *
 * Owned by the call that sent the REFER; it finishes with exactly one of accepted or failed.
 */
class SipReferSubscription : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    /// The REFER request was answered 202 (the far end will try).
    void requestAccepted();
    /// A NOTIFY carried a provisional sipfrag status (100, 180 ...).
    void progress(int statusCode);
    /// The transfer target answered 2xx (sipfrag), i.e. the transfer succeeded.
    void accepted();
    /// The REFER was refused or the target failed (the status code, 0 for a time-out).
    void failed(int statusCode);
};

/**
 * @brief One call (INVITE dialog) of the agent. Owned by the agent; deleted a minute
 * after its ended or failed report (listeners that keep it longer hold a QPointer).
 */
class SipCall : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~SipCall() override = default;

    /// The SIP Call-ID.
    virtual QString callId() const = 0;
    virtual SipCallDirection direction() const = 0;
    virtual SipSessionState sessionState() const = 0;

    /// The far end's URI ("sip:user@host"), its user part and its display name.
    virtual QString remoteUri() const = 0;
    virtual QString remoteUser() const = 0;
    virtual QString remoteDisplayName() const = 0;
    virtual QString localUri() const = 0;

    /// From and To tags of the dialog as the INVITE carried them (the To tag once known).
    virtual QString fromTag() const = 0;
    virtual QString toTag() const = 0;
    /// This side's tag and the far end's tag (From or To depending on the direction).
    QString localTag() const { return direction() == SipCallDirection::outgoing ? fromTag() : toTag(); }
    QString remoteTag() const { return direction() == SipCallDirection::outgoing ? toTag() : fromTag(); }

    /// Headers of the initial INVITE (sent or received).
    virtual SipHeaderList initialHeaders() const = 0;
    /// The raw value of the first header of that name (case-insensitive, compact forms
    /// understood) in the initial INVITE, or absent.
    virtual std::optional<QString> initialHeader(const QByteArray &name) const = 0;

    /// Answers an incoming call (200 with the media's answer). Throws std::logic_error
    /// when the call is not ringing here.
    virtual QCoro::Task<> answer(SipCallOptions options) = 0;
    /// Ends the call whatever its state: an incoming ringing call is answered with
    /// `statusCode` (486 when 0), an outgoing unanswered call is cancelled, an
    /// established call gets a BYE. Nothing once ended.
    virtual void terminate(int statusCode = 0) = 0;

    /// re-INVITE with a=sendonly / a=sendrecv. Throws std::logic_error when not established.
    virtual QCoro::Task<> hold() = 0;
    virtual QCoro::Task<> unhold() = 0;
    virtual bool isOnHold() const = 0; ///< held by this side
    virtual bool isRemoteHold() const = 0; ///< held by the far end

    /// Local microphone off/on (reports muted/unmuted).
    virtual void mute() = 0;
    virtual void unmute() = 0;
    virtual bool isMuted() const = 0;

    /// RFC 4733 telephone-events through the media; false when nothing was sent.
    virtual bool sendDtmf(const QString &tones) = 0;
    /// Whether the established call's media agreed on telephone-events (false before that,
    /// and for good when the far end offered or answered none).
    virtual bool carriesDtmf() const = 0;

    /// Sends a REFER to `target` (a user part or a full SIP URI), optionally with
    /// Replaces, plus extra headers (values checked as in SipCallOptions).
    /// Returns nullptr when the call is not established. A blind transfer ends the call
    /// with a BYE once the target accepted.
    virtual SipReferSubscription *refer(
        const QString &target, std::optional<SipReplaces> replaces = {}, SipHeaderList extraHeaders = {})
        = 0;

    /// The call's media (null before the media exists and after the end).
    virtual MediaSession *media() const = 0;

    /// For an incoming INVITE with Replaces (the far end of an attended transfer): the
    /// Call-ID of our call it replaces. Such a call is answered by the agent itself.
    virtual QString replacesCallId() const { return {}; }

Q_SIGNALS:
    /// Every change of the call; the agent forwards it as SipUserAgent::callStateChanged.
    void report(const qv::SipCallReport &report);
    /// Every REFER received on this call, followed or refused; the refer report follows.
    void referReceived(const qv::SipIncomingRefer &refer);
};

/**
 * @brief The SIP user agent: one registration over one WebSocket transport.
 *
 * Everything runs on the Qt thread; every signal arrives there.
 */
class SipUserAgent : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~SipUserAgent() override = default;

    /// Opens the transport and, when the settings say so, registers.
    virtual void start(SipUserAgentSettings settings) = 0;
    /// Un-REGISTERs when registered (bounded wait), ends every call and closes the
    /// transport: the last report is transport disconnected with closedByUs set.
    virtual QCoro::Task<> stop() = 0;
    /// Sends REGISTER with Expires 0 and waits for its answer (bounded).
    virtual QCoro::Task<> unregister() = 0;
    /**
     * For the end of the program: hangs every call up on the wire (BYE for an established
     * call, CANCEL for one ringing out, a refusal for one ringing here), removes the
     * registration (REGISTER with Expires 0) and waits until the far ends answered, or at
     * least until all of it has been written out, for at most `bound`; then stops as stop()
     * does. A call hung up just before (its BYE on its way) is waited for too. New calls are
     * turned away meanwhile. The report names what was not done when the bound ran out.
     */
    virtual QCoro::Task<SipHangUpReport> hangUpEverything(std::chrono::milliseconds bound);
    virtual bool isStarted() const = 0;
    virtual bool isRegistered() const = 0;
    virtual bool isConnected() const = 0;

    /// Places a call to `target` (user part, or a full SIP URI). Throws
    /// std::logic_error when not started and std::invalid_argument for a bad target or
    /// header value. The call's initiation report follows synchronously from this call.
    virtual SipCall *call(const QString &target, SipCallOptions options) = 0;
    /// Sends a MESSAGE; returns the final status code (0 for a time-out or transport error).
    virtual QCoro::Task<int> sendMessage(QString target, QByteArray contentType, QByteArray body) = 0;

    virtual QList<SipCall *> calls() const = 0;

Q_SIGNALS:
    void callStateChanged(qv::SipCall *call, const qv::SipCallReport &report);
    void registrationStateChanged(const qv::SipRegistrationReport &report);
    void transportStateChanged(const qv::SipTransportReport &report);
    void newMessage(const qv::SipIncomingMessage &message);
};

/// "SipCallEvent.confirmed" etc. for logs.
QString toLogString(SipCallEvent value);
QString toLogString(SipRegistrationState value);
QString toLogString(SipTransportState value);
QString toLogString(SipOriginator value);
QString toLogString(SipCallDirection value);
QString toLogString(SipSessionState value);

} // namespace qv
