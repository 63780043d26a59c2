#include "services/helpers/system_opener.h"

#include "services/helpers/log_sink.h"

#include <QCoro/QCoroProcess>
#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace qv {

namespace {

// Runs the opener in the background of a shell that ends with the opener's own exit code.
// The shell alone is this program's child, so nothing that ends it (or this program) ends a
// browser the opener started. The bound is kept here, by the clock: a shell that counted its
// own pauses ran well past it on a busy machine.
const char *const backgroundOpener = R"(
"$0" "$1" </dev/null >/dev/null 2>&1 &
wait "$!"
)";

} // namespace

QCoro::Task<bool> SystemOpener::open(QUrl url)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
    if (opener.isEmpty() || shell.isEmpty())
        co_return QDesktopServices::openUrl(url);
    auto process = std::make_unique<QProcess>();
    process->setProgram(shell);
    process->setArguments({ QStringLiteral("-c"), QString::fromLatin1(backgroundOpener), opener,
        url.toString(QUrl::FullyEncoded) });
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    const bool ended = co_await qCoro(process.get()).waitForFinished(answerMs);
    if (!ended && process->state() != QProcess::NotRunning) {
        // The opener waits on the browser it started: the shell goes, the opener stays.
        process->kill();
        co_await qCoro(process.get()).waitForFinished(1000);
        co_return true;
    }
    if (process->error() == QProcess::FailedToStart) {
        LogSink::w(
            "SystemOpener", QStringLiteral("open: the opener did not start: ") + process->errorString());
        co_return false;
    }
    const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    if (!opened)
        LogSink::w("SystemOpener",
            QStringLiteral("open: xdg-open found nothing to open the address with (exit code %1)")
                .arg(process->exitCode()));
    co_return opened;
}

} // namespace qv
