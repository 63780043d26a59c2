#include "media/gst_media_engine.h"
#include "media/gst_media_session.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <QDir>

#include <ctime>
#include <vector>

namespace {

using namespace qv;

GstMediaEngine::Config benchConfig()
{
    GstMediaEngine::Config config;
    config.loopbackOnly = true;
    config.testAudio = true;
    return config;
}

// Spins the event loop until `done` or the time is up (a benchmark has no other loop).
template<class F> bool spinUntil(F done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

QCoro::Task<> negotiate(GstMediaSession &caller, GstMediaSession &callee, bool &done)
{
    const QString offer = co_await caller.createOffer(MediaDirection::sendrecv);
    const QString answer = co_await callee.createAnswer(offer);
    co_await caller.setRemoteAnswer(answer);
    done = true;
}

struct Call
{
    std::unique_ptr<GstMediaSession> caller;
    std::unique_ptr<GstMediaSession> callee;
};

bool connectCall(GstMediaEngine &engine, Call &call)
{
    call.caller = engine.createGstSession({});
    call.callee = engine.createGstSession({});
    bool negotiated = false;
    auto task = negotiate(*call.caller, *call.callee, negotiated);
    return spinUntil([&] { return negotiated; }, 10000);
}

// Lets the calls run for a while without polling (polling would count as their CPU time).
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double processCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

int entriesOf(const char *folder)
{
    return int(QDir(QString::fromLatin1(folder))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

} // namespace

// One call's life, both ends in this process: set-up from the offer to decoded audio at both
// ends, teardown from close() to both pipelines finalised. Also what each call leaves behind.
static void BM_MediaCallSetupAndTeardown(benchmark::State &state)
{
    GstMediaEngine engine(benchConfig());
    {
        Call warmUp; // plug-ins loaded, shared threads started
        if (!connectCall(engine, warmUp)) {
            state.SkipWithError("the call did not connect");
            return;
        }
    }
    spinUntil([] { return GstMediaSession::livePipelines() == 0; }, 5000);
    const int threadsBefore = entriesOf("/proc/self/task");
    const int fdsBefore = entriesOf("/proc/self/fd");
    double setupMs = 0;
    double teardownMs = 0;
    int calls = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        Call call;
        if (!connectCall(engine, call)
            || !spinUntil(
                [&] { return call.caller->decodedBuffers() > 0 && call.callee->decodedBuffers() > 0; },
                10000)) {
            state.SkipWithError("the call did not connect");
            return;
        }
        const qint64 setupNs = clock.nsecsElapsed();
        clock.restart();
        call.caller->close();
        call.callee->close();
        call = {};
        if (!spinUntil([] { return GstMediaSession::livePipelines() == 0; }, 5000)) {
            state.SkipWithError("a pipeline outlived its call");
            return;
        }
        const qint64 teardownNs = clock.nsecsElapsed();
        state.SetIterationTime(double(setupNs + teardownNs) / 1e9);
        setupMs += double(setupNs) / 1e6;
        teardownMs += double(teardownNs) / 1e6;
        ++calls;
    }
    state.counters["setup_ms"] = setupMs / qMax(1, calls);
    state.counters["teardown_ms"] = teardownMs / qMax(1, calls);
    // after all the calls (a few idle GLib pool threads stay; they do not grow with calls)
    state.counters["threads_left"] = entriesOf("/proc/self/task") - threadsBefore;
    state.counters["fds_left"] = entriesOf("/proc/self/fd") - fdsBefore;
}
BENCHMARK(BM_MediaCallSetupAndTeardown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// From the offer to the first decoded audio buffer at the far end, both peers on 127.0.0.1.
static void BM_MediaSetupToFirstAudio(benchmark::State &state)
{
    GstMediaEngine engine(benchConfig());
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Call call;
        if (!connectCall(engine, call)
            || !spinUntil([&] { return call.callee->decodedBuffers() > 0; }, 10000)) {
            state.SkipWithError("the call did not connect");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        call.caller->close();
        call.callee->close();
    }
}
BENCHMARK(BM_MediaSetupToFirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Five calls at once (both ends of each in this process): CPU share of one core per call.
static void BM_MediaCpuFiveCalls(benchmark::State &state)
{
    GstMediaEngine engine(benchConfig());
    std::vector<Call> calls(5);
    for (Call &call : calls) {
        if (!connectCall(engine, call)) {
            state.SkipWithError("a call did not connect");
            return;
        }
    }
    runFor(1000); // let every stream settle
    double cpuPerCall = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runFor(3000);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        cpuPerCall = (processCpuSeconds() - cpuBefore) / seconds / double(calls.size()) * 100.0;
    }
    state.counters["cpu_pct_per_call"] = cpuPerCall;
    state.counters["cpu_pct_per_call_end"] = cpuPerCall / 2;
    quint64 decoded = 0;
    for (const Call &call : calls)
        decoded += call.callee->decodedBuffers();
    state.counters["decoded_buffers"] = double(decoded);
}
BENCHMARK(BM_MediaCpuFiveCalls)->Unit(benchmark::kMillisecond)->Iterations(1);
