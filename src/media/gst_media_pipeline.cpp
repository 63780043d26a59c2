// The GStreamer pipeline of one call: built step by step, torn down completely.

#include "app/app_logs.h"
#include "media/gst_media_shared.h"
#include "media/native/voice_processing.h"

#include <QRandomGenerator>
#include <QUrl>

#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace qv {

using namespace gst_media;

namespace {

constexpr auto kFirstAudioPoll = std::chrono::milliseconds(10);
// G.711 packets of 20 ms, as telephones send them (the payloader would fill its MTU).
constexpr guint64 kG711PacketTime = 20 * GST_MSECOND;
constexpr int kOpusSamplesPerMs = 48;
constexpr int kOpusBitrate = 48000;

std::atomic<int> g_livePipelines { 0 };
// What the speaker's stream holds (its PulseAudio buffer) while the echo canceller runs: the
// speaker plays the audio as it comes, so what it is handed is played that much later, which the
// canceller is told (the sink's own ring buffer does not say; at its default of 200 ms the
// canceller's delay finding fell short: 25-28 dB of echo return loss against 51).
constexpr int kSpeakerBufferMs = 60;
// Beyond this a captured buffer's age is no timing the canceller can use (a process that stood
// still; the canceller takes no more than 500 ms in all).
constexpr int kMostCapturedAgoMs = 400;

// The far end's audio waiting for the speaker (PlayoutKeeper), in µs: this much beside the
// speaker's own buffer rides out the network's jitter and the speaker's thread being late;
constexpr gint64 kPlayoutTarget = 60000;
// a window whose every packet waited this much longer has the excess dropped;
constexpr gint64 kPlayoutExcess = 40000;
// one whose packets all went straight on (the speaker took each at once: its buffer was running
// dry) gets the target's worth of silence in front of the speaker's next audio.
constexpr gint64 kPlayoutDry = 5000;
constexpr gint64 kPlayoutWindow = 500000;
constexpr quint64 kArrivalTimeMask = (quint64(1) << 48) - 1;

GstElement *makeElement(const char *factory, const char *name = nullptr)
{
    GstElement *element = gst_element_factory_make(factory, name);
    if (!element)
        throw std::runtime_error(std::string("GStreamer element missing: ") + factory);
    return element;
}

bool isLoopbackHost(const QString &hostAndPort)
{
    return hostAndPort.startsWith(QStringLiteral("127.0.0.1"))
        || hostAndPort.startsWith(QStringLiteral("localhost"));
}

// "turn:host:port?transport=udp" with its credentials as webrtcbin takes it.
QString turnUri(const TurnServerConfig &turn, bool loopbackOnly)
{
    const qsizetype colon = turn.url.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return {};
    const QString scheme = turn.url.left(colon).toLower();
    if (scheme != QLatin1String("turn") && scheme != QLatin1String("turns"))
        return {};
    QString rest = turn.url.mid(colon + 1);
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    if (loopbackOnly && !isLoopbackHost(rest))
        return {};
    return scheme + QStringLiteral("://") + QString::fromLatin1(QUrl::toPercentEncoding(turn.username))
        + QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(turn.credential)) + QLatin1Char('@')
        + rest;
}

struct CodecElements
{
    const char *encoder;
    const char *payloader;
    const char *depayloader;
    const char *decoder;
};

CodecElements elementsOf(AudioCodecKind kind)
{
    switch (kind) {
    case AudioCodecKind::pcmu:
        return { "mulawenc", "rtppcmupay", "rtppcmudepay", "mulawdec" };
    case AudioCodecKind::pcma:
        return { "alawenc", "rtppcmapay", "rtppcmadepay", "alawdec" };
    case AudioCodecKind::opus:
        break;
    }
    return { "opusenc", "rtpopuspay", "rtpopusdepay", "opusdec" };
}

std::optional<AudioCodecKind> codecOfEncoding(const QString &encoding)
{
    if (encoding == QLatin1String("OPUS"))
        return AudioCodecKind::opus;
    if (encoding == QLatin1String("PCMU"))
        return AudioCodecKind::pcmu;
    if (encoding == QLatin1String("PCMA"))
        return AudioCodecKind::pcma;
    return std::nullopt;
}

// The probe's buffer made writable in place and mapped for writing; nullptr when it cannot be
// mapped. The caller unmaps the buffer returned.
GstBuffer *mapWritable(GstPadProbeInfo *info, GstMapInfo &map)
{
    GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return gst_buffer_map(buffer, &map, GST_MAP_READWRITE) ? buffer : nullptr;
}

// rtpdtmfsrc takes its clock from the caps downstream, which are the codec's. Events agreed
// at another rate (8 kHz beside Opus for most phones) count their timestamps and durations in
// their own clock: each payload type of the stream keeps its own, as RFC 4733 reads the
// durations and as a relay that reads the events (rtpengine) expects.
GstPadProbeReturn onEventClock(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    const SharedPtr &shared = sharedOf(data);
    const quint64 events = quint64(shared->eventClockRate.load());
    const quint64 codec = quint64(shared->codecClockRate.load());
    if (events == 0 || events == codec)
        return GST_PAD_PROBE_OK;
    GstMapInfo map;
    GstBuffer *buffer = mapWritable(info, map);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    constexpr gsize kFixedHeader = 12;
    const gsize header = map.size >= kFixedHeader ? kFixedHeader + 4 * gsize(map.data[0] & 0x0f) : 0;
    const auto scale = [&](guint8 *at, int bytes) {
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | at[i];
        value = value * events / codec;
        for (int i = bytes - 1; i >= 0; --i, value >>= 8)
            at[i] = guint8(value);
    };
    // the timestamp, and the event's duration (the third and fourth bytes of its payload)
    if (header > 0 && !(map.data[0] & 0x10) && map.size >= header + 4) {
        scale(map.data + 4, 4);
        scale(map.data + header + 2, 2);
    }
    gst_buffer_unmap(buffer, &map);
    return GST_PAD_PROBE_OK;
}

