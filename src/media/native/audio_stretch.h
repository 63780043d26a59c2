#pragma once

#include <cstdint>
#include <vector>

namespace qv::native {

/**
 * @brief Shortens or lengthens decoded frames by whole pitch periods, so that the playout
 * can follow the network without gaps and without audible jumps.
 *
 * A voiced frame loses (or gains) one pitch period, crossfaded into its neighbour period,
 * which keeps the pitch and changes only the tempo; a quiet frame gives up (or takes) up to
 * half its length the same way. A frame that is neither (noise-like sound, too short for
 * its pitch) is left as it is: the next one is tried; so is a voiced one when only pauses
 * may change. Mono 16-bit at the codec's rate.
 */
class AudioStretch
{
public:
    explicit AudioStretch(int clockRate);

    /// Where the pace may change: in any frame it can, or only in a pause (a quiet frame),
    /// where nothing said is touched.
    enum class Where { anywhere, pauseOnly };

    /// Removes up to `most` samples from the frame in place; returns how many were removed.
    int shorten(std::vector<std::int16_t> &frame, int most, Where where = Where::anywhere);
    /// Adds up to `most` samples to the frame; returns how many were added.
    int lengthen(std::vector<std::int16_t> &frame, int most, Where where = Where::anywhere);

private:
    struct Period
    {
        int length = 0; ///< 0: none found
        bool quiet = false;
    };
    /// The strongest period of the frame's start, or the quiet case.
    Period periodOf(const std::vector<std::int16_t> &frame, int most, Where where);
    void noteLevel(const std::vector<std::int16_t> &frame);

    int m_rate;
    int m_step; ///< decimation of the period search (to about 8 kHz)
    int m_minPeriod;
    int m_maxPeriod;
    double m_activeLevel = 0; ///< running mean level of frames with sound
    std::vector<float> m_low; ///< scratch: the decimated frame
    std::vector<std::int16_t> m_scratch;
};

} // namespace qv::native
