// Draws the settings menu and the VoIP, power dialer, hotkeys and permission centre pages on
// a real X server at two window widths through the application's routes (local service,
// private PulseAudio and session bus), keeps the screenshots as test artefacts
// (settings_device_*.png), and drives the pages with real key and mouse events: a hotkey is
// recorded from key presses, a STUN entry shows and hides "Apply changes now".

#include "bloc/settings/hotkeys/hotkeys_settings_bloc.h"
#include "bloc/settings/voip/voip_settings_bloc.h"
#include "repositories/settings_repository.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/pulse_server.h"
#include "support/route_shot.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace qv;
using namespace qv::test;

// The tests share one window, one application context and one set of private services, so stored
// settings outlive a single test; a test that relies on defaults has to restore them itself.
class TstXvfbSettingsDeviceViews : public QObject
{
    Q_OBJECT

public:
    // Keeps a reference to the bus, which must outlive this object; main() declares it first for
    // that.
    explicit TstXvfbSettingsDeviceViews(DBusSession *bus)
        : m_bus(*bus)
    { }

private:
    DBusSession &m_bus;
    PulseServer m_pulse;
    TestNotificationServer m_notifications;
    QTemporaryDir m_xdg;
    // Declared last and so destroyed first, before the sound server, the notification server and
    // the folders that the pages work with.
    RouteShot m_shots { QStringLiteral("settings_device_") };

    QQuickWindow *window() const { return m_shots.window(); }

    void shoot(const QString &name, QQuickItem *item)
    {
        QVERIFY(m_shots.shoot(item, name, { 360, 640 }, 760));
    }

    static QQuickItem *child(QQuickItem *root, const char *name)
    {
        return RouteShot::child(root, QString::fromLatin1(name));
    }

    // False both for a hidden item and for one that does not exist, so the negated checks accept
    // either.
    static bool shownItem(QQuickItem *root, const char *name)
    {
        return RouteShot::visibleChild(root, QString::fromLatin1(name));
    }

    // The key events go to the window, which passes them to the item with focus, so the caller has
    // to focus the field first. toLatin1() limits the text to Latin-1 characters.
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }

    void click(QQuickItem *item) { m_shots.click(item); }

