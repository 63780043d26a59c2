// scripts/check_qml_modules, the build's check that every QML module the views need is
// installed: a small Qt folder and view tree for each case, then this checkout on this
// machine's Qt, which must pass (scripts/setup installs what the views need).
#include "support/lint_script_run.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

qv::test::LintScriptRun checkModules(const QString &root, const QString &qmlDir)
{
    return qv::test::runLintScript(QStringLiteral("check_qml_modules"), root,
        qmlDir.isEmpty() ? QStringList() : QStringList { QStringLiteral("--qml-dir"), qmlDir });
}

// Qt's folder as Debian lays it out, cut down: the dialogs, their implementation module (a
// style variant of ours and of another style, a Design Studio file) and what they import.
QMap<QString, QString> qtFolder(bool withFolderListModel)
{
    QMap<QString, QString> files {
        { QStringLiteral("qml/QtQuick/qmldir"), QStringLiteral("module QtQuick\n") },
        { QStringLiteral("qml/QtQuick/Dialogs/qmldir"),
            QStringLiteral("module QtQuick.Dialogs\ndepends QtQuick auto\n") },
        { QStringLiteral("qml/QtQuick/Dialogs/quickimpl/qmldir"),
            QStringLiteral("module QtQuick.Dialogs.quickimpl\ndepends QtQuick auto\n") },
        { QStringLiteral("qml/QtQuick/Dialogs/quickimpl/qml/+Material/FileDialog.qml"),
            QStringLiteral("import QtQuick\nimport Qt.labs.folderlistmodel\nItem {}\n") },
        { QStringLiteral("qml/QtQuick/Dialogs/quickimpl/qml/+Fusion/FileDialog.qml"),
            QStringLiteral("import QtQuick\nimport QtQuick.Controls.Fusion.impl\nItem {}\n") },
        { QStringLiteral("qml/QtQuick/Dialogs/designer/FileDialogSpecifics.qml"),
            QStringLiteral("import HelperWidgets\nItem {}\n") },
    };
    if (withFolderListModel)
        files.insert(QStringLiteral("qml/Qt/labs/folderlistmodel/qmldir"),
            QStringLiteral("module Qt.labs.folderlistmodel\n"));
    return files;
}

} // namespace

class TestCheckQmlModules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesTheMissingModule_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QStringList>("findings");
        const QString missing = QStringLiteral(
            "QML module Qt.labs.folderlistmodel is not installed (needed by QtQuick.Dialogs.quickimpl <- "
            "QtQuick.Dialogs <- src/bloc/x/Picker.qml): install the Debian package "
            "qml6-module-qt-labs-folderlistmodel (%1)");
        QTest::newRow("installed") << true << true << QStringList();
        QTest::newRow("missing, listed") << false << true
                                         << QStringList { missing.arg(QStringLiteral(
                                                "scripts/packages.txt lists it: run scripts/setup")) };
        QTest::newRow("missing, not listed")
            << false << false
            << QStringList { missing.arg(QStringLiteral("add it to scripts/packages.txt")) };
    }

    void namesTheMissingModule()
    {
        QFETCH(bool, installed);
        QFETCH(bool, listed);
        QFETCH(QStringList, findings);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QMap<QString, QString> files = qtFolder(installed);
        files.insert(QStringLiteral("src/bloc/x/CMakeLists.txt"),
            QStringLiteral("qv_add_qml_module(URI Telvano.X)\n"));
        files.insert(QStringLiteral("src/bloc/x/Picker.qml"),
            QStringLiteral(
                "import QtQuick\nimport QtQuick.Dialogs // the system's\nimport Telvano.X\nItem {}\n"));
        files.insert(QStringLiteral("scripts/packages.txt"),
            listed ? QStringLiteral("# QML\nqml6-module-qt-labs-folderlistmodel\n")
                   : QStringLiteral("cmake\n"));
        QVERIFY(qv::test::writeTree(root.path(), files));
        const qv::test::LintScriptRun run = checkModules(root.path(), root.filePath(QStringLiteral("qml")));
        QCOMPARE(run.lines, findings);
        QCOMPARE(run.exitCode, findings.isEmpty() ? 0 : 1);
    }

    // The gate itself, on this machine: what scripts/setup installed holds every module the
    // views need, each from a package scripts/packages.txt lists.
    void thisMachinePasses()
    {
        const qv::test::LintScriptRun run = checkModules(QStringLiteral(QV_SOURCE_DIR), QString());
        QVERIFY2(run.exitCode == 0, qPrintable(run.lines.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestCheckQmlModules)
#include "tst_check_qml_modules.moc"
