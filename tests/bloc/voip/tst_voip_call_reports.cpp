// The telephony controller's call reports alone, on a controller stand-in that records what
// they raise: which incoming calls ring and which are declined at once, the call sounds and
// the call clock they start, and the busy and listen-in failures of outgoing calls; then the
// call clock alone (ticks, the power dialer's cut-off, the call page's close) and the hold
// and mute flags read from a live call.

#include "bloc/voip/voip_call_clock.h"
#include "bloc/voip/voip_call_reports.h"
#include "bloc/voip/voip_live_calls.h"
#include "bloc/voip/voip_sounds.h"
#include "repositories/settings_repository.h"
#include "support/demo_sign_in.h"
#include "support/fake_power_dialer.h"
#include "support/fake_sip_user_agent.h"
#include "support/local_service_fixture.h"
#include "support/manual_timer_source.h"
#include "support/recording_player.h"

#include <QPointer>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

/// What a unit raised, in order.
template<class Request> struct Raised
{
    // Every entry is a variant, so events of different types share one list and keep the order
    // they were raised in. Tests clear the list between steps so that later counts cover only the
    // step under test.
    QList<Request> events;

    // Counts the entries whose variant currently holds an E; requests of other types are skipped
    // and do not count as failures.
    template<class E> int count() const
    {
        return int(std::count_if(events.begin(), events.end(),
            [](const Request &request) { return std::holds_alternative<E>(request); }));
    }
    // Walks backwards from the newest entry, so after two events of the same type the later one is
    // returned. With no match it throws rather than hand back a default event that a comparison
    // might accept.
    template<class E> E last() const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (std::holds_alternative<E>(*it))
                return std::get<E>(*it);
        }
        throw std::runtime_error("no such event raised");
    }
};

// The host keeps the raw pointers passed in, so the state, the closed flag and both lists must
// outlive the unit built on it. State and flag are read through the pointer at each call, which
// lets a test change them after the unit exists.
template<class Request>
VoIPUnitHost<Request> standIn(
    QObject *owner, VoIPState *state, bool *closed, Raised<Request> *raised, QList<VoIPError> *errors)
{
    // Detached tasks are run to their end before runDetached returns, and waitFor completes at
    // once, so a test can check results right after a report without an event loop of its own.
    // Only delays that go through the timer source need an explicit advance.
    return VoIPUnitHost<Request> {
        .owner = owner,
        .state = [state]() -> const VoIPState & { return *state; },
        .isClosed = [closed] { return *closed; },
        .raise = [raised](const Request &request) { raised->events.append(request); },
        .runDetached = [](QCoro::Task<> task, QString) { QCoro::waitFor(std::move(task)); },
        .reportFailure
        = [errors](QString, std::exception_ptr) { errors->append(VoIPError::callActionError); },
        .presentation =
            [errors](const QVariant &event) {
                // Only errors are kept from what the unit shows the user. A failed task lands in
                // the same list as callActionError, so an empty list proves both that nothing was
                // shown as an error and that no task failed.
                if (event.metaType() == QMetaType::fromType<VoIPError>())
                    errors->append(event.value<VoIPError>());
            },
        .waitFor = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; },
        .notify = [](QString, QString, bool) {},
    };
}

/// The call reports, the call clock, the sounds and the live calls over the stored settings,
/// a manual clock and a state of their own.
struct ReportsRig
{
    explicit ReportsRig(SettingsRepository *settingsRepository)
        : settings(settingsRepository)
    {
        // The agent starts online because an agent who is not online has incoming calls declined,
        // which would hide every other condition.
        state.user = state.user.copyWith({ .appStatus = AppStatus::onlineStatus() });
        auto made = std::make_unique<RecordingPlayer>();
        // The raw pointer is taken before ownership moves into the sounds on the next lines; it
        // stays valid as long as they live.
        player = made.get();
        sounds = std::make_unique<VoIPSounds>(std::move(made), settings, &timers,
            [](QCoro::Task<> task, QString) { QCoro::waitFor(std::move(task)); });
        // The clock raises into a list of its own, so its ticks and page closings never disturb
        // the counts taken on the call reports' events.
        clock = std::make_unique<VoIPCallClock>(
            settings, &timers, &dialer, standIn(&owner, &state, &closed, &clockRaised, &errors));
        // The reports borrow the same clock, sounds and live calls that the rig holds, so a test
        // sees the effects of a report directly on those objects.
        reports = std::make_unique<VoIPCallReports>(VoIPCallReports::Collaborators { .users = nullptr,
                                                        .settings = settings,
                                                        .timers = &timers,
                                                        .powerDialer = &dialer,
                                                        .sounds = sounds.get(),
                                                        .clock = clock.get(),
                                                        .liveCalls = &liveCalls },
            standIn(&owner, &state, &closed, &raised, &errors));
    }

