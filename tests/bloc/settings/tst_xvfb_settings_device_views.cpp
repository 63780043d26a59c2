// Draws the settings menu and the VoIP, power dialer, hotkeys and permission centre pages on
// a real X server at two window widths through the application's routes (local service,
// private PulseAudio and session bus), keeps the screenshots as test artefacts
// (settings_device_*.png), and drives the pages with real key and mouse events: a hotkey is
// recorded from key presses, a STUN entry shows and hides "Apply changes now".

#include "bloc/settings/hotkeys/hotkeys_settings_bloc.h"
#include "bloc/settings/voip/voip_settings_bloc.h"
#include "bootstrap/qev_app.h"
#include "repositories/settings_repository.h"
#include "support/core_harness.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "support/pulse_server.h"
#include "support/test_support.h"
#include "ui/painting/styles_qml.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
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

class TstXvfbSettingsDeviceViews : public QObject
{
    Q_OBJECT

public:
    explicit TstXvfbSettingsDeviceViews(DBusSession *bus)
        : m_bus(*bus)
    { }

private:
    DBusSession &m_bus;
    PulseServer m_pulse;
    TestNotificationServer m_notifications;
    QTemporaryDir m_xdg;
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<CoreHarness> m_core;

    /// The page of the application's route `name` with its controllers, in the window.
    struct Shown
    {
        std::unique_ptr<RouteScope> scope;
        std::unique_ptr<QObject> view;
        QQuickItem *item = nullptr;
    };

    Shown show(const QString &name)
    {
        Shown shown;
        const auto routes = QevApp::getRoutes();
        if (!routes.count(name))
            return shown;
        const RouteSpec spec = routes.at(name);
        CoreBloc *core = m_core->bloc();
        VoIPBloc *voip = m_core->voip();
        std::vector<Provider> providers;
        providers.push_back(
            share<CoreBloc>(QStringLiteral("coreBloc"), [core](RouteScope &) { return core; }));
        providers.push_back(
            share<VoIPBloc>(QStringLiteral("voipBloc"), [voip](RouteScope &) { return voip; }));
        for (const Provider &provider : spec.providers)
            providers.push_back(provider);
        shown.scope = std::make_unique<RouteScope>(m_env.context.get(), std::move(providers));
        QQmlComponent component(m_engine, spec.view);
        if (!component.isReady()) {
            qWarning() << component.errorString();
            return shown;
        }
        shown.view.reset(component.createWithInitialProperties(shown.scope->properties(spec.viewProperties)));
        shown.item = qobject_cast<QQuickItem *>(shown.view.get());
        if (!shown.item)
            return shown;
        shown.item->setParentItem(m_window->contentItem());
        shown.item->setSize(m_window->contentItem()->size());
        return shown;
    }

    void close(Shown &shown)
    {
        shown.view.reset();
        if (shown.scope)
            runTask(shown.scope->close());
    }

    void shoot(const QString &name, QQuickItem *item)
    {
        for (int width : { 360, 640 }) {
            m_window->resize(width, 760);
            if (!QTest::qWaitFor([&] { return m_window->width() == width; }, 3000))
                qWarning("shoot: the window kept its width; drawing it as it is");
            item->setSize(QSizeF(width, 760));
            QSignalSpy swapped(m_window.get(), &QQuickWindow::frameSwapped);
            m_window->requestUpdate();
            swapped.wait(2000);
            QTest::qWait(250);
            const QImage image = m_window->grabWindow();
            QVERIFY(!image.isNull());
            QVERIFY(
                image.save(QDir(artifactsDir())
                               .filePath(QStringLiteral("settings_device_%1_%2.png").arg(name).arg(width))));
        }
        m_window->resize(400, 760);
        item->setSize(QSizeF(400, 760));
    }

