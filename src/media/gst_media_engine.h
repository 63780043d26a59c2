#pragma once

#include "media/audio_codec.h"
#include "media/media_session.h"

#include <QString>
#include <QStringList>

namespace qv {

class GstMediaSession;

/**
 * @brief The media engine of calls on GStreamer's webrtcbin: one pipeline per call.
 *
 * Creating the engine initialises GStreamer once for the process. Sessions take their
 * devices from the options; an empty device id means the device chosen through
 * MediaDeviceSelection, and when none is chosen, the system default.
 */
class GstMediaEngine : public MediaEngine
{
public:
    struct Config
    {
        /// ICE only on 127.0.0.1 (tests and benchmarks on one machine).
        bool loopbackOnly = false;
        /// Further addresses of this machine that ICE takes with loopbackOnly (a test's own
        /// network namespace, where peers that skip loopback candidates are met).
        QStringList extraLocalAddresses;
        /// A sine tone instead of the microphone and a counting sink instead of the speaker.
        bool testAudio = false;
        /// Jitter-buffer length of the received audio.
        int latencyMs = 100;
        /// How long an SDP waits for ICE gathering to complete before it goes out as it is.
        int gatheringTimeoutMs = 2000;
        /// The codec of our own offers. Answers take Opus when offered, else G.711.
        AudioCodecKind offerCodec = AudioCodecKind::opus;

        /// QV_MEDIA_LOOPBACK=1 and QV_MEDIA_TEST_AUDIO=1 switch the first two on;
        /// QV_MEDIA_EXTRA_ADDRESSES lists further local addresses (comma-separated).
        static Config fromEnvironment();
    };

    GstMediaEngine();
    explicit GstMediaEngine(Config config);

    std::unique_ptr<MediaSession> createSession(const MediaOptions &options) override;
    /// True when webrtcbin can answer the offer: DTLS-SRTP with ICE, and Opus, PCMU or PCMA.
    bool canAnswer(const QString &remoteOffer) const override;
    QString answerRefusal(const QString &remoteOffer) const override;
    /// The same session with its concrete type (counters for tests and benchmarks).
    std::unique_ptr<GstMediaSession> createGstSession(const MediaOptions &options);

    const Config &config() const { return m_config; }

    /// Initialises GStreamer for the process (idempotent).
    static void ensureGstInitialized();

private:
    Config m_config;
};

} // namespace qv
