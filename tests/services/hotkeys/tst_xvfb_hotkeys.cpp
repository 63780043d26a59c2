// The system-wide call hotkeys on a real X server of the test's own (so no other program of
// the run holds the same keys): presses sent with the XTEST extension (xdotool) reach the
// hotkey service; Ctrl+Shift+A answers the ringing call
// of the telephony controller; a switched-off function does nothing; a changed key is grabbed
// again and the old one let go; a key another program holds is refused with a clear reason.

#include "app/notifications/freedesktop_notifications_manager.h"
#include "repositories/settings_repository.h"
#include "services/hotkeys/hotkey_service.h"
#include "services/hotkeys/x11_system_hotkeys.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/demo_sign_in.h"
#include "support/desktop_peers.h"
#include "support/local_service_fixture.h"
#include "support/voip_harness.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

/// An Xvfb of the test's own on a free display number.
class PrivateXServer
{
public:
    ~PrivateXServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
        }
    }

    bool start()
    {
        for (int number = 90 + int(QCoreApplication::applicationPid() % 400); number < 990; number += 7) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            m_display = QStringLiteral(":%1").arg(number);
            m_server.start(QStringLiteral("Xvfb"),
                { m_display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp") });
            if (!m_server.waitForStarted(5000))
                return false;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            const bool up = QTest::qWaitFor(
                [&] { return QFileInfo::exists(socket) || m_server.state() == QProcess::NotRunning; }, 10000);
            if (up && m_server.state() == QProcess::Running)
                return true;
            m_server.kill();
            m_server.waitForFinished(2000);
        }
        return false;
    }

    const QString &display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

PrivateXServer *server = nullptr;

/// Sends the key combination through XTEST on the private server; false when xdotool failed.
bool press(const QString &combination)
{
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server->display());
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"), { QStringLiteral("key"), combination });
    return xdotool.waitForFinished(5000) && xdotool.exitStatus() == QProcess::NormalExit
        && xdotool.exitCode() == 0;
}

std::unique_ptr<X11SystemHotkeys> keyGrabs()
{
    return std::make_unique<X11SystemHotkeys>(server->display().toLocal8Bit());
}

} // namespace

