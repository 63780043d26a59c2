#pragma once

#include <cstdint>
#include <vector>

namespace qv::native {

/**
 * @brief A streaming resampler of mono 16-bit audio between 48 and 32 kHz, either way.
 *
 * Polyphase FIR through 96 kHz (up 2, down 3 on the way to 32 kHz; up 3, down 2 on the way
 * back), one windowed-sinc low-pass (Kaiser) designed once for the process: flat within a few
 * thousandths of a dB to 14 kHz, 60 dB down and more from 16 kHz, so that what lies above the
 * lower rate's band is neither folded into it (48 to 32) nor mirrored above it (32 to 48).
 *
 * What is given is carried across calls: pieces of any length join as if the sound had been
 * given at once, and the output of a piece is as long as the sound it covers (320 samples for
 * 480, and back). Its delay is fixed: kDelayMicroseconds either way (28 samples at 32 kHz, 42
 * at 48 kHz), the same for the microphone and the speaker's audio resampled alike. Silence
 * before the first sample. One object per stream, on one thread at a time.
 */
class AudioResampler
{
public:
    /// From `from` to `to`: 48000 and 32000, one way or the other.
    AudioResampler(int from, int to);

    /// The delay of either way, in microseconds (the filter's centre at 96 kHz).
    static constexpr int kDelayMicroseconds = 875; // 84 samples at 96 kHz
    /// The delay in samples at `rate` (48000 or 32000): a whole number at both.
    static constexpr int delaySamples(int rate) { return rate == 48000 ? 42 : 28; }

    /// How many samples process() makes of `samples` more (what pieces before left over counts).
    int outputFor(int samples) const;
    /// Resamples `samples` into `out` (room for outputFor(samples)); returns how many it wrote.
    int process(const std::int16_t *in, int samples, std::int16_t *out);
    /// As at the start: silence before what comes next.
    void reset();

private:
    int m_up; ///< the factor to 96 kHz
    int m_down; ///< the factor from it
    int m_taps; ///< of each phase's filter: a multiple of the vector width
    const std::vector<float> *m_phases; ///< m_up filters of m_taps, reversed, one after the other
    std::vector<float> m_history; ///< the last m_taps - 1 inputs, then the piece being resampled
    int m_next = 0; ///< the next output's place at 96 kHz past the first of the next input
};

} // namespace qv::native
