#pragma once

#include <QProcess>
#include <QString>

namespace qv::test {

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
