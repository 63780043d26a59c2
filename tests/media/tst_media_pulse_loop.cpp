// libpulse on the media thread's GLib context: its timers, deferred work and descriptors fire
// as the library expects (freed from within their own callbacks too), and neither a call's
// streams on a real sound server nor its datagrams through ICE wake the loop for nothing.

#include "media/native/ice_transport.h"
#include "media/native/pulse_connection.h"
#include "media/native/pulse_glib_loop.h"
#include "support/pulse_server.h"

#include <QTest>

#include <glib.h>
#include <pulse/context.h>
#include <pulse/mainloop-api.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace qv::native;

namespace {

struct Context
{
    GMainContext *context = g_main_context_new();
    ~Context() { g_main_context_unref(context); }

    /// Runs the loop until `done` or `limitMs` passed (a 10 ms tick bounds each blocking round).
    template<typename Done> void runUntil(Done done, int limitMs)
    {
        GSource *tick = g_timeout_source_new(10);
        g_source_set_callback(
            tick, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr, nullptr);
        g_source_attach(tick, context);
        const gint64 end = g_get_monotonic_time() + gint64(limitMs) * 1000;
        for (int rounds = 0; !done() && g_get_monotonic_time() < end && rounds < 100000; ++rounds)
            g_main_context_iteration(context, TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
    }
};

struct Log
{
    std::vector<std::string> fired;
    int destroyed = 0;
};

timeval inMs(int ms, bool monotonic)
{
    timeval tv {};
    if (monotonic) {
        // as pa_context_rttime_new() hands a time of the library's own clock to the loop: marked
        pa_timeval_store(&tv, pa_rtclock_now() + pa_usec_t(ms) * 1000);
        tv.tv_usec |= suseconds_t(1) << 30;
    } else {
        pa_timeval_add(pa_gettimeofday(&tv), pa_usec_t(ms) * 1000);
    }
    return tv;
}

} // namespace

class TestMediaPulseLoop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timersFireOnceInOrder_data();
    void timersFireOnceInOrder();
    void timerRestartedAndFreedFromItsCallback();
    void deferredWorkRunsWhileEnabled();
    void descriptorsFireWhileAsked();
    void streamsDoNotWakeTheLoopForNothing();
    void datagramsDoNotWakeTheLoopForNothing();
};

void TestMediaPulseLoop::timersFireOnceInOrder_data()
{
    QTest::addColumn<bool>("monotonic"); // the library's own clock, or the wall clock
    QTest::newRow("monotonic clock") << true;
    QTest::newRow("wall clock") << false;
}

void TestMediaPulseLoop::timersFireOnceInOrder()
{
    QFETCH(bool, monotonic);
    Context context;
    Log log;
    {
        PulseGlibLoop loop(context.context);
        pa_mainloop_api *api = loop.api();
        auto fired = [](pa_mainloop_api *, pa_time_event *, const timeval *, void *data) {
            auto *entry = static_cast<std::pair<Log *, std::string> *>(data);
            entry->first->fired.push_back(entry->second);
        };
        std::pair<Log *, std::string> late { &log, "late" }, early { &log, "early" }, never { &log, "never" };
        const timeval at80 = inMs(80, monotonic), at20 = inMs(20, monotonic);
        pa_time_event *lateTimer = api->time_new(api, &at80, fired, &late);
        pa_time_event *earlyTimer = api->time_new(api, &at20, fired, &early);
        pa_time_event *disabled = api->time_new(api, nullptr, fired, &never);
        for (pa_time_event *timer : { lateTimer, earlyTimer, disabled })
            api->time_set_destroy(timer, [](pa_mainloop_api *, pa_time_event *, void *data) {
                ++static_cast<std::pair<Log *, std::string> *>(data)->first->destroyed;
            });
        const gint64 start = g_get_monotonic_time();
        context.runUntil([&] { return log.fired.size() >= 2; }, 2000);
        const gint64 tookMs = (g_get_monotonic_time() - start) / 1000;
        QCOMPARE(log.fired, (std::vector<std::string> { "early", "late" }));
        QVERIFY2(tookMs >= 75, qPrintable(QString::number(tookMs)));
        // fired ones stay quiet until restarted
        context.runUntil([] { return false; }, 100);
        QCOMPARE(log.fired.size(), std::size_t(2));
        api->time_free(lateTimer);
        QCOMPARE(log.destroyed, 1);
        api->time_free(earlyTimer);
        // the loop gives the rest back when it goes (as the library's own loops do)
    }
    QCOMPARE(log.destroyed, 3);
}

void TestMediaPulseLoop::timerRestartedAndFreedFromItsCallback()
{
    Context context;
    PulseGlibLoop loop(context.context);
    pa_mainloop_api *api = loop.api();
    struct State
    {
        pa_mainloop_api *api;
        int fired = 0;
    } state { api };
    const timeval soon = inMs(5, true);
    api->time_new(
        api, &soon,
        [](pa_mainloop_api *, pa_time_event *event, const timeval *, void *data) {
            auto *state = static_cast<State *>(data);
            if (++state->fired < 3) {
                const timeval again = inMs(5, true);
                state->api->time_restart(event, &again);
            } else {
                state->api->time_free(event);
            }
        },
        &state);
    context.runUntil([&] { return state.fired >= 3; }, 2000);
    QCOMPARE(state.fired, 3);
    context.runUntil([] { return false; }, 50);
    QCOMPARE(state.fired, 3);
}

