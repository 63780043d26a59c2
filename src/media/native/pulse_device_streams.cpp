#include "media/native/pulse_device_streams.h"

#include "media/native/pulse_connection.h"
#include "media/native/voice_processing.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace qv::native {

namespace {

constexpr int kPlaybackFrames = 3; // the speaker's buffer, in frames
// The echo canceller's delay moves with the sound server's buffers, slowly: asked once a
// second, the streams' timing stays as close as the canceller needs it in between.
constexpr pa_usec_t kTimingUpdateUs = 1000000;

// A stream's latency as pa_stream_get_latency() tells it: the stream's time (the library's
// interpolation between the server's timing updates) against what was written to it (speaker)
// or read from it (microphone), from the timing data the library keeps in place. The library's
// own function asks for the time through another of its calls, and each call checks for a fork
// with a system call: this is one call where that is two.
std::int64_t streamLatencyUs(pa_stream *stream, bool playback, int rate, const pa_timing_info *&timing)
{
    pa_usec_t time = 0;
    if (!stream || pa_stream_get_time(stream, &time) < 0)
        return 0;
    if (!timing)
        timing = pa_stream_get_timing_info(stream); // (the same data from now on, updated in place)
    if (!timing)
        return 0;
    if (playback ? timing->write_index_corrupt : timing->read_index_corrupt)
        return 0;
    // (mono, 16 bits)
    const std::int64_t index = std::max<std::int64_t>(0, playback ? timing->write_index : timing->read_index);
    const std::int64_t counted = index / 2 * 1000000 / rate;
    return std::max<std::int64_t>(0, playback ? counted - std::int64_t(time) : std::int64_t(time) - counted);
}

void release(pa_stream *&stream)
{
    if (!stream)
        return;
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
        // The server has not answered yet, and a stream cannot be disconnected before it has
        // (the server would make it and keep it for as long as the connection lasts: a call that
        // moves to other devices at once leaves its streams so). Ours until it has, then gone.
        pa_stream_set_state_callback(
            std::exchange(stream, nullptr),
            [](pa_stream *made, void *) {
                const pa_stream_state_t state = pa_stream_get_state(made);
                if (state == PA_STREAM_READY) {
                    pa_stream_disconnect(made);
                } else if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
                    pa_stream_set_state_callback(made, nullptr, nullptr);
                    pa_stream_unref(made);
                }
            },
            nullptr);
        return;
    }
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

// A question to the server about the microphone's source, answered after the streams may be gone.
struct SourceQuestion
{
    std::weak_ptr<PulseDeviceStreams> streams;
    std::uint32_t source = PA_INVALID_INDEX;
    std::string name;
    bool monitor = false;
};

} // namespace

PulseDeviceStreams::PulseDeviceStreams(std::shared_ptr<PulseConnection> connection, Key key, int frameSamples)
    : m_connection(std::move(connection))
    , m_key(std::move(key))
    , m_frameSamples(frameSamples)
{ }

PulseDeviceStreams::~PulseDeviceStreams()
{
    if (m_timing)
        m_connection->api()->time_free(m_timing);
    release(m_record);
    release(m_playback);
}

void PulseDeviceStreams::open()
{
    std::weak_ptr<PulseDeviceStreams> streams = weak_from_this();
    m_connection->whenReady(
        [streams](pa_context *context) {
            if (const auto alive = streams.lock())
                alive->openOn(context);
        },
        [streams](const std::string &reason) {
            if (const auto alive = streams.lock())
                alive->fail(reason);
        });
}

int PulseDeviceStreams::join(AudioPort::Callbacks callbacks, int frameSamples)
{
    auto member = std::make_shared<Member>();
    member->id = ++m_lastMember;
    member->callbacks = std::move(callbacks);
    member->frameSamples = std::max(1, frameSamples);
    m_members.push_back(member);
    return member->id;
}

void PulseDeviceStreams::catchUp(int member)
{
    const auto self = shared_from_this();
    for (const auto &entry : m_members) {
        if (entry->id != member)
            continue;
        const std::shared_ptr<Member> joined = entry;
        for (const std::string &text : m_notices) {
            if (joined->joined && joined->callbacks.notice)
                joined->callbacks.notice(text);
        }
        if (m_failed && joined->joined && joined->callbacks.failed)
            joined->callbacks.failed(m_failure);
        return;
    }
}

