// The VoIP, power dialer and hotkeys settings pages' controllers as their routes make them
// over the application's repositories (local service): each change is stored at once, an
// invalid STUN server never is, TURN credentials are fetched when TURN is switched on, a key
// change registers the hotkeys again in the hotkey service, and leaving a page by its back
// button sends the whole document to the service once.

#include "app/app_routes.h"
#include "bloc/settings/hotkeys/hotkeys_settings_bloc.h"
#include "bloc/settings/hotkeys/hotkeys_settings_routes.h"
#include "bloc/settings/power_dialer/power_dialer_settings_bloc.h"
#include "bloc/settings/power_dialer/power_dialer_settings_routes.h"
#include "bloc/settings/voip/voip_settings_bloc.h"
#include "bloc/settings/voip/voip_settings_routes.h"
#include "bloc/voip/voip_bloc.h"
#include "bootstrap/qev_app.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"
#include "services/hotkeys/hotkey_service.h"
#include "support/core_harness.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

/// The desktop's hotkey service as a record of what was grabbed (no X server here).
class RecordingSystemHotkeys : public SystemHotkeys
{
public:
    // The map belongs to the test and is only pointed to here, so it must outlive the service that
    // owns this object. Tests read it directly once the object has been moved into the service.
    explicit RecordingSystemHotkeys(QMap<QString, qint64> *grabbed)
        : m_grabbed(grabbed)
    { }
    bool isAvailable() const override { return true; }
    QString unavailableReason() const override { return {}; }
    // The callback is dropped, so no key press can be played through this class. Inserting an id
    // that is already present replaces its code, so the map's size counts distinct ids and not
    // calls.
    void registerHotkey(const QString &id, qint64 keyCode, std::function<void()>) override
    {
        m_grabbed->insert(id, keyCode);
    }
    void unregisterHotkey(const QString &id) override { m_grabbed->remove(id); }
    void unregisterAll() override { m_grabbed->clear(); }

private:
    QMap<QString, qint64> *m_grabbed;
};

/// A session without system-wide keys, as on Wayland without the portal.
class UnavailableSystemHotkeys : public RecordingSystemHotkeys
{
public:
    using RecordingSystemHotkeys::RecordingSystemHotkeys;
    // Apart from this answer and the reason below it, everything is inherited, so a registration
    // asked for in spite of it would still land in the map.
    bool isAvailable() const override { return false; }
    QString unavailableReason() const override
    {
        // theServiceSaysWhyHotkeysAreUnavailable compares this text word for word through the
        // service and the page's controller.
        return QStringLiteral("No global shortcuts in this session");
    }
};

/// The main page's controller drives the service as the app's route wires it.
class ServiceHotkeys : public CoreHotkeys
{
public:
    // The service is borrowed. The test declares it before this object, so it is destroyed after
    // it.
    explicit ServiceHotkeys(HotkeyService *service)
        : m_service(service)
    { }
    bool isSupported() const override { return m_service->isSupported(); }
    bool isInitialized() const override { return m_service->isInitialized(); }
    // The service's own initialization is awaited before the two actions are registered, pickup
    // first. Both callbacks are moved on, so neither may be used here afterwards.
    QCoro::Task<> initialize(std::function<void()> onPickup, std::function<void()> onDeclineEnd) override
    {
        co_await m_service->ensureInitialized();
        co_await m_service->registerCallPickupHotkey(std::move(onPickup));
        co_await m_service->registerCallDeclineEndHotkey(std::move(onDeclineEnd));
    }
    QCoro::Task<> reRegisterHotkeys() override
    {
        // Counted before the service is awaited: the number records requests, not finished
        // registrations. A test that sees the new count still has to wait for the service's key
        // code.
        ++reRegistrations;
        co_await m_service->reRegisterHotkeys();
    }
    QCoro::Task<> unregisterAll() override { return m_service->unregisterAll(); }
    int reRegistrations = 0;

private:
    HotkeyService *m_service;
};

