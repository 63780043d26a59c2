/*
 * Writes small file trees to disk and runs one of the checkout's Python scripts over them,
 * returning its exit code and output lines.
 */
#include "support/lint_script_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace qv::test {

bool writeTree(const QString &root, const QMap<QString, QString> &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        // mkpath() also succeeds for a folder that exists, so files may share one.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(it.value().toUtf8());
    }
    return true;
}

LintScriptRun runLintScript(const QString &name, const QString &root, const QStringList &options)
{
    QProcess process;
    process.start(QStringLiteral("python3"),
        QStringList { QStringLiteral(QV_SOURCE_DIR "/scripts/") + name } + options + QStringList { root });
    LintScriptRun run;
    if (!process.waitForFinished(60000)) {
        // Also reached when python3 could not be started; `run` still holds -1 and no lines.
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    // The exit code means nothing after a crash, so -1 replaces it.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines
        = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

} // namespace qv::test
