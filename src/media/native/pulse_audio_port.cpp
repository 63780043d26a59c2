#include "media/native/pulse_audio_port.h"

#include "media/native/pulse_devices.h"

#include <algorithm>
#include <utility>

namespace qv::native {

PulseAudioPort::PulseAudioPort(std::shared_ptr<PulseDevices> devices, std::string inputDevice,
    std::string outputDevice, bool voiceProcessing)
    : m_devices(std::move(devices))
    , m_inputDevice(std::move(inputDevice))
    , m_outputDevice(std::move(outputDevice))
    , m_voiceProcessing(voiceProcessing)
{ }

PulseAudioPort::~PulseAudioPort()
{
    stop();
}

void PulseAudioPort::start(Format format, Callbacks callbacks)
{
    stop();
    m_format = format;
    m_callbacks = std::move(callbacks);
    m_running = true;
    m_current = join();
    // (what the call is told may stop it at once)
    const auto streams = m_current.streams;
    streams->catchUp(m_current.member);
}

PulseAudioPort::Share PulseAudioPort::join()
{
    Share share;
    share.streams = m_devices->streams(
        { m_inputDevice, m_outputDevice, m_format.rate, m_voiceProcessing }, m_format.frameSamples);
    share.token = ++m_lastToken;
    // The streams call no member that has left, from within their own callbacks too: `this` is
    // there for every call they make.
    Callbacks callbacks;
    const int token = share.token;
    callbacks.captured
        = [this, token](const std::int16_t *pcm, int samples) { captured(token, pcm, samples); };
    callbacks.play = [this, token](std::int16_t *pcm, int samples) { play(token, pcm, samples); };
    callbacks.failed = [this, token](const std::string &reason) { failed(token, reason); };
    callbacks.notice = [this, token](const std::string &text) { notice(token, text); };
    share.member = share.streams->join(std::move(callbacks), m_format.frameSamples);
    return share;
}

void PulseAudioPort::leave(Share &share)
{
    if (const auto streams = std::exchange(share.streams, nullptr))
        streams->leave(share.member);
    share.member = 0;
    share.token = 0;
}

void PulseAudioPort::setDevices(const std::string &input, const std::string &output)
{
    if (input == m_inputDevice && output == m_outputDevice)
        return;
    m_inputDevice = input;
    m_outputDevice = output;
    leave(m_next); // a move still on its way gives way to this one
    if (!m_running)
        return; // not started: it opens on these
    m_next = join();
    if (m_next.streams == m_current.streams) {
        leave(m_next); // (back on the devices it has)
        return;
    }
    const auto streams = m_next.streams;
    streams->catchUp(m_next.member);
}

void PulseAudioPort::captured(int token, const std::int16_t *pcm, int samples)
{
    if (m_next.streams && token == m_next.token) {
        // the new microphone delivers: the call is on the new devices from this frame on
        leave(m_current);
        m_current = std::exchange(m_next, Share {});
    }
    if (m_current.streams && token == m_current.token && m_callbacks.captured)
        m_callbacks.captured(pcm, samples);
}

void PulseAudioPort::play(int token, std::int16_t *pcm, int samples)
{
    if (m_current.streams && token == m_current.token && m_callbacks.play)
        m_callbacks.play(pcm, samples);
    else
        std::fill(pcm, pcm + samples, std::int16_t(0)); // the new speaker waits for the call
}

void PulseAudioPort::failed(int token, const std::string &reason)
{
    if (m_next.streams && token == m_next.token) {
        leave(m_next);
        notice(m_current.token, "the devices chosen do not open (" + reason + "): the call stays on its own");
        return;
    }
    if (m_current.streams && token == m_current.token && m_callbacks.failed)
        m_callbacks.failed(reason);
}

void PulseAudioPort::notice(int token, const std::string &text)
{
    const bool ours
        = (m_current.streams && token == m_current.token) || (m_next.streams && token == m_next.token);
    if (ours && m_callbacks.notice)
        m_callbacks.notice(text);
}

void PulseAudioPort::stop()
{
    m_running = false;
    leave(m_next);
    leave(m_current);
}

} // namespace qv::native
