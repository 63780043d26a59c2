#include "app/app_config.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>

// Benchmarks run inside a Qt application so that event loops, timers and sockets work.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    // Addresses are read through the build stage, which the program sets first of all.
    qv::appConfig.ensureInitialized(std::make_shared<qv::ProdStage>());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
