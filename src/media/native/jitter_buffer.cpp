#include "media/native/jitter_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qv::native {

namespace {

constexpr std::size_t kSlackCapacity = 2048;
/// How long the slacks must have been watched before the playout is hurried.
constexpr std::int64_t kMinHistoryUs = 500000;
/// Packets read this soon after a stall of the playout are its backlog, not the network's
/// (the thread may serve the speaker for a while before it reads the socket's backlog).
constexpr std::int64_t kBurstUs = 250000;
/// A jump of the timestamps beyond this is a new start, not a gap to fill.
constexpr int kMaxGapMs = 1000;

// Differences of sequence numbers and timestamps across their wrap-around.
int sequenceDelta(std::uint16_t a, std::uint16_t b)
{
    return std::int16_t(std::uint16_t(a - b));
}

int timeDelta(std::uint32_t a, std::uint32_t b)
{
    return std::int32_t(a - b);
}

} // namespace

JitterBuffer::JitterBuffer()
    : JitterBuffer(Config {})
{ }

JitterBuffer::JitterBuffer(Config config, std::size_t capacity, std::size_t maxPayload)
    : m_config(config)
    , m_slots(capacity)
    , m_maxPayload(maxPayload)
    , m_slack(kSlackCapacity)
{
    for (Slot &slot : m_slots)
        slot.data.resize(maxPayload);
}

void JitterBuffer::setConfig(Config config)
{
    m_config = config;
}

std::int64_t JitterBuffer::usOf(int samples) const
{
    return std::int64_t(samples) * 1000000 / m_config.clockRate;
}

std::int64_t JitterBuffer::marginUs(std::int64_t now) const
{
    std::int64_t margin = std::int64_t(m_config.marginMs) * 1000;
    if (m_config.lossLookahead && m_sawLoss && now - m_lastLoss < std::int64_t(m_config.windowMs) * 1000)
        margin += usOf(m_lastSamples > 0 ? m_lastSamples : m_config.defaultGapMs * m_config.clockRate / 1000);
    return margin;
}

int JitterBuffer::samplesOf(std::int64_t us) const
{
    return int(us * m_config.clockRate / 1000000);
}

void JitterBuffer::reset()
{
    for (Slot &slot : m_slots)
        slot.used = false;
    m_count = 0;
    m_playing = false;
    m_dry = false;
    m_haveEnd = false;
    m_slackCount = 0;
    m_haveHistory = false;
    m_ignoring = false;
    m_catchingUp = false;
}

bool JitterBuffer::insert(std::uint16_t sequence, std::uint32_t timestamp, const std::uint8_t *payload,
    std::size_t size, int samples, std::int64_t arrivalUs)
{
    if (size > m_maxPayload || samples <= 0)
        return false;
    ++m_stats.received;
    const int window = int(m_slots.size());
    if (m_playing) {
        const int ahead = sequenceDelta(sequence, m_nextSequence);
        const int maxWait = m_config.maxWaitMs * m_config.clockRate / 1000;
        if (ahead >= window) {
            // Far ahead: a long outage, or a new stream. Near the playout's time it goes on
            // from this packet; otherwise it starts over.
            const int distance = timeDelta(timestamp, m_playTimestamp);
            if (distance < -maxWait || distance > kMaxGapMs * m_config.clockRate / 1000) {
                reset();
            } else {
                for (Slot &slot : m_slots)
                    slot.used = false;
                m_count = 0;
                m_nextSequence = sequence;
            }
        } else {
            // While dry, the packet waited for (and those after it) may still come.
            std::uint32_t earliest = m_playTimestamp;
            if (m_dry) {
                earliest = m_playTimestamp - std::uint32_t(maxWait);
                if (timeDelta(earliest, m_waitFrom) < 0)
                    earliest = m_waitFrom;
            }
            if (ahead < 0 || timeDelta(timestamp, earliest) < 0) {
                ++m_stats.late;
                // it missed its turn by about as much audio as has been played since
                const int lateness = std::max(0, timeDelta(m_playTimestamp, timestamp));
                if (!(m_ignoring && arrivalUs <= m_ignoreArrivalsUntil))
                    recordSlack(arrivalUs, -usOf(lateness));
                return false;
            }
        }
    }
    if (!m_playing) {
        for (const Slot &held : m_slots) {
            if (held.used && std::abs(sequenceDelta(sequence, held.sequence)) >= window) {
                reset(); // far from what is held: a new start
                break;
            }
        }
    }
    Slot &slot = slotOf(sequence);
    if (slot.used) {
        if (slot.sequence == sequence) {
            ++m_stats.duplicates;
            return false;
        }
        slot.used = false; // left over from an older round of the ring
        --m_count;
    }
    slot.used = true;
    slot.sequence = sequence;
    slot.timestamp = timestamp;
    slot.samples = samples;
    slot.size = size;
    slot.arrival = arrivalUs;
    std::memcpy(slot.data.data(), payload, size);
    ++m_count;
    const std::uint32_t end = timestamp + std::uint32_t(samples);
    if (!m_haveEnd || timeDelta(end, m_end) > 0) {
        m_end = end;
        m_haveEnd = true;
    }
    return true;
}

