// Draws the About page, the licences list and one licence, the user debug page and the
// administrator's debug screen (each of its tabs) on a real X server at two window widths, made
// through the application's own route table over the local service; keeps the screenshots as
// test artefacts (settings_info_*.png) and checks what the pages show and send.

#include "app/app_debug.h"
#include "app/app_version.h"
#include "bloc/settings/admin_debug/debug_bloc.h"
#include "bloc/settings/licenses/third_party_licenses.h"
#include "bloc/settings/user_debug/settings_debug_bloc.h"
#include "repositories/app_info_repository.h"
#include "support/route_shot.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace qv;
using namespace qv::test;

// Every case works through one RouteShot, opened in initTestCase() and closed in
// cleanupTestCase(). A case sets the global debug level where the page depends on it, shows a
// route by name, waits with the QTRY macros for the items it needs, then photographs or clicks
// them. show() also refreshes m_scope, so the blocs a case reads belong to the route just shown.
// cleanup() hides that route after each case; the debug level stays as the case left it, so each
// case that depends on it sets its own.
class TstXvfbSettingsInfoViews : public QObject
{
    Q_OBJECT

private:
    RouteShot m_shots { QStringLiteral("settings_info_") };
    // Borrowed from m_shots and not deleted here: set by show(), null again after close().
    RouteScope *m_scope = nullptr;

    static QQuickItem *child(QObject *root, const QString &name) { return RouteShot::child(root, name); }

    /// The route's view as the application makes it, shown in the window.
    QQuickItem *show(const QString &name, const QVariantMap &arguments = {})
    {
        QQuickItem *item = m_shots.show(name, arguments);
        m_scope = m_shots.scope();
        return item;
    }

    void close()
    {
        // This may run with no route shown: cleanup() calls it after each case and
        // cleanupTestCase() once more.
        m_shots.hide();
        m_scope = nullptr;
    }

