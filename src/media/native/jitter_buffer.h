#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::native {

/**
 * @brief The received packets of one stream, put back in order for playout, and the pace
 * the playout should keep to follow the network.
 *
 * Packets go in as they arrive (any order, duplicates, late ones), with their arrival time;
 * the playout takes them out one at a time with next(). Playout starts once `startMs` of
 * audio is held (or the oldest packet has waited that long) and then never stops to fill up
 * again: a missing packet whose successors are here is a loss, concealed for the time it
 * covered (measured by timestamps, so sequence numbers that carried no audio, such as
 * telephone-events, leave no gap); when nothing is here the buffer runs dry and conceals
 * while it waits, and a packet that comes within `maxWaitMs` is still played: the delay
 * grows by the wait instead of the audio being lost.
 *
 * How long each packet waited between its arrival and its turn (its slack) is kept for the
 * last `windowMs`. paceCorrection() tells the playout to shorten its audio while even the
 * tightest packet of that window waited more than `marginMs` (plus `bandMs`), and to
 * lengthen it when packets came late: the delay follows the network's jitter both ways,
 * and a sender whose clock runs fast or slow is followed too. Only a packet that came after
 * its turn, and the backlog of a stall of the playout, make the change urgent; the rest
 * (a tighter margin, the needless wait of jitter that is over) can wait for a pause in what
 * is said and take its time. With `lossLookahead`, the margin grows by a packet while
 * losses were seen in the window. The playout reports what it did with scheduleMoved().
 * Audio held beyond `maxExcessMs` of needless wait is dropped.
 *
 * All times are the caller's clock in µs (monotonic); tests drive it with a simulated one.
 */
class JitterBuffer
{
public:
    struct Config
    {
        int clockRate = 48000;
        int startMs = 40; ///< held before playout first starts
        int marginMs = 15; ///< the least wait before its turn that each packet should have
        int bandMs = 5; ///< leeway around the margin before the pace changes
        int maxWaitMs = 300; ///< how long a dry buffer keeps waiting for the next packet
        int maxExcessMs = 400; ///< needless wait beyond which held audio is dropped
        int windowMs = 4000; ///< the slacks the pace follows
        int defaultGapMs = 20; ///< a gap's share per step when the timestamps tell nothing
        /// While packets are being lost, each waits a packet more: the packet after a loss
        /// is then here when the loss's turn comes, to rebuild it from (Opus in-band FEC).
        bool lossLookahead = false;
    };

    enum class Kind { packet, gap, empty };
    struct Output
    {
        Kind kind = Kind::empty;
        const std::uint8_t *payload = nullptr; ///< valid until the next insert() or next()
        std::size_t size = 0;
        int samples = 0; ///< of the packet, or of the gap to conceal
        /// For a gap: the packet right after it, whose payload may carry the lost audio again
        /// (Opus in-band FEC). Null when the gap does not end at a held packet.
        const std::uint8_t *following = nullptr;
        std::size_t followingSize = 0;
        bool dry = false; ///< the gap is a wait for packets that did not come (yet)
    };

    struct Stats
    {
        std::uint64_t received = 0;
        std::uint64_t late = 0;
        std::uint64_t duplicates = 0;
        std::uint64_t concealedSamples = 0; ///< of losses (successors here)
        std::uint64_t waitedSamples = 0; ///< concealed while dry
        std::uint64_t underruns = 0; ///< times the buffer ran dry
        std::uint64_t salvaged = 0; ///< packets played after the buffer had waited for them
        std::uint64_t dropped = 0; ///< packets dropped as needless delay
    };

    JitterBuffer();
    explicit JitterBuffer(Config config, std::size_t capacity = 64, std::size_t maxPayload = 1500);

