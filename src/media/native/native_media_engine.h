#pragma once

#include "media/audio_codec.h"
#include "media/media_engine_environment.h"
#include "media/media_session.h"

#include <QStringList>

#include <memory>

namespace qv {

class NativeMediaSession;

namespace native {
class MediaThread;
class DtlsIdentity;
} // namespace native

/**
 * @brief The media engine of calls built on libnice, OpenSSL, libsrtp2, Opus and
 * PulseAudio directly: every call's packets on one shared media thread.
 *
 * The engine holds the media thread and the DTLS certificate of the process while it
 * lives. Sessions take their devices from the options; an empty device id means the device
 * chosen through MediaDeviceSelection, and when none is chosen, the system default.
 */
class NativeMediaEngine : public MediaEngine
{
public:
    struct Config : MediaEngineEnvironment
    {
        /// Audio held in the jitter buffer before playout starts.
        int latencyMs = 60;
        /// How long an SDP waits for ICE gathering to complete before it goes out as it is.
        int gatheringTimeoutMs = 2000;
        /// The codec of our own offers. Answers take Opus when offered, else G.711.
        AudioCodecKind offerCodec = AudioCodecKind::opus;
        /// The Opus packet time our SDPs ask the peer for. Each packet costs a wake-up and
        /// its per-packet work on both ends: 40 ms packets cost much less CPU than 20 ms ones,
        /// for 20 ms more delay. A peer that asks for shorter packets is sent what it asks for.
        int opusPacketMs = 40;

        /// The defaults with the switches of the environment (MediaEngineEnvironment::read).
        static Config fromEnvironment() { return MediaEngineEnvironment::appliedTo(Config {}); }
    };

    NativeMediaEngine();
    explicit NativeMediaEngine(Config config);
    ~NativeMediaEngine() override;

    std::unique_ptr<MediaSession> createSession(const MediaOptions &options) override;
    /// True when the offer's audio has Opus, PCMU or PCMA with ICE and a DTLS fingerprint.
    bool canAnswer(const QString &remoteOffer) const override;
    QString answerRefusal(const QString &remoteOffer) const override;
    /// The same session with its concrete type (counters for tests and benchmarks).
    std::unique_ptr<NativeMediaSession> createNativeSession(const MediaOptions &options);

    const Config &config() const { return m_config; }

private:
    Config m_config;
    std::shared_ptr<native::MediaThread> m_thread;
    std::shared_ptr<const native::DtlsIdentity> m_identity;
};

} // namespace qv