void TestMediaPulseLoop::deferredWorkRunsWhileEnabled()
{
    Context context;
    PulseGlibLoop loop(context.context);
    pa_mainloop_api *api = loop.api();
    struct State
    {
        pa_mainloop_api *api;
        int runs = 0;
    } state { api };
    pa_defer_event *work = api->defer_new(
        api,
        [](pa_mainloop_api *, pa_defer_event *event, void *data) {
            auto *state = static_cast<State *>(data);
            if (++state->runs == 3)
                state->api->defer_enable(event, 0);
        },
        &state);
    context.runUntil([&] { return state.runs >= 3; }, 1000);
    QCOMPARE(state.runs, 3);
    // disabled: the loop sleeps (a blocking round ends only at its bound)
    context.runUntil([] { return false; }, 50);
    QCOMPARE(state.runs, 3);
    api->defer_enable(work, 1);
    context.runUntil([&] { return state.runs >= 4; }, 1000);
    api->defer_free(work);
    const int runs = state.runs;
    context.runUntil([] { return false; }, 50);
    QCOMPARE(state.runs, runs);
    // pa_mainloop_api_once: a deferred event that frees itself from its callback
    bool once = false;
    pa_mainloop_api_once(
        api, [](pa_mainloop_api *, void *data) { *static_cast<bool *>(data) = true; }, &once);
    context.runUntil([&] { return once; }, 1000);
    QVERIFY(once);
}

