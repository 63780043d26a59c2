// scripts/check_unreached, the lint gate for what the app builds but never reaches, on small
// source trees written for each case: a controller signal nobody outside tests/ hears, a
// feature view placed nowhere, a view property no placement sets, a page helper called from
// nowhere, and the exceptions file with its reasons. Then on this checkout, which must pass.
#include "support/lint_script_run.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using Files = QMap<QString, QString>;

qv::test::LintScriptRun checkUnreached(const QString &root)
{
    return qv::test::runLintScript(QStringLiteral("check_unreached"), root);
}

// "KIND NAME" of each finding line ("src/x.h:3: signal A::b is never reached ...").
QStringList findingsOf(const QStringList &lines)
{
    QStringList found;
    for (const QString &line : lines) {
        const qsizetype at = line.indexOf(QStringLiteral(": "));
        const qsizetype end = line.indexOf(QStringLiteral(" is never reached"));
        if (at > 0 && end > at)
            found << line.mid(at + 2, end - at - 2);
    }
    found.sort();
    return found;
}

const QString blocHeader = QStringLiteral(R"(#pragma once
#include <QObject>
class ThingBloc : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void reload();
    Q_INVOKABLE static int createClient(int id);
Q_SIGNALS:
    void heard();
    void statusReportFailed(const QString &reason);
};
)");

// The page that places the thing's view and hears one of its signals.
const QString placingPage = QStringLiteral(R"(import QtQuick
Item {
    ThingView { title: "a"; glyph: "b" }
    Connections {
        function onHeard() { thing.reload(); }
    }
}
)");

const QString thingView = QStringLiteral(R"(import QtQuick
Item {
    id: root
    property string title: ""
    property string glyph: ""
    property bool onDark: false
}
)");

const QString strip = QStringLiteral(R"(import QtQuick
Item {
}
)");

} // namespace

class TestCheckUnreached : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsWhatTheAppNeverReaches_data()
    {
        QTest::addColumn<Files>("files");
        QTest::addColumn<QStringList>("findings");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<int>("exitCode");

        const Files tree { { QStringLiteral("src/bloc/thing/thing_bloc.h"), blocHeader },
            { QStringLiteral("src/bloc/thing/ThingView.qml"), thingView },
            { QStringLiteral("src/bloc/thing/PowerDialerStrip.qml"), strip },
            { QStringLiteral("src/ui/Page.qml"), placingPage } };
        const QStringList all { QStringLiteral("helper ThingBloc::createClient"),
            QStringLiteral("property ThingView.onDark"),
            QStringLiteral("signal ThingBloc::statusReportFailed"), QStringLiteral("view PowerDialerStrip") };
        QTest::newRow("unreached") << tree << all << QStringList() << 1;

        // Reached only by tests: still unreached.
        Files tested = tree;
        tested[QStringLiteral("tests/tst_thing.cpp")]
            = QStringLiteral("void f(ThingBloc *b) { connect(b, &ThingBloc::statusReportFailed, b, [] {}); "
                             "ThingBloc::createClient(1); }\n");
        QTest::newRow("tests do not count") << tested << all << QStringList() << 1;

        // Every case reached by the app.
        Files reached = tree;
        reached[QStringLiteral("src/app/hub.cpp")]
            = QStringLiteral("void f(ThingBloc *b) { connect(b, &ThingBloc::statusReportFailed, b, [] {}); "
                             "ThingBloc::createClient(1); }\n");
        reached[QStringLiteral("src/ui/CallPage.qml")]
            = QStringLiteral("import QtQuick\nItem {\n    PowerDialerStrip {\n    }\n    ThingView {\n"
                             "        onDark: true\n    }\n}\n");
        QTest::newRow("reached") << reached << QStringList() << QStringList() << 0;

        // Each finding kept with its reason.
        Files excused = tree;
        excused[QStringLiteral("scripts/unreached_exceptions.txt")] = QStringLiteral(
            "# kept on purpose\nhelper ThingBloc::createClient  # a reason\n"
            "property ThingView.onDark  # a reason\n"
            "signal ThingBloc::statusReportFailed  # a reason\nview PowerDialerStrip  # a reason\n");
        QTest::newRow("excused") << excused << QStringList() << QStringList() << 0;

        // An exception needs its reason, and one that matches nothing any more goes.
        Files badList = reached;
        badList[QStringLiteral("scripts/unreached_exceptions.txt")]
            = QStringLiteral("view PowerDialerStrip\nhelper ThingBloc::createClient  # a reason\n");
        QTest::newRow("exceptions without reason or finding")
            << badList << QStringList()
            << QStringList { QStringLiteral(
                                 "scripts/unreached_exceptions.txt:1: an exception needs a kind, a name "
                                 "and '# reason'"),
                   QStringLiteral(
                       "scripts/unreached_exceptions.txt:2: helper ThingBloc::createClient is reached "
                       "now: drop the exception") }
            << 1;
    }

    void findsWhatTheAppNeverReaches()
    {
        QFETCH(Files, files);
        QFETCH(QStringList, findings);
        QFETCH(QStringList, errors);
        QFETCH(int, exitCode);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(qv::test::writeTree(root.path(), files));
        const qv::test::LintScriptRun run = checkUnreached(root.path());
        QCOMPARE(findingsOf(run.lines), findings);
        for (const QString &error : errors)
            QVERIFY2(run.lines.contains(error), qPrintable(run.lines.join(QLatin1Char('\n'))));
        QCOMPARE(run.exitCode, exitCode);
    }

    // The gate itself: this checkout holds nothing unreached beyond its listed exceptions.
    void thisCheckoutPasses()
    {
        const qv::test::LintScriptRun run = checkUnreached(QStringLiteral(QV_SOURCE_DIR));
        QVERIFY2(run.exitCode == 0, qPrintable(run.lines.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestCheckUnreached)
#include "tst_check_unreached.moc"