// Letters run on from 0x70004 for A, as the table in usageCodesOfKeys_data has it: B is one
// further (0x70005), E four (0x70008) and K ten (0x7000E).
constexpr qint64 keyB = 0x70005;
constexpr qint64 keyE = 0x70008;
constexpr qint64 keyK = 0x7000E;

} // namespace

class TstSettingsDevicePages : public QObject
{
    Q_OBJECT

private:
    // One service and one signed-in environment serve the whole class. init() puts the service and
    // the settings back between tests but does not write the user record, so tests that depend on
    // the TURN expiry set it themselves.
    LocalServiceFixture m_service;
    SignInEnvironment m_env;

    SettingsRepository *settings() const { return m_env.context->repository<SettingsRepository>(); }
    // A snapshot by value. The QTRY macros evaluate their expression again at each poll, so a call
    // inside them reads the current settings, while a copy kept in a variable would never change.
    Settings stored() const { return settings()->getSettings(); }

    /// The route's providers below the main page's controllers (as the settings open above it).
    std::unique_ptr<RouteScope> scopeOf(const RouteSpec &route, CoreBloc *core = nullptr,
        VoIPBloc *voip = nullptr, HotkeyService *hotkeys = nullptr)
    {
        // The controllers and the service from above the page go in ahead of the route's own
        // providers. Their factories hand back the captured pointer, which is null where the test
        // left the default, so such a page has to work without that object.
        std::vector<Provider> providers;
        providers.push_back(
            share<CoreBloc>(QStringLiteral("coreBloc"), [core](RouteScope &) { return core; }));
        providers.push_back(
            share<VoIPBloc>(QStringLiteral("voipBloc"), [voip](RouteScope &) { return voip; }));
        providers.push_back(share<HotkeyService>(
            QStringLiteral("hotkeyService"), [hotkeys](RouteScope &) { return hotkeys; }));
        for (const Provider &provider : route.providers)
            providers.push_back(provider);
        // The scope takes the providers but borrows the context and whatever the factories point
        // to. Tests therefore run its close() to the end before the harness or service they passed
        // in goes away.
        return std::make_unique<RouteScope>(m_env.context.get(), std::move(providers));
    }

    // The write has to be finished on return, because tests read the defaults straight afterwards
    // without waiting.
    void resetSettings() { runTask(settings()->setSettings(Settings::defaultState())); }

