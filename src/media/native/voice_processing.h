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
 * 10 ms pieces. played() takes the audio the speaker is handed, in any length, as the echo to
 * look for; processCaptured() cleans a captured frame (a whole number of 10 ms pieces) in
 * place, told how long after its hand-over a played sample reaches the frame: the playback
 * stream's latency plus the recording stream's. Media thread only.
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
    std::unique_ptr<webrtc::AudioProcessing> m_module;
    std::unique_ptr<webrtc::AudioFrame> m_piece;
    int m_rate = 48000;
    int m_pieceSamples = 480;
    std::vector<std::int16_t> m_reference; ///< played samples short of a piece
};

/// A sound server's source that cancels echo itself, by its name or the name of the module
/// that made it: PulseAudio's module-echo-cancel (loaded by hand, or by the server's filter
/// rules for a phone stream) and PipeWire's echo-cancel node.
bool isEchoCancellingSource(const std::string &source, const std::string &module);

} // namespace qv::native