void PulseDeviceStreams::leave(int member)
{
    std::erase_if(m_members, [member](const std::shared_ptr<Member> &entry) {
        if (entry->id != member)
            return false;
        entry->joined = false;
        return true;
    });
}

void PulseDeviceStreams::openOn(pa_context *context)
{
    pa_sample_spec spec {};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = std::uint32_t(m_key.rate);
    spec.channels = 1;
    const std::uint32_t frameBytes = std::uint32_t(m_frameSamples) * 2;
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "phone");

    m_record = pa_stream_new_with_proplist(context, "call microphone", &spec, nullptr, properties);
    m_playback = pa_stream_new_with_proplist(context, "call", &spec, nullptr, properties);
    pa_proplist_free(properties);
    if (!m_record || !m_playback) {
        fail(std::string("the call's audio streams cannot be made: ")
            + pa_strerror(pa_context_errno(context)));
        return;
    }
    auto state = [](pa_stream *stream, void *self) {
        static_cast<PulseDeviceStreams *>(self)->onStreamState(stream);
    };
    pa_stream_set_state_callback(m_record, state, this);
    pa_stream_set_state_callback(m_playback, state, this);
    pa_stream_set_read_callback(
        m_record,
        [](pa_stream *, std::size_t readable, void *self) {
            static_cast<PulseDeviceStreams *>(self)->onCaptured(readable);
        },
        this);
    pa_stream_set_write_callback(
        m_playback,
        [](pa_stream *, std::size_t bytes, void *self) {
            static_cast<PulseDeviceStreams *>(self)->onWritable(bytes);
        },
        this);
    // The server's filter rules may move the stream onto a canceller of theirs after it started.
    pa_stream_set_moved_callback(
        m_record, [](pa_stream *, void *self) { static_cast<PulseDeviceStreams *>(self)->checkSource(); },
        this);
    std::string unprocessed;
    if (!m_key.voiceProcessing) {
        unprocessed = "the microphone is sent as it is: the audio processing is switched off";
    } else {
        m_processing = std::make_unique<VoiceProcessing>(m_key.rate, m_key.input + '\n' + m_key.output);
        if (!m_processing->isWorking())
            unprocessed = "the microphone is sent as it is: the audio processing does not take "
                + std::to_string(m_key.rate) + " Hz";
    }
    if (!unprocessed.empty())
        notice(unprocessed);

    pa_buffer_attr record {};
    record.maxlength = std::uint32_t(-1);
    record.fragsize = frameBytes;
    pa_buffer_attr playback {};
    playback.maxlength = std::uint32_t(-1);
    playback.tlength = frameBytes * kPlaybackFrames;
    playback.prebuf = std::uint32_t(-1);
    playback.minreq = frameBytes;
    // The echo canceller's delay is the two streams' latencies: with the processing on, their
    // timing is interpolated between the updates of updateTiming().
    const auto flags = pa_stream_flags_t(
        PA_STREAM_ADJUST_LATENCY | (m_processing ? PA_STREAM_INTERPOLATE_TIMING : PA_STREAM_NOFLAGS));
    const char *input = m_key.input.empty() ? nullptr : m_key.input.c_str();
    const char *output = m_key.output.empty() ? nullptr : m_key.output.c_str();
    if (pa_stream_connect_record(m_record, input, &record, flags) < 0
        || pa_stream_connect_playback(m_playback, output, &playback, flags, nullptr, nullptr) < 0) {
        fail(std::string("the call's audio devices cannot be opened: ")
            + pa_strerror(pa_context_errno(context)));
    }
}

