#include "media/gst_media_session.h"

#include "app/app_logs.h"
#include "media/gst_signal_waiter.h"
#include "media/media_device_selection.h"
#include "media/sdp_text.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

#include <mutex>
#include <stdexcept>

namespace qv {

GstSignalWaiter::~GstSignalWaiter()
{
    if (reply)
        gst_structure_free(reply);
}

void GstSignalWaiter::finish(GstStructure *value)
{
    if (finished) {
        if (value)
            gst_structure_free(value);
        return;
    }
    finished = true;
    reply = value;
    Q_EMIT done();
}

/// What the GStreamer threads may touch. The session pointer is read only on the Qt thread.
struct GstMediaSession::Shared
{
    QPointer<GstMediaSession> session;
    QPointer<GstSignalWaiter> gatheringWaiter;
    std::atomic<quint64> decoded { 0 };
    std::atomic<bool> firstDecodedPosted { false };
    bool testAudio = false;
    QString outputDevice;

    std::mutex playMutex;
    GstElement *playValve = nullptr; // owned by the pipeline
    bool playDrop = false;
};

namespace {

constexpr auto kPromiseTimeout = std::chrono::milliseconds(5000);
constexpr auto kHostCandidatesPause = std::chrono::milliseconds(20);
const char kTones[] = "0123456789*#ABCD";

using SharedPtr = std::shared_ptr<GstMediaSession::Shared>;

// Runs `call` on the Qt thread for a session that still exists.
template<class F> void postToSession(const SharedPtr &shared, F call)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared, call = std::move(call)]() mutable {
            if (GstMediaSession *session = shared->session.data())
                call(session);
        },
        Qt::QueuedConnection);
}

// Ends a gathering wait a moment later, when the other host candidates of the round are in.
void finishAfterPause(QPointer<GstSignalWaiter> waiter)
{
    QTimer::singleShot(kHostCandidatesPause, waiter, [waiter] {
        if (waiter && !waiter->finished)
            waiter->finish(nullptr);
    });
}

struct PromiseContext
{
    QPointer<GstSignalWaiter> waiter;
};

void onPromiseChanged(GstPromise *promise, gpointer data)
{
    auto *context = static_cast<PromiseContext *>(data);
    GstStructure *reply = nullptr;
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
        if (const GstStructure *r = gst_promise_get_reply(promise))
            reply = gst_structure_copy(r);
    }
    QPointer<GstSignalWaiter> waiter = context->waiter;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [waiter, reply] {
            if (waiter)
                waiter->finish(reply);
            else if (reply)
                gst_structure_free(reply);
        },
        Qt::QueuedConnection);
}

GstElement *makeElement(const char *factory, const char *name = nullptr)
{
    GstElement *element = gst_element_factory_make(factory, name);
    if (!element)
        throw std::runtime_error(std::string("GStreamer element missing: ") + factory);
    return element;
}

QString replyError(const GstStructure *reply)
{
    if (!reply || !gst_structure_has_field(reply, "error"))
        return {};
    GError *error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error)
        g_error_free(error);
    return text;
}