void holdSpeakerBuffer(GstElement *sink)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "buffer-time")
        && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "latency-time"))
        g_object_set(
            sink, "buffer-time", gint64(kSpeakerBufferMs) * 1000, "latency-time", gint64(10000), nullptr);
}

void onSpeakerMade(GstBin *, GstElement *sink, gpointer)
{
    holdSpeakerBuffer(sink);
}

int rateOf(GstPad *pad)
{
    int rate = 0;
    if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
        if (gst_caps_get_size(caps) > 0)
            gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate);
        gst_caps_unref(caps);
    }
    return rate;
}

// How long ago the last sample of a captured buffer was recorded (ms): its timestamp against
// the pipeline's clock. A microphone thread that wakes late (a loaded machine) takes several
// buffers at once, recorded tens of milliseconds apart, which the speaker's delay alone would
// have the canceller line up with the same moment of the speaker's audio.
int capturedAgoMs(GstPad *pad, GstBuffer *buffer)
{
    if (!GST_BUFFER_PTS_IS_VALID(buffer))
        return 0;
    GstElement *element = gst_pad_get_parent_element(pad);
    if (!element)
        return 0;
    gint64 ago = 0;
    if (GstClock *clock = gst_element_get_clock(element)) {
        const GstClockTime now = gst_clock_get_time(clock);
        const GstClockTime base = gst_element_get_base_time(element);
        const GstClockTime end = GST_BUFFER_PTS(buffer)
            + (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
        if (now > base + end)
            ago = gint64((now - base - end) / GST_MSECOND);
        gst_object_unref(clock);
    }
    gst_object_unref(element);
    return int(std::min<gint64>(ago, kMostCapturedAgoMs));
}

// The microphone's audio through the call's echo cancellation, noise suppression and gain
// control, in place.
GstPadProbeReturn processCaptured(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    const SharedPtr &shared = sharedOf(data);
    const int rate = rateOf(pad);
    if (rate <= 0)
        return GST_PAD_PROBE_OK;
    std::lock_guard lock(shared->voiceMutex);
    if (shared->voiceOff)
        return GST_PAD_PROBE_OK;
    if (!shared->voice || shared->voiceRate != rate) {
        shared->voice = std::make_unique<native::VoiceProcessing>(rate, shared->voiceDevices);
        shared->voice->setDelayFixed(); // (the speaker's buffer, as it is handed the audio)
        shared->voice->setEchoCancellation(shared->echoCancel);
        shared->voiceRate = rate;
    }
    if (!shared->voice->isWorking())
        return GST_PAD_PROBE_OK;
    GstMapInfo map;
    GstBuffer *buffer = mapWritable(info, map);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    shared->voice->processCaptured(reinterpret_cast<std::int16_t *>(map.data), int(map.size / 2),
        kSpeakerBufferMs + capturedAgoMs(pad, buffer));
    gst_buffer_unmap(buffer, &map);
    return GST_PAD_PROBE_OK;
}

// What the speaker is handed: the echo canceller's reference.
GstPadProbeReturn handPlayed(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    const SharedPtr &shared = sharedOf(data);
    const int rate = rateOf(pad);
    std::lock_guard lock(shared->voiceMutex);
    if (shared->voiceOff || !shared->voice || shared->voiceRate != rate)
        return GST_PAD_PROBE_OK;
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    shared->voice->played(reinterpret_cast<const std::int16_t *>(map.data), int(map.size / 2));
    gst_buffer_unmap(buffer, &map);
    return GST_PAD_PROBE_OK;
}

GstCaps *monoSamplesCaps()
{
    return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "channels", G_TYPE_INT, 1,
        "layout", G_TYPE_STRING, "interleaved", nullptr);
}

// The decoded-audio counter on the decoder's output.
GstPadProbeReturn countDecoded(GstPad *, GstPadProbeInfo *, gpointer data)
{
    sharedOf(data)->decoded.fetch_add(1);
    return GST_PAD_PROBE_OK;
}

// The sequence number of an RTP packet, or -1.
int sequenceOf(GstBuffer *buffer)
{
    guint8 header[4];
    if (gst_buffer_extract(buffer, 0, header, sizeof header) != sizeof header || (header[0] >> 6) != 2)
        return -1;
    return (header[2] << 8) | header[3];
}

// A packet reaches the jitter buffer.
GstPadProbeReturn noteArrival(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    const int sequence = sequenceOf(GST_PAD_PROBE_INFO_BUFFER(info));
    if (sequence < 0)
        return GST_PAD_PROBE_OK;
    PlayoutKeeper &keeper = sharedOf(data)->playout;
    keeper.arrivals[std::size_t(sequence) % keeper.arrivals.size()]
        = (quint64(sequence) << 48) | (quint64(g_get_monotonic_time()) & kArrivalTimeMask);
    return GST_PAD_PROBE_OK;
}

