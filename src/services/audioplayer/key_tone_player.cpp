#include "services/audioplayer/key_tone_player.h"

#include "app/app_logs.h"
#include "services/audioplayer/dtmf_tone.h"

#include <QPointer>
#include <QTimer>

#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <utility>

namespace qv {

namespace {

// A pipeline that never reports its end (a sound server gone quiet) is cut after this much
// more than the tone's own length.
constexpr std::chrono::milliseconds kGrace { 2000 };

struct BusWatch
{
    QPointer<KeyTonePlayer> player;
    GstElement *pipeline = nullptr;
};

GstElement *makeElement(const char *factory)
{
    return gst_element_factory_make(factory, nullptr);
}

} // namespace

KeyTonePlayer::KeyTonePlayer(Sources sources, QObject *parent)
    : QObject(parent)
    , m_sources(std::move(sources))
{
    // GStreamer is started at the first key, not here: the dial pad is made with the main
    // page, and a session that never types a number need not carry GStreamer's registry and
    // plugins (a few megabytes).
}

KeyTonePlayer::~KeyTonePlayer()
{
    if (!m_pipeline)
        return;
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_remove_watch(bus);
    gst_object_unref(bus);
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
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
    const QString device = m_sources.outputDevice ? m_sources.outputDevice() : QString();
    // gst_init is idempotent and takes its own lock.
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);

    GstElement *pipeline = gst_pipeline_new("key-tone");
    GstElement *source = makeElement("appsrc");
    GstElement *convert = makeElement("audioconvert");
    GstElement *resample = makeElement("audioresample");
    GstElement *sink = makeElement("pulsesink");
    if (sink && !device.isEmpty())
        g_object_set(sink, "device", device.toUtf8().constData(), nullptr);
    if (!sink)
        sink = makeElement("autoaudiosink");
    if (!source || !convert || !resample || !sink) {
        for (GstElement *element : { source, convert, resample, sink }) {
            if (element)
                gst_object_unref(element);
        }
        gst_object_unref(pipeline);
        log.w(this, QStringLiteral("play: the key tone's elements are missing"));
        return;
    }
    GstCaps *caps
        = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, GST_AUDIO_NE(S16), "rate", G_TYPE_INT,
            DtmfTone::sampleRate, "channels", G_TYPE_INT, 1, "layout", G_TYPE_STRING, "interleaved", nullptr);
    g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(pipeline), source, convert, resample, sink, nullptr);
    gst_element_link_many(source, convert, resample, sink, nullptr);

    const QByteArray samples = DtmfTone::samples(key, volume);
    GstBuffer *buffer = gst_buffer_new_memdup(samples.constData(), gsize(samples.size()));
    GST_BUFFER_PTS(buffer) = 0;
    GST_BUFFER_DURATION(buffer) = GST_MSECOND * guint64(DtmfTone::length.count());
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
    gst_app_src_end_of_stream(GST_APP_SRC(source));

    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_add_watch_full(
        bus, G_PRIORITY_DEFAULT,
        [](GstBus *, GstMessage *message, gpointer data) -> gboolean {
            const auto *watch = static_cast<BusWatch *>(data);
            const GstMessageType type = GST_MESSAGE_TYPE(message);
            if (type != GST_MESSAGE_EOS && type != GST_MESSAGE_ERROR)
                return TRUE;
            QString detail;
            if (type == GST_MESSAGE_ERROR) {
                GError *error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                detail = QString::fromUtf8(error ? error->message : "");
                g_clear_error(&error);
            }
            if (QPointer<KeyTonePlayer> player = watch->player) {
                GstElement *pipeline = watch->pipeline;
                const bool failed = type == GST_MESSAGE_ERROR;
                // Handled outside the watch: ending the tone removes this watch.
                QTimer::singleShot(0, player, [player, pipeline, failed, detail] {
                    if (player)
                        player->onBusMessage(pipeline, failed, detail);
                });
            }
            return TRUE;
        },
        new BusWatch { this, pipeline }, [](gpointer data) { delete static_cast<BusWatch *>(data); });
    gst_object_unref(bus);

    m_pipeline = pipeline;
    m_key = name;
    const quint64 generation = ++m_generation;
    QTimer::singleShot(DtmfTone::length + kGrace, this, [this, generation] {
        if (generation == m_generation && m_pipeline) {
            log.w(this, QStringLiteral("play: the key tone did not end in time"));
            finish();
        }
    });
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        log.w(this, QStringLiteral("play: the key tone cannot be played (no sound server?)"));
        finish();
        return;
    }
    Q_EMIT toneStarted(name, device, volume);
}

void KeyTonePlayer::onBusMessage(GstElement *pipeline, bool error, const QString &detail)
{
    if (pipeline != m_pipeline)
        return;
    if (error)
        log.w(this, QStringLiteral("play: the key tone failed"), LogError(detail));
    finish();
}

void KeyTonePlayer::finish()
{
    GstElement *pipeline = std::exchange(m_pipeline, nullptr);
    if (!pipeline)
        return;
    gint64 position = 0;
    if (!gst_element_query_position(pipeline, GST_FORMAT_TIME, &position))
        position = 0;
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_remove_watch(bus);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    Q_EMIT toneFinished(std::exchange(m_key, QString()), qint64(position / GST_USECOND));
}

} // namespace qv
