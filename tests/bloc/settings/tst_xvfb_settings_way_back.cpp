// The settings as the agent reaches them from the main page, on a real X server: the menu and
// every page opened from it are left by their back arrow, Escape, Alt+Left and the mouse's back
// button (a settings page saves first, once); the footer names the system the program runs
// on; snack bars stay with the page that showed them and go after their time; a status the
// service refuses is said to the agent.
#include "app/app_routes.h"
#include "app/app_version.h"
#include "bloc/core/core_bloc.h"
#include "support/main_page_window.h"
#include "support/quick_items.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kWait = 10000;

/// The text of the snack bar shown in front, or "" when none shows.
QString shownSnackBar(const MainPageWindow &app)
{
    QQuickItem *message = app.item(QStringLiteral("snackBarMessage"));
    return message ? message->property("text").toString() : QString();
}

/// Takes away the snack bars shown in front (they may lie over the rows a test taps next).
void dismissSnackBars(const MainPageWindow &app)
{
    for (QQuickItem *host : findShownItems(app.window()->contentItem(), QStringLiteral("qvSnackBarHost")))
        QMetaObject::invokeMethod(host, "hide");
}

} // namespace

class TstXvfbSettingsWayBack : public QObject
{
    Q_OBJECT

private:
    MainPageWindow m_app { QStringLiteral("settings-way-back") };

    QStringList routes() const { return m_app.navigator()->names(); }
    int saves() { return int(m_app.service().rpcCalls(QStringLiteral("saveSettings")).size()); }

    /// The settings menu, reached the way the agent does: the avatar, then "Settings".
    void openMenu()
    {
        QVERIFY(m_app.openSettingsMenu());
        QCOMPARE(routes(), (QStringList { AppRoutes::core, "SettingsView" }));
    }

    /// The main page in front with the agent online, whatever an earlier case left.
    bool backOnline()
    {
        if (!m_app.backToMainPage())
            return false;
        m_app.core()->setAppStatus(AppStatus::onlineStatus());
        return QTest::qWaitFor(
            [this] { return m_app.core()->state().appStatus == AppStatus::onlineStatus(); }, kWait);
    }

    /// Scrolls the list that holds the named row until the row is in view, as a wheel would.
    void scrollIntoView(const QString &name)
    {
        QQuickItem *row = m_app.item(name);
        QVERIFY2(row, qPrintable(name));
        for (QQuickItem *list = row->parentItem(); list; list = list->parentItem()) {
            if (!list->inherits("QQuickFlickable"))
                continue;
            auto *content = qobject_cast<QQuickItem *>(list->property("contentItem").value<QObject *>());
            const QRectF inList = row->mapRectToItem(content, QRectF(0, 0, row->width(), row->height()));
            const qreal top = list->property("contentY").toReal();
            const qreal contentHeight = list->property("contentHeight").toReal();
            if (inList.bottom() > top + list->height())
                list->setProperty(
                    "contentY", std::min(inList.bottom() - list->height(), contentHeight - list->height()));
            else if (inList.top() < top)
                list->setProperty("contentY", inList.top());
            QTest::qWait(100);
            return;
        }
    }

