// The main page's window unit alone, on a controller stand-in and a clock the test moves: a
// resize asks for the new size and, after a quiet spell, a cloud save; the close button and
// its confirmation end the application once and only with no call left; the version check
// waits first and a blocking version puts the agent on do-not-disturb; the cloud save against
// the local service; nothing is asked of a closed controller.

#include "bloc/core/core_window.h"
#include "bloc/provider/app_context.h"
#include "models/settings/application_settings.h"
#include "repositories/settings_repository.h"
#include "support/core_unit_rig.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "support/manual_timer_source.h"

#include <QSignalSpy>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

/// The window unit over the rig, recording what it asks of the window.
struct WindowRig
{
    explicit WindowRig(SettingsRepository *settings)
        : window(CoreWindow::Collaborators {
                     .settings = settings,
                     .timers = &timers,
                     .windowSize = [this] { return size; },
                     .updateAppSize = [this](QSize stored) { storedSizes << stored; },
                     .setupWindow = [this](const ApplicationSettings &) { ++setups; },
                     .closeApplication = [this] { ++closes; },
                 },
            rig.host())
    { }

    ManualTimerSource timers;
    CoreUnitRig<CoreWindow::Request> rig;
    std::optional<QSize> size { QSize(800, 600) };
    QList<QSize> storedSizes;
    int setups = 0;
    int closes = 0;
    CoreWindow window;
};

} // namespace

class TstCoreWindow : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;

    SettingsRepository *settings() const { return m_env.context->repository<SettingsRepository>(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }

    void cleanupTestCase() { m_service.stop(); }

    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
    }

    void cleanup() { m_env.clear(); }

    // Each resize asks for the new size at once and moves the quiet cloud save to five
    // minutes after it; a window without a size asks for the save only.
    void aResizeSavesAfterAQuietSpell()
    {
        WindowRig w(settings());
        w.window.resized();
        QCOMPARE(w.storedSizes, QList<QSize> { QSize(800, 600) });
        QCOMPARE(w.rig.count<CoreScreenSizeChangedEvent>(), 1);
        QVERIFY(w.window.isResizeSavePending());
        w.timers.advance(299s);
        w.size.reset();
        w.window.resized();
        QCOMPARE(w.rig.count<CoreScreenSizeChangedEvent>(), 1);
        w.timers.advance(299s);
        QCOMPARE(w.rig.count<CoreSaveSettingsToCloudEvent>(), 0);
        w.timers.advance(1s);
        QCOMPARE(w.rig.count<CoreSaveSettingsToCloudEvent>(), 1);
        QVERIFY(!std::get<CoreSaveSettingsToCloudEvent>(w.rig.raised.last()).showResult);
        QVERIFY(!w.window.isResizeSavePending());

        w.window.screenSizeChanged({ QSize(800, 600) }, w.rig.out());
        QCOMPARE(w.rig.state().screenSize, QSize(800, 600));
        w.window.applyAppSettings({}, w.rig.out());
        QCOMPARE(w.setups, 1);
        QCOMPARE(w.rig.state().lang, settings()->getSettings().applicationSettings().lang());
    }

    // The close button asks; a cancel takes the question back; a confirmed close ends the
    // application once (no telephony controller: no call holds it).
    void aConfirmedCloseEndsTheApplicationOnce()
    {
        WindowRig w(settings());
        w.window.closeRequested();
        QCOMPARE(w.rig.count<CloseAppEvent>(), 1);
        w.window.closeApp({}, w.rig.out());
        QVERIFY(w.rig.state().closeWindows);
        w.window.cancelCloseApp({}, w.rig.out());
        QVERIFY(!w.rig.state().closeWindows);
        w.window.closeWhenNoCallIsLeft();
        QCOMPARE(w.closes, 0);

        w.window.confirmClose();
        QCOMPARE(w.rig.count<ConfirmCloseAppEvent>(), 1);
        w.window.confirmCloseApp({}, w.rig.out());
        QVERIFY(w.rig.state().confirmedCloseWindows);
        QCOMPARE(w.closes, 1);
        w.window.closeWhenNoCallIsLeft();
        w.window.confirmCloseApp({}, w.rig.out());
        QCOMPARE(w.closes, 1);
    }

    // The check waits its second first and, without a version service, ends there; every
    // four hours it is asked again. A newer version is shown with its severity and the time
    // of the check; only a blocking one puts the agent on do-not-disturb.
    void theVersionCheck_data()
    {
        QTest::addColumn<CoreState::NewVersionSeverity>("severity");
        QTest::addColumn<int>("notices");
        QTest::addColumn<int>("dnd");
        QTest::newRow("none") << CoreState::NewVersionSeverity::none << 0 << 0;
        QTest::newRow("minor") << CoreState::NewVersionSeverity::minor << 1 << 0;
        QTest::newRow("critical") << CoreState::NewVersionSeverity::critical << 1 << 0;
        QTest::newRow("block") << CoreState::NewVersionSeverity::block << 1 << 1;
    }

    void theVersionCheck()
    {
        QFETCH(CoreState::NewVersionSeverity, severity);
        QFETCH(int, notices);
        QFETCH(int, dnd);
        WindowRig w(settings());
        w.window.start();
        runTask(w.window.checkVersion({}, w.rig.out()));
        QCOMPARE(w.rig.waits, QList<std::chrono::milliseconds> { CoreWindow::versionCheckDelay });
        QVERIFY(w.rig.raised.isEmpty());
        w.timers.advance(CoreWindow::versionCheckInterval);
        QCOMPARE(w.rig.count<CheckVersionEvent>(), 1);

        w.window.newerVersion({ severity }, w.rig.out());
        QCOMPARE(w.rig.state().newVersionSeverity, severity);
        QCOMPARE(w.rig.state().lastCheckVersionTime, QDateTime::fromMSecsSinceEpoch(w.timers.nowMs()));
        QCOMPARE(w.rig.notifications.size(), notices);
        QCOMPARE(w.rig.count<UserSetAppStatusCoreEvent>(), dnd);
    }

    // The cloud save against the local service: shown when asked for, a refusal always.
    void theCloudSave()
    {
        WindowRig w(settings());
        QSignalSpy done(&w.window, &CoreWindow::saveSettingsToCloudDone);
        runTask(w.window.saveSettingsToCloud({ false }, w.rig.out()));
        QCOMPARE(done.size(), 0);
        runTask(w.window.saveSettingsToCloud({ true }, w.rig.out()));
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.last().first().toBool(), true);
        QVERIFY(m_service.setFault(
            QStringLiteral("saveSettings"), parseJson(QByteArray(R"({"result":false,"times":1})"))));
        runTask(w.window.saveSettingsToCloud({ false }, w.rig.out()));
        QCOMPARE(done.size(), 2);
        QCOMPARE(done.last().first().toBool(), false);
    }

    // Once the controller has closed, neither the window nor the clock asks for anything.
    void aClosedControllerIsAskedForNothing()
    {
        WindowRig w(settings());
        w.window.start();
        w.window.resized();
        w.rig.raised.clear();
        w.window.stop();
        w.rig.closed = true;
        w.window.resized();
        w.window.closeRequested();
        w.timers.advance(CoreWindow::versionCheckInterval);
        QVERIFY(w.rig.raised.isEmpty());
        QVERIFY(!w.window.isResizeSavePending());
    }
};

QTEST_GUILESS_MAIN(TstCoreWindow)
#include "tst_core_window.moc"