// A received packet on its way from the jitter buffer to the depayloader: how long it waited
// there keeps the playout near its target (PlayoutKeeper).
GstPadProbeReturn keepPlayout(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    const SharedPtr &shared = sharedOf(data);
    PlayoutKeeper &keeper = shared->playout;
    const int sequence = sequenceOf(GST_PAD_PROBE_INFO_BUFFER(info));
    if (sequence < 0)
        return GST_PAD_PROBE_OK;
    const quint64 arrival = keeper.arrivals[std::size_t(sequence) % keeper.arrivals.size()].load();
    if (int(arrival >> 48) != sequence || arrival == 0)
        return GST_PAD_PROBE_OK;
    const gint64 now = g_get_monotonic_time();
    const gint64 waited = std::max<gint64>(0, (now - gint64(arrival & kArrivalTimeMask)));
    if (keeper.trimming) {
        // what waited beyond the target goes at once: one cut rather than a slow drift back
        if (waited > kPlayoutTarget) {
            keeper.droppedPackets.fetch_add(1);
            return GST_PAD_PROBE_DROP;
        }
        keeper.trimming = false;
        keeper.windowStart = -1;
    }
    if (keeper.windowStart < 0) {
        keeper.windowStart = now;
        keeper.leastWait = waited;
        keeper.mostWait = waited;
        return GST_PAD_PROBE_OK;
    }
    keeper.leastWait = std::min(keeper.leastWait, waited);
    keeper.mostWait = std::max(keeper.mostWait, waited);
    if (now - keeper.windowStart < kPlayoutWindow)
        return GST_PAD_PROBE_OK;
    keeper.windowStart = -1;
    if (keeper.leastWait > kPlayoutTarget + kPlayoutExcess) {
        keeper.trimming = true;
        if (waited > kPlayoutTarget) {
            keeper.droppedPackets.fetch_add(1);
            return GST_PAD_PROBE_DROP;
        }
        keeper.trimming = false;
    } else if (keeper.mostWait < kPlayoutDry) {
        keeper.owedSilenceMs = int(kPlayoutTarget / 1000);
        keeper.silences.fetch_add(1);
    }
    return GST_PAD_PROBE_OK;
}

// Every jitter buffer of webrtcbin notes when its packets arrive (once each).
void watchArrivals(GstElement *webrtc, const SharedPtr &shared)
{
    GstIterator *elements = gst_bin_iterate_recurse(GST_BIN(webrtc));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto *element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory *factory = gst_element_get_factory(element);
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "rtpjitterbuffer") == 0
            && !g_object_get_data(G_OBJECT(element), "qv-arrivals")) {
            g_object_set_data(G_OBJECT(element), "qv-arrivals", GINT_TO_POINTER(1));
            if (GstPad *in = gst_element_get_static_pad(element, "sink")) {
                gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, noteArrival, newShared(shared), freeShared);
                gst_object_unref(in);
            }
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
}

// The bytes of one sample of one channel for the signed and float formats, whose silence is
// all zeros; 0 for the others.
int silentSampleBytes(const char *format)
{
    if (!format)
        return 0;
    const QByteArray name(format);
    if (name.startsWith("S16"))
        return 2;
    if (name.startsWith("S24_32") || name.startsWith("S32") || name.startsWith("F32"))
        return 4;
    if (name.startsWith("S24"))
        return 3;
    if (name.startsWith("F64"))
        return 8;
    return 0;
}

// The silence the playout owes goes in front of the speaker's next audio (before the echo
// canceller's reference is taken, which then holds it too).
GstPadProbeReturn payOwedSilence(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    PlayoutKeeper &keeper = sharedOf(data)->playout;
    if (keeper.owedSilenceMs.load() == 0)
        return GST_PAD_PROBE_OK;
    const int ms = keeper.owedSilenceMs.exchange(0);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        return GST_PAD_PROBE_OK;
    int rate = 0;
    int channels = 0;
    int width = 0;
    if (gst_caps_get_size(caps) > 0) {
        const GstStructure *structure = gst_caps_get_structure(caps, 0);
        gst_structure_get_int(structure, "rate", &rate);
        gst_structure_get_int(structure, "channels", &channels);
        width = silentSampleBytes(gst_structure_get_string(structure, "format"));
    }
    gst_caps_unref(caps);
    if (rate <= 0 || channels <= 0 || width == 0 || ms <= 0)
        return GST_PAD_PROBE_OK;
    const gsize bytes = gsize(rate) * gsize(ms) / 1000 * gsize(channels) * gsize(width);
    GstBuffer *audio = GST_PAD_PROBE_INFO_BUFFER(info);
    GstBuffer *silence = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    if (!silence)
        return GST_PAD_PROBE_OK;
    gst_buffer_memset(silence, 0, 0, bytes);
    gst_buffer_copy_into(silence, audio, GST_BUFFER_COPY_METADATA, 0, gsize(-1));
    if (GST_BUFFER_DURATION_IS_VALID(audio))
        GST_BUFFER_DURATION(silence) = GST_BUFFER_DURATION(audio) + GstClockTime(ms) * GST_MSECOND;
    GST_PAD_PROBE_INFO_DATA(info) = gst_buffer_append(silence, audio);
    return GST_PAD_PROBE_OK;
}