void TestMediaPulseLoop::descriptorsFireWhileAsked()
{
    Context context;
    PulseGlibLoop loop(context.context);
    pa_mainloop_api *api = loop.api();
    int pipe[2];
    QCOMPARE(::pipe(pipe), 0);
    struct State
    {
        pa_mainloop_api *api;
        int reads = 0;
        pa_io_event_flags_t last = PA_IO_EVENT_NULL;
    } state { api };
    pa_io_event *reader = api->io_new(
        api, pipe[0], PA_IO_EVENT_INPUT,
        [](pa_mainloop_api *, pa_io_event *event, int fd, pa_io_event_flags_t events, void *data) {
            auto *state = static_cast<State *>(data);
            state->last = events;
            char byte;
            if (::read(fd, &byte, 1) == 1 && ++state->reads == 2)
                state->api->io_free(event); // from its own callback
        },
        &state);
    QCOMPARE(::write(pipe[1], "a", 1), 1);
    context.runUntil([&] { return state.reads >= 1; }, 1000);
    QCOMPARE(state.reads, 1);
    QCOMPARE(state.last, PA_IO_EVENT_INPUT);
    // not asked for input: the byte waits
    api->io_enable(reader, PA_IO_EVENT_NULL);
    QCOMPARE(::write(pipe[1], "b", 1), 1);
    context.runUntil([] { return false; }, 50);
    QCOMPARE(state.reads, 1);
    api->io_enable(reader, PA_IO_EVENT_INPUT);
    context.runUntil([&] { return state.reads >= 2; }, 1000);
    QCOMPARE(state.reads, 2);
    // freed: more input is not delivered
    QCOMPARE(::write(pipe[1], "c", 1), 1);
    context.runUntil([] { return false; }, 50);
    QCOMPARE(state.reads, 2);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

// A call's microphone and speaker streams on a sound server, 20 ms frames, for two seconds: GLib
// takes a dispatched source's descriptors out of its poll and back, each time writing to its own
// wake-up descriptor, so that every dispatch was followed by a round that woke for nothing (and
// three more system calls). The connection's rounds are nearly all ones that did work.
void TestMediaPulseLoop::streamsDoNotWakeTheLoopForNothing()
{
    qv::test::PulseServer pulse;
    QVERIFY2(pulse.start(), qPrintable(pulse.error()));
    Context context;
    PulseConnection connection(context.context);
    pa_context *ready = nullptr;
    QString failure;
    connection.whenReady([&](pa_context *c) { ready = c; },
        [&](const std::string &why) { failure = QString::fromStdString(why); });
    context.runUntil([&] { return ready || !failure.isEmpty(); }, 5000);
    QVERIFY2(ready, qPrintable(failure));

    pa_sample_spec spec { PA_SAMPLE_S16LE, 48000, 1 };
    constexpr std::uint32_t frameBytes = 960 * 2;
    pa_stream *record = pa_stream_new(ready, "microphone", &spec, nullptr);
    pa_stream *playback = pa_stream_new(ready, "speaker", &spec, nullptr);
    QVERIFY(record && playback);
    int captured = 0;
    pa_stream_set_read_callback(
        record,
        [](pa_stream *stream, std::size_t, void *data) {
            const void *bytes = nullptr;
            std::size_t size = 0;
            while (pa_stream_peek(stream, &bytes, &size) == 0 && size > 0) {
                *static_cast<int *>(data) += int(size);
                pa_stream_drop(stream);
            }
        },
        &captured);
    pa_stream_set_write_callback(
        playback,
        [](pa_stream *stream, std::size_t size, void *) {
            std::vector<char> silence(size, 0);
            pa_stream_write(stream, silence.data(), size, nullptr, 0, PA_SEEK_RELATIVE);
        },
        nullptr);
    pa_buffer_attr recordAttr { std::uint32_t(-1), std::uint32_t(-1), std::uint32_t(-1), std::uint32_t(-1),
        frameBytes };
    pa_buffer_attr playbackAttr { std::uint32_t(-1), frameBytes * 3, std::uint32_t(-1), frameBytes,
        std::uint32_t(-1) };
    QCOMPARE(pa_stream_connect_record(record, nullptr, &recordAttr, PA_STREAM_ADJUST_LATENCY), 0);
    QCOMPARE(pa_stream_connect_playback(
                 playback, nullptr, &playbackAttr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr),
        0);
    context.runUntil([&] { return captured > 0; }, 5000);
    QVERIFY(captured > 0);

    int rounds = 0, idle = 0;
    const gint64 end = g_get_monotonic_time() + gint64(2) * G_USEC_PER_SEC;
    captured = 0;
    while (g_get_monotonic_time() < end && rounds < 20000) {
        if (!g_main_context_iteration(context.context, TRUE))
            ++idle;
        ++rounds;
    }
    // about a second and a half of the microphone came in meanwhile (it runs)
    QVERIFY2(captured > 48000 * 2, qPrintable(QString::number(captured)));
    QVERIFY2(idle * 10 <= rounds,
        qPrintable(QStringLiteral("%1 of %2 rounds woke for nothing").arg(idle).arg(rounds)));
    for (pa_stream *stream : { record, playback }) {
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
}

// A call's packets through ICE, one every 20 ms for two seconds between two agents on one
// context: the agent reads them in sources it makes itself, which GLib took out of its poll and
// put back around every dispatch, waking itself for nothing after each packet (a third of all
// rounds).
void TestMediaPulseLoop::datagramsDoNotWakeTheLoopForNothing()
{
    Context context;
    IceTransport::Config config;
    config.loopbackOnly = true;
    int received = 0;
    bool gathered[2] = { false, false };
    bool connected[2] = { false, false };
    std::unique_ptr<IceTransport> ends[2];
    for (int i = 0; i < 2; ++i) {
        config.controlling = i == 0;
        IceTransport::Callbacks callbacks;
        callbacks.gathered = [&gathered, i] { gathered[i] = true; };
        callbacks.connected = [&connected, i] { connected[i] = true; };
        callbacks.received = [&received](int, const std::uint8_t *, std::size_t) { ++received; };
        ends[i] = std::make_unique<IceTransport>(context.context, config, callbacks);
        QVERIFY(ends[i]->gather());
    }
    context.runUntil([&] { return gathered[0] && gathered[1]; }, 5000);
    QVERIFY(gathered[0] && gathered[1]);
    for (int i = 0; i < 2; ++i) {
        const LocalIce peer = ends[1 - i]->local();
        QVERIFY(ends[i]->setRemote(peer.ufrag, peer.password, peer.candidates, peer.defaultAddress,
            peer.defaultPort, peer.defaultRtcpPort));
    }
    context.runUntil([&] { return connected[0] && connected[1]; }, 5000);
    QVERIFY(connected[0] && connected[1]);
    const std::vector<std::uint8_t> packet(160, 0x80);
    context.runUntil([&] { return ends[0]->send(1, packet.data(), packet.size()) && received > 0; }, 5000);
    QVERIFY(received > 0);

    struct Sender
    {
        IceTransport *from;
        const std::vector<std::uint8_t> *packet;
        int sent = 0;
    } sender { ends[0].get(), &packet };
    GSource *clock = g_timeout_source_new(20);
    g_source_set_callback(
        clock,
        [](gpointer data) {
            auto *sender = static_cast<Sender *>(data);
            sender->sent += sender->from->send(1, sender->packet->data(), sender->packet->size()) ? 1 : 0;
            return gboolean(G_SOURCE_CONTINUE);
        },
        &sender, nullptr);
    g_source_attach(clock, context.context);
    int rounds = 0, idle = 0;
    received = 0;
    const gint64 end = g_get_monotonic_time() + gint64(2) * G_USEC_PER_SEC;
    while (g_get_monotonic_time() < end && rounds < 20000) {
        if (!g_main_context_iteration(context.context, TRUE))
            ++idle;
        ++rounds;
    }
    g_source_destroy(clock);
    g_source_unref(clock);
    QVERIFY2(sender.sent >= 50 && received >= sender.sent - 1,
        qPrintable(QStringLiteral("%1 sent, %2 received").arg(sender.sent).arg(received)));
    QVERIFY2(idle * 10 <= rounds,
        qPrintable(QStringLiteral("%1 of %2 rounds woke for nothing").arg(idle).arg(rounds)));
}

QTEST_GUILESS_MAIN(TestMediaPulseLoop)
#include "tst_media_pulse_loop.moc"
