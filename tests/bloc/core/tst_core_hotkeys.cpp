// The call hotkeys as the main page's controller answers them: what a press does to the
// calls of the telephony controller, the notice the agent sees, and when the controller
// registers, re-registers and drops the hotkeys.

#include "bloc/core/core_call_hotkeys.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/settings_repository.h"
#include "support/core_harness.h"
#include "support/core_unit_rig.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "support/pulse_server.h"

#include <QSignalSpy>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

/// The hotkey service as the controller sees it; a press is a call of the stored handler.
class RecordingHotkeys : public CoreHotkeys
{
public:
    // Both answers are plain fields that a test sets, so it can play a platform without hotkeys or
    // a service that was never initialised.
    bool isSupported() const override { return supported; }
    bool isInitialized() const override { return initialized; }
    // Keeps the two handlers so that a test can press at any moment, even after their creator has
    // gone. Nothing is awaited inside, so the task is finished when the call returns.
    QCoro::Task<> initialize(std::function<void()> onPickup, std::function<void()> onDeclineEnd) override
    {
        calls << QStringLiteral("initialize");
        pickup = std::move(onPickup);
        declineEnd = std::move(onDeclineEnd);
        initialized = true;
        co_return;
    }
    QCoro::Task<> reRegisterHotkeys() override
    {
        calls << QStringLiteral("reRegister");
        co_return;
    }
    // Only records the call: the handlers and the initialized flag stay, which lets tests press
    // after the hotkeys were dropped.
    QCoro::Task<> unregisterAll() override
    {
        calls << QStringLiteral("unregisterAll");
        co_return;
    }

    bool supported = true;
    bool initialized = false;
    // The calls in the order they came; tests compare the whole list, so an extra or repeated
    // registration fails them.
    QStringList calls;
    std::function<void()> pickup;
    std::function<void()> declineEnd;
};

} // namespace

// Each test runs a real controller with the recording service plugged in. It presses by calling a
// stored handler, then reads the effect from the fake calls' answer counts and terminations, and
// the agent's notice from hotkeyActions.
class TstCoreHotkeys : public QObject
{
    Q_OBJECT

private:
    PulseServer m_pulse;
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    std::unique_ptr<CoreHarness> m_core;
    // The controller is given a pointer to this object, so it must stay in place while a harness
    // exists; init() replaces its contents, not the object.
    RecordingHotkeys m_hotkeys;

    CoreHarness &core() const { return *m_core; }

    // Rings an incoming call and waits for the controller to list it, because a press acts on the
    // calls the controller knows.
    FakeSipCall *ring(const QString &callId, const QString &user)
    {
        FakeSipCall::Data data;
        data.callId = callId;
        data.remoteUser = user;
        data.remoteUri = QStringLiteral("sip:%1@127.0.0.1").arg(user);
        FakeSipCall *call = core().agent()->simulateIncomingCall(std::move(data));
        CoreHarness::settleUntil(
            [this, callId] { return core().voip()->state().callingCalls.contains(callId); });
        return call;
    }

    // Takes a call from ringing to conversation: accept, the confirmed report, then a wait until
    // this id is no longer among the ringing calls.
    FakeSipCall *talk(const QString &callId, const QString &user)
    {
        FakeSipCall *call = ring(callId, user);
        core().voip()->accept(callId);
        CoreHarness::settle(30);
        call->emitReport(SipCallEvent::confirmed);
        CoreHarness::settleUntil(
            [this, callId] { return !core().voip()->state().callingCalls.contains(callId); });
        return call;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }

