// scripts/check_qmllint_reasons, the lint gate that keeps a reason that still holds beside each
// qmllint suppression: small view trees written for each case (among them the reasons the
// build has made untrue: the logic library's types read without their members or their
// QObject base, ids not followed into components a file could bind), then this checkout, which
// must pass.
#include "support/lint_script_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Called with the root alone, so the script gets no extra arguments, and the same helper serves
// the temporary trees and the real checkout.
qv::test::LintScriptRun checkReasons(const QString &root)
{
    return qv::test::runLintScript(QStringLiteral("check_qmllint_reasons"), root);
}

// Writes one view below a temporary root, creating its folders first because QFile creates the
// file but not its parent folders. Returns false on any failure, so the caller can stop before the
// script runs on an incomplete tree.
bool writeView(const QString &path, const QString &text)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The sizes compared are bytes of UTF-8, not characters of the QString, so non-ASCII text
    // still matches; a short write or the -1 of an error gives false.
    return file.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

class TestCheckQmllintReasons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a whole view with the exact output expected for it. The line numbers inside
    // the findings count the "\n" breaks of the view from 1, so adding or removing a line in a
    // view means changing its finding too.
    void asksForAReason_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("findings");

        QTest::newRow("reason above") << QStringLiteral(
            "import QtQuick\n// The player's times are 64-bit integers, a type qmllint does not know.\n"
            "// qmllint disable property type\nItem {}\n")
                                      << QStringList();
        const QString notFollowed = QStringLiteral(
            "// The linter of Qt 6.4 does not follow this file's ids into the loaded component.\n"
            "// qmllint disable unqualified\nItem {}\n");
        QTest::newRow("ids not followed, components unbound")
            << QStringLiteral("import QtQuick\n") + notFollowed
            << QStringList { QStringLiteral(
                   "src/ui/View.qml:3: the suppression's reason blames ids not followed into components: "
                   "bind "
                   "them (pragma ComponentBehavior: Bound) or say why they cannot be bound") };
        QTest::newRow("ids not followed, components bound")
            << QStringLiteral("pragma ComponentBehavior: Bound\n\nimport QtQuick\n") + notFollowed
            << QStringList();
        QTest::newRow("ids not followed, why not bound") << QStringLiteral(
            "import QtQuick\n// The linter of Qt 6.4 does not follow this file's id into the "
            "component (and\n// a bound component cannot be made by a Loader of a list's "
            "delegate).\n// qmllint disable unqualified\nItem {}\n")
                                                         << QStringList();
        const QString stale = QStringLiteral("src/ui/View.qml:4: the suppression's reason blames the linter "
                                             "for types of the logic library it now "
                                             "reads with their members and bases: drop it");
        QTest::newRow("library types without members") << QStringLiteral(
            "import QtQuick\n// The navigator is a type of the logic library that qmllint\n"
            "// reads without its members.\n// qmllint disable property type compiler\nItem {}\n")
                                                       << QStringList { stale };
        QTest::newRow("controller without its QObject base") << QStringLiteral(
            "import QtQuick\nConnections {\n    // The linter sees the controller's base without "
            "its QObject ancestry.\n    target: null // qmllint disable type\n}\n")
                                                             << QStringList { stale };
        // Same layout as the row before, with a reason that does not blame the linter: a
        // suppression at the end of a code line also takes its reason from the line above.
        QTest::newRow("reason above a trailing suppression") << QStringLiteral(
            "import QtQuick\nConnections {\n    // The base type hides its ancestry.\n"
            "    target: null // qmllint disable type\n}\n") << QStringList();
        QTest::newRow("no comment above")
            << QStringLiteral("import QtQuick\n\n// qmllint disable unqualified\nItem {}\n")
            << QStringList { QStringLiteral(
                   "src/ui/View.qml:3: qmllint suppression without a one-line reason on the line above") };
        QTest::newRow("code above") << QStringLiteral("import QtQuick\nItem {\n    x: 1\n"
                                                      "    // qmllint disable property type\n}\n")
                                    << QStringList { QStringLiteral(
                                           "src/ui/View.qml:4: qmllint suppression "
                                           "without a one-line reason on the line above") };
        QTest::newRow("another directive above")
            << QStringLiteral(
                   "import QtQuick\n// qmllint enable unqualified\n// qmllint disable type\nItem {}\n")
            << QStringList { QStringLiteral(
                   "src/ui/View.qml:3: qmllint suppression without a one-line reason on the line above") };
        // The directive follows a closing brace, with no reason above it, and still yields
        // nothing: only `disable` has to be explained.
        QTest::newRow("enable needs none")
            << QStringLiteral("import QtQuick\nItem {\n}\n// qmllint enable unqualified\n") << QStringList();
    }

    void asksForAReason()
    {
        QFETCH(QString, view);
        QFETCH(QStringList, findings);
        // A new folder for each row, deleted when the function returns, so no row sees the view of
        // another.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The path below the root must stay the one the findings begin with, as the script's
        // output is compared literally.
        QVERIFY(writeView(root.path() + QStringLiteral("/src/ui/View.qml"), view));
        const qv::test::LintScriptRun run = checkReasons(root.path());
        // Compares the whole list, so an extra, missing or reordered line fails as well. It comes
        // before the exit code because a failed QCOMPARE leaves the function, and differing lines
        // tell more than a differing number.
        QCOMPARE(run.lines, findings);
        QCOMPARE(run.exitCode, findings.isEmpty() ? 0 : 1);
    }

    // The gate itself: every suppression in this checkout says why.
    void thisCheckoutPasses()
    {
        const qv::test::LintScriptRun run = checkReasons(QStringLiteral(QV_SOURCE_DIR));
        QVERIFY2(run.exitCode == 0, qPrintable(run.lines.join(QLatin1Char('\n'))));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include below has to
// stay, since the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCheckQmllintReasons)
#include "tst_check_qmllint_reasons.moc"
