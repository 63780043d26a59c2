#include "support/lint_script_run.h"

#include <QProcess>

namespace qv::test {

LintScriptRun runLintScript(const QString &name, const QString &root)
{
    QProcess process;
    process.start(QStringLiteral("python3"), { QStringLiteral(QV_SOURCE_DIR "/scripts/") + name, root });
    LintScriptRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines
        = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

} // namespace qv::test