class TstXvfbHotkeys : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    DBusSession m_bus;
    TestNotificationServer m_notifications;
    std::unique_ptr<VoipHarness> m_voip;
    std::unique_ptr<HotkeyService> m_hotkeys;
    PrivateXServer m_x;
    int m_pickups = 0;
    int m_declines = 0;

    SettingsRepository *settings() const { return m_env.context->repository<SettingsRepository>(); }

    void setHotkeys(HotkeysSettings::Changes changes)
    {
        const Settings stored = settings()->getSettings();
        runTask(settings()->setSettings(
            stored.copyWith({ .hotkeysSettings = stored.hotkeysSettings().copyWith(changes) })));
    }

    /// What the main page's pickup handler does: accept the first ringing incoming call.
    void answerFirstRinging()
    {
        ++m_pickups;
        for (const ExtendedCall &call : m_voip->state().calls) {
            if (call.type() == ExtendedCallTypes::incoming
                && (call.extendedStatus() == ExtendedCallStatuses::init
                    || call.extendedStatus() == ExtendedCallStatuses::connecting
                    || call.extendedStatus() == ExtendedCallStatuses::progress)) {
                m_voip->bloc()->accept(call.callId());
                return;
            }
        }
    }

    void startService()
    {
        m_hotkeys = std::make_unique<HotkeyService>(
            [this] { return settings()->getSettings().hotkeysSettings(); }, keyGrabs());
        runTask(m_hotkeys->ensureInitialized());
        QVERIFY(m_hotkeys->isInitialized());
        QVERIFY(runTask(m_hotkeys->registerCallPickupHotkey([this] { answerFirstRinging(); })));
        QVERIFY(runTask(m_hotkeys->registerCallDeclineEndHotkey([this] { ++m_declines; })));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QFAIL("xdotool is not installed (scripts/packages.txt lists it)");
        QVERIFY(m_x.start());
        server = &m_x;
        QVERIFY(m_env.useTemporaryHome());
        QString error;
        QVERIFY2(openDesktopPeers(m_bus, m_notifications, m_service, &error), qPrintable(error));
    }

    void cleanupTestCase() { closeDesktopPeers(m_service); }

    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        m_voip = std::make_unique<VoipHarness>(*m_env.context);
        m_voip->start();
        m_voip->lineUp();
        m_pickups = 0;
        m_declines = 0;
        setHotkeys({ .isAcceptCallEnabled = true, .isDeclineEndCallEnabled = true });
    }

    void cleanup()
    {
        if (m_hotkeys)
            runTask(m_hotkeys->unregisterAll());
        m_hotkeys.reset();
        m_voip.reset();
        m_env.clear();
    }

    // On X11 the session's own service grabs keys on its display.
    void theSessionHasKeyGrabs()
    {
        const std::unique_ptr<SystemHotkeys> session = SystemHotkeys::forThisSession();
        QVERIFY(session->isAvailable());
        QVERIFY(dynamic_cast<X11SystemHotkeys *>(session.get()));
        startService();
        QVERIFY(m_hotkeys->isSupported());
        QVERIFY(m_hotkeys->unavailableReason().isEmpty());
        QCOMPARE(m_hotkeys->pickupKeyCode(), std::optional<qint64>(0x70004));
        QCOMPARE(m_hotkeys->declineEndKeyCode(), std::optional<qint64>(0x70007));
    }

    // Whichever window has the focus (none of ours here), Ctrl+Shift+A answers the call.
    void ctrlShiftAAnswersTheRingingCall()
    {
        startService();
        FakeSipCall *call = m_voip->incoming(QStringLiteral("IN"), QStringLiteral("201"));
        QCOMPARE(call->answerCount, 0);
        QVERIFY(press(QStringLiteral("ctrl+shift+a")));
        QTRY_COMPARE_WITH_TIMEOUT(call->answerCount, 1, 5000);
        QCOMPARE(m_pickups, 1);
        QCOMPARE(m_declines, 0);
        // without Shift the key is not ours
        QVERIFY(press(QStringLiteral("ctrl+a")));
        QTest::qWait(300);
        QCOMPARE(m_pickups, 1);
    }

    // Switched off, the combination stays registered and a press does nothing; switched on
    // again it works at the next press, without a new registration.
    void switchedOffDoesNothing()
    {
        startService();
        setHotkeys({ .isAcceptCallEnabled = false });
        FakeSipCall *call = m_voip->incoming(QStringLiteral("IN"), QStringLiteral("201"));
        QVERIFY(press(QStringLiteral("ctrl+shift+a")));
        QTest::qWait(500);
        QCOMPARE(m_pickups, 0);
        QCOMPARE(call->answerCount, 0);

        setHotkeys({ .isAcceptCallEnabled = true });
        QVERIFY(press(QStringLiteral("ctrl+shift+a")));
        QTRY_COMPARE_WITH_TIMEOUT(m_pickups, 1, 5000);
    }

    // A new pickup letter: the old combination is let go before the new one is grabbed.
    void reRegistersAChangedKey()
    {
        startService();
        setHotkeys({ .acceptCallKeyCode = 0x70005 }); // B
        runTask(m_hotkeys->reRegisterHotkeys());
        QCOMPARE(m_hotkeys->pickupKeyCode(), std::optional<qint64>(0x70005));
        QVERIFY(press(QStringLiteral("ctrl+shift+b")));
        QTRY_COMPARE_WITH_TIMEOUT(m_pickups, 1, 5000);
        QVERIFY(press(QStringLiteral("ctrl+shift+a")));
        QTest::qWait(500);
        QCOMPARE(m_pickups, 1);
        // the decline/end key kept its grab and its callback
        QVERIFY(press(QStringLiteral("ctrl+shift+d")));
        QTRY_COMPARE_WITH_TIMEOUT(m_declines, 1, 5000);

        // the old letter is free for other programs again
        const std::unique_ptr<X11SystemHotkeys> other = keyGrabs();
        other->registerHotkey(QStringLiteral("other"), 0x70004, [] {});
    }

    // A stored code of 0 falls back to the function's default letter.
    void invalidCodeUsesTheDefault()
    {
        setHotkeys({ .declineEndCallKeyCode = 0 });
        startService();
        QCOMPARE(m_hotkeys->declineEndKeyCode(), std::optional<qint64>(0x70007));
        QVERIFY(press(QStringLiteral("ctrl+shift+d")));
        QTRY_COMPARE_WITH_TIMEOUT(m_declines, 1, 5000);
    }

    // Another program (another X client) holds Ctrl+Shift+A: the registration is refused
    // with the reason and the service answers false; the other key still works.
    void aKeyHeldByAnotherProgram()
    {
        const std::unique_ptr<X11SystemHotkeys> other = keyGrabs();
        QVERIFY(other->isAvailable());
        other->registerHotkey(QStringLiteral("other"), 0x70004, [] {});
        try {
            const std::unique_ptr<X11SystemHotkeys> third = keyGrabs();
            third->registerHotkey(QStringLiteral("third"), 0x70004, [] {});
            QFAIL("a second grab of the same key was accepted");
        } catch (const HotkeyError &error) {
            QVERIFY2(QString::fromUtf8(error.what())
                         .contains(QStringLiteral("Ctrl+Shift+A is already taken by another program")),
                error.what());
        }
        m_hotkeys = std::make_unique<HotkeyService>(
            [this] { return settings()->getSettings().hotkeysSettings(); }, keyGrabs());
        runTask(m_hotkeys->ensureInitialized());
        QVERIFY(!runTask(m_hotkeys->registerCallPickupHotkey([this] { ++m_pickups; })));
        QCOMPARE(m_hotkeys->pickupKeyCode(), std::nullopt);
        QVERIFY(runTask(m_hotkeys->registerCallDeclineEndHotkey([this] { ++m_declines; })));
        QVERIFY(press(QStringLiteral("ctrl+shift+d")));
        QTRY_COMPARE_WITH_TIMEOUT(m_declines, 1, 5000);
    }

    // Without X the session says why once, and nothing is registered.
    void noKeyGrabsWithoutAnXServer()
    {
        auto missing = std::make_unique<X11SystemHotkeys>(QByteArrayLiteral(":4242"));
        QVERIFY(!missing->isAvailable());
        HotkeyService service([] { return HotkeysSettings::defaultState(); }, std::move(missing));
        QVERIFY(!service.isSupported());
        QVERIFY(!service.unavailableReason().isEmpty());
        runTask(service.ensureInitialized());
        QVERIFY(!service.isInitialized());
        QVERIFY(!runTask(service.registerCallPickupHotkey([] {})));
    }
};

QTEST_MAIN(TstXvfbHotkeys)
#include "tst_xvfb_hotkeys.moc"