JitterBuffer::Slot *JitterBuffer::firstFrom(std::uint16_t from)
{
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        const std::uint16_t sequence = std::uint16_t(from + i);
        Slot &slot = slotOf(sequence);
        if (slot.used && slot.sequence == sequence)
            return &slot;
    }
    return nullptr;
}

JitterBuffer::Slot *JitterBuffer::oldest()
{
    Slot *found = nullptr;
    for (Slot &slot : m_slots) {
        if (slot.used && (!found || sequenceDelta(slot.sequence, found->sequence) < 0))
            found = &slot;
    }
    return found;
}

int JitterBuffer::heldSamples() const
{
    if (m_count == 0 || !m_haveEnd)
        return 0;
    std::uint32_t base = m_playTimestamp;
    if (!m_playing) {
        // the oldest packet held, by timestamp
        bool found = false;
        for (const Slot &slot : m_slots) {
            if (slot.used && (!found || timeDelta(slot.timestamp, base) < 0)) {
                base = slot.timestamp;
                found = true;
            }
        }
    }
    return std::max(0, timeDelta(m_end, base));
}

JitterBuffer::Output JitterBuffer::take(Slot &slot, std::int64_t now)
{
    // A packet whose time had passed while the buffer was dry: played all the same, so
    // the delay grows by what was waited.
    const int behind = timeDelta(m_playTimestamp, slot.timestamp);
    if (behind > 0) {
        m_shiftUs -= usOf(behind);
        ++m_stats.salvaged;
    }
    if (!(m_ignoring && slot.arrival <= m_ignoreArrivalsUntil))
        recordSlack(now, now - slot.arrival);
    m_dry = false;
    slot.used = false;
    --m_count;
    m_nextSequence = std::uint16_t(slot.sequence + 1);
    m_playTimestamp = slot.timestamp + std::uint32_t(slot.samples);
    m_lastSamples = slot.samples;
    Output output;
    output.kind = Kind::packet;
    output.payload = slot.data.data();
    output.size = slot.size;
    output.samples = slot.samples;
    return output;
}

JitterBuffer::Output JitterBuffer::gap(int samples, const Slot *following, bool dry)
{
    Output output;
    output.kind = Kind::gap;
    output.samples = samples;
    output.dry = dry;
    if (following) {
        output.following = following->data.data();
        output.followingSize = following->size;
    }
    return output;
}

bool JitterBuffer::dropNeedless(Slot &slot, std::int64_t now)
{
    if (m_count <= 1)
        return false;
    std::int64_t least = now - slot.arrival;
    std::int64_t windowLeast = 0;
    if (leastSlack(windowLeast))
        least = std::min(least, windowLeast);
    if (least - marginUs(now) <= std::int64_t(m_config.maxExcessMs) * 1000)
        return false;
    slot.used = false;
    --m_count;
    ++m_stats.dropped;
    m_nextSequence = std::uint16_t(slot.sequence + 1);
    m_playTimestamp = slot.timestamp + std::uint32_t(slot.samples);
    m_lastSamples = slot.samples;
    m_shiftUs += usOf(slot.samples);
    return true;
}