    /// A live call of the user agent, reported as started.
    FakeSipCall *start(const QString &id, const QString &user, SipCallDirection direction)
    {
        // The call belongs to the rig's owner object, so tests can keep the returned pointer for
        // the rig's whole life. Its initiation has already been reported on return: for an
        // incoming call, the choice between ringing and declining has been made.
        FakeSipCall::Data data;
        data.callId = id;
        data.direction = direction;
        data.remoteUser = user;
        data.remoteUri = QStringLiteral("sip:%1@127.0.0.1").arg(user);
        auto *call = new FakeSipCall(std::move(data), &owner);
        reports->callReport(call, { SipCallEvent::initiation, {} });
        return call;
    }

    /// The call as the controller lists it once its start is handled.
    void list(const QString &id, const QString &number, ExtendedCallTypes type, ExtendedCallStatuses status,
        bool active)
    {
        const ExtendedCall call
            = ExtendedCall::create(id, id, type, number, 0).copyWith({ .extendedStatus = status });
        state.calls = state.calls.with(call);
        if (active)
            state.activeCall = call;
    }

    // Members are destroyed in reverse order, so the reports go first, then the clock and the
    // sounds they point to, and last the state, timers and owner that all of them use. Keep the
    // three units at the end.
    QObject owner;
    SettingsRepository *settings;
    ManualTimerSource timers;
    FakePowerDialer dialer;
    VoIPState state;
    bool closed = false;
    QList<VoIPError> errors;
    Raised<VoIPCallReports::Request> raised;
    Raised<VoIPCallClock::Request> clockRaised;
    // Owned by the sounds; its playing field names the current sound and is empty in silence.
    RecordingPlayer *player = nullptr;
    VoIPLiveCalls liveCalls;
    std::unique_ptr<VoIPSounds> sounds;
    std::unique_ptr<VoIPCallClock> clock;
    std::unique_ptr<VoIPCallReports> reports;
};

} // namespace

class TstVoipCallReports : public QObject
{
    Q_OBJECT

private:
    SignInEnvironment m_env;
    std::unique_ptr<SettingsRepository> m_settings;

