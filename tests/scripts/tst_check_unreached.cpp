// scripts/check_unreached, the lint gate for what the app builds but never reaches, on a small
// source tree in which the app reaches everything, and on copies of it with one thing taken
// away each: a signal's only listener, the façade's relay of a unit's signal, the button that
// calls a helper and then the object that has it, every opener of a route-table sheet, a
// helper's only call (calls of the same name on other types stay), a view's only placement
// and a property's only setter; then the exceptions file with its reasons. Then on this
// checkout, which must pass.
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

// The file `path` of `files` with `part`, which it must hold, replaced by `by`.
Files replaced(Files files, const QString &path, const QString &part, const QString &by)
{
    if (!files.value(path).contains(part))
        qFatal("fixture %s does not hold %s", qPrintable(path), qPrintable(part));
    files[path].replace(part, by);
    return files;
}

// The file `path` of `files` without `part`, which it must hold.
Files without(const Files &files, const QString &path, const QString &part)
{
    return replaced(files, path, part, QString());
}

const QString routesHeader = QStringLiteral("src/app/app_routes.h");
const QString appSource = QStringLiteral("src/bootstrap/app.cpp");
const QString coreBlocSource = QStringLiteral("src/bloc/core/core_bloc.cpp");
const QString snackBars = QStringLiteral("src/bloc/core/CoreSnackBars.qml");
const QString appBar = QStringLiteral("src/bloc/core/CoreAppBar.qml");
const QString callControls = QStringLiteral("src/bloc/call/CallControls.qml");
const QString dialerSheet = QStringLiteral("src/bloc/dialer/DialerSheet.qml");

// The relay of the unit's failure, as the façade's constructor makes it.
const QString relay = QStringLiteral(
    "    connect(m_status, &CoreStatus::statusReportFailed, this, &CoreBloc::statusReportFailed);\n");
// The snack bars' only listener of the façade's failure.
const QString failureListener
    = QStringLiteral("        function onStatusReportFailed(status) { root.failed(status); }\n");
const QString createButton
    = QStringLiteral("    Button { text: \"Create new contact\"; onClicked: creation.open() }\n");
const QString creation = QStringLiteral("    CoreContactCreation {\n        id: creation\n"
                                        "        onSaved: root.visible = true\n    }\n");
const QString sheetOpener
    = QStringLiteral("        onClicked: root.navigator.showSheet(RouteNames.dialerSheet)\n");
const QString numberReset = QStringLiteral("        onClicked: root.dialerBloc.setPhoneNumber(\"\")\n");
const QString stripPlacement = QStringLiteral("    DialerStrip { compact: true }\n");