QString sdpToText(const GstWebRTCSessionDescription *description)
{
    if (!description || !description->sdp)
        return {};
    gchar *text = gst_sdp_message_as_text(description->sdp);
    const QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

GstWebRTCSessionDescription *textToDescription(const QString &text, GstWebRTCSDPType type)
{
    GstSDPMessage *message = nullptr;
    if (gst_sdp_message_new_from_text(text.toUtf8().constData(), &message) != GST_SDP_OK || !message)
        throw std::runtime_error("unreadable SDP");
    return gst_webrtc_session_description_new(type, message);
}

bool isLoopbackHost(const QString &hostAndPort)
{
    return hostAndPort.startsWith(QStringLiteral("127.0.0.1"))
        || hostAndPort.startsWith(QStringLiteral("localhost"));
}

// "turn:host:port?transport=udp" with its credentials as webrtcbin takes it.
QString turnUri(const TurnServerConfig &turn, bool loopbackOnly)
{
    const int colon = turn.url.indexOf(QLatin1Char(':'));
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

// webrtcbin exposes a received stream: decode Opus to the speaker, hand events to the depayloader.
void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data)
{
    auto *shared = static_cast<GstMediaSession::Shared *>(data);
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

    GstElement *pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
    if (!pipeline)
        return;
    std::vector<GstElement *> chain;
    GstElement *decoder = nullptr;
    GstElement *valve = nullptr;
    if (encoding == QLatin1String("TELEPHONE-EVENT")) {
        chain.push_back(gst_element_factory_make("rtpdtmfdepay", nullptr));
        GstElement *sink = gst_element_factory_make("fakesink", nullptr);
        if (sink)
            g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        chain.push_back(sink);
    } else {
        chain.push_back(gst_element_factory_make("rtpopusdepay", nullptr));
        decoder = gst_element_factory_make("opusdec", nullptr);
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
        } else if (!shared->outputDevice.isEmpty()) {
            sink = gst_element_factory_make("pulsesink", nullptr);
            if (sink)
                g_object_set(sink, "device", shared->outputDevice.toUtf8().constData(), nullptr);
        } else {
            sink = gst_element_factory_make("autoaudiosink", nullptr);
        }
        chain.push_back(sink);
    }
    for (GstElement *element : chain) {
        if (!element) {
            for (GstElement *e : chain) {
                if (e)
                    gst_object_unref(e);
            }
            gst_object_unref(pipeline);
            return;
        }
    }
    for (GstElement *element : chain)
        gst_bin_add(GST_BIN(pipeline), element);
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        gst_element_link(chain[i], chain[i + 1]);
    for (GstElement *element : chain)
        gst_element_sync_state_with_parent(element);
    if (valve) {
        std::lock_guard lock(shared->playMutex);
        shared->playValve = valve;
        g_object_set(valve, "drop", shared->playDrop ? TRUE : FALSE, nullptr);
    }
    if (decoder) {
        GstPad *decoded = gst_element_get_static_pad(decoder, "src");
        gst_pad_add_probe(
            decoded, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad *, GstPadProbeInfo *, gpointer d) -> GstPadProbeReturn {
                auto *s = static_cast<GstMediaSession::Shared *>(d);
                s->decoded.fetch_add(1);
                return GST_PAD_PROBE_OK;
            },
            shared, nullptr);
        gst_object_unref(decoded);
    }
    GstPad *sinkPad = gst_element_get_static_pad(chain.front(), "sink");
    if (gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK)
        g_warning("webrtc: could not link the received %s stream", qPrintable(encoding));
    gst_object_unref(sinkPad);
    gst_object_unref(pipeline);
}

} // namespace

GstMediaSession::GstMediaSession(const MediaOptions &options, const GstMediaEngine::Config &config)
    : m_options(options)
    , m_config(config)
    , m_shared(std::make_shared<Shared>())
{
    GstMediaEngine::ensureGstInitialized();
    m_shared->session = this;
    m_shared->testAudio = config.testAudio;
    m_shared->outputDevice
        = options.outputDeviceId.isEmpty() ? appMediaDevices.outputDeviceId() : options.outputDeviceId;
    m_options.inputDeviceId
        = options.inputDeviceId.isEmpty() ? appMediaDevices.inputDeviceId() : options.inputDeviceId;
}

GstMediaSession::~GstMediaSession()
{
    close();
}

void GstMediaSession::close()
{
    m_closed = true;
    m_pendingTones.clear();
    m_shared->session = nullptr;
    if (!m_pipeline)
        return;
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    {
        std::lock_guard lock(m_shared->playMutex);
        m_shared->playValve = nullptr;
    }
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    m_webrtc = nullptr;
    m_sendValve = nullptr;
    m_dtmfSource = nullptr;
}

