/*
 * Simulates a call's microphone and speaker from one clock subscription. start() builds a single
 * sine period and sizes the buffers, then each tick hands out a captured frame, pulls a played one
 * and counts it in the shared totals. stop() ends the ticks.
 */
#include "media/native/test_audio_port.h"

#include "media/native/media_clock.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace qv::native {

namespace {

constexpr int kToneHz = 400; // whole periods at 8 and 48 kHz
constexpr double kToneLevel = 0.3 * 32767;
constexpr int kSoundLevel = 500; // mean absolute sample value: the tone is near 6000

} // namespace

TestAudioPort::TestAudioPort(MediaClock &clock, std::shared_ptr<HeardAudio> heard)
    : m_clock(clock)
    , m_heard(std::move(heard))
{ }

TestAudioPort::~TestAudioPort()
{
    // The clock's callback holds `this`, so it must be unsubscribed before the members go.
    stop();
}

void TestAudioPort::start(Format format, Callbacks callbacks)
{
    // A second start would otherwise overwrite m_token, leaving the earlier subscription with no
    // way to end it.
    stop();
    m_format = format;
    m_callbacks = std::move(callbacks);
    const int period = format.rate / kToneHz;
    m_tone.resize(std::size_t(period));
    for (int i = 0; i < period; ++i)
        m_tone[std::size_t(i)]
            = std::int16_t(std::lround(kToneLevel * std::sin(2 * std::numbers::pi * i / period)));
    m_frame.resize(std::size_t(format.frameSamples));
    m_played.resize(std::size_t(format.frameSamples));
    // 160 samples at 8 kHz give 20 ms; the division rounds down, so a frame under 1 ms is raised
    // to 1.
    const int periodMs = std::max(1, format.frameSamples * 1000 / format.rate);
    m_token = m_clock.subscribe(periodMs, [this] { tick(); });
}

void TestAudioPort::stop()
{
    if (m_token)
        m_clock.unsubscribe(m_token);
    m_token = 0;
}

void TestAudioPort::tick()
{
    // The phase carries over between frames, so a frame need not hold whole periods.
    for (std::int16_t &sample : m_frame) {
        sample = m_tone[m_phase];
        if (++m_phase == m_tone.size())
            m_phase = 0;
    }
    if (m_callbacks.captured)
        m_callbacks.captured(m_frame.data(), int(m_frame.size()));
    if (!m_callbacks.play)
        return;
    m_callbacks.play(m_played.data(), int(m_played.size()));
    long sum = 0;
    for (const std::int16_t sample : m_played)
        sum += std::abs(int(sample));
    if (m_heard) {
        m_heard->frames.fetch_add(1, std::memory_order_relaxed);
        // Integer mean, compared strictly: exactly 500 is still silence.
        if (sum / long(m_played.size()) > kSoundLevel)
            m_heard->soundFrames.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace qv::native