    // Writes a new expiry into the stored user and leaves the other fields out of the changes, so
    // they keep their values. valueOf() lets nullopt be passed on as a value of its own, for a
    // user without an expiry.
    void setTurnTtl(std::optional<qint64> ttl)
    {
        const std::optional<User> user = m_env.context->repository<UserRepository>()->getUser();
        // On failure QVERIFY returns from this helper only. The calling test runs on, already
        // marked as failed.
        QVERIFY(user);
        User::Changes changes;
        changes.turnTtl = valueOf(ttl);
        runTask(m_env.context->repository<UserRepository>()->setUser(user->copyWith(changes)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The order counts: the home folder is switched before the environment is rebuilt in it,
        // and the service is up before the demo agent signs in.
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
    }

    void init()
    {
        // init() also runs before each data row. Tests count the recorded calls from zero, such as
        // exactly one saveSettings for each route row, which holds only because the reset drops
        // the earlier calls.
        QVERIFY(m_service.reset());
        resetSettings();
    }

    void cleanupTestCase()
    {
        // Taken down in the reverse order of initTestCase(), so the environment goes while the
        // service is still running.
        m_env.clear();
        m_service.stop();
    }

    // --- power dialer

    void thePowerDialerPageStoresTheChosenTexts()
    {
        auto scope = scopeOf(powerDialerSettingsRoute());
        auto *bloc = scope->get<PowerDialerSettingsBloc>();
        QVERIFY(bloc);
        // The state holds the texts from the settings, and the index methods find their places
        // among the choices: "60" is at index 3 of the timeouts and "30" at index 1 of the
        // durations.
        QCOMPARE(bloc->state().timeoutBetweenCalls, QStringLiteral("60"));
        QCOMPARE(bloc->state().dialingDuration, QStringLiteral("30"));
        QVERIFY(!bloc->state().isPriority);
        QCOMPARE(bloc->timeoutIndex(), 3);
        QCOMPARE(bloc->durationIndex(), 1);

        // Three events in a row with no waiting between them. Each has to build on what the one
        // before stored, or a later write would bring back an older value. Index 6 stands for
        // "300" and index 2 for "45".
        bloc->chooseTimeout(6);
        bloc->chooseDuration(2);
        bloc->setIsPriority(true);
        QTRY_COMPARE(stored().powerDialerSettings().timeoutBetweenCalls(), QStringLiteral("300"));
        QTRY_COMPARE(stored().powerDialerSettings().dialingDuration(), QStringLiteral("45"));
        QTRY_VERIFY(stored().powerDialerSettings().isPriority());
        // Compares the whole state with one built from the stored settings, so a field that the
        // controller failed to take over would show here.
        QTRY_COMPARE(bloc->state(), PowerDialerSettingsState::fromSettings(stored().powerDialerSettings()));
        // The JSON the service receives holds the text, not a number.
        QCOMPARE(stored().toJson().at("powerDialerSettings").at("timeoutBetweenCalls"), Json("300"));
        // An index beyond the choices changes nothing.
        bloc->chooseTimeout(7);
        // An ignored event gives no sign to wait for. The event loop gets some time first, since a
        // QTRY check would pass at once on the old "300" and prove nothing.
        CoreHarness::settle(50);
        QCOMPARE(stored().powerDialerSettings().timeoutBetweenCalls(), QStringLiteral("300"));
        runTask(scope->close());
    }

    void aValueFromAnotherInstallationIsShownAsItIs()
    {
        // Settings are values that are not changed in place: the group is copied with its new
        // timeout, then the document is copied with the new group, and the rest of both stays.
        const Settings s = stored();
        const PowerDialerSettings group
            = s.powerDialerSettings().copyWith({ .timeoutBetweenCalls = QStringLiteral("90") });
        // Stored before the scope exists, because the state is checked right after the controller
        // is created, with no event sent to it.
        runTask(settings()->setSettings(s.copyWith({ .powerDialerSettings = group })));
        auto scope = scopeOf(powerDialerSettingsRoute());
        auto *bloc = scope->get<PowerDialerSettingsBloc>();
        // -1 means that the text is not among the choices. No choice is marked then, while the
        // state keeps "90" instead of moving to a neighbouring value.
        QCOMPARE(bloc->timeoutIndex(), -1);
        QCOMPARE(bloc->state().timeoutBetweenCalls, QStringLiteral("90"));
        runTask(scope->close());
    }

    // --- VoIP

    void theStunFieldStoresOnlyValidEntries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("error");
        // An empty text is valid and is stored, so it replaces the earlier server like any other
        // accepted entry.
        QTest::newRow("empty") << "" << true << "";
        // Length is judged before form. Neither "ab" nor 254 letters contains a dot, yet both are
        // reported by their length and not as a wrong format.
        QTest::newRow("two characters") << "ab" << false << "STUN server is too short";
        QTest::newRow("too long") << QString(254, QLatin1Char('a')) << false << "STUN server is too long";
        QTest::newRow("host and port") << "stun.example.org:3478" << true << "";
        QTest::newRow("prefix, host, port") << "stun:stun.example.org:3478" << true << "";
        QTest::newRow("IPv4") << "192.168.10.1" << true << "";
        // The prefix is matched by case: the same host and port pass with "stun:" in the row above
        // and fail with capitals.
        QTest::newRow("capital prefix")
            << "STUN:stun.example.org:3478" << false << "STUN server is wrong format";
        // Ports run from 1 to 65535, and these two rows lie just below and well above that range.
        QTest::newRow("port 0") << "stun.example.org:0" << false << "STUN server is wrong format";
        QTest::newRow("port 70000") << "stun.example.org:70000" << false << "STUN server is wrong format";
        // Nine characters are long enough, so this text passes the length check and fails on its
        // form, being a single label without a dot.
        QTest::newRow("one label") << "localhost" << false << "STUN server is wrong format";
    }

    void theStunFieldStoresOnlyValidEntries()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, error);
        auto scope = scopeOf(voIPSettingsRoute());
        auto *bloc = scope->get<VoIPSettingsBloc>();
        QVERIFY(bloc);
        // A valid server is stored first, so that a refused text has something to leave untouched.
        // With only the defaults in place, a wrongly cleared entry could go unnoticed.
        const QString earlier = QStringLiteral("stun.earlier.net:3478");
        bloc->setStunServer(earlier);
        QTRY_COMPARE(stored().voIPSettings().userSTUNServer(), earlier);
        QCOMPARE(bloc->state().formStatus, VoIPSettingsState::FormStatus::success);