void GstMediaSession::buildPipeline(int opusPayload, int dtmfPayload)
{
    m_opusPayload = opusPayload;
    const guint ssrc = QRandomGenerator::global()->generate();
    m_pipeline = gst_pipeline_new(nullptr);
    try {
        GstElement *source = nullptr;
        if (m_config.testAudio) {
            source = makeElement("audiotestsrc");
            g_object_set(source, "is-live", TRUE, "volume", 0.3, nullptr);
        } else if (!m_options.inputDeviceId.isEmpty()) {
            source = makeElement("pulsesrc");
            g_object_set(source, "device", m_options.inputDeviceId.toUtf8().constData(), nullptr);
        } else {
            source = makeElement("autoaudiosrc");
        }
        GstElement *convert = makeElement("audioconvert");
        GstElement *resample = makeElement("audioresample");
        m_sendValve = makeElement("valve");
        GstElement *encoder = makeElement("opusenc");
        gst_util_set_object_arg(G_OBJECT(encoder), "audio-type", "voice");
        GstElement *payloader = makeElement("rtpopuspay");
        g_object_set(payloader, "pt", guint(opusPayload), "ssrc", ssrc, nullptr);
        m_dtmfSource = makeElement("rtpdtmfsrc");
        g_object_set(
            m_dtmfSource, "pt", guint(dtmfPayload), "clock-rate", guint(48000), "ssrc", ssrc, nullptr);
        GstElement *mux = makeElement("rtpdtmfmux");
        g_object_set(mux, "ssrc", ssrc, nullptr);
        // Pins the Opus caps in front of webrtcbin so that the SDP offers Opus while the
        // stream also carries telephone-events (a capsfilter would fail to negotiate).
        GstElement *pin = makeElement("capssetter");
        GstCaps *caps = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio",
            "encoding-name", G_TYPE_STRING, "OPUS", "payload", G_TYPE_INT, opusPayload, "clock-rate",
            G_TYPE_INT, 48000, "encoding-params", G_TYPE_STRING, "2", "ssrc", G_TYPE_UINT, ssrc, nullptr);
        g_object_set(pin, "caps", caps, "replace", TRUE, "join", FALSE, nullptr);
        gst_caps_unref(caps);

        m_webrtc = makeElement("webrtcbin");
        gst_util_set_object_arg(G_OBJECT(m_webrtc), "bundle-policy", "max-bundle");
        g_object_set(m_webrtc, "latency", guint(m_config.latencyMs), nullptr);
        if (m_options.relayOnly)
            gst_util_set_object_arg(G_OBJECT(m_webrtc), "ice-transport-policy", "relay");

        gst_bin_add_many(GST_BIN(m_pipeline), source, convert, resample, m_sendValve, encoder, payloader,
            m_dtmfSource, mux, pin, m_webrtc, nullptr);
        if (!gst_element_link_many(source, convert, resample, m_sendValve, encoder, payloader, nullptr))
            throw std::runtime_error("could not link the audio source");
        GstPad *muxAudio = gst_element_request_pad_simple(mux, "sink_%u");
        GstPad *muxEvents = gst_element_request_pad_simple(mux, "priority_sink_%u");
        GstPad *payloaderSrc = gst_element_get_static_pad(payloader, "src");
        GstPad *dtmfSrc = gst_element_get_static_pad(m_dtmfSource, "src");
        const bool muxLinked = gst_pad_link(payloaderSrc, muxAudio) == GST_PAD_LINK_OK
            && gst_pad_link(dtmfSrc, muxEvents) == GST_PAD_LINK_OK;
        gst_object_unref(payloaderSrc);
        gst_object_unref(dtmfSrc);
        gst_object_unref(muxAudio);
        gst_object_unref(muxEvents);
        if (!muxLinked || !gst_element_link(mux, pin))
            throw std::runtime_error("could not link the event mixer");
        GstPad *webrtcSink = gst_element_request_pad_simple(m_webrtc, "sink_%u");
        GstPad *pinSrc = gst_element_get_static_pad(pin, "src");
        const bool linked = gst_pad_link(pinSrc, webrtcSink) == GST_PAD_LINK_OK;
        gst_object_unref(pinSrc);
        gst_object_unref(webrtcSink);
        if (!linked)
            throw std::runtime_error("could not link webrtcbin");
    } catch (...) {
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        m_webrtc = nullptr;
        throw;
    }

    if (m_config.loopbackOnly) {
        GObject *ice = nullptr;
        g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
        if (ice) {
            NiceAgent *agent = nullptr;
            g_object_get(ice, "agent", &agent, nullptr);
            if (agent) {
                NiceAddress address;
                nice_address_init(&address);
                nice_address_set_from_string(&address, "127.0.0.1");
                nice_agent_add_local_address(agent, &address);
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

    Shared *shared = m_shared.get();
    g_signal_connect(m_webrtc, "pad-added", G_CALLBACK(onPadAdded), shared);
    g_signal_connect_data(
        m_webrtc, "notify::ice-gathering-state",
        G_CALLBACK(+[](GstElement *webrtc, GParamSpec *, gpointer data) {
            GstWebRTCICEGatheringState state;
            g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
            if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
                return;
            postToSession(*static_cast<SharedPtr *>(data), [](GstMediaSession *session) {
                if (session->m_shared->gatheringWaiter)
                    session->m_shared->gatheringWaiter->finish(nullptr);
            });
        }),
        new SharedPtr(m_shared), [](gpointer data, GClosure *) { delete static_cast<SharedPtr *>(data); },
        GConnectFlags(0));
    // webrtcbin reports gathering complete some 200 ms after the host candidates, which it
    // finds at once; without servers nothing else comes, so the first candidate (and a short
    // pause for the others of the same round) ends the wait.
    g_signal_connect_data(
        m_webrtc, "on-ice-candidate", G_CALLBACK(+[](GstElement *, guint, gchar *, gpointer data) {
            postToSession(*static_cast<SharedPtr *>(data), [](GstMediaSession *session) {
                ++session->m_localCandidates;
                if (session->m_gatheringMayEndEarly && session->m_shared->gatheringWaiter)
                    finishAfterPause(session->m_shared->gatheringWaiter);
            });
        }),
        new SharedPtr(m_shared), [](gpointer data, GClosure *) { delete static_cast<SharedPtr *>(data); },
        GConnectFlags(0));
    g_signal_connect(m_webrtc, "notify::ice-connection-state",
        G_CALLBACK(+[](GstElement *webrtc, GParamSpec *, gpointer) {
            GstWebRTCICEConnectionState state;
            g_object_get(webrtc, "ice-connection-state", &state, nullptr);
            if (state != GST_WEBRTC_ICE_CONNECTION_STATE_FAILED)
                return;
            GstMessage *message = gst_message_new_application(GST_OBJECT(webrtc),
                gst_structure_new("qv-media-failure", "reason", G_TYPE_STRING, "ICE failed", nullptr));
            gst_element_post_message(webrtc, message);
        }),
        nullptr);

    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
            const SharedPtr &shared = *static_cast<SharedPtr *>(data);
            switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR: {
                GError *error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                const QString text
                    = error ? QString::fromUtf8(error->message) : QStringLiteral("media error");
                if (error)
                    g_error_free(error);
                postToSession(shared, [text](GstMediaSession *session) { session->fail(text); });
                break;
            }
            case GST_MESSAGE_APPLICATION: {
                const GstStructure *s = gst_message_get_structure(message);
                if (s && gst_structure_has_name(s, "qv-media-failure")) {
                    const QString text = QString::fromUtf8(gst_structure_get_string(s, "reason"));
                    postToSession(shared, [text](GstMediaSession *session) { session->fail(text); });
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
                    postToSession(
                        shared, [number](GstMediaSession *session) { session->onDtmfEvent(number); });
                break;
            }
            default:
                break;
            }
            return GST_BUS_DROP;
        },
        new SharedPtr(m_shared), [](gpointer data) { delete static_cast<SharedPtr *>(data); });
    gst_object_unref(bus);

    // The first decoded buffer is reported from a light timer rather than from the
    // streaming thread for every buffer.
    auto *watch = new QTimer(this);
    watch->setInterval(10);
    connect(watch, &QTimer::timeout, this, [this, watch] {
        if (m_shared->decoded.load() == 0)
            return;
        watch->stop();
        watch->deleteLater();
        if (!m_closed && !m_remoteAudioReported) {
            m_remoteAudioReported = true;
            Q_EMIT remoteAudioStarted();
        }
    });
    watch->start();

    applyFlow();
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw std::runtime_error("the audio pipeline does not start (no audio device?)");
}

