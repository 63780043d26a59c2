// Every dialog and sheet of the application opens, in the running application on a real X
// server, on the packages scripts/setup installs, with a call in conversation all along: the
// dialog and sheet routes with the arguments their openers give, and the file pickers (the
// ringtone, a chat's attachments, the administrator's log export), which are Qt's own
// non-native dialog on this desktop. Each one's view loads (no QML error) and shows; the call
// is still in conversation at the end.
#include "app/app_debug.h"
#include "app/app_routes.h"
#include "bloc/core/core_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "support/main_page_window.h"
#include "support/quick_items.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

// Upper bound in milliseconds for each wait on the window or the route stack. The QTRY macros and
// qWaitFor poll and return as soon as their condition holds, so the full 15 seconds are spent only
// when a wait fails.
constexpr int kWait = 15000;

// QML's errors while a view is made (a module that is not installed, a property not given).
QStringList g_qmlErrors;
// The handler that was installed before the test's own. catchQmlErrors forwards to it, and
// cleanupTestCase() puts it back.
QtMessageHandler g_previous = nullptr;

// Collects by text: a warning or critical message counts when it names a place in a .qml file, an
// uninstalled module or a failed load. Other warnings are not collected, so unrelated noise does
// not fail a test. Every message, collected or not, still goes on to the previous handler.
void catchQmlErrors(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        if (message.contains(QLatin1String(".qml:")) || message.contains(QLatin1String("not installed"))
            || message.contains(QLatin1String("Failed to load")))
            g_qmlErrors << message;
    }
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

// One window and one call are shared by all the tests. initTestCase() brings the call into
// conversation, init() empties the error list and returns to the call page before each test and
// data row, and cleanup() checks the call after it. A test may therefore leave its pages open, but
// must not end the call.
class TstXvfbDialogsAndSheets : public QObject
{
    Q_OBJECT

private:
    MainPageWindow m_app { QStringLiteral("dialogs-and-sheets") };
    // QPointer turns null by itself when the call object is deleted, so callGoesOn() then reports
    // a lost call instead of reading freed memory.
    QPointer<FakeSipCall> m_call;

    // Names of the routes on the navigator's stack; the tests read the last one as the route on
    // top.
    QStringList routes() const { return m_app.navigator()->names(); }

    /// Qt's own file dialog, shown.
    QQuickItem *fileDialog() const { return m_app.item(QStringLiteral("fileDialogListView")); }

    // Asks both sides: the call object must still exist with no termination recorded on it, and
    // the bloc's state must still hold an active call.
    bool callGoesOn() const
    {
        return m_call && m_call->terminations.isEmpty() && m_app.voip()->state().activeCall.has_value();
    }

    // Takes the actions object from the first call page that is shown, or else from one found
    // without asking that it be shown. Null when there is no call page, which the caller has to
    // check.
    QObject *callPageActions() const
    {
        for (QQuickItem *page : findShownItems(m_app.window()->contentItem(), QStringLiteral("callView")))
            return page->property("callPageActions").value<QObject *>();
        QQuickItem *page = findItem(m_app.window()->contentItem(), QStringLiteral("callView"), false);
        return page ? page->property("callPageActions").value<QObject *>() : nullptr;
    }

    /// Closes everything above the call page.
    void backToTheCall()
    {
        // Stops at the call page, or at depth 2 whatever is on top, so the two lowest routes are
        // never popped here. With the call second and one settings page above it, the depth is 3
        // and a single pop is enough. If the call route is not on top afterwards, the comparison
        // below fails.
        while (m_app.navigator()->depth() > 2 && m_app.navigator()->currentName() != AppRoutes::call)
            m_app.navigator()->pop();
        QTRY_COMPARE_WITH_TIMEOUT(routes().last(), AppRoutes::call, kWait);
        QVERIFY(m_app.settle());
    }

    /// The folder the named file picker's dialog shows.
    QUrl pickerFolder(const QString &picker) const
    {
        // A picker that is not found gives an empty URL, which makes the caller's comparison with
        // a real folder fail.
        QQuickItem *item = findItem(m_app.window()->contentItem(), picker, false);
        return item ? item->property("currentFolder").toUrl() : QUrl();
    }