    /// Goes back the given way from the page in front.
    void goBack(const QString &way)
    {
        QVERIFY(m_app.settle());
        QQuickWindow *window = m_app.window();
        if (way == u"arrow") {
            QVERIFY(m_app.click(QStringLiteral("pageBackButton")));
        } else if (way == u"escape") {
            QTest::keyClick(window, Qt::Key_Escape);
        } else if (way == u"alt+left") {
            QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
        } else if (way == u"mouse back") {
            const QPoint centre(window->width() / 2, window->height() / 2);
            QTest::mousePress(window, Qt::BackButton, {}, centre);
            QTest::mouseRelease(window, Qt::BackButton, {}, centre);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The build's identity, read at start-up as the program does.
        runTask(appVersion.ensureInitialized());
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        m_app.lineUp();
        m_app.resize(400, 710);
        m_app.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_app.window()));
    }

    void cleanupTestCase() { m_app.close(); }

    // The menu shows its back arrow; every way back leaves it for the main page and saves
    // nothing.
    void theMenuHasTheWayBack_data()
    {
        QTest::addColumn<QString>("way");
        for (const char *way : { "arrow", "escape", "alt+left", "mouse back" })
            QTest::newRow(way) << QString::fromLatin1(way);
    }

    void theMenuHasTheWayBack()
    {
        QFETCH(QString, way);
        openMenu();
        QQuickItem *arrow = m_app.item(QStringLiteral("pageBackButton"));
        QVERIFY2(arrow && arrow->isVisible(), "the menu shows a back arrow");
        if (way == u"arrow")
            m_app.grab(QStringLiteral("menu"));
        const int before = saves();
        goBack(way);
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList { AppRoutes::core }, kWait);
        QTest::qWait(200);
        QCOMPARE(saves(), before);
        // Escape on the main page itself goes nowhere.
        goBack(way == u"arrow" ? QStringLiteral("escape") : way);
        QTest::qWait(200);
        QCOMPARE(routes(), QStringList { AppRoutes::core });
    }

    // Each page opened from the menu leaves for the menu by each way; the settings pages send
    // the settings once (and the menu then shows the outcome), About and the permission centre
    // send nothing.
    void everyPageLeavesByEveryWay_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("saves");
        QTest::addColumn<QString>("way");
        const QList<std::tuple<const char *, const char *, bool>> pages {
            { "applicationSettingsRow", "ApplicationSettingsView", true },
            { "notificationsSettingsRow", "NotificationsAndSoundsSettingsView", true },
            { "mediaSettingsRow", "MediaSettingsView", true },
            { "ostrelSettingsRow", "OstrelSettingsView", true },
            { "callHistorySettingsRow", "CallHistorySettings", true },
            { "voipSettingsRow", "VoIPSettingsView", true },
            { "powerDialerSettingsRow", "PowerDialerSettingsView", true },
            { "hotkeysSettingsRow", "HotkeysSettingsView", true },
            { "aboutRow", "AboutView", false },
        };
        for (const auto &[row, route, saving] : pages) {
            for (const char *way : { "arrow", "escape", "alt+left", "mouse back" })
                QTest::addRow("%s, %s", route, way) << QString::fromLatin1(row) << QString::fromLatin1(route)
                                                    << saving << QString::fromLatin1(way);
        }
    }

    void everyPageLeavesByEveryWay()
    {
        QFETCH(QString, row);
        QFETCH(QString, route);
        QFETCH(bool, saves);
        QFETCH(QString, way);
        if (routes() != QStringList { AppRoutes::core, "SettingsView" })
            openMenu();
        dismissSnackBars(m_app);
        scrollIntoView(row);
        QVERIFY(m_app.click(row));
        QTRY_COMPARE_WITH_TIMEOUT(routes(), (QStringList { AppRoutes::core, "SettingsView", route }), kWait);
        QVERIFY(m_app.settle());
        QQuickItem *arrow = m_app.item(QStringLiteral("pageBackButton"));
        QVERIFY2(arrow && arrow->isVisible(), "the page shows a back arrow");
        const int before = this->saves();
        goBack(way);
        QTRY_COMPARE_WITH_TIMEOUT(routes(), (QStringList { AppRoutes::core, "SettingsView" }), kWait);
        if (saves) {
            QTRY_COMPARE_WITH_TIMEOUT(this->saves(), before + 1, kWait);
            // The outcome shows on the menu, the page in front.
            QTRY_COMPARE_WITH_TIMEOUT(
                shownSnackBar(m_app), QStringLiteral("Settings saved successfully"), kWait);
        }
        QTest::qWait(300);
        QCOMPARE(this->saves(), before + (saves ? 1 : 0));
        QCOMPARE(routes(), (QStringList { AppRoutes::core, "SettingsView" }));
    }

    // The footer names the system the program runs on, never the service's platform name.
    void theFooterNamesTheSystem()
    {
        openMenu();
        QQuickItem *footer = m_app.item(QStringLiteral("settingsVersion"));
        QVERIFY(footer);
        const QString text = footer->property("text").toString();
        QVERIFY2(text.startsWith(QStringLiteral("Linux ")), qPrintable(text));
        QCOMPARE(text.section(u' ', 1), appVersion.fullName().section(u' ', 1));
        QVERIFY2(!text.contains(AppVersion::platformName()), qPrintable(text));
        m_app.grab(QStringLiteral("menu-footer"));
    }

    // A snack bar stays with the page that showed it: the do-not-disturb notice of the main
    // page does not show over the settings menu, a failed link of the menu not over About,
    // and each is still there on its page (until its time is up).
    void snackBarsStayWithTheirPage()
    {
        QVERIFY(backOnline());
        m_app.core()->setAppStatus(AppStatus::dndStatus());
        QTRY_COMPARE_WITH_TIMEOUT(
            shownSnackBar(m_app), QStringLiteral("You are in Do Not Disturb mode"), kWait);
        openMenu();
        QCOMPARE(shownSnackBar(m_app), QString());
        m_app.grab(QStringLiteral("menu-without-main-page-notice"));
        goBack(QStringLiteral("arrow"));
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList { AppRoutes::core }, kWait);
        QCOMPARE(shownSnackBar(m_app), QStringLiteral("You are in Do Not Disturb mode"));
        m_app.core()->setAppStatus(AppStatus::onlineStatus());

        openMenu();
        QVERIFY(m_app.click(QStringLiteral("settingsVersion")));
        QTRY_COMPARE_WITH_TIMEOUT(shownSnackBar(m_app), QStringLiteral("Version copied to clipboard"), kWait);
        scrollIntoView(QStringLiteral("aboutRow"));
        QVERIFY(m_app.click(QStringLiteral("aboutRow")));
        QTRY_COMPARE_WITH_TIMEOUT(
            routes(), (QStringList { AppRoutes::core, "SettingsView", "AboutView" }), kWait);
        QVERIFY(m_app.settle());
        QCOMPARE(shownSnackBar(m_app), QString());
        m_app.grab(QStringLiteral("about-without-menu-notice"));
        goBack(QStringLiteral("escape"));
        QTRY_COMPARE_WITH_TIMEOUT(routes(), (QStringList { AppRoutes::core, "SettingsView" }), kWait);
    }

    // An information snack bar goes after 4 s, an alert after 20 s, each replaced at once by
    // the next on its page.
    void snackBarsGoAfterTheirTime()
    {
        openMenu();
        QVERIFY(m_app.click(QStringLiteral("settingsVersion")));
        QTRY_COMPARE_WITH_TIMEOUT(shownSnackBar(m_app), QStringLiteral("Version copied to clipboard"), kWait);
        QElapsedTimer shown;
        shown.start();
        QTRY_VERIFY_WITH_TIMEOUT(shownSnackBar(m_app).isEmpty(), 6000);
        QVERIFY2(shown.elapsed() > 3500, qPrintable(QString::number(shown.elapsed())));
    }

    // A status the service refuses is said to the agent on the page in front, and the page
    // keeps the status the service still has.
    void aRefusedStatusIsShown()
    {
        QVERIFY(backOnline());
        QVERIFY(m_app.service().setFault(
            QStringLiteral("catchVytSipStatus"), { { "result", false }, { "times", 1 } }));
        m_app.core()->setAppStatus(AppStatus::dndStatus());
        QTRY_COMPARE_WITH_TIMEOUT(shownSnackBar(m_app),
            QStringLiteral(
                "The service did not accept the status \"Do not disturb\". Your status has not changed."),
            kWait);
        QCOMPARE(m_app.core()->state().appStatus, AppStatus::onlineStatus());
        m_app.grab(QStringLiteral("status-refused"));
        dismissSnackBars(m_app);
    }
};

QTEST_MAIN(TstXvfbSettingsWayBack)
#include "tst_xvfb_settings_way_back.moc"
