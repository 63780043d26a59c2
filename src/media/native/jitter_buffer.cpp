#include "media/native/jitter_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qv::native {

namespace {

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
{
    for (Slot &slot : m_slots)
        slot.data.resize(maxPayload);
}

void JitterBuffer::reset()
{
    for (Slot &slot : m_slots)
        slot.used = false;
    m_count = 0;
    m_playing = false;
    m_haveEnd = false;
}

bool JitterBuffer::insert(std::uint16_t sequence, std::uint32_t timestamp, const std::uint8_t *payload,
    std::size_t size, int samples)
{
    if (size > m_maxPayload || samples <= 0)
        return false;
    ++m_stats.received;
    const int window = int(m_slots.size());
    if (m_playing) {
        const int ahead = sequenceDelta(sequence, m_nextSequence);
        if (ahead < 0 || timeDelta(timestamp, m_playTimestamp) < 0) {
            ++m_stats.late;
            return false;
        }
        if (ahead >= window)
            reset(); // the stream jumped: start over from here
    } else {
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
    std::memcpy(slot.data.data(), payload, size);
    ++m_count;
    const std::uint32_t end = timestamp + std::uint32_t(samples);
    if (!m_haveEnd || timeDelta(end, m_end) > 0) {
        m_end = end;
        m_haveEnd = true;
    }
    if (heldSamples() > m_config.maxSamples)
        trimToTarget();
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

JitterBuffer::Output JitterBuffer::take(Slot &slot)
{
    slot.used = false;
    --m_count;
    m_nextSequence = std::uint16_t(slot.sequence + 1);
    m_playTimestamp = slot.timestamp + std::uint32_t(slot.samples);
    m_lastSamples = slot.samples;
    return { Kind::packet, slot.data.data(), slot.size, slot.samples };
}

JitterBuffer::Output JitterBuffer::next()
{
    if (!m_playing) {
        if (m_count == 0 || heldSamples() < m_config.targetSamples)
            return {};
        // from the oldest packet held
        Slot *oldest = nullptr;
        for (Slot &slot : m_slots) {
            if (slot.used && (!oldest || sequenceDelta(slot.sequence, oldest->sequence) < 0))
                oldest = &slot;
        }
        m_playing = true;
        m_nextSequence = oldest->sequence;
        m_playTimestamp = oldest->timestamp;
    }
    Slot &slot = slotOf(m_nextSequence);
    if (slot.used && slot.sequence == m_nextSequence)
        return take(slot);
    Slot *later = firstFrom(std::uint16_t(m_nextSequence + 1));
    if (!later) {
        ++m_stats.underruns;
        m_playing = false;
        return {};
    }
    const int gap = timeDelta(later->timestamp, m_playTimestamp);
    if (gap <= 0)
        return take(*later); // the missing numbers carried no audio
    const int step = std::min(gap, m_lastSamples > 0 ? m_lastSamples : m_config.defaultGapSamples);
    m_playTimestamp += std::uint32_t(step);
    m_stats.concealedSamples += std::uint64_t(step);
    if (step == gap)
        m_nextSequence = later->sequence;
    Output output;
    output.kind = Kind::gap;
    output.samples = step;
    return output;
}

void JitterBuffer::trimToTarget()
{
    while (m_count > 1 && heldSamples() > m_config.targetSamples) {
        Slot *oldest = nullptr;
        for (Slot &slot : m_slots) {
            if (slot.used && (!oldest || sequenceDelta(slot.sequence, oldest->sequence) < 0))
                oldest = &slot;
        }
        oldest->used = false;
        --m_count;
        ++m_stats.trimmed;
        if (m_playing) {
            m_nextSequence = std::uint16_t(oldest->sequence + 1);
            m_playTimestamp = oldest->timestamp + std::uint32_t(oldest->samples);
        }
    }
}

} // namespace qv::native
