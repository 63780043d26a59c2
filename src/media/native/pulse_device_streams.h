#pragma once

#include "media/native/audio_port.h"

#include <compare>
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
 * @brief A microphone stream and a speaker stream on the shared connection, for every call on
 * the same devices at the same rate.
 *
 * The device ids are PulseAudio source and sink names, as the app's device choice gives
 * them (empty: the server's default). The microphone stream delivers a frame per packet
 * time of the call that opened it, which every call on it gets in frames of its own packet
 * time and which drives what they send; the speaker stream asks for audio as it plays, about
 * three frames ahead, and the calls' playouts are mixed into it.
 * Calls on hold, a conference's legs and a listen-in call beside the agent's own all share
 * the two streams: one microphone is recorded and cleaned once, whatever the number of calls,
 * and the server has two streams to serve, not two per call.
 *
 * The microphone's frames are cleaned of the speaker's echo, of noise and of level swings
 * (VoiceProcessing) before the calls get them, with what the speaker stream is handed (every
 * call's sound: all of it comes back) as the echo reference and the two streams' latencies
 * as its delay, unless the sound server already cancels echo on the source the microphone
 * stream records from (PulseAudio's or PipeWire's echo-cancel source, chosen or moved to by
 * the server's filter rules): one canceller after another would eat the speech, so ours then
 * stays off for as long as the stream is there. A microphone that is a sink's monitor
 * (another program's sound) has no room between a speaker and it: only its echo cancellation
 * stays off (it would take a steady tone there for echo). The streams' latencies are
 * interpolated between updates from the server asked for once a second (libpulse's automatic
 * ones ask after every write and every read, a round trip to the server per packet time and
 * stream); without the processing, never.
 *
 * Made through PulseDevices, which hands the same streams to the calls that ask for the same
 * key while one of them holds them; they close when the last call leaves. Media thread only.
 */
class PulseDeviceStreams : public std::enable_shared_from_this<PulseDeviceStreams>
{
public:
    struct Key
    {
        std::string input;
        std::string output;
        int rate = 48000;
        bool voiceProcessing = true; ///< false: the microphone is sent as it is

        auto operator<=>(const Key &) const = default;
    };

    /// `frameSamples`: what the microphone stream hands over at a time, and a third of what
    /// the speaker stream holds (the packet time of the call that opens them).
    PulseDeviceStreams(std::shared_ptr<PulseConnection> connection, Key key, int frameSamples);
    ~PulseDeviceStreams();
    PulseDeviceStreams(const PulseDeviceStreams &) = delete;
    PulseDeviceStreams &operator=(const PulseDeviceStreams &) = delete;

    /// Opens the streams once the server answers (what PulseDevices does once, on making them).
    void open();
    /// A call joins: it gets the microphone in frames of `frameSamples` from the next captured
    /// one on (gathered from the streams' frames, or cut from them), and its `play` is mixed
    /// into the speaker. Returns what it leaves with.
    int join(AudioPort::Callbacks callbacks, int frameSamples);
    /// Tells a call that joined what the others were told: the notices so far, the failure.
    void catchUp(int member);
    /// The call gets nothing more, from within its own callbacks too.
    void leave(int member);
    /// The streams failed: the calls that ask from now on get new ones.
    bool hasFailed() const { return m_failed; }
    const Key &key() const { return m_key; }

private:
    struct Member
    {
        int id = 0;
        AudioPort::Callbacks callbacks;
        int frameSamples = 0;
        std::vector<std::int16_t> pending; ///< captured samples short of its frame
        bool joined = true;
    };

    void openOn(pa_context *context);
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
    /// Hands a captured frame of the streams to a call, in frames of its own.
    static void deliver(Member &member, const std::int16_t *pcm, int samples);
    void notice(const std::string &text);
    void fail(const std::string &reason);

    std::shared_ptr<PulseConnection> m_connection;
    const Key m_key;
    const int m_frameSamples;
    std::vector<std::shared_ptr<Member>> m_members;
    int m_lastMember = 0;
    std::vector<std::string> m_notices; ///< what the calls were told, for those that join later
    pa_stream *m_record = nullptr;
    pa_stream *m_playback = nullptr;
    pa_time_event *m_timing = nullptr; ///< the next update of the streams' timing
    /// The streams' timing data, which the library keeps and updates in place
    const pa_timing_info *m_recordTiming = nullptr;
    const pa_timing_info *m_playbackTiming = nullptr;
    std::vector<std::int16_t> m_pending; ///< captured samples short of a frame
    std::vector<std::int16_t> m_mix; ///< one more call's playout, to mix into the speaker's
    std::unique_ptr<VoiceProcessing> m_processing;
    bool m_serverCancels = false; ///< the microphone's source is an echo canceller itself
    bool m_monitor = false; ///< the microphone is a sink's monitor: no room, no echo to cancel
    bool m_failed = false;
    std::string m_failure;
};

} // namespace qv::native