void PulseDeviceStreams::onStreamState(pa_stream *stream)
{
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY && m_processing) {
        // the first latencies at once, for the canceller's first delay; then once a second
        if (pa_operation *operation = pa_stream_update_timing_info(stream, nullptr, nullptr))
            pa_operation_unref(operation);
        if (!m_timing)
            m_timing = pa_context_rttime_new(
                pa_stream_get_context(stream), pa_rtclock_now() + kTimingUpdateUs,
                [](pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self) {
                    static_cast<PulseDeviceStreams *>(self)->updateTiming();
                },
                this);
    }
    if (state == PA_STREAM_READY && stream == m_record)
        checkSource();
    if (state == PA_STREAM_FAILED)
        fail(std::string("the audio device failed: ")
            + pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
}

void PulseDeviceStreams::checkSource()
{
    if (!m_record || pa_stream_get_state(m_record) != PA_STREAM_READY)
        return;
    pa_context *context = pa_stream_get_context(m_record);
    auto *question = new SourceQuestion { weak_from_this(), pa_stream_get_device_index(m_record), {}, false };
    pa_operation *operation = pa_context_get_source_info_by_index(
        context, question->source,
        [](pa_context *context, const pa_source_info *info, int eol, void *data) {
            auto *question = static_cast<SourceQuestion *>(data);
            const auto streams = question->streams.lock();
            if (eol != 0 || !info || !streams) {
                if (eol != 0)
                    delete question;
                return;
            }
            const bool monitor = info->monitor_of_sink != PA_INVALID_INDEX;
            if (info->owner_module == PA_INVALID_INDEX) {
                streams->onSource(info->index, info->name ? info->name : "", {}, monitor);
                return;
            }
            // the module that made the source tells what it is
            auto *module = new SourceQuestion { question->streams, info->index, info->name ? info->name : "",
                monitor };
            pa_operation *next = pa_context_get_module_info(
                context, info->owner_module,
                [](pa_context *, const pa_module_info *info, int eol, void *data) {
                    auto *question = static_cast<SourceQuestion *>(data);
                    const auto streams = question->streams.lock();
                    if (eol == 0 && info && streams)
                        streams->onSource(question->source, question->name, info->name ? info->name : "",
                            question->monitor);
                    if (eol != 0)
                        delete question;
                },
                module);
            if (next)
                pa_operation_unref(next);
            else
                delete module;
        },
        question);
    if (operation)
        pa_operation_unref(operation);
    else
        delete question;
}

void PulseDeviceStreams::onSource(
    std::uint32_t source, const std::string &name, const std::string &module, bool monitor)
{
    if (!m_record || pa_stream_get_device_index(m_record) != source)
        return; // moved on since
    if (monitor != m_monitor && m_processing) {
        m_monitor = monitor;
        m_processing->setEchoCancellation(!monitor);
        if (monitor)
            notice("the microphone is a sink's monitor (" + name
                + "): no echo to cancel there, the call's echo cancellation stays off");
    }
    const bool cancels = isEchoCancellingSource(name, module);
    if (cancels == m_serverCancels)
        return;
    m_serverCancels = cancels;
    if (cancels)
        notice("the sound server cancels echo on the microphone (" + name
            + "): the call's own echo cancellation, noise suppression and gain control stay off");
    else
        notice("the microphone (" + name
            + ") gets the call's own echo cancellation, noise suppression and gain control");
}

void PulseDeviceStreams::updateTiming()
{
    for (pa_stream *stream : { m_record, m_playback }) {
        if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
            continue;
        if (pa_operation *operation = pa_stream_update_timing_info(stream, nullptr, nullptr))
            pa_operation_unref(operation);
    }
    if (m_timing && m_record)
        pa_context_rttime_restart(
            pa_stream_get_context(m_record), m_timing, pa_rtclock_now() + kTimingUpdateUs);
}

int PulseDeviceStreams::echoDelayMs()
{
    return int((streamLatencyUs(m_playback, true, m_key.rate, m_playbackTiming)
                   + streamLatencyUs(m_record, false, m_key.rate, m_recordTiming))
        / 1000);
}