    // Changes three switches on a copy of the current settings and stores the result; every other
    // setting keeps its value.
    void setSettings(bool declineInbound, bool priority, bool callSounds)
    {
        const Settings s = m_settings->getSettings();
        runTask(m_settings->setSettings(s.copyWith({
            .notificationsAndSoundsSettings
            = s.notificationsAndSoundsSettings().copyWith({ .isCallSoundNotificationEnabled = callSounds }),
            .voIPSettings = s.voIPSettings().copyWith({ .declineInbound = declineInbound }),
            .powerDialerSettings = s.powerDialerSettings().copyWith({ .isPriority = priority }),
        })));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_env.useTemporaryHome()); }

    void init()
    {
        // The environment is rebuilt first because the repository is made from its settings.
        m_env.rebuild();
        m_settings = std::make_unique<SettingsRepository>(m_env.settings);
    }

    void cleanup()
    {
        // The repository goes before the environment it was built on is cleared.
        m_settings.reset();
        m_env.clear();
    }

    // An incoming call rings (ringtone, call clock, the dialer paused) unless the agent is
    // not online, too many calls are listed, or the agent's settings or the dialer's
    // priority keep the line for the call in hand; then it is declined at once, silently.
    void incomingCallRingsOrIsDeclined_data()
    {
        QTest::addColumn<bool>("online");
        // Counts the calls in the state before the new one arrives; the new call itself is not
        // among them.
        QTest::addColumn<int>("listed");
        QTest::addColumn<QString>("active"); ///< "", "talking" or "dialling"
        QTest::addColumn<bool>("declineInbound");
        QTest::addColumn<bool>("priority");
        QTest::addColumn<bool>("dialerRunning");
        QTest::addColumn<bool>("rings");
        QTest::newRow("free line") << true << 0 << "" << false << false << false << true;
        QTest::newRow("not online") << false << 0 << "" << false << false << false << false;
        // The limit lies between this row and the next: with five calls listed a sixth still
        // rings, with six a seventh is declined.
        QTest::newRow("five calls listed") << true << 5 << "talking" << false << false << false << true;
        QTest::newRow("six calls listed") << true << 6 << "talking" << false << false << false << false;
        QTest::newRow("declines inbound, talking")
            << true << 1 << "talking" << true << false << false << false;
        QTest::newRow("declines inbound, dialling")
            << true << 1 << "dialling" << true << false << false << false;
        // Declining inbound calls only matters while some call is active, so on a free line the
        // same setting lets the call ring.
        QTest::newRow("declines inbound, free") << true << 0 << "" << true << false << false << true;
        // Priority alone does not block the line, nor does a running dialer alone; only the two
        // together decline the call, as the next two rows show.
        QTest::newRow("dialer priority, dialer runs") << true << 0 << "" << false << true << true << false;
        QTest::newRow("dialer priority, dialer stopped") << true << 0 << "" << false << true << false << true;
        QTest::newRow("dialer runs, no priority") << true << 0 << "" << false << false << true << true;
    }

    void incomingCallRingsOrIsDeclined()
    {
        QFETCH(bool, online);
        QFETCH(int, listed);
        QFETCH(QString, active);
        QFETCH(bool, declineInbound);
        QFETCH(bool, priority);
        QFETCH(bool, dialerRunning);
        QFETCH(bool, rings);
        // Call sounds are on in every row, so a silent player can only mean that the call was
        // declined.
        setSettings(declineInbound, priority, true);
        ReportsRig rig(m_settings.get());
        if (!online)
            rig.state.user = rig.state.user.copyWith({ .appStatus = AppStatus::dndStatus() });
        rig.dialer.started = dialerRunning;
        // The calls are L0, L1 and so on, with numbers 200, 201 and so on. Only L0 becomes active,
        // and only in the talking rows.
        for (int n = 0; n < listed; ++n) {
            rig.list(QStringLiteral("L%1").arg(n), QStringLiteral("20%1").arg(n), ExtendedCallTypes::incoming,
                ExtendedCallStatuses::progress, active == "talking" && n == 0);
        }
        // An outgoing call still in its init status also counts as the call in hand. It comes on
        // top of the listed ones, so the dialling row has two calls in the state.
        if (active == "dialling")
            rig.list(QStringLiteral("OUT"), QStringLiteral("+493055500999"), ExtendedCallTypes::outgoing,
                ExtendedCallStatuses::init, true);

        FakeSipCall *call
            = rig.start(QStringLiteral("A"), QStringLiteral("+493055500123"), SipCallDirection::incoming);
        // The record made here shares only the id with the started call, so the lookup goes by id.
        // It must succeed in the declined rows too: the live call is registered whichever way the
        // decision falls.
        QVERIFY(rig.liveCalls.of(ExtendedCall::create(
                    QStringLiteral("A"), QStringLiteral("A"), ExtendedCallTypes::incoming, QString(), 0))
            == call);
        // The list update and the caller's data are raised for declined calls as well; only the
        // event after them depends on the decision.
        QCOMPARE(rig.raised.count<voip_internal::UpdateCallsEvent>(), 1);
        QCOMPARE(rig.raised.count<SetClientDataFromTelephonyEvent>(), 1);
        QCOMPARE(rig.raised.count<voip_internal::IncomingCallVoIPEvent>(), rings ? 1 : 0);
        QCOMPARE(rig.raised.count<DeclineCallControlVoIPEvent>(), rings ? 0 : 1);
        QCOMPARE(rig.clock->isRunning(), rings);
        QCOMPARE(rig.player->playing.isEmpty(), !rings);
        // A running dialer is paused only for a call that rings. In the priority row it runs, but
        // the call is declined and the dialer goes on undisturbed.
        QCOMPARE(rig.dialer.calls.contains(QStringLiteral("pause")), rings && dialerRunning);
        // The decline is marked as not made by the agent, which tells it apart from a call the
        // agent turned down. The count above has already shown that there is such an event to
        // read.
        if (!rings)
            QVERIFY(!rig.raised.last<DeclineCallControlVoIPEvent>().byAgent);
        QVERIFY(rig.errors.isEmpty());
    }

    // The ringtone stops only once no incoming call rings any more, a moment after the last
    // caller gave up; an answer stops it at once.
    void ringtoneFollowsTheRingingCalls()
    {
        setSettings(false, false, true);
        ReportsRig rig(m_settings.get());
        FakeSipCall *a = rig.start(QStringLiteral("A"), QStringLiteral("201"), SipCallDirection::incoming);
        FakeSipCall *b = rig.start(QStringLiteral("B"), QStringLiteral("202"), SipCallDirection::incoming);
        QVERIFY(!rig.player->playing.isEmpty());
        // 487 is the SIP status of a request cancelled before it was answered, here by the caller.
        rig.reports->callReport(a, { SipCallEvent::failed, { 487, QString(), SipOriginator::remote } });
        rig.timers.advance(VoIPSounds::beepLength);
        QVERIFY(!rig.player->playing.isEmpty()); // B still rings
        QCOMPARE(rig.raised.last<voip_internal::EndCallVoIPEvent>().callId, QStringLiteral("A"));
        // The second caller leaves with an ended report instead of a failed one, so both ways of
        // finishing are shown to stop the ringtone.
        rig.reports->callReport(b, { SipCallEvent::ended, { 487, QString(), SipOriginator::remote } });
        // The ringtone is still on straight after the report; it takes the advance below to
        // silence it.
        QVERIFY(!rig.player->playing.isEmpty());
        rig.timers.advance(VoIPSounds::beepLength);
        QVERIFY(rig.player->playing.isEmpty());

        FakeSipCall *c = rig.start(QStringLiteral("C"), QStringLiteral("203"), SipCallDirection::incoming);
        QVERIFY(!rig.player->playing.isEmpty());
        // No time is advanced after this report, so the silence below proves that an answer does
        // not wait for the delay.
        rig.reports->callReport(c, { SipCallEvent::confirmed, {} });
        QVERIFY(rig.player->playing.isEmpty());
        QCOMPARE(rig.raised.last<voip_internal::ProgressCallVoIPEvent>().callId, QStringLiteral("C"));
    }

    // The far end's answers to an outgoing call: ringback on 180, the far end's own early
    // media on 183, a start beep on the answer, a busy far end, and a listen-in call the
    // service refuses.
    void outgoingCallReports_data()
    {
        // Types and events travel as plain integers and are cast back to their enums in the test.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("statusCode");
        QTest::addColumn<bool>("callSounds");
        // Names the one event expected after the report: progress, busy, end, or empty for none of
        // them.
        QTest::addColumn<QString>("raised");
        QTest::addColumn<QString>("playing");
        QTest::addColumn<bool>("spyError");
        const int out = int(ExtendedCallTypes::outgoing);
        const int spy = int(ExtendedCallTypes::deepLinkSpy);
        QTest::newRow("ringing") << out << int(SipCallEvent::progress) << 180 << true << ""
                                 << "ringing.mp3" << false;
        // With 183 the far end sends its own audio, so a local ringing tone would play over it.
        QTest::newRow("early media") << out << int(SipCallEvent::progress) << 183 << true << ""
                                     << "" << false;
        QTest::newRow("answered, beeps") << out << int(SipCallEvent::confirmed) << 200 << true << "progress"
                                         << "beep-start.wav" << false;
        QTest::newRow("answered, quiet") << out << int(SipCallEvent::confirmed) << 200 << false << "progress"
                                         << "" << false;
        // A busy far end raises the busy event in place of the ordinary end, and no end beep
        // plays. The 404 row below shows the ordinary path, with both.
        QTest::newRow("busy") << out << int(SipCallEvent::failed) << 486 << true << "busy"
                              << "" << false;
        QTest::newRow("not found") << out << int(SipCallEvent::failed) << 404 << true << "end"
                                   << "beep-end.wav" << false;
        // The refused listen-in call still ends, but an error takes the place of the end beep.
        QTest::newRow("listen-in refused") << spy << int(SipCallEvent::failed) << 603 << true << "end"
                                           << "" << true;
    }

    void outgoingCallReports()
    {
        QFETCH(int, type);
        QFETCH(int, event);
        QFETCH(int, statusCode);
        QFETCH(bool, callSounds);
        QFETCH(QString, raised);
        QFETCH(QString, playing);
        QFETCH(bool, spyError);
        setSettings(false, false, callSounds);
        ReportsRig rig(m_settings.get());
        // Must be set before the call starts: the fake call is given only a direction, so the
        // state is what tells a listen-in call from an ordinary outgoing one.
        rig.state.extendedType = ExtendedCallTypes(type);
        FakeSipCall *call
            = rig.start(QStringLiteral("O"), QStringLiteral("+493055500123"), SipCallDirection::outgoing);
        QCOMPARE(rig.raised.count<voip_internal::OutgoingCallVoIPEvent>(), 1);
        // The clock runs from the start of dialling, not from the answer.
        QVERIFY(rig.clock->isRunning());
        // Drops what the start raised, so the counts below belong to the far end's answer alone.
        rig.raised.events.clear();
        rig.reports->callReport(
            call, { SipCallEvent(event), { statusCode, QString(), SipOriginator::remote } });
        QCOMPARE(rig.raised.count<voip_internal::ProgressCallVoIPEvent>(), raised == "progress" ? 1 : 0);
        QCOMPARE(rig.raised.count<voip_internal::BusyCallControlVoipEvent>(), raised == "busy" ? 1 : 0);
        QCOMPARE(rig.raised.count<voip_internal::EndCallVoIPEvent>(), raised == "end" ? 1 : 0);
        // Compared before any time passes, because a beep is a short sound that the timers would
        // stop.
        QCOMPARE(rig.player->playing, playing);
        QCOMPARE(rig.errors.size(), spyError ? 1 : 0);
        if (spyError)
            QVERIFY(rig.errors.first() == VoIPError::connectToSpyError);
    }

    // Hold, mute and their undoing only refresh the record's flags; nothing is raised once
    // the controller has closed.
    void flagReportsAndClosedController()
    {
        setSettings(false, false, true);
        ReportsRig rig(m_settings.get());
        FakeSipCall *call = rig.start(QStringLiteral("A"), QStringLiteral("201"), SipCallDirection::incoming);
        rig.raised.events.clear();
        rig.reports->callReport(call, { SipCallEvent::hold, {} });
        rig.reports->callReport(call, { SipCallEvent::muted, {} });
        rig.reports->callReport(call, { SipCallEvent::unmuted, {} });
        QCOMPARE(rig.raised.count<voip_internal::CallHoldChangedVoIPEvent>(), 1);
        QCOMPARE(rig.raised.count<voip_internal::MuteCallVoipEvent>(), 1);
        QCOMPARE(rig.raised.count<voip_internal::UnmuteCallVoipEvent>(), 1);
        // The total shows that the three flag reports raised nothing besides the three events
        // counted above.
        QCOMPARE(rig.raised.events.size(), 3);
        // The unit reads this flag at its next report. An ended report would otherwise raise the
        // end of the call, so the unchanged total shows that it was dropped.
        rig.closed = true;
        rig.reports->callReport(call, { SipCallEvent::ended, {} });
        QCOMPARE(rig.raised.events.size(), 3);
    }

    // The clock ticks every second; stopped, it closes the call page three seconds later
    // unless the page closed itself meanwhile.
    void clockTicksAndClosesTheCallPage()
    {
        ReportsRig rig(m_settings.get());
        rig.clock->start();
        rig.timers.advance(3s);
        QCOMPARE(rig.clockRaised.count<voip_internal::TickCallVoipEvent>(), 3);
        rig.clock->stop();
        QVERIFY(!rig.clock->isRunning());
        QVERIFY(rig.clock->isCallPageClosePending());
        // One millisecond short of the delay the page must still be open; the last millisecond
        // below closes it.
        rig.timers.advance(VoIPCallClock::callPageCloseDelay - 1ms);
        QCOMPARE(rig.clockRaised.count<CloseCallViewVoIPEvent>(), 0);
        rig.timers.advance(1ms);
        QCOMPARE(rig.clockRaised.count<CloseCallViewVoIPEvent>(), 1);
        QVERIFY(rig.clockRaised.last<CloseCallViewVoIPEvent>().close);
        // Still three ticks although the whole closing delay has passed, so the stopped clock no
        // longer ticks.
        QCOMPARE(rig.clockRaised.count<voip_internal::TickCallVoipEvent>(), 3);

        rig.clock->stop();
        // Stands for the page having closed by itself: the pending close is dropped, and the count
        // stays at the one close from the first part.
        rig.clock->dropCallPageClose();
        rig.timers.advance(VoIPCallClock::callPageCloseDelay);
        QCOMPARE(rig.clockRaised.count<CloseCallViewVoIPEvent>(), 1);
    }

    // While the dialer runs, its unanswered call is ended once the dialing time is over; a
    // call the agent placed by hand is never cut.
    void clockCutsAnUnansweredDialerCall_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("cut");
        QTest::newRow("dialer call") << int(ExtendedCallTypes::powerDialer) << true;
        QTest::newRow("the agent's own call") << int(ExtendedCallTypes::outgoing) << false;
    }

    void clockCutsAnUnansweredDialerCall()
    {
        QFETCH(int, type);
        QFETCH(bool, cut);
        ReportsRig rig(m_settings.get());
        rig.dialer.started = true;
        // The init status marks the call as unanswered. Both rows share it and the running dialer,
        // so the call's type alone decides whether it is cut.
        rig.list(QStringLiteral("D"), QStringLiteral("+493055500123"), ExtendedCallTypes(type),
            ExtendedCallStatuses::init, true);
        rig.clock->start();
        // The limit is passed only after 30 full seconds: at 30 the call is still left alone, and
        // the tick at 31 ends it.
        rig.timers.advance(30s);
        QCOMPARE(rig.clockRaised.count<EndCallControlVoIPEvent>(), 0);
        rig.timers.advance(1s);
        QCOMPARE(rig.clockRaised.count<EndCallControlVoIPEvent>(), cut ? 1 : 0);
        // Cutting the call also stops the clock, so the end is not raised again on later ticks;
        // for the agent's own call it keeps running.
        QCOMPARE(rig.clock->isRunning(), !cut);
    }

    // A record takes its hold and mute flags from its live call; a call the agent forgot or
    // flags already true change nothing.
    void flagsAreReadFromTheLiveCall()
    {
        ReportsRig rig(m_settings.get());
        // Both steps are needed: the start registers the live call, and listing adds the record
        // that takes its flags.
        FakeSipCall *call = rig.start(QStringLiteral("A"), QStringLiteral("201"), SipCallDirection::incoming);
        rig.list(QStringLiteral("A"), QStringLiteral("201"), ExtendedCallTypes::incoming,
            ExtendedCallStatuses::progress, true);
        // Record and live call agree that nothing is held or muted, so there is no new state to
        // return.
        QVERIFY(!rig.liveCalls.withFlagsOf(rig.state, QStringLiteral("A")));
        call->mute();
        call->setRemoteHold(true);
        // The result is a new state; the rig's own state keeps its old flags, which the last check
        // relies on.
        const std::optional<VoIPState> next = rig.liveCalls.withFlagsOf(rig.state, QStringLiteral("A"));
        QVERIFY(next);
        // Mute is checked on the listed record and hold on the active call, since the same call is
        // stored in both places and both copies must follow.
        QVERIFY(next->calls.value(QStringLiteral("A"))->isMuted());
        QVERIFY(next->activeCall->isRemoteHold());
        QVERIFY(!rig.liveCalls.withFlagsOf(rig.state, QStringLiteral("B")));
        // The stored record still differs from the muted, held call, so an empty result now can
        // only come from the live call being forgotten.
        rig.liveCalls.remove(QStringLiteral("A"));
        QVERIFY(!rig.liveCalls.withFlagsOf(rig.state, QStringLiteral("A")));
    }
};

// Runs on a core application without a GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TstVoipCallReports)
#include "tst_voip_call_reports.moc"
