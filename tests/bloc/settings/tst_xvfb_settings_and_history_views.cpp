// Draws the call history, the visitors page, the settings menu and every settings page on a
// real X server at three window widths, with the application's controllers over the local
// service, and keeps the screenshots as test artefacts (settings_*.png, history_*.png).

#include "bloc/call_history/call_history_bloc.h"
#include "bloc/call_history/call_history_routes.h"
#include "bloc/clients_on_site/clients_on_site_bloc.h"
#include "bloc/clients_on_site/clients_on_site_routes.h"
#include "bloc/settings/menu/settings_routes.h"
#include "support/route_shot.h"

#include <QQuickItem>
#include <QTest>

using namespace qv;
using namespace qv::test;

// One window serves the whole class. A test describes a page as a RouteSpec and names an item that
// shows the page is ready, and shoot() does the rest.
class TstXvfbSettingsAndHistoryViews : public QObject
{
    Q_OBJECT

private:
    RouteShot m_shots { QString() };

    /// Shows `spec`'s view in the window at each width once `ready` holds; saves the screenshots.
    void shoot(const QString &name, const RouteSpec &spec, const std::function<bool(QQuickItem *)> &ready)
    {
        QQuickItem *item = m_shots.show(spec);
        QVERIFY2(item, qPrintable(name));
        // Polls for up to ten seconds, as the page may fill only after show() returns. The name in
        // the message tells which page did not get ready.
        QVERIFY2(QTest::qWaitFor([&] { return ready(item); }, 10000), qPrintable(name));
        // Three widths at one height, 710, the height the window was opened with.
        QVERIFY(m_shots.shoot(item, name, { 340, 400, 640 }, 710));
        m_shots.hide();
    }

    // Static, so that the ready checks can call it from lambdas that capture nothing.
    static QQuickItem *child(QQuickItem *root, const char *name)
    {
        return RouteShot::child(root, QString::fromLatin1(name));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_shots.open(QSize(400, 710)), qPrintable(m_shots.errorText())); }

    void cleanupTestCase() { m_shots.close(); }

    void historyPages()
    {
        RouteSpec history;
        history.name = QStringLiteral("CallHistoryView");
        history.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/CallHistory/CallHistoryView.qml"));
        // The app's root scope hands the pages its navigator; this window's scope has no root above it.
        history.providers = { callHistoryBlocProvider(), clientsOnSiteBlocProvider(),
            share<AppNavigator>(QStringLiteral("navigator"),
                [](RouteScope &scope) { return &scope.context().navigator(); }) };
        // "navigator" repeats the key under which the navigator is shared above; the two have to
        // stay equal.
        history.viewProperties = { QStringLiteral("callHistoryBloc"), QStringLiteral("clientsOnSiteBloc"),
            QStringLiteral("voipBloc"), QStringLiteral("navigator") };
        // The list may not exist yet on the first polls, so the pointer is tested first.
        // isVisible() also takes hidden parents into account.
        shoot(QStringLiteral("history_my_calls"), history, [](QQuickItem *view) {
            QQuickItem *list = child(view, "myCallsList");
            return list && list->isVisible();
        });
        // The copy keeps the providers and view properties of the history page; only the name and
        // the view differ.
        RouteSpec visitors = history;
        visitors.name = QStringLiteral("ClientsOnSiteView");
        visitors.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/ClientsOnSite/ClientsOnSiteView.qml"));
        shoot(QStringLiteral("history_visitors"), visitors, [](QQuickItem *view) {
            QQuickItem *list = child(view, "clientsOnSiteList");
            return list && list->isVisible();
        });
    }

    // "ready" is the name of an item that must be visible before the shot. The row's tag ends up
    // in the screenshot's name: "media" gives settings_media.
    void settingsPages_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("ready");
        QTest::newRow("menu") << "SettingsView"
                              << "applicationSettingsRow";
        QTest::newRow("application") << "ApplicationSettingsView"
                                     << "languageDropdown";
        QTest::newRow("notifications") << "NotificationsAndSoundsSettingsView"
                                       << "ringtoneVolumeSlider";
        QTest::newRow("media") << "MediaSettingsView"
                               << "clearCacheButton";
        QTest::newRow("ostrel") << "OstrelSettingsView"
                                << "topPagesCheckbox";
        QTest::newRow("call_history") << "CallHistorySettings"
                                      << "limitDropdown";
    }

    void settingsPages()
    {
        QFETCH(QString, route);
        QFETCH(QString, ready);
        const QList<RouteSpec> specs { settingsViewRoute(), applicationSettingsRoute(),
            notificationsAndSoundsSettingsRoute(), mediaSettingsRoute(), ostrelSettingsRoute(),
            callHistorySettingsRoute() };
        RouteSpec spec;
        for (const RouteSpec &candidate : specs) {
            if (candidate.name == route)
                spec = candidate;
        }
        // Without a match `spec` stays default-constructed, so a misspelt route in the table fails
        // here and not later as a page that does not load.
        QCOMPARE(spec.name, route);
        // Captured by value below, so that the pointer from constData() stays valid while the
        // check is polled.
        const QByteArray readyName = ready.toLatin1();
        shoot(QStringLiteral("settings_") + QString::fromLatin1(QTest::currentDataTag()), spec,
            [readyName](QQuickItem *view) {
                QQuickItem *item = child(view, readyName.constData());
                return item && item->isVisible();
            });
    }
};

QTEST_MAIN(TstXvfbSettingsAndHistoryViews)
#include "tst_xvfb_settings_and_history_views.moc"
