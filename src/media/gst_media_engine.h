#pragma once

#include "media/audio_codec.h"
#include "media/media_engine_environment.h"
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
    struct Config : MediaEngineEnvironment
    {
        /// Jitter-buffer length of the received audio.
        int latencyMs = 100;
        /// How long an SDP waits for ICE gathering to complete before it goes out as it is.
        int gatheringTimeoutMs = 2000;
        /// The codec of our own offers. Answers take Opus when offered, else G.711.
        AudioCodecKind offerCodec = AudioCodecKind::opus;

        /// The defaults with the switches of the environment (MediaEngineEnvironment::read).
        static Config fromEnvironment() { return MediaEngineEnvironment::appliedTo(Config {}); }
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
