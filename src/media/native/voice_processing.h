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

class AudioResampler;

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
 * server's own canceller, however far ahead the speaker stream is filled. One object on one
 * thread at a time; the modules kept between calls are the process's, under a lock.
 *
 * A module that has not yet heard the far end passes the first tens of milliseconds of its echo
 * (its filter is empty): until it has heard a second of the far end's voice, a captured piece
 * no louder than what the speaker played just before it is held back, as echo it may not have
 * cancelled yet; the microphone's own voice, louder than that, passes.
 *
 * A call at 48 kHz is processed at 32 kHz (AudioResampler, down and back up, the speaker's audio
 * down alike): there the module splits the sound into two bands rather than three, far more
 * cheaply. What the microphone sends keeps what lies below 14 kHz (within 0.4 dB), loses what
 * lies above 16 kHz, and comes 1.75 ms later.
 */
class VoiceProcessing
{
public:
    /**
     * For mono 16-bit audio at `rate` (8, 16, 32 or 48 kHz). `devices` names the microphone
     * and the speaker of the call (empty: none to remember): the module the last call on the
     * same devices left behind is taken up again, with the echo path, the noise and the gain it
     * had learned, when the streams' delay is as it was then (at the first captured frame, or
     * once the delay has settled, before the far end is heard); it is left behind in turn for
     * the next call.
     */
    explicit VoiceProcessing(int rate, std::string devices = {});
    ~VoiceProcessing();
    VoiceProcessing(const VoiceProcessing &) = delete;
    VoiceProcessing &operator=(const VoiceProcessing &) = delete;

    /// False when the module refused the rate: the audio then passes untouched.
    bool isWorking() const { return m_module != nullptr; }
    /// Echo cancellation on (the default) or off; noise suppression and gain control stay. Off,
    /// nothing of the speaker's audio is kept (played() does nothing); on again, the canceller
    /// starts afresh with what the speaker is handed from then on.
    void setEchoCancellation(bool on);
    void played(const std::int16_t *pcm, int samples);
    void processCaptured(std::int16_t *pcm, int samples, int delayMs);
    /// The speaker's samples kept for the module and not yet given to it.
    std::size_t keptReference() const { return m_reference.size(); }

private:
    /// The module's work from the streams' delay of the moment.
    void start(int delayMs);
    void feedReference(std::int64_t until);
    /// The loudest of the speaker's pieces over the last while, whose echo may be in a piece
    /// captured now (mean square).
    double recentFarLevel() const;
    /// A captured piece (`nearLevel`: its mean square before processing) held back, or not,
    /// while the module is still learning the room.
    void holdBackUnlearned(std::int16_t *piece, double nearLevel);
    /// The module of the last call on the same devices, in place of ours, when it suits.
    void takeUpKept(int delayMs);

    std::string m_devices;
    std::unique_ptr<webrtc::AudioProcessing> m_module;
    std::unique_ptr<webrtc::AudioFrame> m_piece;
    int m_rate = 48000; ///< the call's
    int m_moduleRate = 32000; ///< the module's: 32 kHz for a call at 48 kHz, the call's otherwise
    int m_pieceSamples = 480; ///< 10 ms at the call's rate
    std::unique_ptr<AudioResampler> m_captureDown; ///< the microphone to the module's rate
    std::unique_ptr<AudioResampler> m_captureUp; ///< and back to the call's
    std::unique_ptr<AudioResampler> m_referenceDown; ///< the speaker's audio to the module's rate
    std::vector<std::int16_t> m_reference; ///< played samples not yet given to the module
    std::int64_t m_handed = 0; ///< samples handed to the speaker so far
    std::int64_t m_fed = 0; ///< of them, given to the module as the reference
    int m_lastDelayMs = -1; ///< the streams' delay at the last captured frame, -1 before the first
    int m_startDelayMs = -1; ///< the streams' delay the module started from, -1 before it did
    std::vector<double> m_farLevels; ///< mean square of the last pieces handed, oldest first
    int m_heardMs = 0; ///< of the far end's voice, what the module has heard in this call
    int m_learningMs = 0; ///< how much it has to hear before nothing is held back
    bool m_keptUp = false; ///< the module is the one the last call on the same devices left
    bool m_cancelling = true; ///< echo cancellation on: the speaker's audio is kept and given
    double m_holdGain = 1; ///< what the last captured piece ended with while learning
};

/// A sound server's source that cancels echo itself, by its name or the name of the module
/// that made it: PulseAudio's module-echo-cancel (loaded by hand, or by the server's filter
/// rules for a phone stream) and PipeWire's echo-cancel node.
bool isEchoCancellingSource(const std::string &source, const std::string &module);

} // namespace qv::native