        bloc->setStunServer(text);
        // The text is what the test waits for, because it reaches the state whether the entry is
        // accepted or refused. Error, status and stored value are then compared without waiting,
        // so they must be settled by the time the text shows.
        QTRY_COMPARE(bloc->state().stunServerText(), text);
        QCOMPARE(bloc->state().stunServerError(), error);
        QCOMPARE(bloc->state().formStatus,
            valid ? VoIPSettingsState::FormStatus::success : VoIPSettingsState::FormStatus::canceled);
        QCOMPARE(stored().voIPSettings().userSTUNServer(), valid ? text : earlier);

        // Applying (or leaving the form) shows the stored value again, without the button.
        bloc->resetStunForm();
        QTRY_COMPARE(bloc->state().formStatus, VoIPSettingsState::FormStatus::initial);
        // After a refused entry such as "ab" the field goes back to "stun.earlier.net:3478"; after
        // an accepted one it keeps the new text, which is by then the stored one.
        QCOMPARE(bloc->state().stunServerText(), valid ? text : earlier);
        runTask(scope->close());
    }

    void theVoipSwitchesAreStored()
    {
        auto scope = scopeOf(voIPSettingsRoute());
        auto *bloc = scope->get<VoIPSettingsBloc>();
        // The default is on, so the test switches it off; setting it to true could not be told
        // from doing nothing.
        QVERIFY(bloc->state().declineInbound);
        bloc->setDeclineInbound(false);
        bloc->setTurnMode(VoIPSettingsState::Mode::relay);
        QTRY_VERIFY(!stored().voIPSettings().declineInbound());
        // The page has a mode enum of its own. This line checks its translation into the settings'
        // TurnMode, and the next one the way back into the state.
        QTRY_COMPARE(stored().voIPSettings().turnMode(), TurnMode::relay);
        QTRY_COMPARE(bloc->state().mode(), VoIPSettingsState::Mode::relay);
        QVERIFY(!bloc->state().declineInbound);
        runTask(scope->close());
    }

    void turnIsOfferedOnlyWithCredentials()
    {
        setTurnTtl(std::nullopt);
        auto scope = scopeOf(voIPSettingsRoute());
        auto *bloc = scope->get<VoIPSettingsBloc>();
        // The same controller is asked before and after the user record changes, with no event in
        // between, so the answer must not be fixed when the page opens.
        QVERIFY(!bloc->hasTurnCredentials());
        setTurnTtl(QDateTime::currentSecsSinceEpoch() + 7200);
        QVERIFY(bloc->hasTurnCredentials());
        runTask(scope->close());
    }

    void switchingTurnOnFetchesCredentialsWithTheSpinner()
    {
        // Credentials that expire within the hour are fetched again at once.
        setTurnTtl(QDateTime::currentSecsSinceEpoch() + 60);
        auto scope = scopeOf(voIPSettingsRoute());
        auto *bloc = scope->get<VoIPSettingsBloc>();
        QList<bool> refreshing;
        // Recording starts before the switch is thrown. The refreshing state may be gone quickly,
        // and polling the current state could miss it.
        connect(bloc, &BlocBase::stateChanged, this,
            [&] { refreshing << bloc->state().isRefreshingTurnCredentials; });
        bloc->setUseTurn(true);
        // The list must match exactly: one state with the spinner, one without, and no third. The
        // switch is checked right after without waiting, so the state that ends the spinner must
        // already carry it.
        QTRY_COMPARE(refreshing, (QList<bool> { true, false }));
        QVERIFY(stored().voIPSettings().useTurn());
        QVERIFY(bloc->state().useTurn);
        QVERIFY(m_service.rpcCalls(QStringLiteral("getTurnCreds")).size() > 0);
        const std::optional<User> user = m_env.context->repository<UserRepository>()->getUser();
        // The expiry set above was 60 seconds away. One more than 3000 seconds away can only come
        // from the newly fetched credentials, so they have reached the stored user.
        QVERIFY(user->turnTtl().value_or(0) > QDateTime::currentSecsSinceEpoch() + 3000);

        bloc->setUseTurn(false);
        QTRY_VERIFY(!stored().voIPSettings().useTurn());
        QTRY_VERIFY(!bloc->state().useTurn);
        runTask(scope->close());
    }

    void applyingAsksFirstWhileCallsAreListed()
    {
        // Declared before the scope, which holds bare pointers to the harness's controllers, and
        // closed after it at the end.
        CoreHarness core(*m_env.context);
        core.start();
        auto scope = scopeOf(voIPSettingsRoute(), core.bloc(), core.voip());
        auto *bloc = scope->get<VoIPSettingsBloc>();
        QVERIFY(!bloc->applyNeedsConfirmation());

        FakeSipCall::Data data;
        data.callId = QStringLiteral("ringing-1");
        data.remoteUser = QStringLiteral("201");
        data.remoteUri = QStringLiteral("sip:201@127.0.0.1");
        core.agent()->simulateIncomingCall(std::move(data));
        // The simulated call reaches the page by way of the VoIP controller and the event loop, so
        // the count is waited for. From one listed call on, applying needs a confirmation.
        QTRY_COMPARE(bloc->listedCalls(), 1);
        QVERIFY(bloc->applyNeedsConfirmation());
        const int agents = int(core.agents.size());
        // Confirmed: the line reconnects (a new user agent) and the button goes.
        bloc->setStunServer(QStringLiteral("stun.example.org:3478"));
        // Applying follows a stored entry, which the success status marks, and puts the form back
        // to initial.
        QTRY_COMPARE(bloc->state().formStatus, VoIPSettingsState::FormStatus::success);
        bloc->applyChanges();
        QTRY_COMPARE(bloc->state().formStatus, VoIPSettingsState::FormStatus::initial);
        QTRY_VERIFY(core.agents.size() > agents || core.agent()->isStarted());
        QTRY_COMPARE(bloc->listedCalls(), 0);
        runTask(scope->close());
        core.close();
    }

    // --- hotkeys

    void usageCodesOfKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<qint64>("code");
        // Letters count up from A: Z is 25 further, 0x70004 + 25 = 0x7001D. Ctrl and Shift do not
        // change the code, which names the key alone.
        QTest::newRow("A") << int(Qt::Key_A) << 0 << 38u << qint64(0x70004);
        QTest::newRow("Z with Ctrl+Shift")
            << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier) << 52u << qint64(0x7001D);
        // Digits run from 1 to 9 with 0 behind them, not ahead: 1 is 0x7001E, 9 is eight further
        // at 0x70026, and 0 follows at 0x70027.
        QTest::newRow("1") << int(Qt::Key_1) << 0 << 10u << qint64(0x7001E);
        QTest::newRow("9") << int(Qt::Key_9) << 0 << 18u << qint64(0x70026);
        QTest::newRow("0") << int(Qt::Key_0) << 0 << 19u << qint64(0x70027);
        // With Shift held Qt reports the character typed, here "!", so the key value no longer
        // tells the digit. The scan code does: 10 is the same as in the row for 1, and 19 below is
        // the one for 0.
        QTest::newRow("Shift+1 gives !")
            << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << 10u << qint64(0x7001E);
        QTest::newRow("Shift+0 gives )")
            << int(Qt::Key_ParenRight) << int(Qt::ShiftModifier) << 19u << qint64(0x70027);
        // Qt gives the keypad's 5 the same key value as the one above the letters. Only the keypad
        // modifier tells them apart, and -1 marks a key that cannot be used.
        QTest::newRow("keypad 5") << int(Qt::Key_5) << int(Qt::KeypadModifier) << 84u << qint64(-1);
        QTest::newRow("F5") << int(Qt::Key_F5) << 0 << 71u << qint64(-1);
        QTest::newRow("space") << int(Qt::Key_Space) << 0 << 65u << qint64(-1);
        // A modifier pressed alone gives 0, which differs from -1: capture() passes such a key on
        // without an error, while for F5 or the space bar it reports an invalid key.
        QTest::newRow("Control") << int(Qt::Key_Control) << int(Qt::ControlModifier) << 37u << qint64(0);
        QTest::newRow("Shift") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << 50u << qint64(0);
        QTest::newRow("Alt") << int(Qt::Key_Alt) << 0 << 64u << qint64(0);
        QTest::newRow("Meta") << int(Qt::Key_Meta) << 0 << 133u << qint64(0);
    }

    void usageCodesOfKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(quint32, scanCode);
        QFETCH(qint64, code);
        QCOMPARE(HotkeysSettingsBloc::usageCodeForKey(key, modifiers, scanCode), code);
    }

    void aKeyChangeRegistersTheHotkeysAgain()
    {
        QMap<QString, qint64> grabbed;
        SettingsRepository *repository = settings();
        // The service gets a function and not a copy of the settings, so it can read the key codes
        // afresh when it registers again after a change.
        HotkeyService service([repository] { return repository->getSettings().hotkeysSettings(); },
            std::make_unique<RecordingSystemHotkeys>(&grabbed));
        ServiceHotkeys seam(&service);
        CoreHarness core(*m_env.context);
        // Set before start(), so that the main page's controller is built with the counting seam
        // in place of its usual hotkeys.
        core.adjust = [&seam](CoreEnvironment &env) { env.hotkeys = &seam; };
        core.start();
        // Two entries mean that pickup and decline are both registered. Waiting here keeps this
        // first registration apart from the ones counted below.
        QTRY_COMPARE(grabbed.size(), 2);
        auto scope = scopeOf(hotkeysSettingsRoute(), core.bloc(), nullptr, &service);
        auto *bloc = scope->get<HotkeysSettingsBloc>();
        QVERIFY(bloc->hotkeysAvailable());
        using Action = HotkeysSettingsState::Action;
        using Capture = HotkeysSettingsBloc::Capture;

        // Events before the first loaded state are ignored.
        bloc->setEnabled(Action::answerCall, true);
        CoreHarness::settle(50);
        QVERIFY(!stored().hotkeysSettings().isAcceptCallEnabled());
        bloc->load();
        QTRY_COMPARE(bloc->state().status, HotkeysSettingsState::Status::loaded);
        // With the default codes stored there is nothing to restore, for the single row or for
        // both together.
        QVERIFY(!bloc->state().canRestoreAll());
        QVERIFY(!bloc->state().canRestoreAcceptCall());

        // Switches are stored at once and need no new registration.
        bloc->setEnabled(Action::answerCall, true);
        QTRY_VERIFY(stored().hotkeysSettings().isAcceptCallEnabled());
        QTRY_VERIFY(bloc->state().isAcceptCallEnabled);
        // Gives a registration that came late the time to be counted before the zero is checked.
        CoreHarness::settle(50);
        QCOMPARE(seam.reRegistrations, 0);

        // D is the decline key: refused with the row's error, capturing goes on.
        QCOMPARE(bloc->capture(Action::answerCall, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, 40),
            Capture::duplicate);
        // capture() answers at once, whereas the row's error arrives with a later state and has to
        // be waited for.
        QTRY_COMPARE(bloc->state().acceptCallErrorText(), QStringLiteral("This combination already exists"));
        // F5 has no usable code (-1), so its own message takes the place of the one about the
        // duplicate.
        QCOMPARE(bloc->capture(Action::answerCall, Qt::Key_F5, 0, 71), Capture::invalid);
        QTRY_COMPARE(bloc->state().acceptCallErrorText(), QStringLiteral("Use A-Z or 0-9"));
        QCOMPARE(bloc->capture(Action::answerCall, Qt::Key_Shift, Qt::ShiftModifier, 50), Capture::passOn);
        QCOMPARE(seam.reRegistrations, 0);

        // E is free: stored, the error goes, the service grabs the new key once.
        QCOMPARE(bloc->capture(Action::answerCall, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier, 26),
            Capture::assigned);
        QTRY_COMPARE(stored().hotkeysSettings().acceptCallKeyCode(), keyE);
        QTRY_COMPARE(bloc->state().acceptCallKeyCode, keyE);
        // Checked without waiting: the state that brings the new key code must also have dropped
        // the error.
        QVERIFY(!bloc->state().acceptCallError);
        QTRY_COMPARE(seam.reRegistrations, 1);
        QTRY_COMPARE(service.pickupKeyCode(), std::optional<qint64>(keyE));
        QVERIFY(bloc->state().canRestoreAcceptCall());
        QVERIFY(bloc->state().canRestoreAll());
        QCOMPARE(bloc->state().acceptCallKeyLabel(), QStringLiteral("E"));

        // K comes without Ctrl or Shift and is assigned all the same, so the modifiers held while
        // capturing are not required.
        QCOMPARE(bloc->capture(Action::declineEndCall, Qt::Key_K, 0, 45), Capture::assigned);
        QTRY_COMPARE(stored().hotkeysSettings().declineEndCallKeyCode(), keyK);
        QTRY_COMPARE(seam.reRegistrations, 2);

        // One reset, then all: both codes back, the switches as they were, one registration each.
        bloc->restoreDefault(Action::declineEndCall);
        QTRY_COMPARE(stored().hotkeysSettings().declineEndCallKeyCode(), defaultDeclineEndCallKeyCode);
        QTRY_COMPARE(seam.reRegistrations, 3);
        bloc->restoreDefaults();
        QTRY_COMPARE(stored().hotkeysSettings().acceptCallKeyCode(), defaultAcceptCallKeyCode);
        QTRY_COMPARE(seam.reRegistrations, 4);
        QVERIFY(stored().hotkeysSettings().isAcceptCallEnabled());
        // Restoring puts back key codes only: answering stays switched on as the test left it, and
        // declining stays off because it was never switched on.
        QVERIFY(!stored().hotkeysSettings().isDeclineEndCallEnabled());
        QVERIFY(!bloc->state().canRestoreAll());
        QTRY_COMPARE(service.pickupKeyCode(), std::optional<qint64>(defaultAcceptCallKeyCode));

        // A tap beside the rows clears what is shown.
        QCOMPARE(bloc->capture(Action::declineEndCall, Qt::Key_Space, 0, 65), Capture::invalid);
        QTRY_VERIFY(bloc->state().declineEndCallError.has_value());
        bloc->clearErrors();
        QTRY_VERIFY(!bloc->state().declineEndCallError.has_value());
        // Neither the refused key nor clearing its error counts as a key change, so the number
        // stays where restoring left it.
        QCOMPARE(seam.reRegistrations, 4);

        runTask(scope->close());
        core.close();
    }

    void theLoadedStateCopiesErrors()
    {
        HotkeysSettingsState state = HotkeysSettingsState::loaded(HotkeysSettings::defaultState());
        state = state.copyWith({ .acceptCallError = QStringLiteral("x") });
        QCOMPARE(state.acceptCallErrorText(), QStringLiteral("x"));
        // The clear flag wins over a new text; an absent value keeps the old one.
        QVERIFY(!state.copyWith({ .acceptCallError = QStringLiteral("y"), .clearAcceptCallError = true })
                     .acceptCallError);
        // Only the key code is given, so the error "x" stays. Since an absent text means
        // "unchanged", removing an error takes the flag.
        QCOMPARE(state.copyWith({ .acceptCallKeyCode = keyB }).acceptCallErrorText(), QStringLiteral("x"));
    }

    void theServiceSaysWhyHotkeysAreUnavailable()
    {
        QMap<QString, qint64> grabbed;
        // The settings function returns default-constructed settings and there is no main page,
        // because the answer comes from the system hotkeys object inside the service.
        HotkeyService service(
            [] { return HotkeysSettings(); }, std::make_unique<UnavailableSystemHotkeys>(&grabbed));
        auto scope = scopeOf(hotkeysSettingsRoute(), nullptr, nullptr, &service);
        auto *bloc = scope->get<HotkeysSettingsBloc>();
        QVERIFY(!bloc->hotkeysAvailable());
        QCOMPARE(bloc->unavailableReason(), QStringLiteral("No global shortcuts in this session"));
        runTask(scope->close());
    }

    // --- the frame

    void leavingAPageByItsBackButtonSendsTheWholeDocumentOnce_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("voip") << "VoIPSettingsView";
        QTest::newRow("power dialer") << "PowerDialerSettingsView";
        QTest::newRow("hotkeys") << "HotkeysSettingsView";
    }

    void leavingAPageByItsBackButtonSendsTheWholeDocumentOnce()
    {
        QFETCH(QString, route);
        // The application's own route table.
        const auto routes = QevApp::getRoutes();
        // Checked before the lookup, since at() throws for a missing key and the failure would
        // then not point at the route's name.
        QVERIFY(routes.count(route));
        const RouteSpec spec = routes.at(route);
        QCOMPARE(spec.name, route);

        CoreHarness core(*m_env.context);
        core.start();
        AppNavigator &navigator = m_env.context->navigator();
        if (navigator.depth() == 0)
            navigator.replaceAll(AppRoutes::core);
        // Taken before the page is pushed, so that coming back to this depth shows that exactly
        // the page was popped. The core page is put in first if the stack is empty, because
        // leaving needs a page underneath.
        const int depth = navigator.depth();
        navigator.push(route);
        auto scope = scopeOf(spec, core.bloc(), core.voip());

        // Declared before the component and the view, so it is destroyed after them.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, spec.view);
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> view(
            component.createWithInitialProperties(scope->properties(spec.viewProperties)));
        QVERIFY2(view, qPrintable(component.errorString()));

        // Called by name: renaming the function in the QML views breaks this at run time, not when
        // compiling.
        QMetaObject::invokeMethod(view.get(), "leave");
        QTRY_COMPARE(core.cloudSaves, QList<bool> { true });
        QTRY_COMPARE(navigator.depth(), depth);
        // The list and the count hold only if no second save follows, so a late one is given time
        // to arrive before the service's calls are counted.
        CoreHarness::settle(100);
        QCOMPARE(m_service.rpcCalls(QStringLiteral("saveSettings")).size(), 1u);

        // The view is bound to the scope's controllers, so it goes first, then the scope, then the
        // harness the scope points to.
        view.reset();
        runTask(scope->close());
        core.close();
    }
};

QTEST_MAIN(TstSettingsDevicePages)
#include "tst_settings_device_pages.moc"
