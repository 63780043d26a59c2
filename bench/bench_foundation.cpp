/*
 * Measures three costs inside the process: logging a debug line, masking the secrets in a line,
 * and taking an event through a controller to a published state. The logging benchmark works on
 * the process-wide logger, so it redirects the console stream and HOME before its loop and
 * restores both afterwards. The controller benchmark uses a minimal controller whose state is a
 * running sum.
 */
#include "app/app_logs.h"
#include "bloc/bloc/bloc.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

// One debug line with file logging on: formatting, masking and queueing (the writing
// thread does the disk work). The console goes to /dev/null.
void BM_LogDebugWithFileLogging(benchmark::State &state)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    std::FILE *devNull = std::fopen("/dev/null", "w");
    qv::log.setConsoleStream(devNull);
    QCoro::waitFor(qv::log.enableDebugLogging());
    const QString message = QStringLiteral("getCalls: page 3 of the call history, 50 per page");
    for (auto _ : state)
        qv::log.d("CallHistoryRepository", message);
    qv::log.flush();
    QCoro::waitFor(qv::log.dispose());
    // The logger must let go of the /dev/null stream before fclose(), or it would keep a pointer
    // to a closed file.
    qv::log.setConsoleStream(stdout);
    std::fclose(devNull);
    qputenv("HOME", oldHome);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogDebugWithFileLogging);

void BM_MaskSecrets(benchmark::State &state)
{
    const QString line = QStringLiteral(
        R"({"jsonrpc":"2.0","method":"login","params":{"login":"agent","password":"x1y2z3","apiToken":"t"}})");
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::AppLogs::maskSecrets(line));
}
BENCHMARK(BM_MaskSecrets);

struct Tick
{
    int step = 1;
};

class TickBloc : public qv::Bloc<int>
{
public:
    TickBloc()
        : Bloc(0)
    {
        on<Tick>(&TickBloc::onTick);
    }

private:
    void onTick(Tick event, qv::Emitter<int> out) { out(state() + event.step); }
};

// One event added to a controller, handled, and published as a new state.
void BM_BlocEventToState(benchmark::State &state)
{
    TickBloc bloc;
    int changes = 0;
    QObject::connect(&bloc, &qv::BlocBase::stateChanged, [&] { ++changes; });
    for (auto _ : state)
        bloc.add(Tick {});
    // Nothing here runs the event loop, so the check passes only if each add() has led to its
    // stateChanged by the time the loop ends.
    if (changes != int(state.iterations()))
        state.SkipWithError("a state was not published");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlocEventToState);

} // namespace