// A tree in which the app reaches everything: a main page route that the start-up opens, a
// façade that relays its unit's signal to the snack bars, the app bar's contact creation, a
// dial-pad sheet of the route table that the call page opens, the conversation's card actions
// heard by their own `onSaved`.
Files reachedTree()
{
    Files files;
    files[routesHeader] = QStringLiteral(R"(#pragma once
#include <QString>
namespace AppRoutes {
inline const QString core = QStringLiteral("/core");
inline const QString dialerSheet = QStringLiteral("DialerSheet");
QStringList all();
}
)");
    files[QStringLiteral("src/app/app_routes.cpp")]
        = QStringLiteral("QStringList AppRoutes::all() { return { core, dialerSheet }; }\n");
    files[QStringLiteral("src/ui/route_names.h")] = QStringLiteral(R"(#pragma once
class RouteNames : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    QString core() const { return AppRoutes::core; }
    QString dialerSheet() const { return AppRoutes::dialerSheet; }
};
)");
    files[appSource] = QStringLiteral(R"(#include "bloc/dialer/dialer_routes.h"
std::map<QString, RouteSpec> App::routes()
{
    return { { AppRoutes::core, coreRoute() }, { AppRoutes::dialerSheet, dialerSheetRoute() } };
}
void App::start() { m_navigator->replaceAll(AppRoutes::core); }
)");
    files[QStringLiteral("src/bootstrap/main_page_route.cpp")] = QStringLiteral(R"(RouteSpec coreRoute()
{
    RouteSpec route;
    route.name = AppRoutes::core;
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Core/CorePage.qml"));
    return route;
}
)");
    files[QStringLiteral("src/bloc/dialer/dialer_routes.cpp")]
        = QStringLiteral(R"(RouteSpec dialerSheetRoute()
{
    RouteSpec route;
    route.name = AppRoutes::dialerSheet;
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Dialer/DialerSheet.qml"));
    route.viewProperties = { QStringLiteral("dialerBloc") };
    return route;
}
)");

    files[QStringLiteral("src/bloc/core/core_status.h")] = QStringLiteral(R"(#pragma once
class CoreStatus : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void statusReportFailed(const QString &status);
};
)");
    files[QStringLiteral("src/bloc/core/core_bloc.h")] = QStringLiteral(R"(#pragma once
#include "bloc/core/core_status.h"
class CoreBloc : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main page's route provides it.")
public:
    CoreBloc();
    Q_INVOKABLE void reload();
Q_SIGNALS:
    void statusReportFailed(const QString &status);
private:
    CoreStatus *m_status;
};
)");
    files[coreBlocSource] = QStringLiteral("#include \"bloc/core/core_bloc.h\"\nCoreBloc::CoreBloc()\n{\n")
        + relay + QStringLiteral("}\n");
    files[QStringLiteral("src/bloc/core/core_contact_creation.h")] = QStringLiteral(R"(#pragma once
class CoreContactCreation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    Q_INVOKABLE int open();
Q_SIGNALS:
    void saved();
};
)");
    files[QStringLiteral("src/bloc/core/CorePage.qml")] = QStringLiteral(R"(import QtQuick
Item {
    id: root
    required property CoreBloc coreBloc
    Component.onCompleted: root.coreBloc.reload()
    CoreAppBar {}
    CoreSnackBars { coreBloc: root.coreBloc }
    MessengerDialogView {}
    CallControls {}
}
)");
    files[snackBars]
        = QStringLiteral("import QtQuick\nItem {\n    id: root\n"
                         "    required property CoreBloc coreBloc\n    signal failed(string status)\n"
                         "    Connections {\n        target: root.coreBloc\n")
        + failureListener + QStringLiteral("    }\n}\n");
    files[appBar] = QStringLiteral("import QtQuick\nimport QtQuick.Controls\nItem {\n    id: root\n")
        + creation
        + QStringLiteral("    Menu { id: menu }\n    Button { text: \"More\"; onClicked: menu.open() }\n")
        + createButton + QStringLiteral("}\n");

    files[QStringLiteral("src/bloc/contact_page_client_action/client_card_actions.h")]
        = QStringLiteral(R"(#pragma once
class ClientCardActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    Q_INVOKABLE int createContact(const QString &number);
Q_SIGNALS:
    void saved();
};
)");
    files[QStringLiteral("src/bloc/messenger_dialog/MessengerDialogView.qml")]
        = QStringLiteral(R"(import QtQuick
Item {
    id: root
    signal reloaded
    ClientCardActions {
        id: cardActions
        onSaved: root.reloaded()
    }
    TapHandler { onTapped: cardActions.createContact("") }
}
)");

    files[QStringLiteral("src/bloc/dialer/dialer_bloc.h")] = QStringLiteral(R"(#pragma once
class DialerBloc : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main page's route provides it.")
public:
    Q_INVOKABLE void typed(const QString &key);
    Q_INVOKABLE void setPhoneNumber(const QString &number);
};
)");
    files[callControls] = QStringLiteral("import QtQuick\nimport QtQuick.Controls\nItem {\n    id: root\n"
                                         "    required property AppNavigator navigator\n    Button {\n")
        + sheetOpener + QStringLiteral("    }\n}\n");
    files[dialerSheet] = QStringLiteral("import QtQuick\nimport QtQuick.Controls\nItem {\n    id: root\n"
                                        "    required property DialerBloc dialerBloc\n")
        + stripPlacement
        + QStringLiteral("    TextField {\n        id: numberField\n"
                         "        onTextEdited: root.dialerBloc.typed(text)\n    }\n    Button {\n")
        + numberReset + QStringLiteral("    }\n}\n");
    files[QStringLiteral("src/bloc/dialer/DialerStrip.qml")]
        = QStringLiteral("import QtQuick\nItem {\n    property bool compact: false\n}\n");
    return files;
}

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

        const Files reached = reachedTree();
        QTest::newRow("everything reached") << reached << QStringList() << QStringList();

        // The façade's own relay forwards to its signal: it does not hear it.
        const Files noListener = without(reached, snackBars, failureListener);
        QTest::newRow("the only listener removed")
            << noListener << QStringList { QStringLiteral("signal CoreBloc::statusReportFailed") }
            << QStringList();

        // The snack bars' handler hears the façade, not the unit of the same signal name.
        QTest::newRow("the relay removed")
            << without(reached, coreBlocSource, relay)
            << QStringList { QStringLiteral("signal CoreStatus::statusReportFailed") } << QStringList();

        // The menu's open() is another type's.
        const Files noButton = without(reached, appBar, createButton);
        QTest::newRow("the create button removed")
            << noButton << QStringList { QStringLiteral("helper CoreContactCreation::open") }
            << QStringList();

        // The card actions' onSaved hears their own signal, not the creation's.
        QTest::newRow("the creation removed")
            << without(noButton, appBar, creation)
            << QStringList { QStringLiteral("helper CoreContactCreation::open"),
                   QStringLiteral("signal CoreContactCreation::saved"),
                   QStringLiteral("view CoreContactCreation") }
            << QStringList();

        // The route table's entry alone shows the sheet to nobody.
        QTest::newRow("the sheet never opened")
            << without(reached, callControls, sheetOpener)
            << QStringList { QStringLiteral("view DialerSheet") } << QStringList();

        // Calls of the same name on a text field and on a C++ object of another class.
        Files otherCalls = replaced(reached, dialerSheet, numberReset,
            QStringLiteral("        onClicked: numberField.setPhoneNumber(\"\")\n"));
        otherCalls[QStringLiteral("src/media/device_field.cpp")]
            = QStringLiteral("void DeviceField::reset() { m_field->setPhoneNumber({}); }\n");
        QTest::newRow("the helper's only call removed")
            << otherCalls << QStringList { QStringLiteral("helper DialerBloc::setPhoneNumber") }
            << QStringList();

        QTest::newRow("the property never set")
            << replaced(reached, dialerSheet, stripPlacement, QStringLiteral("    DialerStrip {}\n"))
            << QStringList { QStringLiteral("property DialerStrip.compact") } << QStringList();

        // Tests do not count: a view placed, a signal heard and a helper called only there.
        Files tested = without(without(noListener, dialerSheet, stripPlacement), dialerSheet, numberReset);
        tested[QStringLiteral("tests/quick/tst_strip.qml")]
            = QStringLiteral("import QtQuick\nDialerStrip {}\n");
        tested[QStringLiteral("tests/bloc/tst_core.cpp")] = QStringLiteral(
            "void f(CoreBloc *b, DialerBloc *d) { connect(b, &CoreBloc::statusReportFailed, b, [] {}); "
            "d->setPhoneNumber({}); }\n");
        QTest::newRow("tests do not count")
            << tested
            << QStringList { QStringLiteral("helper DialerBloc::setPhoneNumber"),
                   QStringLiteral("signal CoreBloc::statusReportFailed"), QStringLiteral("view DialerStrip") }
            << QStringList();

        // Each finding kept with its reason.
        Files excused = tested;
        excused[QStringLiteral("scripts/unreached_exceptions.txt")] = QStringLiteral(
            "# kept on purpose\nhelper DialerBloc::setPhoneNumber  # a reason\n"
            "signal CoreBloc::statusReportFailed  # a reason\nview DialerStrip  # a reason\n");
        QTest::newRow("excused") << excused << QStringList() << QStringList();

        // An exception needs its reason, and one that matches nothing any more goes.
        Files badList = reached;
        badList[QStringLiteral("scripts/unreached_exceptions.txt")]
            = QStringLiteral("view DialerStrip\nhelper DialerBloc::typed  # a reason\n");
        QTest::newRow("exceptions without reason or finding")
            << badList << QStringList()
            << QStringList { QStringLiteral(
                                 "scripts/unreached_exceptions.txt:1: an exception needs a kind, a name "
                                 "and '# reason'"),
                   QStringLiteral("scripts/unreached_exceptions.txt:2: helper DialerBloc::typed is reached "
                                  "now: drop the "
                                  "exception") };
    }

    void findsWhatTheAppNeverReaches()
    {
        QFETCH(Files, files);
        QFETCH(QStringList, findings);
        QFETCH(QStringList, errors);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(qv::test::writeTree(root.path(), files));
        const qv::test::LintScriptRun run = checkUnreached(root.path());
        QCOMPARE(findingsOf(run.lines), findings);
        for (const QString &error : errors)
            QVERIFY2(run.lines.contains(error), qPrintable(run.lines.join(QLatin1Char('\n'))));
        QCOMPARE(run.exitCode, findings.isEmpty() && errors.isEmpty() ? 0 : 1);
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
