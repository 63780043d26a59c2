#pragma once

#include <QProcess>
#include <QString>

namespace qv::test {

/// How many times slower this build runs than a plain one: a bound that times a program this
/// test starts (often this very program, which under the sanitizers is close to 1 GB to map)
/// is multiplied by it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int buildSlowdown = 4;
#else
inline constexpr int buildSlowdown = 1;
#endif

/// A folder under the build tree where tests leave screenshots and other artefacts.
QString artifactsDir();

/// Path of a file under tests/data.
QString dataFile(const QString &name);

/// Asks a child process to end, kills it when it has not within `graceMs`, and waits for it.
inline void stopProcess(QProcess &process, int graceMs = 5000)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(graceMs);
    }
}

} // namespace qv::test