private Q_SLOTS:
    // The services and the XDG variables come before m_shots.open(), so the application context
    // starts with them in place and does not pick up the user's own folders.
    void initTestCase()
    {
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
        QVERIFY(m_notifications.registerOn(m_bus.connect(QStringLiteral("notification-server"))));
        QVERIFY(m_xdg.isValid());
        qputenv("XDG_CONFIG_HOME", m_xdg.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_xdg.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_DIRS", m_xdg.filePath(QStringLiteral("system")).toUtf8());

        QVERIFY2(m_shots.open(QSize(400, 760)), qPrintable(m_shots.errorText()));
    }

    // Runs after a failed test too, so a page left open by an early return does not stay for the
    // next one.
    void cleanup() { m_shots.hide(); }

    void cleanupTestCase() { m_shots.close(); }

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

    // The page is looked up by its route name alone, so the application's own route definition is
    // drawn too.
    void pages()
    {
        QFETCH(QString, route);
        QFETCH(QString, ready);
        QQuickItem *page = m_shots.show(route);
        QVERIFY2(page, qPrintable(route));
        QVERIFY2(
            QTest::qWaitFor([&] { return RouteShot::visibleChild(page, ready); }, 10000), qPrintable(route));
        shoot(QString::fromLatin1(QTest::currentDataTag()), page);
    }

    void aHotkeyIsRecordedFromKeyPresses()
    {
        SettingsRepository *settings = m_shots.environment().context->repository<SettingsRepository>();
        // Back to defaults before the page is built: the steps below count on A for this row and D
        // for the other.
        runTask(settings->setSettings(Settings::defaultState()));
        QQuickItem *page = m_shots.show(QStringLiteral("HotkeysSettingsView"));
        QVERIFY(page);
        QTRY_VERIFY(shownItem(page, "answerCallRowButton"));
        QQuickItem *button = child(page, "answerCallRowButton");
        click(button);
        // Recording works through key events, so without focus on the button the presses below
        // would not reach it.
        QTRY_VERIFY(button->hasActiveFocus());
        QCOMPARE(button->property("text").toString(), QStringLiteral("Ctrl+Shift+..."));

        // Ctrl and Shift alone change nothing; D is taken by the other row; F5 is refused.
        QTest::keyPress(window(), Qt::Key_Control, Qt::ControlModifier);
        // Ctrl and Shift are pressed without a release and stay down through the three letter and
        // function key clicks, as a hand would hold them.
        QTest::keyPress(window(), Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(window(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(shownItem(page, "answerCallRowError"));
        QCOMPARE(child(page, "answerCallRowError")->property("text").toString(),
            QStringLiteral("This combination already exists"));
        shoot(QStringLiteral("hotkeys_conflict"), page);
        QTest::keyClick(window(), Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
        // The error item is already visible from the conflict, so the wait is for its new text.
        QTRY_COMPARE(
            child(page, "answerCallRowError")->property("text").toString(), QStringLiteral("Use A-Z or 0-9"));
        // Two refused keys must not end the recording; the next valid one is still taken.
        QVERIFY(button->property("listening").toBool());

        QTest::keyClick(window(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        // The codes of letters follow each other: A is 0x70004, K is ten letters further, and
        // 0x70004 + 10 = 0x7000E.
        QTRY_COMPARE(settings->getSettings().hotkeysSettings().acceptCallKeyCode(), qint64(0x7000E));
        QTRY_COMPARE(button->property("text").toString(), QStringLiteral("Ctrl+Shift+K"));
        QVERIFY(!shownItem(page, "answerCallRowError"));
        QVERIFY(!button->property("listening").toBool());
        // Released in reverse order, with Ctrl still reported as held for the first, so that no
        // modifier stays down for later tests.
        QTest::keyRelease(window(), Qt::Key_Shift, Qt::ControlModifier);
        QTest::keyRelease(window(), Qt::Key_Control, Qt::NoModifier);

        // The reset cross brings A back.
        QQuickItem *reset = child(page, "answerCallRowReset");
        QVERIFY(reset->isEnabled());
        click(reset);
        QTRY_COMPARE(settings->getSettings().hotkeysSettings().acceptCallKeyCode(), qint64(0x70004));
        // The cross is enabled only while the row differs from its default, so it turns itself
        // off.
        QTRY_VERIFY(!reset->isEnabled());
    }

    void aStunEntryShowsApplyUntilItIsWrong()
    {
        QQuickItem *page = m_shots.show(QStringLiteral("VoIPSettingsView"));
        QVERIFY(page);
        QTRY_VERIFY(shownItem(page, "stunServerField"));
        QQuickItem *field = child(page, "stunServerField");
        // The named field wraps the item that takes the text; click and focus have to go to that
        // inner item.
        auto *input = qvariant_cast<QQuickItem *>(field->property("input"));
        QVERIFY(input);
        click(input);
        QTRY_VERIFY(input->hasActiveFocus());
        type(QStringLiteral("stun.example.org:3478"));
        QTRY_VERIFY(shownItem(page, "applyChangesButton"));
        // The address is stored while it is typed, before "Apply changes now" is pressed.
        QTRY_COMPARE(m_shots.environment()
                         .context->repository<SettingsRepository>()
                         ->getSettings()
                         .voIPSettings()
                         .userSTUNServer(),
            QStringLiteral("stun.example.org:3478"));
        shoot(QStringLiteral("voip_apply"), page);
        // Focus is still in the field, so this makes the text "stun.example.org:3478/". The button
        // must go, and the repository must keep the last valid address without the slash.
        type(QStringLiteral("/"));
        QTRY_VERIFY(!shownItem(page, "applyChangesButton"));
        QCOMPARE(m_shots.environment()
                     .context->repository<SettingsRepository>()
                     ->getSettings()
                     .voIPSettings()
                     .userSTUNServer(),
            QStringLiteral("stun.example.org:3478"));
        shoot(QStringLiteral("voip_error"), page);
    }

    void applyingWithACallListedAsksFirst()
    {
        QQuickItem *page = m_shots.show(QStringLiteral("VoIPSettingsView"));
        QVERIFY(page);
        QTRY_VERIFY(shownItem(page, "stunServerField"));
        // The bloc belongs to the scope of the page just shown, so it can be fetched only after
        // show().
        auto *bloc = m_shots.scope()->get<VoIPSettingsBloc>();
        bloc->setStunServer(QStringLiteral("stun.example.org:3478"));
        QTRY_VERIFY(shownItem(page, "applyChangesButton"));
        FakeSipCall::Data data;
        data.callId = QStringLiteral("listed-1");
        data.remoteUser = QStringLiteral("201");
        data.remoteUri = QStringLiteral("sip:201@127.0.0.1");
        m_shots.core().agent()->simulateIncomingCall(std::move(data));
        // The question depends on a listed call, so the call must have arrived before the button
        // is clicked.
        QTRY_COMPARE(bloc->listedCalls(), 1);
        // A Quick Controls dialog is not a QQuickItem, so child() does not fit and it is found as
        // a plain QObject.
        auto *dialog = page->findChild<QObject *>(QStringLiteral("applyConfirmationDialog"));
        QVERIFY(dialog);

        // Cancelled: the line stays as it is and so does the call.
        click(child(page, "applyChangesButton"));
        // "opened" turns true only once the opening transition is over, so the shot shows the
        // finished dialog; "visible" turns false only once the closing one is.
        QTRY_VERIFY(dialog->property("opened").toBool());
        shoot(QStringLiteral("voip_confirm"), page);
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // A wrong reconnect would end the call a little later, so it gets 300 ms to show before
        // the count is checked.
        CoreHarness::settle(300);
        QCOMPARE(bloc->listedCalls(), 1);
        QVERIFY(shownItem(page, "applyChangesButton"));

        // Confirmed: the line reconnects, which ends the call, and the button goes.
        click(child(page, "applyChangesButton"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_COMPARE(bloc->listedCalls(), 0);
        QTRY_VERIFY(!shownItem(page, "applyChangesButton"));
    }
};

// The session bus of the process is the private one from the start, as a desktop session's
// is for the application.
int main(int argc, char **argv)
{
    // Declared before the application and the test object, so it is destroyed after both.
    DBusSession bus;
    QString error;
    if (!bus.start(&error)) {
        qCritical("the private session bus does not start: %s", qPrintable(error));
        return 1;
    }
    // Must come before QGuiApplication: Qt may connect to the session bus while it starts, and
    // that connection is then shared by the whole process.
    bus.exportAddress();
    QGuiApplication app(argc, argv);
    TstXvfbSettingsDeviceViews test(&bus);
    // QTEST_MAIN does this by itself; with a main() of its own the test has to, so that Qt Test
    // can find data files relative to the source.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_xvfb_settings_device_views.moc"