    void cleanupTestCase()
    {
        m_service.stop();
        m_pulse.stop();
    }

    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        // Drops the handlers and recorded calls of the previous test while no harness exists.
        m_hotkeys = RecordingHotkeys();
        m_core = std::make_unique<CoreHarness>(*m_env.context);
        // Has to be set before start(), so that the controller begins with the recording service.
        core().adjust = [this](CoreEnvironment &env) { env.hotkeys = &m_hotkeys; };
        core().start();
        // ring() uses the agent without a null check, so the tests must not begin before it exists
        // and telephony is online.
        QVERIFY(CoreHarness::settleUntil([this] { return core().agent() != nullptr; }));
        QVERIFY(CoreHarness::settleUntil([this] { return core().voip()->state().isOnline(); }));
    }

    void cleanup()
    {
        m_core.reset();
        m_env.clear();
    }

    void theHotkeysLiveAsLongAsTheMainPage()
    {
        QCOMPARE(m_hotkeys.calls, QStringList { "initialize" });
        QVERIFY(m_hotkeys.pickup && m_hotkeys.declineEnd);
        core().bloc()->reRegisterHotkeys();
        QVERIFY(CoreHarness::settleUntil([this] { return m_hotkeys.calls.size() == 2; }));
        // With the service reporting itself uninitialised, the second request is ignored: the
        // final list has one "reRegister". Closing still drops the hotkeys in this state.
        m_hotkeys.initialized = false;
        core().bloc()->reRegisterHotkeys();
        CoreHarness::settle(30);
        core().close();
        QCOMPARE(m_hotkeys.calls, (QStringList { "initialize", "reRegister", "unregisterAll" }));
        // A press after the page closed finds no controller and does nothing.
        m_hotkeys.pickup();
        m_hotkeys.declineEnd();
    }

    void pickupWithoutARingingCallDoesNothing()
    {
        m_hotkeys.pickup();
        m_hotkeys.declineEnd();
        CoreHarness::settle(30);
        QCOMPARE(core().hotkeyActions, QStringList());
    }

    void pickupAnswersTheFirstRingingCall()
    {
        // Both calls ring and A came first, so one press answers A, leaves B at an answer count of
        // 0 and gives a single notice.
        FakeSipCall *first = ring("A", "201");
        FakeSipCall *second = ring("B", "202");
        m_hotkeys.pickup();
        QVERIFY(CoreHarness::settleUntil([first] { return first->answerCount == 1; }));
        QCOMPARE(second->answerCount, 0);
        QCOMPARE(core().hotkeyActions, QStringList { "Call answered" });
    }

    void declineRejectsTheRingingCallAndKeepsTheConversation()
    {
        // A second call may ring during a conversation.
        auto *settings = m_env.context->repository<SettingsRepository>();
        // Changes this one telephony setting on a copy and stores it before the first call,
        // leaving the others as they were.
        const Settings current = settings->getSettings();
        auto voip = current.voIPSettings().fields();
        voip.declineInbound = false;
        runTask(settings->setSettings(current.copyWith({ .voIPSettings = VoIPSettings(voip) })));
        FakeSipCall *talking = talk("A", "201");
        FakeSipCall *ringing = ring("B", "202");
        // With one call talking and another ringing, the ringing one takes precedence: B is
        // terminated and A goes on.
        m_hotkeys.declineEnd();
        QVERIFY(CoreHarness::settleUntil([ringing] { return !ringing->terminations.isEmpty(); }));
        QVERIFY(talking->terminations.isEmpty());
        QCOMPARE(core().hotkeyActions, QStringList { "Call ended" });
        // Pickup has nothing left to answer: the conversation is no ringing call.
        m_hotkeys.pickup();
        // No change is expected, so there is nothing to wait for but time; a second notice in the
        // list would show that the press had acted on the conversation.
        CoreHarness::settle(30);
        QCOMPARE(core().hotkeyActions, QStringList { "Call ended" });
    }

    // With nothing ringing the same key ends the conversation, and the notice has the same wording
    // as for a rejected call.
    void declineEndsTheActiveCall()
    {
        FakeSipCall *talking = talk("A", "201");
        m_hotkeys.declineEnd();
        QVERIFY(CoreHarness::settleUntil([talking] { return !talking->terminations.isEmpty(); }));
        QCOMPARE(core().hotkeyActions, QStringList { "Call ended" });
    }

    void aClosedTelephonyControllerIgnoresThePresses()
    {
        // A call is left ringing on purpose: the silence must come from the closed controller and
        // not from the lack of a call.
        ring("A", "201");
        runTask(core().voip()->close());
        m_hotkeys.pickup();
        m_hotkeys.declineEnd();
        CoreHarness::settle(30);
        QCOMPARE(core().hotkeyActions, QStringList());
    }

    // The hotkeys unit alone: a platform without hotkeys gets no registration and no drop;
    // without a telephony controller a press does nothing; a press after the unit has gone
    // finds nothing to call.
    void theUnitAloneRegistersWhereThePlatformHasHotkeys()
    {
        CoreUnitRig<CoreCallHotkeys::Request> rig;
        RecordingHotkeys unsupported;
        unsupported.supported = false;
        // The null argument is the telephony controller. Start, stop and a direct re-registration
        // must all leave the unsupported service without a single call.
        CoreCallHotkeys none(&unsupported, nullptr, rig.host());
        none.start();
        none.stop();
        runTask(none.reRegister({}, rig.out()));
        QCOMPARE(unsupported.calls, QStringList());
        QCOMPARE(rig.detached, 0);

        RecordingHotkeys hotkeys;
        // Held by pointer so that the unit can be destroyed halfway while the service and its
        // stored handlers live on.
        auto unit = std::make_unique<CoreCallHotkeys>(&hotkeys, nullptr, rig.host());
        QSignalSpy actions(unit.get(), &CoreCallHotkeys::hotkeyAction);
        unit->start();
        // Checked without waiting, so the registration has to be requested within start() itself.
        QCOMPARE(hotkeys.calls, QStringList { "initialize" });
        hotkeys.pickup();
        hotkeys.declineEnd();
        QCOMPARE(actions.size(), 0);
        runTask(unit->reRegister({}, rig.out()));
        unit->stop();
        QCOMPARE(hotkeys.calls, (QStringList { "initialize", "reRegister", "unregisterAll" }));
        // The handlers outlive the unit here. Pressing them must not reach into the destroyed
        // object, and nothing may be raised or fail.
        unit.reset();
        hotkeys.pickup();
        hotkeys.declineEnd();
        QVERIFY(rig.raised.isEmpty());
        QVERIFY(rig.failures.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstCoreHotkeys)
#include "tst_core_hotkeys.moc"
