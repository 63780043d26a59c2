// Draws the call history, the visitors page, the settings menu and every settings page on a
// real X server at three window widths, with the application's controllers over the local
// service, and keeps the screenshots as test artefacts (settings_*.png, history_*.png).

#include "bloc/call_history/call_history_bloc.h"
#include "bloc/call_history/call_history_routes.h"
#include "bloc/clients_on_site/clients_on_site_bloc.h"
#include "bloc/clients_on_site/clients_on_site_routes.h"
#include "bloc/settings/menu/settings_routes.h"
#include "bloc/voip/voip_bloc.h"
#include "support/core_harness.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "support/test_support.h"
#include "ui/painting/styles_qml.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

const char *const kWindow = R"(
import QtQuick
import Telvano.Ui
ThemedWindow {
    visible: true
}
)";

} // namespace

class TstXvfbSettingsAndHistoryViews : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<CoreHarness> m_core;

    /// Shows `view` with `properties` in the window at each width; saves the screenshots.
    void shoot(const QString &name, const QUrl &view, const QVariantMap &properties,
        const std::function<bool(QQuickItem *)> &ready)
    {
        QQmlComponent component(m_engine, view);
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> made(component.createWithInitialProperties(properties));
        QVERIFY2(made, qPrintable(component.errorString()));
        auto *item = qobject_cast<QQuickItem *>(made.get());
        QVERIFY(item);
        item->setParentItem(m_window->contentItem());
        item->setSize(m_window->contentItem()->size());
        QVERIFY2(QTest::qWaitFor([&] { return ready(item); }, 10000), qPrintable(name));
        for (int width : { 340, 400, 640 }) {
            m_window->resize(width, 710);
            if (!QTest::qWaitFor([&] { return m_window->width() == width; }, 3000))
                qWarning("shoot: the window kept its width; drawing it as it is");
            item->setSize(QSizeF(width, 710));
            QSignalSpy swapped(m_window.get(), &QQuickWindow::frameSwapped);
            m_window->requestUpdate();
            swapped.wait(2000);
            QTest::qWait(250);
            const QImage image = m_window->grabWindow();
            QVERIFY(!image.isNull());
            QVERIFY(
                image.save(QDir(artifactsDir()).filePath(QStringLiteral("%1_%2.png").arg(name).arg(width))));
        }
        made.reset();
    }

    static QQuickItem *child(QQuickItem *root, const char *name)
    {
        return root->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        Styles::loadFonts();
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        QDir().mkpath(artifactsDir());
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent window(m_engine);
        window.setData(kWindow, QUrl(QStringLiteral("qrc:/tests/ShotWindow.qml")));
        m_window.reset(qobject_cast<QQuickWindow *>(window.create()));
        QVERIFY2(m_window, qPrintable(window.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_core = std::make_unique<CoreHarness>(*m_env.context);
        m_core->start();
    }

    void cleanupTestCase()
    {
        m_core->close();
        m_core.reset();
        m_window.reset();
        m_env.clear();
        m_service.stop();
    }

    void historyPages()
    {
        VoIPBloc *voip = m_core->voip();
        std::vector<Provider> providers;
        providers.push_back(
            share<VoIPBloc>(QStringLiteral("voipBloc"), [voip](RouteScope &) { return voip; }));
        providers.push_back(callHistoryBlocProvider());
        providers.push_back(clientsOnSiteBlocProvider());
        RouteScope scope(m_env.context.get(), std::move(providers));
        const QVariantMap properties = scope.properties({ QStringLiteral("callHistoryBloc"),
            QStringLiteral("clientsOnSiteBloc"), QStringLiteral("voipBloc") });

        shoot(QStringLiteral("history_my_calls"),
            QUrl(QStringLiteral("qrc:/qt/qml/Telvano/CallHistory/CallHistoryView.qml")), properties,
            [](QQuickItem *view) {
                QQuickItem *list = child(view, "myCallsList");
                return list && list->isVisible();
            });
        shoot(QStringLiteral("history_visitors"),
            QUrl(QStringLiteral("qrc:/qt/qml/Telvano/ClientsOnSite/ClientsOnSiteView.qml")), properties,
            [](QQuickItem *view) {
                QQuickItem *list = child(view, "clientsOnSiteList");
                return list && list->isVisible();
            });
        runTask(scope.close());
    }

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
        QCOMPARE(spec.name, route);
        CoreBloc *core = m_core->bloc();
        std::vector<Provider> providers;
        providers.push_back(
            share<CoreBloc>(QStringLiteral("coreBloc"), [core](RouteScope &) { return core; }));
        for (const Provider &provider : spec.providers)
            providers.push_back(provider);
        RouteScope scope(m_env.context.get(), std::move(providers));
        const QByteArray readyName = ready.toLatin1();
        shoot(QStringLiteral("settings_") + QString::fromLatin1(QTest::currentDataTag()), spec.view,
            scope.properties(spec.viewProperties), [readyName](QQuickItem *view) {
                QQuickItem *item = child(view, readyName.constData());
                return item && item->isVisible();
            });
        runTask(scope.close());
    }
};

QTEST_MAIN(TstXvfbSettingsAndHistoryViews)
#include "tst_xvfb_settings_and_history_views.moc"
