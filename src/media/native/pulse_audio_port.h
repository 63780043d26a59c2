#pragma once

#include "media/native/audio_port.h"

#include <cstdint>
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
 *
 * Moved to other devices during the call, the port joins (or opens) the streams of the new
 * pair and stays on the old ones until the new microphone delivers its first frame: the call
 * hears and is heard all along, however long the new devices take to start (a Bluetooth
 * headset takes seconds), and the calls that move together share the new streams, whose echo
 * canceller is the new pair's. New devices that fail leave the call where it was.
 */
class PulseAudioPort : public AudioPort
{
public:
    PulseAudioPort(std::shared_ptr<PulseDevices> devices, std::string inputDevice, std::string outputDevice,
        bool voiceProcessing = true);
    ~PulseAudioPort() override;

    void start(Format format, Callbacks callbacks) override;
    void stop() override;
    void setDevices(const std::string &input, const std::string &output) override;

private:
    struct Share
    {
        std::shared_ptr<PulseDeviceStreams> streams;
        int member = 0; ///< the streams' name for the call
        int token = 0; ///< ours, which the share's callbacks carry
    };

    /// Joins the streams of the devices now named; the share the call has there.
    Share join();
    static void leave(Share &share);
    // What the streams call the call with; `token` tells whose streams they are.
    void captured(int token, const std::int16_t *pcm, int samples);
    void play(int token, std::int16_t *pcm, int samples);
    void failed(int token, const std::string &reason);
    void notice(int token, const std::string &text);

    std::shared_ptr<PulseDevices> m_devices;
    std::string m_inputDevice;
    std::string m_outputDevice;
    bool m_voiceProcessing = true; ///< false: the microphone is sent as it is
    Share m_current; ///< the streams the call hears and is heard through
    Share m_next; ///< those of the devices it moves to, until their microphone delivers
    Format m_format; ///< of the running port
    Callbacks m_callbacks; ///< of the running port
    bool m_running = false;
    int m_lastToken = 0;
};

} // namespace qv::native
