// scripts/check_text_formats, the lint gate that keeps text from outside out of rich text: a
// view tree written for each case, then this checkout, which must pass.
#include "support/lint_script_run.h"

#include <QTemporaryDir>
#include <QTest>

class TestCheckTextFormats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row holds a view and the findings expected for it, in the order the script prints them;
    // an empty list means that the view must pass.
    void findsRichTextByDefault_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("findings");

        const QString head = QStringLiteral("import QtQuick\nimport QtQuick.Controls\nItem {\n");
        // Builds one expected output line: at(4, m) gives "src/bloc/x/View.qml:4: " followed by m.
        // The message goes in last, so a percent sign in it would not be taken for a placeholder.
        const auto at = [](int line, const QString &message) {
            return QStringLiteral("src/bloc/x/View.qml:%1: %2").arg(line).arg(message);
        };
        const QString plainText = QStringLiteral(
            "Text without an explicit textFormat draws markup from outside as rich text: use PlainText, or "
            "set textFormat for a text of our own");
        const QString attached
            = QStringLiteral("the attached ToolTip draws its text as rich text: use a PlainToolTip child");

        QTest::newRow("the kit's text")
            << head + QStringLiteral("    PlainText { text: root.name }\n}\n") << QStringList();
        QTest::newRow("a raw Text") << head
                + QStringLiteral("    Text {\n        text: root.name\n    }\n}\n")
                                    << QStringList { at(4, plainText) };
        QTest::newRow("a raw Text with its format")
            << head + QStringLiteral("    Text {\n        textFormat: Text.PlainText\n    }\n}\n")
            << QStringList();
        QTest::newRow("a format of a nested item is not the Text's own")
            << head + QStringLiteral("    Text {\n        Item { property int textFormat: 0 }\n    }\n}\n")
            << QStringList { at(4, plainText) };
        QTest::newRow("a content item and a qualified Label")
            << head
                + QStringLiteral("    Button {\n        contentItem: T.Label { text: root.name }\n    }\n}\n")
            << QStringList { at(5,
                   QStringLiteral("Label without an explicit textFormat draws markup from outside as rich "
                                  "text: use PlainLabel, or set textFormat for a text of our own")) };
        // The advice differs from that for Text and Label: it asks for the format to be set and
        // names no type to use instead.
        QTest::newRow("an editable text")
            << head + QStringLiteral("    TextArea { text: root.name }\n}\n")
            << QStringList { at(4,
                   QStringLiteral("TextArea without an explicit textFormat draws markup from outside as rich "
                                  "text: set textFormat: TextEdit.PlainText")) };
        QTest::newRow("an attached tooltip") << head
                + QStringLiteral("    Button {\n        ToolTip.visible: hovered\n        ToolTip.text: "
                                 "root.name\n    }\n}\n")
                                             << QStringList { at(5, attached), at(6, attached) };
        QTest::newRow("the style's tooltip")
            << head + QStringLiteral("    ToolTip {\n        text: root.name\n    }\n}\n")
            << QStringList { at(4,
                   QStringLiteral(
                       "ToolTip without a content item of its own draws its text as rich text: use "
                       "PlainToolTip")) };
        QTest::newRow("the kit's tooltip")
            << head + QStringLiteral("    PlainToolTip { text: root.name }\n}\n") << QStringList();
        QTest::newRow("the guess said aloud")
            << head + QStringLiteral("    PlainText {\n        textFormat: Text.AutoText\n    }\n}\n")
            << QStringList { at(5,
                   QStringLiteral(
                       "AutoText guesses the format from the text: say PlainText, or StyledText for "
                       "a text of our own")) };
        // Both lines hold words that are findings elsewhere, once behind `//` and once inside a
        // string literal, so a plain search of the text would fail this row.
        QTest::newRow("words in comments and texts") << head
                + QStringLiteral("    // a Text { } in a comment, ToolTip.text too\n"
                                 "    property string s: \"Text { ToolTip.text: x }\"\n}\n")
                                                     << QStringList();
    }

    // Runs once per row: writes the view into an empty temporary tree, lets the script check that
    // tree and compares what it printed and returned.
    void findsRichTextByDefault()
    {
        QFETCH(QString, view);
        QFETCH(QStringList, findings);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The path has to match the one that `at` puts in front of each finding.
        QVERIFY(qv::test::writeTree(root.path(), { { QStringLiteral("src/bloc/x/View.qml"), view } }));
        const qv::test::LintScriptRun run
            = qv::test::runLintScript(QStringLiteral("check_text_formats"), root.path());
        QCOMPARE(run.lines, findings);
        // The exit code must agree with the output: 0 without findings, 1 with one or more, so the
        // row with two findings expects 1 as well.
        QCOMPARE(run.exitCode, findings.isEmpty() ? 0 : 1);
    }

    // The gate itself: every view of this checkout draws outside text as it stands.
    void thisCheckoutPasses()
    {
        const qv::test::LintScriptRun run
            = qv::test::runLintScript(QStringLiteral("check_text_formats"), QStringLiteral(QV_SOURCE_DIR));
        // Only the exit code decides here; the printed lines become the failure message, so a
        // failing run shows which views to change.
        QVERIFY2(run.exitCode == 0, qPrintable(run.lines.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestCheckTextFormats)
#include "tst_check_text_formats.moc"