// webrtcbin exposes a received stream: decode it to the speaker, hand events to the depayloader.
void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data)
{
    const SharedPtr &shared = sharedOf(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    QString encoding;
    if (caps && gst_caps_get_size(caps) > 0) {
        encoding
            = QString::fromUtf8(gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name"))
                  .toUpper();
    }
    if (caps)
        gst_caps_unref(caps);

    QString outputDevice;
    {
        std::lock_guard lock(shared->playMutex);
        outputDevice = shared->outputDevice;
    }
    std::vector<GstElement *> chain;
    GstElement *decoder = nullptr;
    GstElement *valve = nullptr;
    if (encoding == QLatin1String("TELEPHONE-EVENT")) {
        chain.push_back(gst_element_factory_make("rtpdtmfdepay", nullptr));
        GstElement *sink = gst_element_factory_make("fakesink", nullptr);
        if (sink)
            g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        chain.push_back(sink);
    } else if (const auto codec = codecOfEncoding(encoding)) {
        const CodecElements names = elementsOf(*codec);
        chain.push_back(gst_element_factory_make(names.depayloader, nullptr));
        decoder = gst_element_factory_make(names.decoder, nullptr);
        chain.push_back(decoder);
        chain.push_back(gst_element_factory_make("audioconvert", nullptr));
        chain.push_back(gst_element_factory_make("audioresample", nullptr));
        valve = gst_element_factory_make("valve", nullptr);
        chain.push_back(valve);
        GstElement *sink = nullptr;
        if (shared->testAudio) {
            sink = gst_element_factory_make("fakesink", nullptr);
            if (sink)
                g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        } else if (!outputDevice.isEmpty()) {
            sink = gst_element_factory_make("pulsesink", nullptr);
            if (sink)
                g_object_set(sink, "device", outputDevice.toUtf8().constData(), nullptr);
        } else {
            sink = gst_element_factory_make("autoaudiosink", nullptr);
        }
        // The jitter buffer paces the audio; the speaker plays it as it comes. A peer that
        // stops its RTP clock while it holds (baresip does) resumes with timestamps from
        // before the hold, and a sink keeping to the clock dropped all of them as late.
        if (sink && !shared->testAudio)
            g_object_set(sink, "sync", FALSE, nullptr);
        // what the speaker is handed is the echo canceller's reference, in the canceller's form
        bool voiceWanted = false;
        {
            std::lock_guard lock(shared->voiceMutex);
            voiceWanted = shared->voiceWanted;
        }
        if (voiceWanted) {
            GstElement *reference = gst_element_factory_make("capsfilter", nullptr);
            if (reference) {
                GstCaps *caps = monoSamplesCaps();
                g_object_set(reference, "caps", caps, nullptr);
                gst_caps_unref(caps);
                GstPad *handed = gst_element_get_static_pad(reference, "src");
                gst_pad_add_probe(
                    handed, GST_PAD_PROBE_TYPE_BUFFER, handPlayed, newShared(shared), freeShared);
                gst_object_unref(handed);
            }
            chain.push_back(reference);
            if (sink && !outputDevice.isEmpty())
                holdSpeakerBuffer(sink);
            else if (sink && GST_IS_BIN(sink)) // the automatic sink makes the device's sink later
                g_signal_connect(sink, "element-added", G_CALLBACK(onSpeakerMade), nullptr);
        }
        chain.push_back(sink);
    } else {
        g_warning("webrtc: a received stream of %s is not played", qPrintable(encoding));
        return;
    }

    GstElement *pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
    if (!pipeline) {
        for (GstElement *e : chain) {
            if (e)
                gst_object_unref(e);
        }
        return;
    }
    for (GstElement *element : chain) {
        if (!element) {
            for (GstElement *e : chain) {
                if (e && !GST_OBJECT_PARENT(e))
                    gst_object_unref(e);
            }
            gst_object_unref(pipeline);
            return;
        }
    }
    for (GstElement *element : chain) {
        gst_bin_add(GST_BIN(pipeline), element);
    }
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        gst_element_link(chain[i], chain[i + 1]);
    for (GstElement *element : chain)
        gst_element_sync_state_with_parent(element);
    if (valve && !shared->testAudio) {
        GstPad *played = gst_element_get_static_pad(valve, "sink");
        gst_pad_add_probe(played, GST_PAD_PROBE_TYPE_BUFFER, payOwedSilence, newShared(shared), freeShared);
        gst_object_unref(played);
        watchArrivals(webrtc, shared);
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, keepPlayout, newShared(shared), freeShared);
    }
    if (valve) {
        std::lock_guard lock(shared->playMutex);
        shared->playValve = valve;
        g_object_set(valve, "drop", shared->playDrop ? TRUE : FALSE, nullptr);
    }
    if (decoder) {
        GstPad *decoded = gst_element_get_static_pad(decoder, "src");
        gst_pad_add_probe(decoded, GST_PAD_PROBE_TYPE_BUFFER, countDecoded, newShared(shared), freeShared);
        gst_object_unref(decoded);
    }
    GstPad *sinkPad = gst_element_get_static_pad(chain.front(), "sink");
    if (gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK)
        g_warning("webrtc: could not link the received %s stream", qPrintable(encoding));
    gst_object_unref(sinkPad);
    gst_object_unref(pipeline);
}

} // namespace