    /// Double-clicks the row of `name` in the file dialog shown: a folder opens, a file is
    /// chosen.
    bool openInDialog(const QString &name)
    {
        // Stays null until a delegate with that file name exists. A list view creates delegates
        // only for rows in or near its visible part, so the wanted entry has to be near the top of
        // the listing.
        QQuickItem *row = nullptr;
        const bool listed = QTest::qWaitFor(
            [&] {
                // The list is looked up again on each poll, since the dialog or its content may
                // not be there yet on the first one.
                QQuickItem *list = fileDialog();
                QQuickItem *content = list ? list->property("contentItem").value<QQuickItem *>() : nullptr;
                for (QQuickItem *child : content ? content->childItems() : QList<QQuickItem *>()) {
                    if (child->objectName().startsWith(QStringLiteral("fileDialogDelegate"))
                        && child->property("fileName").toString() == name)
                        row = child;
                }
                return row != nullptr;
            },
            kWait);
        if (!listed)
            return false;
        m_app.settle();
        // A point a quarter along the row and halfway down: for a row of 400 by 40 that is (100,
        // 20) in the row, then mapped to the scene coordinates the mouse event takes. It is
        // computed after settle(), because a row still moving would be missed.
        const QPoint at = row->mapToScene(QPointF(row->width() / 4, row->height() / 2)).toPoint();
        QTest::mouseDClick(m_app.window(), Qt::LeftButton, {}, at);
        return true;
    }

