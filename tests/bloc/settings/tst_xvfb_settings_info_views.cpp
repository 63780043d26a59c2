// Draws the About page, the licences list and one licence, the user debug page and the
// administrator's debug screen (each of its tabs) on a real X server at two window widths, made
// through the application's own route table over the local service; keeps the screenshots as
// test artefacts (settings_info_*.png) and checks what the pages show and send.

#include "app/app_debug.h"
#include "app/app_version.h"
#include "bloc/settings/admin_debug/debug_bloc.h"
#include "bloc/settings/licenses/third_party_licenses.h"
#include "bloc/settings/user_debug/settings_debug_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "bootstrap/qev_app.h"
#include "repositories/app_info_repository.h"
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

class TstXvfbSettingsInfoViews : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<CoreHarness> m_core;
    std::unique_ptr<RouteScope> m_scope;
    std::unique_ptr<QObject> m_view;

    static QQuickItem *child(QObject *root, const QString &name)
    {
        return root->findChild<QQuickItem *>(name);
    }

    /// The route's view as the application makes it, shown in the window.
    QQuickItem *show(const QString &name, const QVariantMap &arguments = {})
    {
        const auto routes = QevApp::getRoutes();
        const auto it = routes.find(name);
        if (it == routes.end())
            return nullptr;
        const RouteSpec &spec = it->second;
        CoreBloc *core = m_core->bloc();
        VoIPBloc *voip = m_core->voip();
        std::vector<Provider> providers;
        providers.push_back(
            share<CoreBloc>(QStringLiteral("coreBloc"), [core](RouteScope &) { return core; }));
        providers.push_back(
            share<VoIPBloc>(QStringLiteral("voipBloc"), [voip](RouteScope &) { return voip; }));
        for (const Provider &provider : spec.providers)
            providers.push_back(provider);
        m_scope = std::make_unique<RouteScope>(m_env.context.get(), std::move(providers));
        QVariantMap properties = arguments;
        properties.insert(m_scope->properties(spec.viewProperties));
        QQmlComponent component(m_engine, spec.view);
        if (!component.isReady()) {
            qWarning() << component.errorString();
            return nullptr;
        }
        m_view.reset(component.createWithInitialProperties(properties));
        auto *item = qobject_cast<QQuickItem *>(m_view.get());
        if (!item) {
            qWarning() << component.errorString();
            return nullptr;
        }
        item->setParentItem(m_window->contentItem());
        item->setSize(m_window->contentItem()->size());
        return item;
    }

    void close()
    {
        m_view.reset();
        if (m_scope)
            runTask(m_scope->close());
        m_scope.reset();
    }

    /// Saves the window at each width as settings_info_<name>_<width>.png.
    void shoot(QQuickItem *item, const QString &name)
    {
        for (int width : { 360, 640 }) {
            m_window->resize(width, 700);
            if (!QTest::qWaitFor([&] { return m_window->width() == width; }, 3000))
                qWarning("shoot: the window kept its width; drawing it as it is");
            item->setSize(QSizeF(width, 700));
            QSignalSpy swapped(m_window.get(), &QQuickWindow::frameSwapped);
            m_window->requestUpdate();
            swapped.wait(2000);
            QTest::qWait(250);
            const QImage image = m_window->grabWindow();
            QVERIFY(!image.isNull());
            QVERIFY(
                image.save(QDir(artifactsDir())
                               .filePath(QStringLiteral("settings_info_%1_%2.png").arg(name).arg(width))));
        }
    }

    static void click(QQuickItem *item)
    {
        QVERIFY(item);
        QVERIFY(item->isVisible());
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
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
        m_window->resize(640, 700);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        runTask(appVersion.ensureInitialized());
        // What the start-up stores of the running build.
        QVERIFY(appVersion.appInfo());
        runTask(m_env.context->repository<AppInfoRepository>()->setAppInfo(*appVersion.appInfo()));
        m_core = std::make_unique<CoreHarness>(*m_env.context);
        m_core->start();
        runTask(qv::log.enableDebugLogging());
        qv::log.d("test", QStringLiteral("a line for the log file"));
        qv::log.flush();
    }

    void cleanup() { close(); }

    void cleanupTestCase()
    {
        appDebug.setDebugMode(DebugLevel::none);
        m_core->close();
        m_core.reset();
        m_window.reset();
        m_env.clear();
        m_service.stop();
    }

    void theMenuOffersTheDebugPageOfTheLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("user");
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
        QTRY_COMPARE(rows->property("count").toLongLong(), records.size());
        shoot(list, QStringLiteral("licenses"));
        close();
        QQuickItem *detail = show(QStringLiteral("LicenceDetailPage"),
            { { QStringLiteral("title"), records.first().title() },
                { QStringLiteral("licenceText"), ThirdPartyLicenses::text(records.first()) } });
        QVERIFY(detail);
        QQuickItem *scroller = child(detail, QStringLiteral("licenceTextScroller"));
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
        click(child(page, QStringLiteral("eraseLogsButton")));
        QObject *dialog = page->findChild<QObject *>(QStringLiteral("eraseLogsConfirmation"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        shoot(page, QStringLiteral("user_debug_confirm"));
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());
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
        for (int index = 0; index < tabs.size(); ++index) {
            bar->setProperty("currentIndex", index);
            shoot(page, QStringLiteral("admin_debug_") + tabs.at(index));
        }
        // An invalid server hides "Save"; a valid one shows it.
        auto *bloc = m_scope->get<DebugBloc>();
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
        QVERIFY(!m_scope->isCreated(QStringLiteral("debugBloc")));
    }
};

QTEST_MAIN(TstXvfbSettingsInfoViews)
#include "tst_xvfb_settings_info_views.moc"
