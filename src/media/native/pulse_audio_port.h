#pragma once

#include "media/native/audio_port.h"

#include <memory>
#include <string>
#include <vector>

typedef struct pa_stream pa_stream;
typedef struct pa_context pa_context;
typedef struct pa_time_event pa_time_event;
typedef struct pa_timing_info pa_timing_info;

namespace qv::native {

class PulseConnection;
class VoiceProcessing;

/**
 * @brief A call's microphone and speaker as two PulseAudio streams on the shared connection.
 *
 * The device ids are PulseAudio source and sink names, as the app's device choice gives
 * them (empty: the server's default). The microphone stream delivers a frame per packet
 * time, which drives what the call sends; the speaker stream asks for audio as it plays,
 * which drives the call's playout, about three frames ahead.
 *
 * The microphone's frames are cleaned of the speaker's echo, of noise and of level swings
 * (VoiceProcessing) before the call gets them, with what the speaker stream is handed as the
 * echo reference and the two streams' latencies as its delay, unless the sound server already
 * cancels echo on the source the microphone stream records from (PulseAudio's or PipeWire's
 * echo-cancel source, chosen or moved to by the server's filter rules): one canceller after
 * another would eat the speech, so ours then stays off for as long as the stream is there.
 * A microphone that is a sink's monitor (another program's sound) has no room between a
 * speaker and it: only its echo cancellation stays off (it would take a steady tone there
 * for echo). The streams' latencies are interpolated between updates from the server asked
 * for once a second (libpulse's automatic ones ask after every write and every read, a round
 * trip to the server per packet time and stream); without the processing, never.
 */
class PulseAudioPort : public AudioPort
{
public:
    PulseAudioPort(std::shared_ptr<PulseConnection> connection, std::string inputDevice,
        std::string outputDevice, bool voiceProcessing = true);
    ~PulseAudioPort() override;

    void start(Format format, Callbacks callbacks) override;
    void stop() override;

private:
    void open(pa_context *context);
    /// `readable`: what the stream holds, as the read callback tells it.
    void onCaptured(std::size_t readable);
    void onWritable(std::size_t bytes);
    void onStreamState(pa_stream *stream);
    /// Asks which source the microphone stream records from, and whether it cancels echo.
    void checkSource();
    void onSource(std::uint32_t source, const std::string &name, const std::string &module, bool monitor);
    /// The playback stream's latency plus the recording stream's.
    int echoDelayMs();
    /// Asks the server where both streams stand (what their latencies are read from).
    void updateTiming();

    std::shared_ptr<PulseConnection> m_connection;
    std::string m_inputDevice;
    std::string m_outputDevice;
    Format m_format;
    Callbacks m_callbacks;
    pa_stream *m_record = nullptr;
    pa_stream *m_playback = nullptr;
    pa_time_event *m_timing = nullptr; ///< the next update of the streams' timing
    /// The streams' timing data, which the library keeps and updates in place
    const pa_timing_info *m_recordTiming = nullptr;
    const pa_timing_info *m_playbackTiming = nullptr;
    std::vector<std::int16_t> m_pending; ///< captured samples short of a frame
    bool m_voiceProcessing = true; ///< false: the microphone is sent as it is
    std::unique_ptr<VoiceProcessing> m_processing;
    bool m_serverCancels = false; ///< the microphone's source is an echo canceller itself
    bool m_monitor = false; ///< the microphone is a sink's monitor: no room, no echo to cancel
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_started = false;
};

} // namespace qv::native