int GstMediaSession::livePipelines()
{
    return g_livePipelines.load();
}

void GstMediaSession::buildPipeline(const AudioCodec &codec, TelephoneEventFormat events)
{
    m_codec = codec;
    m_pipeline = gst_pipeline_new(nullptr);
    g_livePipelines.fetch_add(1);
    g_object_weak_ref(
        G_OBJECT(m_pipeline), [](gpointer, GObject *) { g_livePipelines.fetch_sub(1); }, nullptr);
    try {
        GstElement *capture = addCapture();
        GstElement *sendChain = addEncoder(capture, codec, events);
        addWebrtc(sendChain);
    } catch (...) {
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        m_webrtc = nullptr;
        m_sendValve = nullptr;
        m_sendSilence = nullptr;
        m_dtmfSource = nullptr;
        m_opusEncoder = nullptr;
        m_testSource = nullptr;
        m_voiceProcessing = nullptr;
        throw;
    }
    setUpIce();
    connectIceSignals();
    connectReceiveSide();
    watchBus();
    watchFirstAudio();

    applyFlow();
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw std::runtime_error("the audio pipeline does not start (no audio device?)");
}

GstElement *GstMediaSession::addCapture()
{
    GstElement *source = nullptr;
    if (m_config.testAudio) {
        source = makeElement("audiotestsrc");
        g_object_set(source, "is-live", TRUE, "volume", 0.3, nullptr);
        m_testSource = source;
    } else if (!m_options.inputDeviceId.isEmpty()) {
        source = makeElement("pulsesrc");
        g_object_set(source, "device", m_options.inputDeviceId.toUtf8().constData(), nullptr);
    } else {
        source = makeElement("autoaudiosrc");
    }
    gst_bin_add(GST_BIN(m_pipeline), source);
    GstElement *convert = makeElement("audioconvert");
    gst_bin_add(GST_BIN(m_pipeline), convert);
    GstElement *resample = makeElement("audioresample");
    gst_bin_add(GST_BIN(m_pipeline), resample);
    m_sendValve = makeElement("valve");
    gst_bin_add(GST_BIN(m_pipeline), m_sendValve);
    // A held call goes on sending, silence in place of the microphone.
    m_sendSilence = makeElement("volume");
    gst_bin_add(GST_BIN(m_pipeline), m_sendSilence);
    GstElement *processing = m_config.testAudio || !m_config.voiceProcessing ? nullptr : addVoiceProcessing();
    const bool linked = processing
        ? gst_element_link_many(source, convert, resample, processing, m_sendValve, m_sendSilence, nullptr)
        : gst_element_link_many(source, convert, resample, m_sendValve, m_sendSilence, nullptr);
    if (!linked)
        throw std::runtime_error("could not link the audio source");
    return m_sendSilence;
}

GstElement *GstMediaSession::addVoiceProcessing()
{
    // The engine of our own's processing on the microphone's buffers, with what the speaker is
    // handed as the reference, in step (VoiceProcessing). Not GStreamer's webrtcdsp: its probe
    // takes the reference's timestamps for when it was played, and the speaker plays as the
    // audio comes (see onPadAdded), so it never lined the two up and cancelled nothing.
    m_voiceProcessing = makeElement("capsfilter");
    GstCaps *caps = monoSamplesCaps();
    g_object_set(m_voiceProcessing, "caps", caps, nullptr);
    gst_caps_unref(caps);
    const QString speaker = outputDevice();
    {
        std::lock_guard lock(m_shared->voiceMutex);
        m_shared->voiceWanted = true;
        // a sink's monitor as the microphone (another program's sound) has no room to cancel echo from
        m_shared->echoCancel = !m_options.inputDeviceId.endsWith(QLatin1String(".monitor"));
        m_shared->voiceDevices = (m_options.inputDeviceId + QStringLiteral("\n") + speaker).toStdString();
    }
    GstPad *captured = gst_element_get_static_pad(m_voiceProcessing, "src");
    gst_pad_add_probe(captured, GST_PAD_PROBE_TYPE_BUFFER, processCaptured, newShared(m_shared), freeShared);
    gst_object_unref(captured);
    gst_bin_add(GST_BIN(m_pipeline), m_voiceProcessing);
    return m_voiceProcessing;
}