    /// Saves the window at each width as settings_info_<name>_<width>.png.
    void shoot(QQuickItem *item, const QString &name)
    {
        // A failed QVERIFY returns from shoot() only; the case is marked as failed, but its caller
        // goes on with the next line. The height of 700 matches the size the window is opened
        // with.
        QVERIFY(m_shots.shoot(item, name, { 360, 640 }, 700));
    }

    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QVERIFY(item->isVisible());
        m_shots.click(item);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // This has to finish first, because the callback given to open() dereferences appInfo().
        runTask(appVersion.ensureInitialized());
        QVERIFY(appVersion.appInfo());
        // What the start-up stores of the running build.
        const bool opened = m_shots.open(QSize(640, 700), [this] {
            runTask(m_shots.environment().context->repository<AppInfoRepository>()->setAppInfo(
                *appVersion.appInfo()));
        });
        QVERIFY2(opened, qPrintable(m_shots.errorText()));
        // Debug logging is switched on before the line is written, and the flush follows so that
        // the line is not left in a buffer when the debug pages are drawn.
        runTask(qv::log.enableDebugLogging());
        qv::log.d("test", QStringLiteral("a line for the log file"));
        qv::log.flush();
    }

    void cleanup() { close(); }

    void cleanupTestCase()
    {
        appDebug.setDebugMode(DebugLevel::none);
        close();
        m_shots.close();
    }

    void theMenuOffersTheDebugPageOfTheLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("user");
        // The levels do not add up: admin shows the admin row alone and user the user row alone.
        QTest::newRow("none") << int(DebugLevel::none) << false << false;
        QTest::newRow("admin") << int(DebugLevel::admin) << true << false;
        QTest::newRow("user") << int(DebugLevel::user) << false << true;
    }

    void theMenuOffersTheDebugPageOfTheLevel()
    {
        QFETCH(int, level);
        QFETCH(bool, admin);
        QFETCH(bool, user);
        appDebug.setDebugMode(DebugLevel(level));
        QQuickItem *menu = show(QStringLiteral("SettingsView"));
        QVERIFY(menu);
        // The About row serves as the sign that the menu is ready, since it shows at every level.
        // The debug rows are then read without waiting, and both must exist as items even when
        // hidden, because the lookups are dereferenced.
        QTRY_VERIFY(
            child(menu, QStringLiteral("aboutRow")) && child(menu, QStringLiteral("aboutRow"))->isVisible());
        QCOMPARE(child(menu, QStringLiteral("adminDebugRow"))->isVisible(), admin);
        QCOMPARE(child(menu, QStringLiteral("userDebugRow"))->isVisible(), user);
        if (admin)
            shoot(menu, QStringLiteral("menu_admin"));
    }

    void aboutPage()
    {
        QQuickItem *about = show(QStringLiteral("AboutView"));
        QVERIFY(about);
        QTRY_VERIFY(child(about, QStringLiteral("licensesLink")));
        shoot(about, QStringLiteral("about"));
    }

    void licencesPages()
    {
        const QList<LicenseRecord> records = ThirdPartyLicenses::records();
        QVERIFY(!records.isEmpty());
        QQuickItem *list = show(QStringLiteral("LicensesView"));
        QVERIFY(list);
        QQuickItem *rows = child(list, QStringLiteral("licensesListView"));
        QVERIFY(rows);
        // The expected count comes from the same records the application lists, so adding a
        // licence needs no change here. toLongLong() gives both sides the same type, which the
        // comparison macro requires.
        QTRY_COMPARE(rows->property("count").toLongLong(), records.size());
        shoot(list, QStringLiteral("licenses"));
        close();
        QQuickItem *detail = show(QStringLiteral("LicenceDetailPage"),
            { { QStringLiteral("title"), records.first().title() },
                { QStringLiteral("licenceText"), ThirdPartyLicenses::text(records.first()) } });
        QVERIFY(detail);
        QQuickItem *scroller = child(detail, QStringLiteral("licenceTextScroller"));
        // Content taller than the scroller shows that the text has arrived and is long enough to
        // scroll. The scroller is looked up once, so a null result makes the wait run out instead
        // of crashing.
        QTRY_VERIFY(scroller && scroller->property("contentHeight").toReal() > scroller->height());
        shoot(detail, QStringLiteral("licence_detail"));
    }

    void userDebugPage()
    {
        appDebug.setDebugMode(DebugLevel::user);
        QQuickItem *page = show(QStringLiteral("SettingsDebugView"));
        QVERIFY(page);
        auto *bloc = m_scope->get<SettingsDebugBloc>();
        QTRY_VERIFY(child(page, QStringLiteral("eraseLogsButton")));
        shoot(page, QStringLiteral("user_debug"));

        // "Erase" asks first; "Cancel" sends nothing.
        QSignalSpy changes(bloc, &SettingsDebugBloc::stateChanged);
        // The spy already exists at this point, so a state change caused merely by opening the
        // dialog would fail the case too.
        click(child(page, QStringLiteral("eraseLogsButton")));
        // A Qt Quick Controls dialog is a QObject but not a QQuickItem, so child() could not
        // return it.
        QObject *dialog = page->findChild<QObject *>(QStringLiteral("eraseLogsConfirmation"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        shoot(page, QStringLiteral("user_debug_confirm"));
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // No signal marks the absence of a change, so a late one gets 100 ms to turn up before the
        // count is read.
        CoreHarness::settle(100);
        QCOMPARE(changes.size(), 0);
    }

    void adminDebugScreen()
    {
        appDebug.setDebugMode(DebugLevel::admin);
        QQuickItem *page = show(QStringLiteral("DebugView"));
        QVERIFY(page);
        QVERIFY(m_scope->get<DebugBloc>());
        QTRY_VERIFY(child(page, QStringLiteral("debugTabBar")));
        QQuickItem *bar = child(page, QStringLiteral("debugTabBar"));
        QVERIFY(!m_scope->get<DebugBloc>()->state().appInfoRows().isEmpty());
        const QStringList tabs { QStringLiteral("information"), QStringLiteral("account"),
            QStringLiteral("storage"), QStringLiteral("devices"), QStringLiteral("permissions"),
            QStringLiteral("actions") };
        // The position in the list selects the tab and the text only names the picture, for
        // example index 2 gives admin_debug_storage. If the page's tabs are reordered, the list
        // must follow, or the pictures carry wrong names while the case still passes.
        for (int index = 0; index < tabs.size(); ++index) {
            bar->setProperty("currentIndex", index);
            shoot(page, QStringLiteral("admin_debug_") + tabs.at(index));
        }
        // An invalid server hides "Save"; a valid one shows it.
        auto *bloc = m_scope->get<DebugBloc>();
        // The loop leaves the last tab, actions, selected. isVisible() also takes the parents'
        // visibility into account, so the checks on this button depend on which tab is in front.
        QQuickItem *save = child(page, QStringLiteral("saveRegistrationServer"));
        QVERIFY(save);
        bloc->updateRegistrationServer(QStringLiteral("not valid"));
        QTRY_VERIFY(!save->isVisible());
        bloc->updateRegistrationServer(QStringLiteral("sip.example.com"));
        QTRY_VERIFY(save->isVisible());
        shoot(page, QStringLiteral("admin_debug_actions_save"));
    }

    void theAdminScreenIsEmptyBelowAdmin()
    {
        appDebug.setDebugMode(DebugLevel::user);
        QQuickItem *page = show(QStringLiteral("DebugView"));
        QVERIFY(page);
        QTRY_VERIFY(child(page, QStringLiteral("debugEmptyPage")));
        QVERIFY(child(page, QStringLiteral("debugEmptyPage"))->isVisible());
        // An empty page is not enough: the bloc behind it must not have been created at all.
        QVERIFY(!m_scope->isCreated(QStringLiteral("debugBloc")));
    }
};

QTEST_MAIN(TstXvfbSettingsInfoViews)
#include "tst_xvfb_settings_info_views.moc"