void PulseDeviceStreams::onCaptured(std::size_t readable)
{
    const auto self = shared_from_this(); // (the last call may leave from within its handling)
    // Every call into the client library checks first that the process has not forked, with a
    // system call: what is readable is what the callback was told, and the streams' delay is
    // asked once for the frames a wake-up completes.
    const std::size_t frame = std::size_t(m_frameSamples);
    while (m_record && readable > 0) {
        const void *data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(m_record, &data, &bytes) < 0)
            return;
        if (bytes == 0)
            return; // nothing, no hole either
        readable -= std::min(readable, bytes);
        if (data) {
            const auto *samples = static_cast<const std::int16_t *>(data);
            m_pending.insert(m_pending.end(), samples, samples + bytes / 2);
        } else {
            m_pending.insert(m_pending.end(), bytes / 2, 0); // a hole: silence
        }
        pa_stream_drop(m_record);
    }
    if (m_pending.size() < frame)
        return;
    const bool process = m_processing && !m_serverCancels;
    // Echo reaches a frame's last sample the speaker stream's latency after its hand-over, plus
    // the time the sample waited to be read (the recording stream's, and the frames captured
    // after it).
    const int delayMs = process ? echoDelayMs() : 0;
    // (a copy: a call may leave, or another join, from within its handling)
    const auto members = m_members;
    std::size_t offset = 0;
    while (m_pending.size() - offset >= frame) {
        std::int16_t *pcm = m_pending.data() + offset;
        offset += frame;
        if (process) {
            const int newer = int(m_pending.size() - offset);
            m_processing->processCaptured(pcm, int(frame), delayMs + newer * 1000 / m_key.rate);
        }
        for (const auto &member : members) {
            if (member->joined && member->callbacks.captured)
                deliver(*member, pcm, int(frame));
        }
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + long(offset));
}

void PulseDeviceStreams::onWritable(std::size_t bytes)
{
    const auto self = shared_from_this();
    void *buffer = nullptr;
    if (!m_playback || pa_stream_begin_write(m_playback, &buffer, &bytes) < 0 || !buffer)
        return;
    const int samples = int(bytes / 2);
    auto *out = static_cast<std::int16_t *>(buffer);
    // The calls' playouts, mixed: the first fills the buffer, the others are added to it.
    bool filled = false;
    const auto members = m_members;
    for (const auto &member : members) {
        if (!member->joined || !member->callbacks.play)
            continue;
        if (!filled) {
            member->callbacks.play(out, samples);
            filled = true;
            continue;
        }
        m_mix.resize(std::size_t(samples));
        member->callbacks.play(m_mix.data(), samples);
        for (int i = 0; i < samples; ++i)
            out[i] = std::int16_t(std::clamp(int(out[i]) + int(m_mix[std::size_t(i)]), -32768, 32767));
    }
    if (!filled)
        std::memset(buffer, 0, bytes);
    // what is handed to the speaker is what the microphone may hear again
    if (m_processing && !m_serverCancels)
        m_processing->played(out, samples);
    pa_stream_write(m_playback, buffer, std::size_t(samples) * 2, nullptr, 0, PA_SEEK_RELATIVE);
}

void PulseDeviceStreams::deliver(Member &member, const std::int16_t *pcm, int samples)
{
    if (member.frameSamples == samples && member.pending.empty()) {
        member.callbacks.captured(pcm, samples);
        return;
    }
    // A call with a longer packet time gathers its frame from the streams' frames; one with a
    // shorter packet time gets its frames one after the other as each of the streams' comes.
    member.pending.insert(member.pending.end(), pcm, pcm + samples);
    const auto frame = std::size_t(member.frameSamples);
    std::size_t offset = 0;
    while (member.joined && member.pending.size() - offset >= frame) {
        member.callbacks.captured(member.pending.data() + offset, member.frameSamples);
        offset += frame;
    }
    member.pending.erase(member.pending.begin(), member.pending.begin() + long(offset));
}

void PulseDeviceStreams::notice(const std::string &text)
{
    m_notices.push_back(text);
    const auto members = m_members;
    for (const auto &member : members) {
        if (member->joined && member->callbacks.notice)
            member->callbacks.notice(text);
    }
}

void PulseDeviceStreams::fail(const std::string &reason)
{
    const auto self = shared_from_this();
    m_failed = true;
    m_failure = reason;
    const auto members = m_members;
    for (const auto &member : members) {
        if (member->joined && member->callbacks.failed)
            member->callbacks.failed(reason);
    }
}

} // namespace qv::native