GstElement *GstMediaSession::addEncoder(
    GstElement *capture, const AudioCodec &codec, TelephoneEventFormat events)
{
    const guint ssrc = QRandomGenerator::global()->generate();
    const CodecElements names = elementsOf(codec.kind);
    GstElement *encoder = makeElement(names.encoder);
    gst_bin_add(GST_BIN(m_pipeline), encoder);
    if (codec.kind == AudioCodecKind::opus) {
        // Opus's general-audio mode at 48 kbit/s, as baresip encodes (at its automatic 51 kbit/s
        // for mono): about 7 % cheaper per call than the speech mode at 64 kbit/s, and at this
        // rate speech is as clear.
        gst_util_set_object_arg(G_OBJECT(encoder), "audio-type", "generic");
        g_object_set(encoder, "bitrate", gint(kOpusBitrate), nullptr);
        m_opusEncoder = encoder;
        setOpusFrame(m_opusFrameMs);
    }
    GstElement *payloader = makeElement(names.payloader);
    gst_bin_add(GST_BIN(m_pipeline), payloader);
    g_object_set(payloader, "pt", guint(codec.payload), "ssrc", ssrc, nullptr);
    if (codec.kind != AudioCodecKind::opus)
        g_object_set(payloader, "max-ptime", gint64(kG711PacketTime), "ptime-multiple",
            gint64(kG711PacketTime), nullptr);
    if (!gst_element_link_many(capture, encoder, payloader, nullptr))
        throw std::runtime_error("could not link the encoder");

    m_dtmfSource = makeElement("rtpdtmfsrc");
    gst_bin_add(GST_BIN(m_pipeline), m_dtmfSource);
    g_object_set(m_dtmfSource, "ssrc", ssrc, nullptr);
    m_shared->codecClockRate = codec.clockRate();
    useTelephoneEvents(events);
    GstElement *mux = makeElement("rtpdtmfmux");
    gst_bin_add(GST_BIN(m_pipeline), mux);
    g_object_set(mux, "ssrc", ssrc, nullptr);
    // Pins the codec's caps in front of webrtcbin so that the SDP offers the codec while the
    // stream also carries telephone-events (a capsfilter would fail to negotiate).
    GstElement *pin = makeElement("capssetter");
    gst_bin_add(GST_BIN(m_pipeline), pin);
    GstCaps *caps = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name",
        G_TYPE_STRING, codec.encodingName().toLatin1().constData(), "payload", G_TYPE_INT, codec.payload,
        "clock-rate", G_TYPE_INT, codec.clockRate(), "ssrc", G_TYPE_UINT, ssrc, nullptr);
    if (codec.kind == AudioCodecKind::opus)
        gst_caps_set_simple(caps, "encoding-params", G_TYPE_STRING, "2", nullptr);
    g_object_set(pin, "caps", caps, "replace", TRUE, "join", FALSE, nullptr);
    gst_caps_unref(caps);

    GstPad *muxAudio = gst_element_request_pad_simple(mux, "sink_%u");
    GstPad *muxEvents = gst_element_request_pad_simple(mux, "priority_sink_%u");
    GstPad *payloaderSrc = gst_element_get_static_pad(payloader, "src");
    GstPad *dtmfSrc = gst_element_get_static_pad(m_dtmfSource, "src");
    gst_pad_add_probe(dtmfSrc, GST_PAD_PROBE_TYPE_BUFFER, onEventClock, newShared(m_shared), freeShared);
    const bool muxLinked = gst_pad_link(payloaderSrc, muxAudio) == GST_PAD_LINK_OK
        && gst_pad_link(dtmfSrc, muxEvents) == GST_PAD_LINK_OK;
    gst_object_unref(payloaderSrc);
    gst_object_unref(dtmfSrc);
    gst_object_unref(muxAudio);
    gst_object_unref(muxEvents);
    if (!muxLinked || !gst_element_link(mux, pin))
        throw std::runtime_error("could not link the event mixer");
    return pin;
}

void GstMediaSession::useTelephoneEvents(TelephoneEventFormat events)
{
    m_shared->eventClockRate = events.clockRate;
    // rtpdtmfsrc takes a new payload type at its next event
    if (m_dtmfSource)
        g_object_set(m_dtmfSource, "pt", guint(events.payload), nullptr);
}

void GstMediaSession::setOpusFrame(int ms)
{
    m_opusFrameMs = ms;
    if (!m_opusEncoder)
        return; // G.711 keeps its 20 ms packets
    gst_util_set_object_arg(G_OBJECT(m_opusEncoder), "frame-size", QByteArray::number(ms).constData());
    // The test tone comes in buffers of one frame: no buffer is split across frames and the
    // source wakes once per packet.
    if (m_testSource)
        g_object_set(m_testSource, "samplesperbuffer", gint(kOpusSamplesPerMs * ms), nullptr);
}

void GstMediaSession::addWebrtc(GstElement *sendChain)
{
    m_webrtc = makeElement("webrtcbin");
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
    gst_util_set_object_arg(G_OBJECT(m_webrtc), "bundle-policy", "max-bundle");
    g_object_set(m_webrtc, "latency", guint(m_config.latencyMs), nullptr);
    if (m_options.relayOnly)
        gst_util_set_object_arg(G_OBJECT(m_webrtc), "ice-transport-policy", "relay");
    GstPad *webrtcSink = gst_element_request_pad_simple(m_webrtc, "sink_%u");
    GstPad *chainSrc = gst_element_get_static_pad(sendChain, "src");
    const bool linked = gst_pad_link(chainSrc, webrtcSink) == GST_PAD_LINK_OK;
    gst_object_unref(chainSrc);
    gst_object_unref(webrtcSink);
    if (!linked)
        throw std::runtime_error("could not link webrtcbin");
}

