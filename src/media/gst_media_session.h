#pragma once

#include "media/audio_codec.h"
#include "media/gst_media_engine.h"
#include "media/media_device_selection.h"
#include "media/media_session.h"
#include "media/sdp_text.h"

#include <QTimer>

#include <memory>
#include <vector>

typedef struct _GstElement GstElement;
typedef unsigned long gulong;

namespace qv {

/**
 * @brief One call's audio on a webrtcbin pipeline.
 *
 * Send chain: source → valve (mute) → volume (silence while held) → encoder → RTP, mixed with RFC 4733 events
 * (rtpdtmfmux) and pinned to the codec's caps in front of webrtcbin. Receive chain, built
 * when webrtcbin exposes a stream: decoder → valve (remote audio on/off) → sink;
 * telephone-events go to rtpdtmfdepay, whose bus messages become dtmfReceived. The codec
 * is Opus, or G.711 (PCMU, PCMA) when a peer offers no Opus.
 *
 * The first exchange negotiates through webrtcbin; later offers and answers (hold and
 * resume) only change the direction on the established SDP, so the transport stays up.
 * GStreamer calls back on its own threads; everything it reports is posted to the Qt
 * thread and checked against a guard of this object there.
 *
 * Devices the options leave empty are those chosen through MediaDeviceSelection, followed
 * while the call runs: a new choice moves the call's microphone and speaker streams at once.
 *
 * close() (and the destructor) tear the pipeline down completely: every callback is
 * disconnected, the pipeline goes to NULL and is released with all its elements, threads
 * and sockets. livePipelines() counts the pipelines not yet finalised in the process.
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
    void offerRefused() override;

    void setMuted(bool muted) override;
    bool isMuted() const override { return m_muted; }
    void setRemoteAudioEnabled(bool enabled) override;
    bool sendDtmf(const QString &tones, int durationMs = 100, int gapMs = 70) override;
    void close() override;

    /// Decoded audio buffers received so far.
    quint64 decodedBuffers() const;
    /// True once both sides agreed on telephone-events.
    bool isDtmfNegotiated() const override { return m_dtmfPayload >= 0 && m_established; }
    bool isEstablished() const { return m_established; }
    /// The codec of the call's audio: that of our offer, or the one our answer chose.
    AudioCodec codec() const { return m_codec; }
    /// Call pipelines of this process that GStreamer has not finalised yet.
    static int livePipelines();
    /// Whether the microphone goes out / the far end comes in now (mute, hold, remote audio
    /// switch and directions). A held call that still sends sends silence.
    bool isSending() const;
    bool isReceiving() const;
    /// Either side holds the call, or our holding re-offer waits for its answer.
    bool isHeld() const;

    struct Shared; // state that GStreamer threads reach

private:
    // Building and tearing down the pipeline, one step each (gst_media_pipeline.cpp).
    void buildPipeline(const AudioCodec &codec, TelephoneEventFormat events);
    /// Source → converter → resampler → voice processing → send valve; returns the valve.
    GstElement *addCapture();
    /// The microphone's echo cancellation, noise suppression and gain control, the speaker's
    /// chain giving it the reference once the far end's audio arrives.
    GstElement *addVoiceProcessing();
    /// Encoder → payloader and the DTMF source into rtpdtmfmux, pinned to the codec's caps;
    /// returns the pinning element.
    GstElement *addEncoder(GstElement *capture, const AudioCodec &codec, TelephoneEventFormat events);
    /// The telephone-events the peer agreed to: their payload type and clock on the DTMF source.
    void useTelephoneEvents(TelephoneEventFormat events);
    /// The Opus frame (and packet) length in ms; also the test tone's buffer length.
    void setOpusFrame(int ms);
    /// webrtcbin with the send chain on its first sink pad.
    void addWebrtc(GstElement *sendChain);
    /// The loopback address in tests, the STUN server and the TURN servers.
    void setUpIce();
    /// Gathering, candidates and connection failures reported to the Qt thread.
    void connectIceSignals();
    /// Streams that webrtcbin exposes get their decoder (or DTMF depayloader) and sink.
    void connectReceiveSide();
    /// Errors, failures and received digits from the bus.
    void watchBus();
    /// Reports the first decoded audio from the far end.
    void watchFirstAudio();
    /// Turns the microphone's processing off when the sound server's source the microphone
    /// records from cancels echo itself: one canceller after another would eat the speech.
    void checkServerCanceller();
    void tearDownPipeline();
    /// The speaker the far end's audio goes to (the choice may move it during the call).
    QString outputDevice() const;
    /// The call's microphone and speaker streams move to these devices, the echo canceller
    /// with them.
    void moveDevices(const QString &input, const QString &output);
    /// A device the app chose during the call takes its sound at once (where the options
    /// named none, and so follow the choice).
    void followDeviceChoice();

    QCoro::Task<QString> negotiateLocal(bool offer, std::optional<TelephoneEventFormat> remoteEvents);
    QCoro::Task<> applyRemote(const QString &sdp, bool isOffer);
    QCoro::Task<> waitForGathering(bool untilComplete = false);
    /// Tells the ICE agent that the peer's SDP held all of its candidates.
    void endRemoteCandidates();
    QString currentLocalSdp() const;
    /// Our last SDP again with a new direction, for a re-offer (`offer`) or a re-answer.
    QString establishedSdp(MediaDirection direction, bool offer) const;
    void applyFlow();
    void sendNextTone();
    void onDtmfEvent(int number);

    MediaOptions m_options;
    CallDevices m_devices; ///< the options' devices, or the app's choice as it changes
    GstMediaEngine::Config m_config;
    std::shared_ptr<Shared> m_shared;
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    GstElement *m_sendValve = nullptr;
    GstElement *m_sendSilence = nullptr; ///< mutes what goes out while the call is held
    GstElement *m_dtmfSource = nullptr;
    GstElement *m_opusEncoder = nullptr; ///< absent with G.711
    GstElement *m_testSource = nullptr; ///< the test tone, when the engine plays one
    GstElement *m_voiceProcessing = nullptr; ///< where the microphone is processed (not with the test tone)
    int m_opusFrameMs = 20; ///< what the peer asked for, 20 ms until it said
    std::vector<gulong> m_webrtcHandlers; ///< our signal handlers on webrtcbin
    QTimer m_firstAudioWatch;

    // No STUN or TURN server: the host candidates, found at once, are all that will come.
    bool m_hostCandidatesOnly = true;
    // The wait for gathering in progress may end with the first candidates.
    bool m_gatheringMayEndEarly = false;
    int m_localCandidates = 0;
    bool m_established = false;
    bool m_muted = false;
    bool m_remoteAudioEnabled = true;
    bool m_remoteAudioReported = false;
    MediaDirection m_localDirection = MediaDirection::sendrecv; ///< what our last SDP said
    MediaDirection m_remoteDirection = MediaDirection::sendrecv; ///< what the peer's last SDP said
    MediaDirection m_offeredDirection = MediaDirection::sendrecv; ///< of a pending re-offer
    bool m_offerPending = false; ///< a re-offer of ours waits for its answer
    bool m_holding = false; ///< the far end took our holding re-offer (until it takes a resume)
    QString m_localSdp;
    QString m_remoteUfrag;
    QString m_dtlsRole; ///< our role once the transport is negotiated
    AudioCodec m_codec;
    int m_dtmfPayload = -1;

    QString m_pendingTones;
    int m_toneDurationMs = 100;
    int m_toneGapMs = 70;
    bool m_toneActive = false;
};

} // namespace qv
