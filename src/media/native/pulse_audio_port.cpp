#include "media/native/pulse_audio_port.h"

#include "media/native/pulse_connection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>

#include <algorithm>
#include <cstring>

namespace qv::native {

namespace {

constexpr int kPlaybackFrames = 3; // the speaker's buffer, in frames

void release(pa_stream *&stream)
{
    if (!stream)
        return;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

} // namespace

PulseAudioPort::PulseAudioPort(
    std::shared_ptr<PulseConnection> connection, std::string inputDevice, std::string outputDevice)
    : m_connection(std::move(connection))
    , m_inputDevice(std::move(inputDevice))
    , m_outputDevice(std::move(outputDevice))
{ }

PulseAudioPort::~PulseAudioPort()
{
    *m_alive = false;
    stop();
}

void PulseAudioPort::start(Format format, Callbacks callbacks)
{
    stop();
    m_format = format;
    m_callbacks = std::move(callbacks);
    m_started = true;
    std::weak_ptr<bool> alive = m_alive;
    m_connection->whenReady(
        [this, alive](pa_context *context) {
            if (alive.lock() && *alive.lock() && m_started)
                open(context);
        },
        [this, alive](const std::string &reason) {
            if (alive.lock() && *alive.lock() && m_started && m_callbacks.failed)
                m_callbacks.failed(reason);
        });
}

void PulseAudioPort::stop()
{
    m_started = false;
    release(m_record);
    release(m_playback);
    m_pending.clear();
}

void PulseAudioPort::open(pa_context *context)
{
    pa_sample_spec spec {};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = std::uint32_t(m_format.rate);
    spec.channels = 1;
    const std::uint32_t frameBytes = std::uint32_t(m_format.frameSamples) * 2;
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "phone");

    m_record = pa_stream_new_with_proplist(context, "call microphone", &spec, nullptr, properties);
    m_playback = pa_stream_new_with_proplist(context, "call", &spec, nullptr, properties);
    pa_proplist_free(properties);
    if (!m_record || !m_playback) {
        if (m_callbacks.failed)
            m_callbacks.failed(std::string("the call's audio streams cannot be made: ")
                + pa_strerror(pa_context_errno(context)));
        return;
    }
    auto state
        = [](pa_stream *stream, void *self) { static_cast<PulseAudioPort *>(self)->onStreamState(stream); };
    pa_stream_set_state_callback(m_record, state, this);
    pa_stream_set_state_callback(m_playback, state, this);
    pa_stream_set_read_callback(
        m_record,
        [](pa_stream *, std::size_t, void *self) { static_cast<PulseAudioPort *>(self)->onCaptured(); },
        this);
    pa_stream_set_write_callback(
        m_playback,
        [](pa_stream *, std::size_t bytes, void *self) {
            static_cast<PulseAudioPort *>(self)->onWritable(bytes);
        },
        this);

    pa_buffer_attr record {};
    record.maxlength = std::uint32_t(-1);
    record.fragsize = frameBytes;
    pa_buffer_attr playback {};
    playback.maxlength = std::uint32_t(-1);
    playback.tlength = frameBytes * kPlaybackFrames;
    playback.prebuf = std::uint32_t(-1);
    playback.minreq = frameBytes;
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY);
    const char *input = m_inputDevice.empty() ? nullptr : m_inputDevice.c_str();
    const char *output = m_outputDevice.empty() ? nullptr : m_outputDevice.c_str();
    if (pa_stream_connect_record(m_record, input, &record, flags) < 0
        || pa_stream_connect_playback(m_playback, output, &playback, flags, nullptr, nullptr) < 0) {
        if (m_callbacks.failed)
            m_callbacks.failed(std::string("the call's audio devices cannot be opened: ")
                + pa_strerror(pa_context_errno(context)));
    }
}

void PulseAudioPort::onStreamState(pa_stream *stream)
{
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED && m_callbacks.failed)
        m_callbacks.failed(std::string("the audio device failed: ")
            + pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
}

void PulseAudioPort::onCaptured()
{
    const std::size_t frame = std::size_t(m_format.frameSamples);
    while (m_record && pa_stream_readable_size(m_record) > 0) {
        const void *data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(m_record, &data, &bytes) < 0)
            return;
        if (bytes == 0)
            return; // nothing, no hole either
        if (data) {
            const auto *samples = static_cast<const std::int16_t *>(data);
            m_pending.insert(m_pending.end(), samples, samples + bytes / 2);
        } else {
            m_pending.insert(m_pending.end(), bytes / 2, 0); // a hole: silence
        }
        pa_stream_drop(m_record);
        std::size_t offset = 0;
        while (m_pending.size() - offset >= frame) {
            if (m_callbacks.captured)
                m_callbacks.captured(m_pending.data() + offset, int(frame));
            offset += frame;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + long(offset));
    }
}

void PulseAudioPort::onWritable(std::size_t bytes)
{
    void *buffer = nullptr;
    if (!m_playback || pa_stream_begin_write(m_playback, &buffer, &bytes) < 0 || !buffer)
        return;
    const int samples = int(bytes / 2);
    if (m_callbacks.play)
        m_callbacks.play(static_cast<std::int16_t *>(buffer), samples);
    else
        std::memset(buffer, 0, bytes);
    pa_stream_write(m_playback, buffer, std::size_t(samples) * 2, nullptr, 0, PA_SEEK_RELATIVE);
}

} // namespace qv::native
