#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace qv::native {

/**
 * @brief The sound of one call end: frames from the microphone, frames for the speaker.
 *
 * Runs on the media thread. The capture side hands whole frames of the call's packet time
 * to `captured`; the playback side asks `play` to fill what the speaker needs next. Both
 * are mono 16-bit at the codec's clock rate.
 */
class AudioPort
{
public:
    struct Format
    {
        int rate = 48000;
        int frameSamples = 1920;
    };
    struct Callbacks
    {
        std::function<void(const std::int16_t *pcm, int samples)> captured;
        std::function<void(std::int16_t *pcm, int samples)> play;
        std::function<void(const std::string &reason)> failed;
        /// Something worth a line in the log (what the port does to the audio and why).
        std::function<void(const std::string &text)> notice;
    };

    virtual ~AudioPort() = default;
    virtual void start(Format format, Callbacks callbacks) = 0;
    virtual void stop() = 0;
    /// Takes the microphone and the speaker from other devices from now on (a running port at
    /// once, with the same callbacks); a port without devices (the test tone) ignores it.
    virtual void setDevices(const std::string &input, const std::string &output)
    {
        (void)input;
        (void)output;
    }
};

/// What a test port heard: frames played, and those of them that held sound.
struct HeardAudio
{
    std::atomic<std::uint64_t> frames { 0 };
    std::atomic<std::uint64_t> soundFrames { 0 };
};

} // namespace qv::native