namespace {

// Issues one webrtcbin action with a promise and waits for its reply on the Qt thread.
QCoro::Task<GstStructure *> runPromise(std::function<void(GstPromise *)> start, const char *what)
{
    GstSignalWaiter waiter;
    auto *context = new PromiseContext { QPointer<GstSignalWaiter>(&waiter) };
    GstPromise *promise = gst_promise_new_with_change_func(
        onPromiseChanged, context, [](gpointer data) { delete static_cast<PromiseContext *>(data); });
    start(promise);
    if (!waiter.finished)
        co_await qCoro(&waiter, &GstSignalWaiter::done, kPromiseTimeout);
    if (!waiter.finished)
        gst_promise_interrupt(promise);
    gst_promise_unref(promise);
    if (!waiter.finished)
        throw std::runtime_error(std::string(what) + ": no answer from webrtcbin");
    GstStructure *reply = waiter.reply;
    waiter.reply = nullptr;
    const QString error = replyError(reply);
    if (!error.isEmpty()) {
        if (reply)
            gst_structure_free(reply);
        throw std::runtime_error(std::string(what) + ": " + error.toStdString());
    }
    co_return reply;
}

} // namespace

QCoro::Task<> GstMediaSession::waitForGathering(bool untilComplete)
{
    GstWebRTCICEGatheringState state;
    g_object_get(m_webrtc, "ice-gathering-state", &state, nullptr);
    if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        co_return;
    GstSignalWaiter waiter;
    m_gatheringMayEndEarly = m_hostCandidatesOnly && !untilComplete;
    m_shared->gatheringWaiter = &waiter;
    if (m_gatheringMayEndEarly && m_localCandidates > 0)
        finishAfterPause(&waiter);
    QPointer<GstMediaSession> self(this);
    co_await qCoro(&waiter, &GstSignalWaiter::done, std::chrono::milliseconds(m_config.gatheringTimeoutMs));
    if (!self)
        co_return;
    m_shared->gatheringWaiter = nullptr;
    m_gatheringMayEndEarly = false;
    if (!waiter.finished)
        log.w(this, QStringLiteral("ICE gathering did not complete in time; the SDP goes out as it is"));
}