JitterBuffer::Output JitterBuffer::next(std::int64_t nowUs)
{
    if (!m_playing) {
        if (m_count == 0)
            return {};
        Slot *first = oldest();
        if (heldSamples() < m_config.startMs * m_config.clockRate / 1000
            && nowUs - first->arrival < std::int64_t(m_config.startMs) * 1000)
            return {};
        m_playing = true;
        m_dry = false;
        m_nextSequence = first->sequence;
        m_playTimestamp = first->timestamp;
    }
    const int defaultStep = m_config.defaultGapMs * m_config.clockRate / 1000;
    for (std::size_t guard = 0; guard <= m_slots.size(); ++guard) {
        Slot &slot = slotOf(m_nextSequence);
        if (slot.used && slot.sequence == m_nextSequence) {
            if (dropNeedless(slot, nowUs))
                continue;
            return take(slot, nowUs);
        }
        Slot *later = firstFrom(std::uint16_t(m_nextSequence + 1));
        if (!later) {
            if (!m_dry) {
                m_dry = true;
                m_waitFrom = m_playTimestamp;
                ++m_stats.underruns;
            }
            const int step = m_lastSamples > 0 ? m_lastSamples : defaultStep;
            m_playTimestamp += std::uint32_t(step);
            m_stats.waitedSamples += std::uint64_t(step);
            return gap(step, nullptr, true);
        }
        const int distance = timeDelta(later->timestamp, m_playTimestamp);
        if (distance <= 0 || distance > kMaxGapMs * m_config.clockRate / 1000) {
            // No audio time is missing (the numbers carried none, or the packet is one
            // waited for), or the timestamps jumped: go on from that packet.
            if (distance > 0) {
                m_playTimestamp = later->timestamp;
                forgetSlack(nowUs);
            } else if (m_dry) {
                m_sawLoss = true; // what was waited for never came
                m_lastLoss = nowUs;
            }
            m_nextSequence = later->sequence;
            continue;
        }
        // lost: concealed up to the next packet held, in steps of a packet
        m_dry = false;
        m_sawLoss = true;
        m_lastLoss = nowUs;
        const int step = std::min(distance, m_lastSamples > 0 ? m_lastSamples : defaultStep);
        m_playTimestamp += std::uint32_t(step);
        m_stats.concealedSamples += std::uint64_t(step);
        const bool last = step == distance;
        if (last)
            m_nextSequence = later->sequence;
        return gap(step, last ? later : nullptr, false);
    }
    return {};
}

void JitterBuffer::recordSlack(std::int64_t at, std::int64_t slackUs)
{
    if (!m_haveHistory) {
        m_haveHistory = true;
        m_historySince = at;
    }
    expireSlack(at);
    const std::int64_t value = slackUs + m_shiftUs;
    const std::size_t capacity = m_slack.size();
    // a later entry that is no larger makes the earlier ones irrelevant for the least
    while (m_slackCount > 0 && m_slack[(m_slackFront + m_slackCount - 1) % capacity].value >= value)
        --m_slackCount;
    if (m_slackCount == capacity) {
        m_slackFront = (m_slackFront + 1) % capacity;
        --m_slackCount;
    }
    m_slack[(m_slackFront + m_slackCount) % capacity] = { at, value };
    ++m_slackCount;
}

void JitterBuffer::expireSlack(std::int64_t now)
{
    const std::int64_t oldest = now - std::int64_t(m_config.windowMs) * 1000;
    while (m_slackCount > 0 && m_slack[m_slackFront].at < oldest) {
        m_slackFront = (m_slackFront + 1) % m_slack.size();
        --m_slackCount;
    }
}

bool JitterBuffer::leastSlack(std::int64_t &slackUs) const
{
    if (m_slackCount == 0)
        return false;
    slackUs = m_slack[m_slackFront].value - m_shiftUs;
    return true;
}

void JitterBuffer::forgetSlack(std::int64_t now)
{
    m_slackCount = 0;
    m_haveHistory = false;
    m_historySince = now;
}

JitterBuffer::Pace JitterBuffer::pace(std::int64_t nowUs)
{
    expireSlack(nowUs);
    std::int64_t least = 0;
    if (!leastSlack(least))
        return {};
    const std::int64_t excess = least - marginUs(nowUs);
    const std::int64_t band = std::int64_t(m_config.bandMs) * 1000;
    const bool watched = m_haveHistory && nowUs - m_historySince >= kMinHistoryUs;
    if (excess < -band && (least < 0 || watched)) {
        m_catchingUp = false;
        return { -samplesOf(-excess), least < 0 }; // a packet that came late asks at once
    }
    if (excess > band && watched)
        return { samplesOf(excess), m_catchingUp };
    if (excess <= band)
        m_catchingUp = false;
    return {};
}

void JitterBuffer::scheduleMoved(int samples)
{
    m_shiftUs += usOf(samples);
}

void JitterBuffer::playoutStalled(std::int64_t nowUs)
{
    // what came meanwhile is still to be read: the playout waits for it as when dry
    if (m_playing && !m_dry) {
        m_dry = true;
        m_waitFrom = m_playTimestamp;
    }
    forgetSlack(nowUs);
    m_ignoring = true;
    m_ignoreArrivalsUntil = nowUs + kBurstUs;
    m_catchingUp = true;
}

} // namespace qv::native
