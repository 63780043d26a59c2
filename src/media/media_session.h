#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qv {

/// The direction of the audio stream as an SDP attribute carries it.
enum class MediaDirection { sendrecv, sendonly, recvonly, inactive };

/// One TURN server with its credentials.
struct TurnServerConfig
{
    QString url; ///< "turn:host:port" or "turns:host:port"
    QString username;
    QString credential;
};

/// What one call's media needs: ICE servers and the chosen audio devices.
struct MediaOptions
{
    QStringList stunServers; ///< "stun:host:port"
    std::optional<TurnServerConfig> turn;
    QList<TurnServerConfig> moreTurnServers; ///< further TURN servers, tried beside `turn`
    bool relayOnly = false; ///< ICE transport policy "relay": only TURN-relayed candidates
    QString inputDeviceId; ///< empty: the system default
    QString outputDeviceId; ///< empty: the system default
};

/**
 * @brief The audio of one call, as the SIP user agent drives it.
 *
 * Offers and answers are complete SDP texts (ICE candidates gathered, no trickle).
 * Every operation runs on the Qt thread; signals arrive there too.
 */
class MediaSession : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~MediaSession() override = default;

    /// A local offer with the given direction (sendonly to hold, sendrecv to resume).
    /// The three negotiation steps throw std::runtime_error when the media cannot follow.
    /// A call on hold, whichever side holds it, sends nothing of the microphone: from the
    /// moment a holding re-offer is made until a resume is answered, and while the far end
    /// holds; where packets still go out (our sendonly), they carry silence. Our answers to
    /// the far end's offers keep our hold.
    virtual QCoro::Task<QString> createOffer(MediaDirection direction) = 0;
    /// Applies a remote offer and returns the local answer.
    virtual QCoro::Task<QString> createAnswer(QString remoteOffer) = 0;
    /// Applies the remote answer to our last offer.
    virtual QCoro::Task<> setRemoteAnswer(QString remoteAnswer) = 0;
    /// The far end did not take our last re-offer: the media goes on as the last exchange
    /// left it (a hold that was refused gives the microphone back).
    virtual void offerRefused() { }

    /// Turns the local microphone track off or on (independent of hold: a call resumed while
    /// muted stays muted, one unmuted while held stays silent).
    virtual void setMuted(bool muted) = 0;
    virtual bool isMuted() const = 0;
    /// Turns the remote audio off or on (hold); the SDP direction goes with the re-offer.
    virtual void setRemoteAudioEnabled(bool enabled) = 0;
    /// Sends RFC 4733 telephone-events for the tones (0-9, *, #, A-D); false when unsupported.
    virtual bool sendDtmf(const QString &tones, int durationMs = 100, int gapMs = 70) = 0;
    /// True once both sides agreed on telephone-events (false before the negotiation ends).
    virtual bool isDtmfNegotiated() const = 0;
    /// Releases the media; no signal follows.
    virtual void close() = 0;

Q_SIGNALS:
    /// The first decoded audio from the far end.
    void remoteAudioStarted();
    /// A telephone-event digit arrived from the far end.
    void dtmfReceived(QChar tone);
    /// The media failed (ICE, DTLS or device error); the call should end.
    void failed(const QString &reason);

protected:
    /// Reports the failure once; nothing is reported after close().
    void fail(const QString &reason);
    /// A transport failure: reported unless the session is closed within a short grace.
    void failAfterGrace(const QString &reason);

    bool m_closed = false;
    bool m_failed = false;
};

/// Creates the media of calls.
class MediaEngine
{
public:
    virtual ~MediaEngine() = default;
    virtual std::unique_ptr<MediaSession> createSession(const MediaOptions &options) = 0;
    /// Whether a session can answer this remote offer (it has a codec the engine carries);
    /// an offer it cannot answer is refused before the call rings.
    virtual bool canAnswer(const QString &remoteOffer) const
    {
        Q_UNUSED(remoteOffer);
        return true;
    }
    /// Why a session cannot answer this remote offer, naming the SDP line or the codecs that
    /// decide it; empty when it can. The user agent refuses such a call before it rings and
    /// logs this reason.
    virtual QString answerRefusal(const QString &remoteOffer) const
    {
        return canAnswer(remoteOffer) ? QString() : QStringLiteral("no audio codec in common");
    }
};

} // namespace qv
