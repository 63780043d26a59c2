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
 * The streams' delay lines the two up: it tells which of the speaker's samples was playing when
 * a captured sample was recorded. What fresh streams report in their first second is hundreds
 * of milliseconds off and moves (their clocks are set from the server's first timing updates):
 * until it has learned the room, the module is given silence for the speaker's audio until the
 * reports have held to one offset between the two sample counts for a while, then the
 * speaker's audio by that offset, a piece for a piece, whatever the reports do for a moment.
 * Once it has learned, it follows the report of the moment, which moves rightly and at once
 * when the speaker runs dry.
 *
 * A module that has not yet heard the far end passes the first tens of milliseconds of its echo
 * (its filter is empty): until it has heard a second of the far end's voice with the streams'
 * delay settled, a captured piece no louder than what the speaker played before it is held
 * back, as echo it may not have cancelled yet; the microphone's own voice, louder than that,
 * passes. While the delay has not settled, "before it" is all the speaker played in the last
 * 800 ms. With the far end silent nothing is held back.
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
     * had learned, when the streams' delay is as it was then (the mean of what they reported,
     * once it has settled); it is left behind in turn for the next call.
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
    /// The delay given with each captured frame is a fixed figure, not streams' report of the
    /// moment (a speaker that plays its audio as it comes, in bursts of a packet): the speaker's
    /// audio is given by it from the first frame, with no report to wait for.
    void setDelayFixed() { m_delayFixed = true; }
    /// The speaker's samples kept for the module and not yet given to it.
    std::size_t keptReference() const { return m_reference.size(); }

private:
    /// Follows the offset the streams' delay gives between the microphone's samples and the
    /// speaker's, for a captured frame of `samples` (counted) with the delay reported for it.
    void followAlignment(int samples, int delayMs);
    /// The speaker's audio given to the module from now on, the offset settled.
    void start();
    /// The module fed by a new offset: what it learned with another lines the echo up wrongly.
    void realign();
    /// Gives the module the piece of the speaker's audio that a captured piece whose last sample
    /// was captured while `playing` (a sample count of the speaker's) is to be cancelled with.
    void feedPiece(std::int64_t playing);
    /// The same once the module has learned: the speaker's audio up to the lead past `playing`
    /// (by the streams' report of the moment), on from where it stopped.
    void followReports(std::int64_t playing);
    /// Gives the module one piece of the speaker's audio (resampled to its rate where needed).
    void feedPiece(const std::int16_t *played);
    /// Lets go of the speaker's audio the module has been given.
    void dropFed();
    /// The loudest of the speaker's pieces handed in (from, until] (mean square).
    double farLevel(std::int64_t from, std::int64_t until) const;
    /// A captured piece (`nearLevel`: its mean square before processing) held back, or not,
    /// while the module is still learning the room; `playing`: the speaker's sample playing
    /// when the piece's last sample was captured.
    void holdBackUnlearned(std::int16_t *piece, double nearLevel, std::int64_t playing);
    /// The module of the last call on the same devices, in place of ours, when it suits.
    void takeUpKept(int delayMs);
    bool settled() const;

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
    std::int64_t m_referenceFrom = 0; ///< the first of them, counted as m_handed
    std::int64_t m_handed = 0; ///< samples handed to the speaker so far
    std::int64_t m_fed = 0; ///< the first of the speaker's samples the module's next piece has
    bool m_feeding = false; ///< m_fed follows from the pieces given so far
    std::vector<std::int16_t> m_silence; ///< a piece of it
    std::int64_t m_captured = 0; ///< samples captured so far (while cancelling)
    /// Mean square of each 10 ms piece handed, oldest first, the last a second's; the first
    /// ends at m_levelsEnd - size() pieces
    std::vector<double> m_levels;
    std::int64_t m_levelsEnd = 0; ///< handed samples the levels cover
    std::int64_t m_levelSum = 0; ///< of the piece being handed (sum of squares)
    int m_levelSamples = 0;
    // The offset between the two sample counts (captured less playing), as the module is fed by
    bool m_aligned = false;
    double m_align = 0;
    int m_alignFrames = 0; ///< the frames the offset was taken from (the mean of the first ones)
    double m_candidate = 0; ///< another offset the reports hold to, for m_candidateMs
    int m_candidateMs = 0;
    double m_candidateSum = 0; ///< its frames' offsets, for their mean
    double m_candidateDelaySum = 0; ///< the delays reported meanwhile
    int m_candidateFrames = 0;
    int m_steadyMs = 0; ///< how long the reports have held to m_align
    bool m_started = false; ///< the module is given the speaker's audio (the offset settled)
    bool m_following = false; ///< it has learned: it follows the streams' report of the moment
    double m_delaySum = 0; ///< the delays reported with the offset, for their mean
    int m_delayFrames = 0;
    int m_heardMs = 0; ///< of the far end's voice, what the module has heard in this call
    int m_learningMs = 0; ///< how much it has to hear before nothing is held back
    bool m_cancelling = true; ///< echo cancellation on: the speaker's audio is kept and given
    bool m_delayFixed = false; ///< see setDelayFixed()
    double m_holdGain = 1; ///< what the last captured piece ended with while learning
};

/// A sound server's source that cancels echo itself, by its name or the name of the module
/// that made it: PulseAudio's module-echo-cancel (loaded by hand, or by the server's filter
/// rules for a phone stream) and PipeWire's echo-cancel node.
bool isEchoCancellingSource(const std::string &source, const std::string &module);

} // namespace qv::native
