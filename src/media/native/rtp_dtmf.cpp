/*
 * Converts between tone characters, event numbers and telephone-event payloads, and sends and
 * recognises tones in an RTP stream. The sender is a small state machine moved on by one step()
 * per packet interval: idle takes a tone from the queue, playing sends packets of growing
 * duration, and gap returns no packets so that audio flows. Lengths are kept in samples of the
 * audio clock and converted to the events' clock only as a packet is filled, so setClock() must
 * come before queue().
 */
#include "media/native/rtp_dtmf.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qv::native {

namespace {
// A tone's position is its event number, so the order matters to both toneEvent() and eventTone().
constexpr char kTones[] = "0123456789*#ABCD";
constexpr int kEndRepeats = 3;
} // namespace

// Takes the first four bytes, with the duration in network byte order; bytes beyond them are
// ignored.
std::optional<TelephoneEvent> parseTelephoneEvent(const std::uint8_t *data, std::size_t size)
{
    if (size < kTelephoneEventSize)
        return std::nullopt;
    TelephoneEvent event;
    event.event = data[0];
    event.end = data[1] & 0x80;
    event.volume = data[1] & 0x3f;
    event.duration = std::uint16_t((data[2] << 8) | data[3]);
    return event;
}

void writeTelephoneEvent(std::uint8_t *out, const TelephoneEvent &event)
{
    out[0] = event.event;
    out[1] = std::uint8_t((event.end ? 0x80 : 0) | (event.volume & 0x3f));
    out[2] = std::uint8_t(event.duration >> 8);
    out[3] = std::uint8_t(event.duration);
}

std::optional<std::uint8_t> toneEvent(char tone)
{
    const char upper = char(std::toupper(static_cast<unsigned char>(tone)));
    // A NUL has to be kept out, as strchr() would find the string's terminator and yield event 16.
    const char *found = upper ? std::strchr(kTones, upper) : nullptr;
    if (!found)
        return std::nullopt;
    return std::uint8_t(found - kTones);
}

std::optional<char> eventTone(std::uint8_t event)
{
    if (event >= 16)
        return std::nullopt;
    return kTones[event];
}

void DtmfSender::setClock(int clockRate, int intervalSamples, int eventClockRate)
{
    m_clockRate = std::max(1, clockRate);
    // Both rates end up at least 1, which keeps the divisions by m_clockRate valid.
    m_eventClockRate = eventClockRate > 0 ? eventClockRate : m_clockRate;
    m_interval = std::max(1, intervalSamples);
}

int DtmfSender::eventUnits(int samples) const
{
    // One interval of 960 samples at 48 kHz is 160 units at 8 kHz. The product is formed in 64
    // bits so that it cannot overflow.
    return int(std::int64_t(samples) * m_eventClockRate / m_clockRate);
}

std::uint32_t DtmfSender::eventTimestamp(std::uint32_t audioTimestamp) const
{
    if (m_eventClockRate == m_clockRate)
        return audioTimestamp;
    return std::uint32_t(
        std::uint64_t(audioTimestamp) * std::uint64_t(m_eventClockRate) / std::uint64_t(m_clockRate));
}

void DtmfSender::queue(const std::string &tones, int durationMs, int gapMs)
{
    for (const char tone : tones) {
        if (const auto event = toneEvent(tone))
            m_queue.push_back({ *event, durationMs * m_clockRate / 1000, gapMs * m_clockRate / 1000 });
    }
}

void DtmfSender::clear()
{
    m_queue.clear();
    m_state = State::idle;
}

DtmfSender::Step DtmfSender::step(std::uint32_t timestamp)
{
    Step step;
    if (m_state == State::gap) {
        // Gaps last whole intervals, rounded up: 1000 samples with an interval of 960 leave 40 and
        // then -920, which makes two intervals of audio.
        if (m_gapLeft > 0) {
            m_gapLeft -= m_interval;
            return step;
        }
        m_state = State::idle;
    }
    if (m_state == State::idle) {
        if (m_queue.empty())
            return step;
        m_tone = m_queue.front();
        m_queue.pop_front();
        m_state = State::playing;
        m_start = timestamp;
        m_elapsed = 0;
    }
    m_elapsed += m_interval;
    Packet packet;
    packet.timestamp = eventTimestamp(m_start);
    packet.marker = m_elapsed == m_interval;
    packet.event.event = m_tone.event;
    const int duration = eventUnits(m_elapsed);
    packet.event.duration = std::uint16_t(std::min(duration, 0xffff));
    // A tone of 4800 samples with an interval of 960 sends one packet in each of four steps, and
    // its end in the fifth. A duration that reaches the 16-bit limit ends the tone early.
    if (m_elapsed < m_tone.durationSamples && duration < 0xffff) {
        step.packets[0] = packet;
        step.count = 1;
        return step;
    }
    packet.event.end = true;
    for (int i = 0; i < kEndRepeats; ++i) {
        step.packets[std::size_t(i)] = packet;
        // The marker belongs to a tone's first packet alone, even when the tone ends within its
        // first interval.
        packet.marker = false;
    }
    step.count = kEndRepeats;
    m_state = State::gap;
    m_gapLeft = m_tone.gapSamples;
    return step;
}

std::optional<char> DtmfReceiver::onPacket(
    std::uint32_t timestamp, const std::uint8_t *payload, std::size_t size)
{
    const auto event = parseTelephoneEvent(payload, size);
    // All packets of an event share its timestamp, so a repeated one is dropped here. If the first
    // packet is lost, the next one reports the tone.
    if (!event || (m_lastTimestamp && *m_lastTimestamp == timestamp))
        return std::nullopt;
    m_lastTimestamp = timestamp;
    return eventTone(event->event);
}

} // namespace qv::native
