// scripts/check_layers, the lint gate for includes that point up the layer order, on small
// source trees written for each case: includes down the order pass; an include from a record
// up to the services, the application or the configuration fails, as do a record that reads
// the settings store, a circle of includes between folders that share a layer and a folder
// with no place in the order. Then on this checkout, which must pass.
#include "support/lint_script_run.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using Files = QMap<QString, QString>;

QString including(const QString &header)
{
    return QStringLiteral("#include \"%1\"\n").arg(header);
}

// A tree that keeps the order: every file includes only its own layer and those below it.
Files orderedTree()
{
    // Returned by value, so each case changes its own copy by one file. Paths are relative to
    // src/. The folder services/helpers is a layer of its own below models, although it lies
    // inside services, which is above app. The folders sip and media share a layer, so an include
    // between them is allowed in one direction.
    return {
        { QStringLiteral("services/helpers/str_helper.h"), QStringLiteral("#pragma once\n") },
        { QStringLiteral("models/json.h"), QStringLiteral("#pragma once\n") },
        { QStringLiteral("models/user.cpp"),
            including(QStringLiteral("models/json.h"))
                + including(QStringLiteral("services/helpers/str_helper.h")) },
        { QStringLiteral("extensions/call_text.h"), including(QStringLiteral("models/json.h")) },
        { QStringLiteral("env/env.h"), QStringLiteral("#pragma once\n") },
        { QStringLiteral("app/app_config.h"), including(QStringLiteral("env/env.h")) },
        { QStringLiteral("app/app_logs.h"), including(QStringLiteral("services/helpers/str_helper.h")) },
        { QStringLiteral("services/cache.h"),
            including(QStringLiteral("app/app_logs.h")) + including(QStringLiteral("models/json.h")) },
        { QStringLiteral("sip/sip_message.h"), QStringLiteral("#pragma once\n") },
        { QStringLiteral("media/media_session.h"),
            including(QStringLiteral("sip/sip_message.h")) + including(QStringLiteral("services/cache.h")) },
        { QStringLiteral("main.cpp"), including(QStringLiteral("media/media_session.h")) },
    };
}

} // namespace

