#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace qv::test {

/// What one of the project's lint scripts printed and how it ended.
struct LintScriptRun
{
    int exitCode = -1; ///< -1 when it crashed or did not end within a minute
    QStringList lines; ///< its standard output, one entry per non-empty line
};

/// Writes a tree for a lint script to read: each path below `root` (folders made) with its text.
bool writeTree(const QString &root, const QMap<QString, QString> &files);

/// Runs scripts/<name> of this checkout with python3 on the tree at `root`, after `options`.
LintScriptRun runLintScript(const QString &name, const QString &root, const QStringList &options = {});

} // namespace qv::test
