#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace qv::native {

/// The payload of one RFC 4733 telephone-event packet.
struct TelephoneEvent
{
    std::uint8_t event = 0; ///< 0-9, 10 '*', 11 '#', 12-15 'A'-'D'
    bool end = false;
    std::uint8_t volume = 10; ///< -dBm0, 0-63
    std::uint16_t duration = 0; ///< in RTP clock units since the event's timestamp
};

constexpr std::size_t kTelephoneEventSize = 4;

std::optional<TelephoneEvent> parseTelephoneEvent(const std::uint8_t *data, std::size_t size);
void writeTelephoneEvent(std::uint8_t *out, const TelephoneEvent &event);

/// The event number of a tone character (0-9, *, #, A-D, either case); nothing otherwise.
std::optional<std::uint8_t> toneEvent(char tone);
/// The character of an event number 0-15; nothing otherwise.
std::optional<char> eventTone(std::uint8_t event);

/**
 * @brief Turns queued tones into telephone-event packets, one step per packet interval.
 *
 * A tone starts at the audio timestamp of its first interval and is sent in every interval
 * with a growing duration, then its end three times; the audio is held back meanwhile.
 * After each tone a gap of audio follows before the next one. Events agreed at another rate
 * than the audio's (8 kHz for most phones, even beside Opus at 48 kHz) count their timestamps
 * and durations in their own clock, from the audio's origin: each payload type of the stream
 * keeps its own clock, as a relay that reads the events (rtpengine) expects; on the audio's
 * clock, closely following events read as one to it.
 */
class DtmfSender
{
public:
    struct Packet
    {
        bool marker = false;
        std::uint32_t timestamp = 0;
        TelephoneEvent event;
    };
    struct Step
    {
        std::array<Packet, 3> packets;
        std::size_t count = 0; ///< 0: send audio in this interval
    };

    /// The audio's RTP clock, the samples of one packet interval on it, and the clock of the
    /// events' durations (0: the audio's).
    void setClock(int clockRate, int intervalSamples, int eventClockRate = 0);
    /// Queues tones; characters that name no event are skipped.
    void queue(const std::string &tones, int durationMs, int gapMs);
    void clear();
    bool isIdle() const { return m_state == State::idle && m_queue.empty(); }

    /// The packets of the interval that starts at the audio timestamp `timestamp`.
    Step step(std::uint32_t timestamp);

private:
    enum class State { idle, playing, gap };
    struct Tone
    {
        std::uint8_t event;
        int durationSamples;
        int gapSamples;
    };

    std::deque<Tone> m_queue;
    State m_state = State::idle;
    Tone m_tone {};
    std::uint32_t m_start = 0;
    int m_elapsed = 0;
    int m_gapLeft = 0;
    /// A span of the audio's clock in the events' clock.
    int eventUnits(int samples) const;
    /// An instant of the audio's clock in the events' clock.
    std::uint32_t eventTimestamp(std::uint32_t audioTimestamp) const;

    int m_clockRate = 48000;
    int m_eventClockRate = 48000;
    int m_interval = 960;
};

/// Reports each telephone event once, at its first packet (its retransmitted end included).
class DtmfReceiver
{
public:
    std::optional<char> onPacket(std::uint32_t timestamp, const std::uint8_t *payload, std::size_t size);

private:
    std::optional<std::uint32_t> m_lastTimestamp;
};

} // namespace qv::native
