#pragma once

#include "media/audio_codec.h"
#include "media/media_device_selection.h"
#include "media/media_session.h"
#include "media/native/native_media_engine.h"

#include <QObject>
#include <QString>

#include <memory>

namespace qv {

namespace native {
class MediaThread;
class DtlsIdentity;
struct LocalIce;
struct RemoteMedia;
struct ReceiveCounters;
struct HeardAudio;
struct CallPlan;
struct LocalMedia;
} // namespace native

/// Signals the end of one wait on the media thread's answer (internal to the session).
class NativeMediaWait : public QObject
{
    Q_OBJECT

public:
    bool finished = false;

Q_SIGNALS:
    void done();
};

/**
 * @brief One call's audio on the media engine of our own.
 *
 * The negotiation runs here on the Qt thread; the call's media (ICE, DTLS-SRTP, RTP, the
 * codec and the audio devices) runs on the shared media thread, which this session only
 * posts to. What the media thread reports (first audio, digits, failures) comes back as
 * queued calls checked against a guard of this session. The first exchange sets up the
 * transport; later offers and answers (hold and resume) only change the direction on the
 * established SDP, so the transport stays up.
 *
 * Devices the options leave empty are those chosen through MediaDeviceSelection, followed
 * while the call runs: a new choice moves the call's microphone and speaker at once.
 *
 * close() (and the destructor) hand the media to the media thread to be torn down there;
 * nothing is reported after.
 */
class NativeMediaSession : public MediaSession
{
    Q_OBJECT

public:
    NativeMediaSession(const MediaOptions &options, const NativeMediaEngine::Config &config,
        std::shared_ptr<native::MediaThread> thread, std::shared_ptr<const native::DtlsIdentity> identity);
    ~NativeMediaSession() override;

    QCoro::Task<QString> createOffer(MediaDirection direction) override;
    QCoro::Task<QString> createAnswer(QString remoteOffer) override;
    QCoro::Task<> setRemoteAnswer(QString remoteAnswer) override;
    void offerRefused() override;

    void setMuted(bool muted) override;
    bool isMuted() const override { return m_muted; }
    void setRemoteAudioEnabled(bool enabled) override;
    bool sendDtmf(const QString &tones, int durationMs = 100, int gapMs = 70) override;
    void close() override;

    /// Audio packets from the far end decoded so far.
    quint64 decodedBuffers() const;
    /// Frames played that held sound (test audio only: the far end's tone was heard).
    quint64 soundFrames() const;
    /// What the call end received and how its playout went (read from any thread).
    const native::ReceiveCounters &receiveCounters() const { return *m_counters; }
    /// True once both sides agreed on telephone-events.
    bool isDtmfNegotiated() const override { return m_dtmfPayload >= 0 && m_established; }
    bool isEstablished() const { return m_established; }
    AudioCodec codec() const { return m_codec; }
    /// Whether the microphone goes out / the far end comes in now (mute, hold, remote audio
    /// switch and directions). A held call that still sends sends silence.
    bool isSending() const;
    bool isReceiving() const;
    /// Either side holds the call, or our holding re-offer waits for its answer.
    bool isHeld() const;
    /// Call ends of the process whose media the media thread has not released yet.
    static int liveSessions();

    struct Guard; ///< how the media thread's reports find this session
    struct Media; ///< the call's media, owned on the media thread

private:
    /// Creates the call's media on the media thread and waits for its candidates.
    QCoro::Task<> startMedia(bool controlling, int components);
    void connectMedia(const native::CallPlan &plan);
    native::LocalMedia localMedia() const;
    QString establishedSdp(MediaDirection direction, bool offer) const;
    void applyFlow();
    void onGathered(const native::LocalIce &ice);
    /// A device the app chose during the call takes its sound at once (where the options
    /// named none, and so follow the choice).
    void followDeviceChoice();

    MediaOptions m_options;
    CallDevices m_devices; ///< the options' devices, or the app's choice as it changes
    NativeMediaEngine::Config m_config;
    std::shared_ptr<native::MediaThread> m_thread;
    std::shared_ptr<const native::DtlsIdentity> m_identity;
    std::shared_ptr<Guard> m_guard;
    std::shared_ptr<Media> m_media;
    std::shared_ptr<native::ReceiveCounters> m_counters;
    std::shared_ptr<native::HeardAudio> m_heard;
    std::unique_ptr<native::LocalIce> m_localIce;
    NativeMediaWait *m_gathering = nullptr; ///< the wait in progress

    quint64 m_sessionId = 0;
    quint32 m_ssrc = 0;
    QString m_cname;
    bool m_started = false;
    bool m_established = false;
    bool m_muted = false;
    bool m_remoteAudioEnabled = true;
    bool m_remoteAudioReported = false;
    MediaDirection m_localDirection = MediaDirection::sendrecv;
    MediaDirection m_remoteDirection = MediaDirection::sendrecv;
    MediaDirection m_offeredDirection = MediaDirection::sendrecv;
    bool m_offerPending = false; ///< a re-offer of ours waits for its answer
    bool m_holding = false; ///< the far end took our holding re-offer (until it takes a resume)
    QString m_localSdp;
    QString m_remoteUfrag;
    QString m_dtlsRole; ///< our role as our SDP says it once the transport is negotiated
    AudioCodec m_codec;
    int m_dtmfPayload = -1;
    int m_dtmfClockRate = 8000; ///< of the agreed telephone-events, which need not be the codec's
};

} // namespace qv
