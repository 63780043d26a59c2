#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::native {

/**
 * @brief The received packets of one stream, put back in order for playout.
 *
 * Packets go in as they arrive (any order, duplicates, late ones); the playout takes them
 * out one interval at a time with next(). Playout starts once `targetSamples` of audio are
 * held, and starts again that way after the buffer ran dry. A missing packet whose
 * successors are already here is reported as a gap of the time it covered (measured by
 * timestamps, so sequence numbers that carried no audio, such as telephone-events, leave no
 * gap); a packet that comes after its time is dropped. Held audio beyond `maxSamples` (a
 * sender whose clock runs fast) is cut back to the target.
 */
class JitterBuffer
{
public:
    struct Config
    {
        int targetSamples = 1920; ///< held before playout starts (40 ms at 48 kHz)
        int maxSamples = 9600; ///< held at most (200 ms at 48 kHz)
        int defaultGapSamples = 960; ///< a gap's share per step when the timestamps tell nothing
    };

    enum class Kind { packet, gap, empty };
    struct Output
    {
        Kind kind = Kind::empty;
        const std::uint8_t *payload = nullptr; ///< valid until the next insert() or next()
        std::size_t size = 0;
        int samples = 0; ///< of the packet, or of the gap to conceal
    };

    struct Stats
    {
        std::uint64_t received = 0;
        std::uint64_t late = 0;
        std::uint64_t duplicates = 0;
        std::uint64_t concealedSamples = 0;
        std::uint64_t underruns = 0;
        std::uint64_t trimmed = 0;
    };

    JitterBuffer();
    explicit JitterBuffer(Config config, std::size_t capacity = 32, std::size_t maxPayload = 1500);

    void setConfig(Config config) { m_config = config; }
    /// Takes a packet of `samples` duration; false when it is dropped (late, duplicate, oversize).
    bool insert(std::uint16_t sequence, std::uint32_t timestamp, const std::uint8_t *payload,
        std::size_t size, int samples);
    /// The next packet to play, a gap to conceal, or nothing to play (not started or dry).
    Output next();
    void reset();

    bool isPlaying() const { return m_playing; }
    std::size_t packets() const { return m_count; }
    /// Audio held, in samples, from the playout point to the end of the newest packet.
    int heldSamples() const;
    const Stats &stats() const { return m_stats; }

private:
    struct Slot
    {
        bool used = false;
        std::uint16_t sequence = 0;
        std::uint32_t timestamp = 0;
        int samples = 0;
        std::size_t size = 0;
        std::vector<std::uint8_t> data;
    };

    Slot &slotOf(std::uint16_t sequence) { return m_slots[sequence % m_slots.size()]; }
    /// The held packet with the lowest sequence number at or after `from`, if any.
    Slot *firstFrom(std::uint16_t from);
    Output take(Slot &slot);
    void trimToTarget();

    Config m_config;
    std::vector<Slot> m_slots;
    std::size_t m_maxPayload;
    std::size_t m_count = 0;
    bool m_playing = false;
    std::uint16_t m_nextSequence = 0;
    std::uint32_t m_playTimestamp = 0;
    bool m_haveEnd = false;
    std::uint32_t m_end = 0; ///< timestamp where the newest packet ends
    int m_lastSamples = 0;
    Stats m_stats;
};

} // namespace qv::native