    static QQuickItem *child(QQuickItem *root, const char *name)
    {
        return root->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

    static bool shownItem(QQuickItem *root, const char *name)
    {
        QQuickItem *item = child(root, name);
        return item && item->isVisible();
    }

    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_window.get(), c.toLatin1());
    }

    void click(QQuickItem *item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
        QVERIFY(m_notifications.registerOn(m_bus.connect(QStringLiteral("notification-server"))));
        QVERIFY(m_xdg.isValid());
        qputenv("XDG_CONFIG_HOME", m_xdg.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_xdg.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_DIRS", m_xdg.filePath(QStringLiteral("system")).toUtf8());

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
        m_window->resize(400, 760);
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

    void pages_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("ready");
        QTest::newRow("menu") << "SettingsView"
                              << "hotkeysSettingsRow";
        QTest::newRow("voip") << "VoIPSettingsView"
                              << "useTurnCheckbox";
        QTest::newRow("power_dialer") << "PowerDialerSettingsView"
                                      << "rejectWhilePowerDialerCheckbox";
        QTest::newRow("hotkeys") << "HotkeysSettingsView"
                                 << "restoreAllDefaultsButton";
        QTest::newRow("permission_center") << "PermissionCenterSettingsView"
                                           << "checkAgainButton";
    }

    void pages()
    {
        QFETCH(QString, route);
        QFETCH(QString, ready);
        Shown shown = show(route);
        QVERIFY2(shown.item, qPrintable(route));
        const QByteArray readyName = ready.toLatin1();
        QVERIFY2(QTest::qWaitFor([&] { return shownItem(shown.item, readyName.constData()); }, 10000),
            qPrintable(route));
        shoot(QString::fromLatin1(QTest::currentDataTag()), shown.item);
        close(shown);
    }

    void aHotkeyIsRecordedFromKeyPresses()
    {
        SettingsRepository *settings = m_env.context->repository<SettingsRepository>();
        runTask(settings->setSettings(Settings::defaultState()));
        Shown shown = show(QStringLiteral("HotkeysSettingsView"));
        QVERIFY(shown.item);
        QTRY_VERIFY(shownItem(shown.item, "answerCallRowButton"));
        QQuickItem *button = child(shown.item, "answerCallRowButton");
        click(button);
        QTRY_VERIFY(button->hasActiveFocus());
        QCOMPARE(button->property("text").toString(), QStringLiteral("Ctrl+Shift+..."));

        // Ctrl and Shift alone change nothing; D is taken by the other row; F5 is refused.
        QTest::keyPress(m_window.get(), Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(m_window.get(), Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(m_window.get(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(shownItem(shown.item, "answerCallRowError"));
        QCOMPARE(child(shown.item, "answerCallRowError")->property("text").toString(),
            QStringLiteral("This combination already exists"));
        shoot(QStringLiteral("hotkeys_conflict"), shown.item);
        QTest::keyClick(m_window.get(), Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(child(shown.item, "answerCallRowError")->property("text").toString(),
            QStringLiteral("Use A-Z or 0-9"));
        QVERIFY(button->property("listening").toBool());

        QTest::keyClick(m_window.get(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(settings->getSettings().hotkeysSettings().acceptCallKeyCode(), qint64(0x7000E));
        QTRY_COMPARE(button->property("text").toString(), QStringLiteral("Ctrl+Shift+K"));
        QVERIFY(!shownItem(shown.item, "answerCallRowError"));
        QVERIFY(!button->property("listening").toBool());
        QTest::keyRelease(m_window.get(), Qt::Key_Shift, Qt::ControlModifier);
        QTest::keyRelease(m_window.get(), Qt::Key_Control, Qt::NoModifier);

        // The reset cross brings A back.
        QQuickItem *reset = child(shown.item, "answerCallRowReset");
        QVERIFY(reset->isEnabled());
        click(reset);
        QTRY_COMPARE(settings->getSettings().hotkeysSettings().acceptCallKeyCode(), qint64(0x70004));
        QTRY_VERIFY(!reset->isEnabled());
        close(shown);
    }

    void aStunEntryShowsApplyUntilItIsWrong()
    {
        Shown shown = show(QStringLiteral("VoIPSettingsView"));
        QVERIFY(shown.item);
        QTRY_VERIFY(shownItem(shown.item, "stunServerField"));
        QQuickItem *field = child(shown.item, "stunServerField");
        auto *input = qvariant_cast<QQuickItem *>(field->property("input"));
        QVERIFY(input);
        click(input);
        QTRY_VERIFY(input->hasActiveFocus());
        type(QStringLiteral("stun.example.org:3478"));
        QTRY_VERIFY(shownItem(shown.item, "applyChangesButton"));
        QTRY_COMPARE(
            m_env.context->repository<SettingsRepository>()->getSettings().voIPSettings().userSTUNServer(),
            QStringLiteral("stun.example.org:3478"));
        shoot(QStringLiteral("voip_apply"), shown.item);
        type(QStringLiteral("/"));
        QTRY_VERIFY(!shownItem(shown.item, "applyChangesButton"));
        QCOMPARE(
            m_env.context->repository<SettingsRepository>()->getSettings().voIPSettings().userSTUNServer(),
            QStringLiteral("stun.example.org:3478"));
        shoot(QStringLiteral("voip_error"), shown.item);
        close(shown);
    }

    void applyingWithACallListedAsksFirst()
    {
        Shown shown = show(QStringLiteral("VoIPSettingsView"));
        QVERIFY(shown.item);
        QTRY_VERIFY(shownItem(shown.item, "stunServerField"));
        auto *bloc = shown.scope->get<VoIPSettingsBloc>();
        bloc->setStunServer(QStringLiteral("stun.example.org:3478"));
        QTRY_VERIFY(shownItem(shown.item, "applyChangesButton"));
        FakeSipCall::Data data;
        data.callId = QStringLiteral("listed-1");
        data.remoteUser = QStringLiteral("201");
        data.remoteUri = QStringLiteral("sip:201@127.0.0.1");
        m_core->agent()->simulateIncomingCall(std::move(data));
        QTRY_COMPARE(bloc->listedCalls(), 1);
        auto *dialog = shown.item->findChild<QObject *>(QStringLiteral("applyConfirmationDialog"));
        QVERIFY(dialog);

        // Cancelled: the line stays as it is and so does the call.
        click(child(shown.item, "applyChangesButton"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        shoot(QStringLiteral("voip_confirm"), shown.item);
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        CoreHarness::settle(300);
        QCOMPARE(bloc->listedCalls(), 1);
        QVERIFY(shownItem(shown.item, "applyChangesButton"));

        // Confirmed: the line reconnects, which ends the call, and the button goes.
        click(child(shown.item, "applyChangesButton"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_COMPARE(bloc->listedCalls(), 0);
        QTRY_VERIFY(!shownItem(shown.item, "applyChangesButton"));
        close(shown);
    }
};

// The session bus of the process is the private one from the start, as a desktop session's
// is for the application.
int main(int argc, char **argv)
{
    DBusSession bus;
    QString error;
    if (!bus.start(&error)) {
        qCritical("the private session bus does not start: %s", qPrintable(error));
        return 1;
    }
    bus.exportAddress();
    QGuiApplication app(argc, argv);
    TstXvfbSettingsDeviceViews test(&bus);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_xvfb_settings_device_views.moc"
