#pragma once

#include "media/native/audio_port.h"

#include <memory>
#include <string>

namespace qv::native {

class PulseDevices;
class PulseDeviceStreams;

/**
 * @brief A call's microphone and speaker: its share of the streams of its devices.
 *
 * The calls on the same devices at the same rate share one microphone stream and one speaker
 * stream (PulseDeviceStreams): each gets the microphone in frames of its packet time, and its
 * playout is mixed with the others' into the speaker. The device ids are PulseAudio source and sink
 * names, as the app's device choice gives them (empty: the server's default).
 */
class PulseAudioPort : public AudioPort
{
public:
    PulseAudioPort(std::shared_ptr<PulseDevices> devices, std::string inputDevice, std::string outputDevice,
        bool voiceProcessing = true);
    ~PulseAudioPort() override;

    void start(Format format, Callbacks callbacks) override;
    void stop() override;

private:
    std::shared_ptr<PulseDevices> m_devices;
    std::string m_inputDevice;
    std::string m_outputDevice;
    bool m_voiceProcessing = true; ///< false: the microphone is sent as it is
    std::shared_ptr<PulseDeviceStreams> m_streams;
    int m_member = 0;
};

} // namespace qv::native
