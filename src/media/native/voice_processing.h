#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace webrtc {
class AudioProcessing;
class AudioFrame;
} // namespace webrtc

namespace qv::native {

/**
 * @brief What a WebRTC engine does to the microphone before it is sent: echo cancellation
 * with the call's playout as the reference, noise suppression and automatic gain control.
 *
 * The work is WebRTC's audio processing module (the one PulseAudio's canceller runs), in
 * 10 ms pieces. played() takes the audio the speaker is handed, in any length; it is kept
 * until the microphone has had time to hear it. processCaptured() cleans a captured frame (a
 * whole number of 10 ms pieces) in place, told how long after its hand-over a played sample
 * reaches the frame: the playback stream's latency plus the recording stream's. Before each
 * captured piece the module is given the played audio up to a fixed lead past the moment that
 * piece was captured, and no more: reference and microphone reach it in step, as in a sound
 * server's own canceller, however far ahead the speaker stream is filled. Media thread only.
 */
class VoiceProcessing
{
public:
    /// For mono 16-bit audio at `rate` (8, 16, 32 or 48 kHz).
    explicit VoiceProcessing(int rate);
    ~VoiceProcessing();
    VoiceProcessing(const VoiceProcessing &) = delete;
    VoiceProcessing &operator=(const VoiceProcessing &) = delete;

    /// False when the module refused the rate: the audio then passes untouched.
    bool isWorking() const { return m_module != nullptr; }
    /// Echo cancellation on (the default) or off; noise suppression and gain control stay.
    void setEchoCancellation(bool on);
    void played(const std::int16_t *pcm, int samples);
    void processCaptured(std::int16_t *pcm, int samples, int delayMs);

private:
    void feedReference(std::int64_t until);

    std::unique_ptr<webrtc::AudioProcessing> m_module;
    std::unique_ptr<webrtc::AudioFrame> m_piece;
    int m_rate = 48000;
    int m_pieceSamples = 480;
    std::vector<std::int16_t> m_reference; ///< played samples not yet given to the module
    std::int64_t m_handed = 0; ///< samples handed to the speaker so far
    std::int64_t m_fed = 0; ///< of them, given to the module as the reference
};

/// A sound server's source that cancels echo itself, by its name or the name of the module
/// that made it: PulseAudio's module-echo-cancel (loaded by hand, or by the server's filter
/// rules for a phone stream) and PipeWire's echo-cancel node.
bool isEchoCancellingSource(const std::string &source, const std::string &module);

} // namespace qv::native