void GstMediaSession::setUpIce()
{
    if (m_config.loopbackOnly) {
        GObject *ice = nullptr;
        g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
        if (ice) {
            NiceAgent *agent = nullptr;
            g_object_get(ice, "agent", &agent, nullptr);
            if (agent) {
                QStringList addresses { QStringLiteral("127.0.0.1") };
                addresses += m_config.extraLocalAddresses;
                for (const QString &text : addresses) {
                    NiceAddress address;
                    nice_address_init(&address);
                    if (nice_address_set_from_string(&address, text.trimmed().toLatin1().constData()))
                        nice_agent_add_local_address(agent, &address);
                }
                g_object_unref(agent);
            }
            g_object_unref(ice);
        }
    }
    for (const QString &stun : m_options.stunServers) {
        QString hostPort = stun.startsWith(QStringLiteral("stun:")) ? stun.mid(5) : stun;
        while (hostPort.startsWith(QLatin1Char('/')))
            hostPort.remove(0, 1);
        if (m_config.loopbackOnly && !isLoopbackHost(hostPort))
            continue;
        // webrtcbin takes one STUN server: the first of the list, which the agent's own leads.
        g_object_set(m_webrtc, "stun-server", ("stun://" + hostPort).toUtf8().constData(), nullptr);
        m_hostCandidatesOnly = false;
        break;
    }
    std::vector<TurnServerConfig> turns;
    if (m_options.turn)
        turns.push_back(*m_options.turn);
    for (const auto &turn : m_options.moreTurnServers)
        turns.push_back(turn);
    for (const auto &turn : turns) {
        const QString uri = turnUri(turn, m_config.loopbackOnly);
        if (uri.isEmpty())
            continue;
        gboolean added = FALSE;
        g_signal_emit_by_name(m_webrtc, "add-turn-server", uri.toUtf8().constData(), &added);
        if (!added)
            log.w(this, QStringLiteral("TURN server not taken: %1").arg(turn.url));
        else
            m_hostCandidatesOnly = false;
    }
}

void GstMediaSession::connectIceSignals()
{
    auto connectShared = [this](const char *signal, GCallback callback) {
        m_webrtcHandlers.push_back(g_signal_connect_data(
            m_webrtc, signal, callback, newShared(m_shared),
            [](gpointer data, GClosure *) { freeShared(data); }, GConnectFlags(0)));
    };
    connectShared(
        "notify::ice-gathering-state", G_CALLBACK(+[](GstElement *webrtc, GParamSpec *, gpointer data) {
            GstWebRTCICEGatheringState state;
            g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
            if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
                return;
            postToSession(sharedOf(data), [](GstMediaSession *session) {
                if (session->m_shared->gatheringWaiter)
                    session->m_shared->gatheringWaiter->finish(nullptr);
            });
        }));
    // webrtcbin reports gathering complete some 200 ms after the host candidates, which it
    // finds at once; without servers nothing else comes, so the first candidate (and a short
    // pause for the others of the same round) ends the wait.
    connectShared("on-ice-candidate", G_CALLBACK(+[](GstElement *, guint, gchar *, gpointer data) {
        postToSession(sharedOf(data), [](GstMediaSession *session) {
            ++session->m_localCandidates;
            if (session->m_gatheringMayEndEarly && session->m_shared->gatheringWaiter)
                finishAfterPause(session->m_shared->gatheringWaiter);
        });
    }));
    m_webrtcHandlers.push_back(g_signal_connect(m_webrtc, "notify::ice-connection-state",
        G_CALLBACK(+[](GstElement *webrtc, GParamSpec *, gpointer) {
            GstWebRTCICEConnectionState state;
            g_object_get(webrtc, "ice-connection-state", &state, nullptr);
            if (state != GST_WEBRTC_ICE_CONNECTION_STATE_FAILED)
                return;
            GstMessage *message = gst_message_new_application(GST_OBJECT(webrtc),
                gst_structure_new("qv-media-failure", "reason", G_TYPE_STRING, "ICE failed", nullptr));
            gst_element_post_message(webrtc, message);
        }),
        nullptr));
}

void GstMediaSession::connectReceiveSide()
{
    m_webrtcHandlers.push_back(g_signal_connect_data(
        m_webrtc, "pad-added", G_CALLBACK(onPadAdded), newShared(m_shared),
        [](gpointer data, GClosure *) { freeShared(data); }, GConnectFlags(0)));
}

void GstMediaSession::watchBus()
{
    // Runs on the thread that posts. A sync handler that drops a message owns it: without
    // the unref every message would keep its source, and with it the whole pipeline, alive.
    GstBusSyncHandler handler = [](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
        const SharedPtr &shared = sharedOf(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("media error");
            if (error)
                g_error_free(error);
            postToSession(shared, [text](GstMediaSession *session) { session->fail(text); });
            break;
        }
        case GST_MESSAGE_APPLICATION: {
            const GstStructure *s = gst_message_get_structure(message);
            if (s && gst_structure_has_name(s, "qv-media-failure")) {
                const QString text = QString::fromUtf8(gst_structure_get_string(s, "reason"));
                postToSession(shared, [text](GstMediaSession *session) { session->failAfterGrace(text); });
            }
            break;
        }
        case GST_MESSAGE_ELEMENT: {
            const GstStructure *s = gst_message_get_structure(message);
            GstElement *source = GST_ELEMENT(GST_MESSAGE_SRC(message));
            GstElementFactory *factory = source ? gst_element_get_factory(source) : nullptr;
            if (!s || !gst_structure_has_name(s, "dtmf-event") || !factory
                || g_strcmp0(GST_OBJECT_NAME(factory), "rtpdtmfdepay") != 0)
                break;
            gboolean start = TRUE;
            if (gst_structure_has_field(s, "start"))
                gst_structure_get_boolean(s, "start", &start);
            int number = -1;
            if (start && gst_structure_get_int(s, "number", &number))
                postToSession(shared, [number](GstMediaSession *session) { session->onDtmfEvent(number); });
            break;
        }
        default:
            break;
        }
        gst_message_unref(message);
        return GST_BUS_DROP;
    };
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, handler, newShared(m_shared), freeShared);
    gst_object_unref(bus);
}

