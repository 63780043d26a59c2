#include "services/audioplayer/key_tone_player.h"

#include "app/app_logs.h"
#include "services/audioplayer/dtmf_tone.h"

#include <QTimer>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/glib-mainloop.h>
#include <pulse/sample.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <utility>

namespace qv {

namespace {

// A tone that never reports its end (a sound server gone quiet) is cut after this much
// more than the tone's own length.
constexpr std::chrono::milliseconds kGrace { 2000 };

constexpr qint64 toneUs()
{
    return qint64(std::chrono::microseconds(DtmfTone::length).count());
}

} // namespace

KeyTonePlayer::KeyTonePlayer(Sources sources, QObject *parent)
    : QObject(parent)
    , m_sources(std::move(sources))
{
    // The sound server is reached at the first key, not here: the dial pad is made with the
    // main page, and a session that never types a number needs no connection.
}

KeyTonePlayer::~KeyTonePlayer()
{
    releaseStream();
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_mainloop)
        pa_glib_mainloop_free(m_mainloop);
}

void KeyTonePlayer::play(QChar key)
{
    const QString name(key);
    Q_EMIT toneRequested(name);
    if (!DtmfTone::pairOf(key))
        return;
    const int level = m_sources.volume ? std::clamp(m_sources.volume(), 0, 100) : 100;
    // One key at a time: a fast typist hears each key start, not a pile of tones.
    finish();
    if (level == 0)
        return;
    const double volume = level / 100.0;
    m_device = m_sources.outputDevice ? m_sources.outputDevice() : QString();
    m_samples = DtmfTone::samples(key, volume);
    m_key = name;
    m_playing = true;
    const quint64 generation = ++m_generation;
    QTimer::singleShot(DtmfTone::length + kGrace, this, [this, generation] {
        if (generation == m_generation && m_playing) {
            log.w(this, QStringLiteral("play: the key tone did not end in time"));
            finish();
        }
    });
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
        openStream();
    else if (!m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        connectToServer();
    // else: the connection is on its way, and opens the stream when it is ready
    if (!m_playing)
        return;
    Q_EMIT toneStarted(name, m_device, volume);
}

void KeyTonePlayer::connectToServer()
{
    if (!m_mainloop)
        m_mainloop = pa_glib_mainloop_new(nullptr);
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_unref(m_context);
    }
    m_context = pa_context_new(pa_glib_mainloop_get_api(m_mainloop), "Quorvanta Telvano key tones");
    pa_context_set_state_callback(
        m_context, [](pa_context *, void *self) { static_cast<KeyTonePlayer *>(self)->onContextState(); },
        this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        log.w(this, QStringLiteral("play: the key tone cannot be played (no sound server?)"));
        finish();
    }
}

void KeyTonePlayer::onContextState()
{
    const pa_context_state_t state = pa_context_get_state(m_context);
    if (state == PA_CONTEXT_READY) {
        if (m_playing && !m_stream)
            openStream();
    } else if (!PA_CONTEXT_IS_GOOD(state) && m_playing) {
        finishLater(m_generation, QStringLiteral("the sound server cannot be reached"), false);
    }
}

void KeyTonePlayer::openStream()
{
    const pa_sample_spec spec { PA_SAMPLE_S16NE, uint32_t(DtmfTone::sampleRate), 1 };
    m_stream = pa_stream_new(m_context, "Key tone", &spec, nullptr);
    if (!m_stream) {
        log.w(this, QStringLiteral("play: the key tone's stream cannot be made"));
        finish();
        return;
    }
    pa_stream_set_state_callback(
        m_stream, [](pa_stream *, void *self) { static_cast<KeyTonePlayer *>(self)->onStreamState(); }, this);
    // The whole tone is written at once (the server keeps it); the stream asks for a short
    // latency so that a sound card that can start at once does, instead of after its idle
    // buffering.
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(pa_usec_to_bytes(30 * PA_USEC_PER_MSEC, &spec));
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    const QByteArray device = m_device.toUtf8();
    const auto flags = pa_stream_flags_t(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(
            m_stream, device.isEmpty() ? nullptr : device.constData(), &attributes, flags, nullptr, nullptr)
        < 0) {
        log.w(this, QStringLiteral("play: the key tone cannot be played"));
        finish();
    }
}

void KeyTonePlayer::onStreamState()
{
    const pa_stream_state_t state = pa_stream_get_state(m_stream);
    if (state == PA_STREAM_READY) {
        pa_stream_write(
            m_stream, m_samples.constData(), size_t(m_samples.size()), nullptr, 0, PA_SEEK_RELATIVE);
        // Ended when the server has played the last sample. A stream cut before that (a new
        // key, the player's end) cancels the operation, and this is never called.
        if (pa_operation *operation = pa_stream_drain(
                m_stream,
                [](pa_stream *stream, int success, void *self) {
                    auto *player = static_cast<KeyTonePlayer *>(self);
                    if (success && stream == player->m_stream)
                        player->finishLater(player->m_generation, QString(), true);
                },
                this))
            pa_operation_unref(operation);
    } else if (state == PA_STREAM_FAILED) {
        finishLater(m_generation,
            QString::fromUtf8(pa_strerror(pa_context_errno(m_context)))
                .prepend(QStringLiteral("the stream failed: ")),
            false);
    }
}

void KeyTonePlayer::finishLater(quint64 generation, const QString &failure, bool complete)
{
    QTimer::singleShot(0, this, [this, generation, failure, complete] {
        if (generation != m_generation || !m_playing)
            return;
        if (!failure.isEmpty())
            log.w(this, QStringLiteral("play: the key tone failed"), LogError(failure));
        finish(complete);
    });
}

void KeyTonePlayer::finish(bool complete)
{
    if (!std::exchange(m_playing, false))
        return;
    qint64 playedUs = complete ? toneUs() : 0;
    if (!complete && m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY) {
        pa_usec_t at = 0;
        if (pa_stream_get_time(m_stream, &at) == 0)
            playedUs = std::min(qint64(at), toneUs());
    }
    releaseStream();
    m_samples.clear();
    Q_EMIT toneFinished(std::exchange(m_key, QString()), playedUs);
}

void KeyTonePlayer::releaseStream()
{
    pa_stream *stream = std::exchange(m_stream, nullptr);
    if (!stream)
        return;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

} // namespace qv
