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

// Runs the opener in the background of a shell that answers within the bound: the opener's
// own exit code once it has ended, 0 while it still runs. The shell alone is this program's
// child, so nothing that ends it (or this program) ends a browser the opener started.
const char *const boundedOpener = R"(
"$0" "$1" </dev/null >/dev/null 2>&1 &
opener=$!
tries=$2
while [ "$tries" -gt 0 ]; do
    if ! kill -0 "$opener" 2>/dev/null; then
        wait "$opener"
        exit $?
    fi
    sleep 0.1
    tries=$((tries - 1))
done
exit 0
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
    process->setArguments({ QStringLiteral("-c"), QString::fromLatin1(boundedOpener), opener,
        url.toString(QUrl::FullyEncoded), QString::number(answerMs / 100) });
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    // The shell ends by itself within the bound; a second on top covers a busy machine.
    const bool ended = co_await qCoro(process.get()).waitForFinished(answerMs + 1000);
    if (!ended) {
        process->kill();
        LogSink::w("SystemOpener", QStringLiteral("open: the opener did not answer"));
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
