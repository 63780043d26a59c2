#pragma once

#include <QStringList>

namespace qv {

/**
 * @brief What both media engines take from the process environment: the switches of tests
 * and benchmarks on one machine.
 */
struct MediaEngineEnvironment
{
    /// ICE only on 127.0.0.1 (tests and benchmarks on one machine).
    bool loopbackOnly = false;
    /// Further addresses of this machine that ICE takes with loopbackOnly (a test's own
    /// network namespace, where peers that skip loopback candidates are met).
    QStringList extraLocalAddresses;
    /// A sine tone instead of the microphone and a counting sink instead of the speaker.
    bool testAudio = false;
    /// The microphone's echo cancellation, noise suppression and gain control (on, as in
    /// WebRTC). Off only where a benchmark's far end must send its microphone as it is.
    bool voiceProcessing = true;

    /// QV_MEDIA_LOOPBACK=1 and QV_MEDIA_TEST_AUDIO=1 switch loopbackOnly and testAudio on;
    /// QV_MEDIA_EXTRA_ADDRESSES lists further local addresses (comma-separated);
    /// QV_MEDIA_VOICE_PROCESSING=0 switches voiceProcessing off.
    static MediaEngineEnvironment read();

    /// An engine's configuration with the environment's switches read into it.
    template<class Config> static Config appliedTo(Config config)
    {
        static_cast<MediaEngineEnvironment &>(config) = read();
        return config;
    }
};

} // namespace qv
