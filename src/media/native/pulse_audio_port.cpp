#include "media/native/pulse_audio_port.h"

#include "media/native/pulse_devices.h"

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
    m_streams = m_devices->streams(
        { m_inputDevice, m_outputDevice, format.rate, m_voiceProcessing }, format.frameSamples);
    m_member = m_streams->join(std::move(callbacks), format.frameSamples);
    // (what the call is told may stop it at once)
    const auto streams = m_streams;
    streams->catchUp(m_member);
}

void PulseAudioPort::stop()
{
    if (const auto streams = std::exchange(m_streams, nullptr))
        streams->leave(m_member);
}

} // namespace qv::native