QCoro::Task<QString> GstMediaSession::negotiateLocal(bool offer, std::optional<int> remoteDtmfPayload)
{
    QPointer<GstMediaSession> self(this);
    const char *action = offer ? "create-offer" : "create-answer";
    GstElement *webrtc = m_webrtc;
    // Actions are named locals: g++ 12 destroys temporaries of a co_await expression twice.
    std::function<void(GstPromise *)> create
        = [webrtc, action](GstPromise *promise) { g_signal_emit_by_name(webrtc, action, nullptr, promise); };
    GstStructure *reply = co_await runPromise(create, action);
    if (!self || m_closed) {
        gst_structure_free(reply);
        throw std::runtime_error("media session closed");
    }
    GstWebRTCSessionDescription *description = nullptr;
    if (reply)
        gst_structure_get(
            reply, offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    if (reply)
        gst_structure_free(reply);
    if (!description)
        throw std::runtime_error(std::string(action) + ": no description");
    SdpText sdp(sdpToText(description));
    gst_webrtc_session_description_free(description);

    // webrtcbin builds its payload map from the local description: the events must be in it.
    if (offer)
        sdp.addTelephoneEvent(m_dtmfPayload);
    else if (remoteDtmfPayload)
        sdp.addTelephoneEvent(*remoteDtmfPayload);

    GstWebRTCSessionDescription *local
        = textToDescription(sdp.toString(), offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER);
    std::function<void(GstPromise *)> setLocal = [webrtc, local](GstPromise *promise) {
        g_signal_emit_by_name(webrtc, "set-local-description", local, promise);
    };
    reply = co_await runPromise(setLocal, "set-local-description");
    gst_webrtc_session_description_free(local);
    if (reply)
        gst_structure_free(reply);
    if (!self || m_closed)
        throw std::runtime_error("media session closed");

    co_await waitForGathering();
    if (!self || m_closed)
        throw std::runtime_error("media session closed");
    QString text = currentLocalSdp();
    if (!text.contains(QLatin1String("a=candidate:"))) {
        // The early end came before the description took the candidates: wait for all.
        co_await waitForGathering(true);
        if (!self || m_closed)
            throw std::runtime_error("media session closed");
        text = currentLocalSdp();
    }
    if (text.isEmpty())
        throw std::runtime_error("no local description");
    co_return text;
}

QString GstMediaSession::currentLocalSdp() const
{
    GstWebRTCSessionDescription *gathered = nullptr;
    g_object_get(m_webrtc, "local-description", &gathered, nullptr);
    const QString text = sdpToText(gathered);
    if (gathered)
        gst_webrtc_session_description_free(gathered);
    return text;
}

QCoro::Task<> GstMediaSession::applyRemote(const QString &sdp, bool isOffer)
{
    QPointer<GstMediaSession> self(this);
    GstWebRTCSessionDescription *remote
        = textToDescription(sdp, isOffer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER);
    GstElement *webrtc = m_webrtc;
    GstStructure *reply = nullptr;
    try {
        std::function<void(GstPromise *)> setRemote = [webrtc, remote](GstPromise *promise) {
            g_signal_emit_by_name(webrtc, "set-remote-description", remote, promise);
        };
        reply = co_await runPromise(setRemote, "set-remote-description");
    } catch (...) {
        gst_webrtc_session_description_free(remote);
        throw;
    }
    gst_webrtc_session_description_free(remote);
    if (reply)
        gst_structure_free(reply);
    if (!self || m_closed)
        throw std::runtime_error("media session closed");
}

QString GstMediaSession::establishedSdp(MediaDirection direction) const
{
    SdpText sdp(m_localSdp);
    sdp.setDirection(direction);
    if (!m_dtlsRole.isEmpty())
        sdp.setSetupRole(m_dtlsRole);
    sdp.bumpVersion();
    return sdp.toString();
}

QCoro::Task<QString> GstMediaSession::createOffer(MediaDirection direction)
{
    if (m_closed)
        throw std::runtime_error("media session closed");
    if (m_established) {
        m_localSdp = establishedSdp(direction);
        m_offeredDirection = direction;
        co_return QString(m_localSdp); // a temporary: QCoro moves from a co_returned lvalue
    }
    if (m_pipeline)
        throw std::runtime_error("an offer is already pending");
    m_dtmfPayload = 101;
    buildPipeline(111, m_dtmfPayload);
    QString sdp = co_await negotiateLocal(true, std::nullopt);
    SdpText text(sdp);
    text.setDirection(direction);
    m_offeredDirection = direction;
    m_localSdp = text.toString();
    co_return QString(m_localSdp); // a temporary: QCoro moves from a co_returned lvalue
}

QCoro::Task<QString> GstMediaSession::createAnswer(QString remoteOffer)
{
    if (m_closed)
        throw std::runtime_error("media session closed");
    const SdpText offer(remoteOffer);
    const MediaDirection answerDirection = SdpText::answerTo(offer.direction());
    if (m_established) {
        if (offer.iceUfrag() != m_remoteUfrag)
            throw std::runtime_error("the peer restarted ICE, which this media does not follow");
        m_remoteDirection = offer.direction();
        m_localDirection = answerDirection;
        m_localSdp = establishedSdp(answerDirection);
        applyFlow();
        co_return QString(m_localSdp); // a temporary: QCoro moves from a co_returned lvalue
    }
    if (m_pipeline)
        throw std::runtime_error("a negotiation is already running");
    const auto opus = offer.opusPayload();
    if (!opus)
        throw std::runtime_error("the offer has no Opus audio");
    const auto events = offer.telephoneEventPayload();
    m_dtmfPayload = events.value_or(-1);
    buildPipeline(*opus, events.value_or(101));
    QPointer<GstMediaSession> self(this);
    co_await applyRemote(remoteOffer, true);
    QString sdp = co_await negotiateLocal(false, events);
    if (!self)
        throw std::runtime_error("media session closed");
    SdpText answer(sdp);
    m_dtlsRole = answer.setupRole();
    m_remoteUfrag = offer.iceUfrag();
    m_remoteDirection = offer.direction();
    m_localDirection = answer.direction();
    m_localSdp = answer.toString();
    m_established = true;
    applyFlow();
    co_return QString(m_localSdp); // a temporary: QCoro moves from a co_returned lvalue
}

QCoro::Task<> GstMediaSession::setRemoteAnswer(QString remoteAnswer)
{
    if (m_closed)
        throw std::runtime_error("media session closed");
    const SdpText answer(remoteAnswer);
    if (m_established) {
        m_localDirection = m_offeredDirection;
        m_remoteDirection = answer.direction();
        applyFlow();
        co_return;
    }
    if (!m_pipeline)
        throw std::runtime_error("no offer to answer");
    QPointer<GstMediaSession> self(this);
    co_await applyRemote(remoteAnswer, false);
    if (!self)
        co_return;
    const QString theirRole = answer.setupRole();
    m_dtlsRole = theirRole == QLatin1String("passive") ? QStringLiteral("active") : QStringLiteral("passive");
    m_remoteUfrag = answer.iceUfrag();
    if (const auto events = answer.telephoneEventPayload(); !events || *events != m_dtmfPayload)
        m_dtmfPayload = -1;
    m_localDirection = m_offeredDirection;
    m_remoteDirection = answer.direction();
    m_established = true;
    applyFlow();
}

bool GstMediaSession::isSending() const
{
    return !m_muted && SdpText::sends(m_localDirection) && SdpText::receives(m_remoteDirection);
}

bool GstMediaSession::isReceiving() const
{
    return m_remoteAudioEnabled && SdpText::receives(m_localDirection) && SdpText::sends(m_remoteDirection);
}

void GstMediaSession::applyFlow()
{
    if (m_sendValve)
        g_object_set(m_sendValve, "drop", isSending() ? FALSE : TRUE, nullptr);
    std::lock_guard lock(m_shared->playMutex);
    m_shared->playDrop = !isReceiving();
    if (m_shared->playValve)
        g_object_set(m_shared->playValve, "drop", m_shared->playDrop ? TRUE : FALSE, nullptr);
}

void GstMediaSession::setMuted(bool muted)
{
    m_muted = muted;
    applyFlow();
}

void GstMediaSession::setRemoteAudioEnabled(bool enabled)
{
    m_remoteAudioEnabled = enabled;
    applyFlow();
}

quint64 GstMediaSession::decodedBuffers() const
{
    return m_shared->decoded.load();
}

bool GstMediaSession::sendDtmf(const QString &tones, int durationMs, int gapMs)
{
    if (m_closed || !isDtmfNegotiated() || !m_dtmfSource || tones.isEmpty())
        return false;
    for (const QChar tone : tones) {
        if (!std::strchr(kTones, tone.toUpper().toLatin1()) || tone.isNull())
            return false;
    }
    m_pendingTones += tones.toUpper();
    m_toneDurationMs = std::clamp(durationMs, 40, 6000);
    m_toneGapMs = std::clamp(gapMs, 30, 6000);
    if (!m_toneActive)
        sendNextTone();
    return true;
}

void GstMediaSession::sendNextTone()
{
    if (m_closed || m_pendingTones.isEmpty() || !m_dtmfSource) {
        m_toneActive = false;
        return;
    }
    m_toneActive = true;
    const char tone = m_pendingTones.at(0).toLatin1();
    m_pendingTones.remove(0, 1);
    const int number = int(std::strchr(kTones, tone) - kTones);
    auto sendEvent = [this](int digit, bool start) {
        GstStructure *s = gst_structure_new("dtmf-event", "type", G_TYPE_INT, 1, "number", G_TYPE_INT, digit,
            "volume", G_TYPE_INT, 25, "start", G_TYPE_BOOLEAN, start ? TRUE : FALSE, nullptr);
        GstPad *pad = gst_element_get_static_pad(m_dtmfSource, "src");
        gst_pad_send_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, s));
        gst_object_unref(pad);
    };
    sendEvent(number, true);
    QTimer::singleShot(m_toneDurationMs, this, [this, sendEvent, number] {
        if (m_closed || !m_dtmfSource)
            return;
        sendEvent(number, false);
        QTimer::singleShot(m_toneGapMs, this, [this] { sendNextTone(); });
    });
}

void GstMediaSession::onDtmfEvent(int number)
{
    if (m_closed || number < 0 || number >= int(std::strlen(kTones)))
        return;
    Q_EMIT dtmfReceived(QChar::fromLatin1(kTones[number]));
}

void GstMediaSession::fail(const QString &reason)
{
    if (m_closed || m_failed)
        return;
    m_failed = true;
    log.w(this, QStringLiteral("media failed"), LogError(reason));
    Q_EMIT failed(reason);
}

} // namespace qv