    void setConfig(Config config);
    const Config &config() const { return m_config; }
    /// Takes a packet of `samples` duration that arrived at `arrivalUs`; false when it is
    /// dropped (late, duplicate, oversize).
    bool insert(std::uint16_t sequence, std::uint32_t timestamp, const std::uint8_t *payload,
        std::size_t size, int samples, std::int64_t arrivalUs);
    /// The next packet to play, a gap to conceal, or nothing (not started yet).
    Output next(std::int64_t nowUs);
    struct Pace
    {
        /// Audio the playout should take out of what it plays next (> 0) or add to it (< 0),
        /// in samples, to keep the delay where the network needs it; 0 to keep the pace.
        int samples = 0;
        /// Audio is being lost (a packet came after its turn) or the delay is a stall's
        /// backlog: the change cannot wait for a pause.
        bool urgent = false;
    };
    Pace pace(std::int64_t nowUs);
    int paceCorrection(std::int64_t nowUs) { return pace(nowUs).samples; }
    /// The playout took out (> 0) or added (< 0) that much audio of its own accord.
    void scheduleMoved(int samples);
    /// The playout stood still (the process did not run): the packets read in the burst that
    /// follows say nothing of the network, and what was learnt before no longer holds.
    void playoutStalled(std::int64_t nowUs);
    void reset();

    bool isPlaying() const { return m_playing; }
    std::size_t packets() const { return m_count; }
    /// Audio held, in samples, from the playout point to the end of the newest packet.
    int heldSamples() const;
    /// The timestamp of the next audio to play (valid while playing).
    std::uint32_t playTimestamp() const { return m_playTimestamp; }
    const Stats &stats() const { return m_stats; }

private:
    struct Slot
    {
        bool used = false;
        std::uint16_t sequence = 0;
        std::uint32_t timestamp = 0;
        int samples = 0;
        std::size_t size = 0;
        std::int64_t arrival = 0;
        std::vector<std::uint8_t> data;
    };
    struct Slack
    {
        std::int64_t at = 0;
        std::int64_t value = 0; ///< µs, with the schedule's shift at the time added
    };

    Slot &slotOf(std::uint16_t sequence) { return m_slots[sequence % m_slots.size()]; }
    /// The held packet with the lowest sequence number at or after `from`, if any.
    Slot *firstFrom(std::uint16_t from);
    Slot *oldest();
    Output take(Slot &slot, std::int64_t now);
    Output gap(int samples, const Slot *following, bool dry);
    bool dropNeedless(Slot &slot, std::int64_t now);
    void recordSlack(std::int64_t at, std::int64_t slackUs);
    void expireSlack(std::int64_t now);
    /// The least slack of the window, as the schedule stands now; false when none.
    bool leastSlack(std::int64_t &slackUs) const;
    void forgetSlack(std::int64_t now);
    std::int64_t usOf(int samples) const;
    std::int64_t marginUs(std::int64_t now) const;
    int samplesOf(std::int64_t us) const;

    Config m_config;
    std::vector<Slot> m_slots;
    std::size_t m_maxPayload;
    std::size_t m_count = 0;
    bool m_playing = false;
    bool m_dry = false;
    std::uint16_t m_nextSequence = 0;
    std::uint32_t m_playTimestamp = 0;
    std::uint32_t m_waitFrom = 0; ///< where the playout stood when it ran dry
    bool m_haveEnd = false;
    std::uint32_t m_end = 0; ///< timestamp where the newest packet ends
    int m_lastSamples = 0;

    // the slacks of the window, as a monotonic queue: its front is the least
    std::vector<Slack> m_slack;
    std::size_t m_slackFront = 0;
    std::size_t m_slackCount = 0;
    std::int64_t m_shiftUs = 0; ///< audio the playout took out, less what it added
    std::int64_t m_historySince = 0;
    bool m_haveHistory = false;
    std::int64_t m_ignoreArrivalsUntil = 0;
    std::int64_t m_lastLoss = 0;
    bool m_sawLoss = false;
    bool m_ignoring = false;
    bool m_catchingUp = false; ///< the delay is a stall's backlog
    Stats m_stats;
};

} // namespace qv::native
