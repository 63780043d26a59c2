#pragma once

#include "media/gst_media_engine.h"
#include "media/media_session.h"

#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace qv {

/**
 * @brief One call's audio on a webrtcbin pipeline.
 *
 * Send chain: source → valve (mute, hold) → Opus → RTP, mixed with RFC 4733 events
 * (rtpdtmfmux) and pinned to the Opus caps in front of webrtcbin. Receive chain, built
 * when webrtcbin exposes a stream: Opus decoder → valve (remote audio on/off) → sink;
 * telephone-events go to rtpdtmfdepay, whose bus messages become dtmfReceived.
 *
 * The first exchange negotiates through webrtcbin; later offers and answers (hold and
 * resume) only change the direction on the established SDP, so the transport stays up.
 * GStreamer calls back on its own threads; everything it reports is posted to the Qt
 * thread and checked against a guard of this object there.
 */
class GstMediaSession : public MediaSession
{
    Q_OBJECT

public:
    GstMediaSession(const MediaOptions &options, const GstMediaEngine::Config &config);
    ~GstMediaSession() override;

    QCoro::Task<QString> createOffer(MediaDirection direction) override;
    QCoro::Task<QString> createAnswer(QString remoteOffer) override;
    QCoro::Task<> setRemoteAnswer(QString remoteAnswer) override;

    void setMuted(bool muted) override;
    bool isMuted() const override { return m_muted; }
    void setRemoteAudioEnabled(bool enabled) override;
    bool sendDtmf(const QString &tones, int durationMs = 100, int gapMs = 70) override;
    void close() override;

    /// Decoded audio buffers received so far.
    quint64 decodedBuffers() const;
    /// True once both sides agreed on telephone-events.
    bool isDtmfNegotiated() const { return m_dtmfPayload >= 0 && m_established; }
    bool isEstablished() const { return m_established; }
    /// Whether audio goes out / comes in now (mute, remote audio switch and directions).
    bool isSending() const;
    bool isReceiving() const;

    struct Shared; // state that GStreamer threads reach

private:
    void buildPipeline(int opusPayload, int dtmfPayload);
    QCoro::Task<QString> negotiateLocal(bool offer, std::optional<int> remoteDtmfPayload);
    QCoro::Task<> applyRemote(const QString &sdp, bool isOffer);
    QCoro::Task<> waitForGathering(bool untilComplete = false);
    QString currentLocalSdp() const;
    QString establishedSdp(MediaDirection direction) const;
    void applyFlow();
    void fail(const QString &reason);
    void sendNextTone();
    void onDtmfEvent(int number);

    MediaOptions m_options;
    GstMediaEngine::Config m_config;
    std::shared_ptr<Shared> m_shared;
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    GstElement *m_sendValve = nullptr;
    GstElement *m_dtmfSource = nullptr;

    bool m_closed = false;
    // No STUN or TURN server: the host candidates, found at once, are all that will come.
    bool m_hostCandidatesOnly = true;
    // The wait for gathering in progress may end with the first candidates.
    bool m_gatheringMayEndEarly = false;
    int m_localCandidates = 0;
    bool m_failed = false;
    bool m_established = false;
    bool m_muted = false;
    bool m_remoteAudioEnabled = true;
    bool m_remoteAudioReported = false;
    MediaDirection m_localDirection = MediaDirection::sendrecv; ///< what our last SDP said
    MediaDirection m_remoteDirection = MediaDirection::sendrecv; ///< what the peer's last SDP said
    MediaDirection m_offeredDirection = MediaDirection::sendrecv; ///< of a pending re-offer
    QString m_localSdp;
    QString m_remoteUfrag;
    QString m_dtlsRole; ///< our role once the transport is negotiated
    int m_opusPayload = 111;
    int m_dtmfPayload = -1;

    QString m_pendingTones;
    int m_toneDurationMs = 100;
    int m_toneGapMs = 70;
    bool m_toneActive = false;
};

} // namespace qv
