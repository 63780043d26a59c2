#pragma once

#include "media/native/audio_port.h"

#include <memory>
#include <string>
#include <vector>

typedef struct pa_stream pa_stream;
typedef struct pa_context pa_context;

namespace qv::native {

class PulseConnection;

/**
 * @brief A call's microphone and speaker as two PulseAudio streams on the shared connection.
 *
 * The device ids are PulseAudio source and sink names, as the app's device choice gives
 * them (empty: the server's default). The microphone stream delivers a frame per packet
 * time, which drives what the call sends; the speaker stream asks for audio as it plays,
 * which drives the call's playout, about three frames ahead.
 */
class PulseAudioPort : public AudioPort
{
public:
    PulseAudioPort(
        std::shared_ptr<PulseConnection> connection, std::string inputDevice, std::string outputDevice);
    ~PulseAudioPort() override;

    void start(Format format, Callbacks callbacks) override;
    void stop() override;

private:
    void open(pa_context *context);
    void onCaptured();
    void onWritable(std::size_t bytes);
    void onStreamState(pa_stream *stream);

    std::shared_ptr<PulseConnection> m_connection;
    std::string m_inputDevice;
    std::string m_outputDevice;
    Format m_format;
    Callbacks m_callbacks;
    pa_stream *m_record = nullptr;
    pa_stream *m_playback = nullptr;
    std::vector<std::int16_t> m_pending; ///< captured samples short of a frame
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_started = false;
};

} // namespace qv::native