    /// The named file picker's dialog opens and closes again by Escape.
    void pickerOpensAndCloses(const QString &shot)
    {
        // A failed check here returns from this helper only; the calling test is marked failed but
        // goes on with its next line.
        QTRY_VERIFY_WITH_TIMEOUT(fileDialog(), kWait);
        QVERIFY2(g_qmlErrors.isEmpty(), qPrintable(g_qmlErrors.join(QLatin1Char('\n'))));
        m_app.grab(shot);
        QTest::keyClick(m_app.window(), Qt::Key_Escape);
        // Waiting for the dialog to go keeps it from lying over the next test's page.
        QTRY_VERIFY_WITH_TIMEOUT(!fileDialog(), kWait);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed before the window opens, so the messages of its creation pass through the
        // filter too. init() clears what was collected by then, so each test judges only later
        // errors.
        g_previous = qInstallMessageHandler(catchQmlErrors);
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        m_app.lineUp();
        m_app.turnOffWrapUpTime();
        m_app.setCrmIntegration(false);
        m_app.resize(420, 760);
        // Key events go to the active window's focus item, and the pickers are closed with Escape,
        // so the window has to be active first.
        m_app.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_app.window()));
        // A conversation goes on while every dialog opens.
        m_call = m_app.incoming(QStringLiteral("dialogs-1"), QStringLiteral("380501239999"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("action_Pick up call")), kWait);
        QVERIFY(m_app.settle());
        QVERIFY(m_app.click(QStringLiteral("action_Pick up call")));
        // The click has to reach the call before the test plays the other side: only after the
        // answer is counted does it report the call as confirmed. The Mute action appearing then
        // shows that the page has moved on to the conversation.
        QTRY_VERIFY_WITH_TIMEOUT(m_call->answerCount > 0, kWait);
        m_call->emitReport(SipCallEvent::confirmed);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("action_Mute")), kWait);
    }

    void cleanupTestCase()
    {
        // Also covers logExportPicker() returning early on a failed check, before its own reset.
        appDebug.setDebugMode(DebugLevel::none);
        // Null when the setup failed before the call was made.
        if (m_call)
            m_call->emitReport(SipCallEvent::ended, 200, SipOriginator::remote);
        m_app.close();
        qInstallMessageHandler(g_previous);
    }

    void init()
    {
        // Cleared before the way back to the call, so an error logged while the previous test's
        // routes close counts against the test about to run.
        g_qmlErrors.clear();
        backToTheCall();
    }

    void cleanup() { QVERIFY2(callGoesOn(), "the call did not survive"); }

    // Each dialog and sheet route, with what its opener gives it, over the call page.
    void everyRouteOpens_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sheet");
        // Words separated by spaces, each adding one group of arguments in everyRouteOpens():
        // "core row" gives coreBloc and rowId 4. A new word needs a branch there, or it is
        // silently ignored.
        QTest::addColumn<QString>("arguments"); // which of the openers' arguments it takes
        QTest::newRow("dial pad") << AppRoutes::dialerSheet << true << "";
        QTest::newRow("waiting calls") << AppRoutes::waitingCallsSheet << true << "voip";
        QTest::newRow("transfer call") << AppRoutes::transferCallSheet << true << "voip navigator";
        QTest::newRow("new call") << AppRoutes::newCallSheet << true << "voip navigator";
        QTest::newRow("create contact") << AppRoutes::createContactSheet << true << "actions";
        QTest::newRow("update") << AppRoutes::updateSheet << true << "blocked";
        QTest::newRow("lost connection") << AppRoutes::lostConnectionDialog << false << "core";
        QTest::newRow("close the app") << AppRoutes::closeAppDialog << false << "core";
        QTest::newRow("custom statuses") << AppRoutes::customStatusesSheet << true << "core row";
        QTest::newRow("pick a client") << AppRoutes::contactBookPickClientSheet << true << "phone";
        QTest::newRow("transfer a dialogue")
            << AppRoutes::contactBookTransferDialogSheet << true << "dialogue";
        QTest::newRow("transfer a dialogue: message") << AppRoutes::transferDialogModal << false << "manager";
        QTest::newRow("clear the cache") << QStringLiteral("PopupDialog") << false << "popup";
    }

    void everyRouteOpens()
    {
        QFETCH(QString, name);
        QFETCH(bool, sheet);
        QFETCH(QString, arguments);
        QVariantMap given;
        const QStringList wanted = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The list is searched for whole words, not parts of them. Blocs and the navigator are
        // passed as QObject pointers, and m_app goes on owning them.
        if (wanted.contains(u"voip"))
            given.insert(QStringLiteral("voipBloc"), QVariant::fromValue<QObject *>(m_app.voip()));
        if (wanted.contains(u"navigator"))
            given.insert(QStringLiteral("navigator"), QVariant::fromValue<QObject *>(m_app.navigator()));
        if (wanted.contains(u"core"))
            given.insert(QStringLiteral("coreBloc"), QVariant::fromValue<QObject *>(m_app.core()));
        if (wanted.contains(u"row"))
            given.insert(QStringLiteral("rowId"), 4);
        if (wanted.contains(u"blocked"))
            given.insert(QStringLiteral("blocked"), false);
        if (wanted.contains(u"actions")) {
            // Comes from the live call page, which init() has put back on top before this row.
            QVERIFY(callPageActions());
            given.insert(QStringLiteral("callPageActions"), QVariant::fromValue(callPageActions()));
            given.insert(QStringLiteral("number"), QStringLiteral("380501239999"));
            given.insert(QStringLiteral("clientId"), QString());
        }
        if (wanted.contains(u"phone"))
            given.insert(QStringLiteral("phone"), QStringLiteral("380501239999"));
        if (wanted.contains(u"dialogue")) {
            given.insert(QStringLiteral("dialogId"), QStringLiteral("d-1001"));
            given.insert(QStringLiteral("phone"), QString());
        }
        if (wanted.contains(u"manager")) {
            given.insert(QStringLiteral("toManagerFio"), QStringLiteral("Eve Colleague"));
            given.insert(QStringLiteral("toManagerId"), QStringLiteral("vesk-5003"));
        }
        if (wanted.contains(u"popup")) {
            given.insert(
                QStringLiteral("picture"), QStringLiteral("qrc:/assets/images/settings/settings_gears.svg"));
            given.insert(QStringLiteral("buttonText"), QStringLiteral("Clear cache"));
            given.insert(QStringLiteral("message"),
                QStringLiteral(
                    "Temporary data will be deleted. This will not affect your personal files or settings"));
        }
        // The id names this one route, so that removeRoute() below takes away exactly what was
        // opened here.
        const int id
            = sheet ? m_app.navigator()->showSheet(name, given) : m_app.navigator()->showDialog(name, given);
        QVERIFY(id > 0);
        QTRY_COMPARE_WITH_TIMEOUT(routes().last(), name, kWait);
        QVERIFY(m_app.settle());
        // When several modal frames are shown, the one found last is the one examined.
        QQuickItem *frame = nullptr;
        for (QQuickItem *shown :
            findShownItems(m_app.window()->contentItem(), QStringLiteral("modalRouteFrame")))
            frame = shown;
        QVERIFY(frame);
        auto *content = qvariant_cast<QQuickItem *>(frame->property("content"));
        // A route can be on the stack although its view failed to load, so the content itself must
        // exist, be visible and have a height. The collected errors are the failure text.
        QVERIFY2(content && content->isVisible() && content->height() > 0,
            qPrintable(g_qmlErrors.join(QLatin1Char('\n'))));
        // Checked separately, because a view can show and still have logged an error, such as a
        // property it was not given.
        QVERIFY2(g_qmlErrors.isEmpty(), qPrintable(g_qmlErrors.join(QLatin1Char('\n'))));
        m_app.grab(QStringLiteral("route-") + name);
        QVERIFY(m_app.navigator()->removeRoute(id));
        QTRY_VERIFY_WITH_TIMEOUT(routes().last() != name, kWait);
    }

    // The ringtone's "Choose file ...": Qt's file dialog opens over the settings page, at home
    // rather than in the program's working folder. A file chosen in a folder there becomes the
    // ringtone, its name shown whole in a row that has room for it; the next file dialog opens
    // in that folder.
    void ringtonePicker()
    {
        const QString home = QDir::homePath();
        // If home were the working folder, the check of the picker's starting folder below could
        // not tell the two apart.
        QVERIFY(QDir(home).canonicalPath() != QDir::current().canonicalPath());
        const QString folder = home + QStringLiteral("/sounds");
        // Differs from the default's "ringtone.mp3", so the label shows which of the two is in
        // use.
        const QString name = QStringLiteral("my-ringtone.mp3");
        QVERIFY(QDir().mkpath(folder));
        // QFile::copy() does not overwrite and fails if the target exists, so a file left by an
        // earlier run has to go first.
        QFile::remove(folder + QLatin1Char('/') + name);
        QVERIFY(
            QFile::copy(QStringLiteral(":/assets/sounds/ringtone.mp3"), folder + QLatin1Char('/') + name));

        m_app.navigator()->push(AppRoutes::notificationsAndSoundsSettings);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("chooseRingtoneButton")), kWait);
        QVERIFY(m_app.click(QStringLiteral("chooseRingtoneButton")));
        QTRY_VERIFY_WITH_TIMEOUT(fileDialog(), kWait);
        QVERIFY2(g_qmlErrors.isEmpty(), qPrintable(g_qmlErrors.join(QLatin1Char('\n'))));
        QCOMPARE(pickerFolder(QStringLiteral("ringtonePicker")), QUrl::fromLocalFile(home));
        m_app.grab(QStringLiteral("ringtone-picker"));
        QVERIFY(openInDialog(QStringLiteral("sounds")));
        // Entering the folder refills the list; openInDialog() waits for the file's row to appear
        // there before it clicks.
        QVERIFY(openInDialog(name));
        QTRY_VERIFY_WITH_TIMEOUT(!fileDialog(), kWait);
        QQuickItem *shown = m_app.item(QStringLiteral("ringtoneFileName"));
        QVERIFY(shown);
        QTRY_COMPARE_WITH_TIMEOUT(shown->property("text").toString(), name, kWait);
        // A Text item reports truncated when its text is elided, while its text property still
        // holds the whole name, so the comparison above would not notice.
        QVERIFY(!shown->property("truncated").toBool());
        m_app.grab(QStringLiteral("ringtone-chosen"));

        QVERIFY(m_app.click(QStringLiteral("chooseRingtoneButton")));
        QTRY_VERIFY_WITH_TIMEOUT(fileDialog(), kWait);
        QCOMPARE(pickerFolder(QStringLiteral("ringtonePicker")), QUrl::fromLocalFile(folder));
        // Escape chooses nothing, so the reset by the default button below starts from the chosen
        // file.
        QTest::keyClick(m_app.window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!fileDialog(), kWait);
        QVERIFY(m_app.click(QStringLiteral("defaultRingtoneButton")));
        QTRY_COMPARE_WITH_TIMEOUT(shown->property("text").toString(), QStringLiteral("ringtone.mp3"), kWait);
    }

    // A chat's attach button, then "Files": Qt's file dialog for the channel's formats.
    void attachmentPicker()
    {
        m_app.navigator()->push(AppRoutes::messengerDialog,
            { { QStringLiteral("dialogId"), QStringLiteral("d-1001") },
                { QStringLiteral("integrationName"), QStringLiteral("telegram") } });
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("attachButton")), kWait);
        QVERIFY(m_app.settle());
        QVERIFY(m_app.click(QStringLiteral("attachButton")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("attachSource1")), kWait);
        QTest::qWait(300);
        QVERIFY(m_app.click(QStringLiteral("attachSource1")));
        pickerOpensAndCloses(QStringLiteral("attachment-picker"));
    }

    // The administrator's log export asks where to save through the same dialog.
    void logExportPicker()
    {
        // Set before the page is pushed, so that the page is built in administrator mode.
        appDebug.setDebugMode(DebugLevel::admin);
        m_app.navigator()->push(AppRoutes::debug);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("debugView")), kWait);
        QVERIFY(m_app.settle());
        // The last tab holds the log's actions.
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("debugTabBar")), kWait);
        // The index counts from 0, so 5 is the sixth tab. A tab added or moved before it would
        // make the wait for the save button run out.
        m_app.item(QStringLiteral("debugTabBar"))->setProperty("currentIndex", 5);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("saveLogFileButton")), kWait);
        QVERIFY(m_app.settle());
        QVERIFY(m_app.click(QStringLiteral("saveLogFileButton")));
        pickerOpensAndCloses(QStringLiteral("log-export-picker"));
        // Reached even if the picker's checks failed, since those return only from the helper.
        appDebug.setDebugMode(DebugLevel::none);
    }
};

QTEST_MAIN(TstXvfbDialogsAndSheets)
#include "tst_xvfb_dialogs_and_sheets.moc"