void GstMediaSession::watchFirstAudio()
{
    // The first decoded buffer is reported from a light timer rather than from the
    // streaming thread for every buffer.
    m_firstAudioWatch.setInterval(kFirstAudioPoll);
    m_firstAudioWatch.disconnect();
    connect(&m_firstAudioWatch, &QTimer::timeout, this, [this] {
        if (m_shared->decoded.load() == 0)
            return;
        m_firstAudioWatch.stop();
        checkServerCanceller();
        if (!m_closed && !m_remoteAudioReported) {
            m_remoteAudioReported = true;
            Q_EMIT remoteAudioStarted();
        }
    });
    m_firstAudioWatch.start();
}

void GstMediaSession::checkServerCanceller()
{
    if (!m_voiceProcessing || !m_pipeline)
        return;
    // the PulseAudio source the microphone records from (pulsesrc, itself or inside autoaudiosrc)
    std::string source;
    GstIterator *elements = gst_bin_iterate_recurse(GST_BIN(m_pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto *element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory *factory = gst_element_get_factory(element);
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "pulsesrc") == 0) {
            gchar *device = nullptr;
            g_object_get(element, "current-device", &device, nullptr);
            source = device ? device : "";
            g_free(device);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    if (!native::isEchoCancellingSource(source, {}))
        return;
    {
        std::lock_guard lock(m_shared->voiceMutex);
        m_shared->voiceOff = true;
        m_shared->voice.reset();
    }
    log.i(this,
        QStringLiteral(
            "the sound server cancels echo on the microphone (%1): the call's own echo cancellation, "
            "noise suppression and gain control stay off")
            .arg(QString::fromStdString(source)));
}

QString GstMediaSession::outputDevice() const
{
    std::lock_guard lock(m_shared->playMutex);
    return m_shared->outputDevice;
}

void GstMediaSession::moveDevices(const QString &input, const QString &output)
{
    {
        std::lock_guard lock(m_shared->playMutex);
        m_shared->outputDevice = output;
    }
    if (!m_pipeline || m_config.testAudio)
        return;
    // The sound server moves the streams (pulsesrc and pulsesink take a new device while they
    // play, themselves or inside the automatic source and sink); an empty choice, the server's
    // default, leaves a stream where it is.
    GstIterator *elements = gst_bin_iterate_recurse(GST_BIN(m_pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto *element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory *factory = gst_element_get_factory(element);
        const char *name = factory ? GST_OBJECT_NAME(factory) : "";
        if (g_strcmp0(name, "pulsesrc") == 0 && !input.isEmpty())
            g_object_set(element, "device", input.toUtf8().constData(), nullptr);
        else if (g_strcmp0(name, "pulsesink") == 0 && !output.isEmpty())
            g_object_set(element, "device", output.toUtf8().constData(), nullptr);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    if (!m_voiceProcessing)
        return;
    // The echo canceller starts again for the new pair (or takes up the one kept for it), at
    // the microphone's next buffer.
    std::lock_guard lock(m_shared->voiceMutex);
    m_shared->voice.reset();
    m_shared->echoCancel = !input.endsWith(QLatin1String(".monitor"));
    m_shared->voiceDevices = (input + QStringLiteral("\n") + output).toStdString();
    m_shared->voiceOff = native::isEchoCancellingSource(input.toStdString(), {});
}

void GstMediaSession::tearDownPipeline()
{
    m_firstAudioWatch.stop();
    if (!m_pipeline)
        return;
    // Nothing of webrtcbin reaches this session any more, then every element stops.
    for (const gulong handler : m_webrtcHandlers)
        g_signal_handler_disconnect(m_webrtc, handler);
    m_webrtcHandlers.clear();
    if (gst_element_set_state(m_pipeline, GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
        log.w(this, QStringLiteral("the audio pipeline did not stop cleanly"));
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    {
        std::lock_guard lock(m_shared->playMutex);
        m_shared->playValve = nullptr;
    }
    {
        std::lock_guard lock(m_shared->voiceMutex);
        m_shared->voice.reset();
    }
    const PlayoutKeeper &playout = m_shared->playout;
    if (playout.droppedPackets.load() > 0 || playout.silences.load() > 0)
        log.i(this,
            QStringLiteral("the far end's audio kept near its playout delay: %1 packets that waited too long "
                           "dropped, silence put in front of the speaker %2 times")
                .arg(playout.droppedPackets.load())
                .arg(playout.silences.load()));
    if (GST_OBJECT_REFCOUNT_VALUE(m_pipeline) > 1)
        log.w(this,
            QStringLiteral("the audio pipeline is still referenced (%1) after the call")
                .arg(GST_OBJECT_REFCOUNT_VALUE(m_pipeline) - 1));
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    m_webrtc = nullptr;
    m_sendValve = nullptr;
    m_sendSilence = nullptr;
    m_dtmfSource = nullptr;
    m_opusEncoder = nullptr;
    m_testSource = nullptr;
    m_voiceProcessing = nullptr;
}

} // namespace qv