// Each case runs the real script on a tree written to disk and compares its whole output, so a
// change to the wording of a finding has to be made here as well.
class TestCheckLayers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesWhatPointsUp_data()
    {
        QTest::addColumn<Files>("files");
        QTest::addColumn<QStringList>("findings");

        // The base of the other cases must bring no finding itself, or their expected lists would
        // be incomplete.
        QTest::newRow("down the order") << orderedTree() << QStringList();

        Files toServices = orderedTree();
        toServices[QStringLiteral("models/account.cpp")]
            = including(QStringLiteral("models/json.h")) + including(QStringLiteral("services/cache.h"));
        QTest::newRow("record includes a service")
            << toServices
            << QStringList { QStringLiteral("src/models/account.cpp:2: includes src/services/cache.h "
                                            "(services) from the lower layer models") };

        Files toConfig = orderedTree();
        toConfig[QStringLiteral("models/inside_info.cpp")] = including(QStringLiteral("app/app_config.h"));
        QTest::newRow("record reads the configuration")
            << toConfig
            << QStringList { QStringLiteral("src/models/inside_info.cpp:1: includes src/app/app_config.h "
                                            "(app) from the lower layer models") };

        Files toEnvironment = orderedTree();
        // Replaces the existing file. The path is resolved from the including file's folder, so
        // ../env/env.h in src/models is reported as src/env/env.h.
        toEnvironment[QStringLiteral("models/user.cpp")] = including(QStringLiteral("../env/env.h"));
        QTest::newRow("record reads the environment, relative path")
            << toEnvironment
            << QStringList { QStringLiteral(
                   "src/models/user.cpp:1: includes src/env/env.h (env) from the lower layer models") };

        Files settingsStore = orderedTree();
        settingsStore[QStringLiteral("models/settings.cpp")] = including(QStringLiteral("models/json.h"))
            + QStringLiteral("QSettings store;\n// not getenv\n");
        QTest::newRow("record reads the settings store")
            << settingsStore
            << QStringList { QStringLiteral(
                   "src/models/settings.cpp:2: reads configuration (QSettings) in the layer "
                   "models: its caller hands it what it needs") };

        Files helperUp = orderedTree();
        // Now models/user.cpp includes this helper and the helper includes a record, so the two
        // folders point at each other. Only the upward include is expected, because circles are
        // reported between folders of one layer.
        helperUp[QStringLiteral("services/helpers/str_helper.h")]
            = including(QStringLiteral("models/json.h"));
        QTest::newRow("helper includes a record")
            << helperUp
            << QStringList { QStringLiteral("src/services/helpers/str_helper.h:1: includes src/models/json.h "
                                            "(models) from the lower layer "
                                            "helpers") };

        Files helperLogs = orderedTree();
        // The finding gives the layer as helpers, not services, so the longer folder path decides
        // where a file belongs.
        helperLogs[QStringLiteral("services/helpers/uri_helper.cpp")]
            = including(QStringLiteral("app/app_logs.h"));
        QTest::newRow("helper includes the program's logger")
            << helperLogs
            << QStringList { QStringLiteral("src/services/helpers/uri_helper.cpp:1: includes "
                                            "src/app/app_logs.h (app) from the lower layer "
                                            "helpers") };

        Files appUp = orderedTree();
        // The file services/cache.h already includes app/app_logs.h, so the two headers now
        // include each other. Still, the upward include is the one finding.
        appUp[QStringLiteral("app/app_logs.h")] = including(QStringLiteral("services/cache.h"));
        QTest::newRow("app includes a service")
            << appUp
            << QStringList { QStringLiteral("src/app/app_logs.h:1: includes src/services/cache.h (services) "
                                            "from the lower layer app") };

        Files circle = orderedTree();
        // Neither include points up, so only the circle check can catch this pair. Its finding
        // stands at a folder instead of a file line, and each arrow names the include behind it,
        // which shows where the circle can be cut.
        circle[QStringLiteral("sip/sip_message.h")] = including(QStringLiteral("media/media_session.h"));
        QTest::newRow("circle inside a layer")
            << circle
            << QStringList { QStringLiteral(
                   "src/media/: include circle between the folders media/, sip/: media/ -> sip/ "
                   "(src/media/media_session.h:1); sip/ -> media/ (src/sip/sip_message.h:1)") };

        Files stray = orderedTree();
        stray[QStringLiteral("misc/thing.h")] = QStringLiteral("#pragma once\n");
        QTest::newRow("folder out of the order")
            << stray
            << QStringList { QStringLiteral(
                   "src/misc/thing.h:1: folder has no place in the layer order (scripts/check_layers)") };
    }

    void namesWhatPointsUp()
    {
        // The alias is needed here: the comma in QMap<QString, QString> would split the macro's
        // arguments.
        QFETCH(Files, files);
        QFETCH(QStringList, findings);
        // Each row gets an empty directory, removed when the function returns, so no file of an
        // earlier case can add a finding.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The files go under a folder named src because the expected findings start with src/.
        QVERIFY(qv::test::writeTree(root.path() + QStringLiteral("/src"), files));
        const qv::test::LintScriptRun run
            = qv::test::runLintScript(QStringLiteral("check_layers"), root.path() + QStringLiteral("/src"));
        // Compares the full list in order, so an extra finding fails as a missing one does. It
        // comes before the exit code so that a failure shows the differing text first.
        QCOMPARE(run.lines, findings);
        // The script must end with 1 when it has findings and 0 when it has none.
        QCOMPARE(run.exitCode, findings.isEmpty() ? 0 : 1);
    }

    // The gate itself: this checkout's includes keep the order.
    void thisCheckoutPasses()
    {
        // The source directory is a string literal set by the build and joined with /src at
        // compile time, so the test does not depend on the folder it is started from.
        const qv::test::LintScriptRun run
            = qv::test::runLintScript(QStringLiteral("check_layers"), QStringLiteral(QV_SOURCE_DIR "/src"));
        // The script's lines are the failure message, so the offending includes can be read in the
        // test log.
        QVERIFY2(run.exitCode == 0, qPrintable(run.lines.join(QLatin1Char('\n'))));
        // Output with an exit code of 0 fails too, so a finding cannot go by unnoticed.
        QVERIFY(run.lines.isEmpty());
    }
};

// Nothing here needs a display, so a main() without a GUI application is enough.
QTEST_GUILESS_MAIN(TestCheckLayers)
#include "tst_check_layers.moc"
