// The telephony controller's call state machine on the scriptable user agent: reports and
// actions in, listed calls, sounds, notifications and presentation errors out; the call
// limits, the accept guard, the call-page close and the call clock on a clock the test moves.

#include "app/notifications/freedesktop_notifications_manager.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_events.h"
#include "bootstrap/main_page_route.h"
#include "repositories/sip_ua_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "support/voip_harness.h"

#include <QHash>
#include <QRegularExpression>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// Translates the event word of a table step into the agent's report type. The hash is built once,
// on the first call. A word it does not hold gives nullopt, which run() turns into a failure
// naming the step, so a misspelt event cannot pass as some other report.
std::optional<SipCallEvent> callEvent(const QString &name)
{
    static const QHash<QString, SipCallEvent> events {
        { "initiation", SipCallEvent::initiation },
        { "connecting", SipCallEvent::connecting },
        { "progress", SipCallEvent::progress },
        { "accepted", SipCallEvent::accepted },
        { "confirmed", SipCallEvent::confirmed },
        { "ended", SipCallEvent::ended },
        { "failed", SipCallEvent::failed },
        { "muted", SipCallEvent::muted },
        { "unmuted", SipCallEvent::unmuted },
        { "hold", SipCallEvent::hold },
        { "unhold", SipCallEvent::unhold },
    };
    const auto it = events.constFind(name);
    return it == events.cend() ? std::nullopt : std::optional(*it);
}

} // namespace

// The bus, the notification server and the local service are started once and serve every test.
// The signed-in environment, the call maps and the harness are made afresh for each test or data
// row, so no call, error or clock position carries over. Tests act in two ways, by events or calls
// on the controller and by reports emitted from the fake calls, and let the controller settle
// before they read its state. Timed behaviour follows `voip().timers`, which moves only when a
// test advances it, while anything that crosses the bus is awaited in real time.
class TstVoipCalls : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    DBusSession m_bus;
    TestNotificationServer m_notifications;
    std::unique_ptr<VoipHarness> m_voip;
    // The pointers are guarded because the calls are not owned here: an entry reads as null once
    // its call object has been destroyed.
    QHash<QString, QPointer<FakeSipCall>> m_calls; ///< label → call
    // Needed for placed calls, whose ids come from the agent and not from the table. An incoming
    // call is given its label as its id, so there both are the same text.
    QHash<QString, QString> m_labels; ///< call id → label

    // Usable only between init() and cleanup(), which create and release the harness; it is
    // dereferenced without a check.
    VoipHarness &voip() const { return *m_voip; }

    // An id without a label is returned as it is, so a call the steps did not name still shows up
    // in the compared text instead of vanishing from it.
    QString label(const QString &id) const { return m_labels.value(id, id); }

    /// "A:connecting B:progress" for the listed calls.
    QString listed(const CallList &calls) const
    {
        // The parts keep the order of the list, so a table row checks the order of the calls as
        // well as their statuses. An empty list gives an empty string.
        QStringList parts;
        for (const ExtendedCall &call : calls)
            parts << label(call.callId()) + QLatin1Char(':') + enumName(call.extendedStatus());
        return parts.join(QLatin1Char(' '));
    }

    // Gives "-" when there is no active call, which keeps that case apart from a call that has
    // ended but is still the active one, such as "A:ended" beside an empty list.
    QString active() const
    {
        const auto &call = voip().state().activeCall;
        return call ? label(call->callId()) + QLatin1Char(':') + enumName(call->extendedStatus())
                    : QStringLiteral("-");
    }

    /// "shown 201", "closed 201" for the notification server's calls since `from`.
    QStringList notificationsSince(int shownFrom, int closedFrom) const
    {
        QStringList events;
        // Takes the last word of the body as the caller: "You have an incoming call from 201"
        // gives "201". The pattern is tied to the end of the text, so a change of the
        // notification's wording can empty the captured part.
        static const QRegularExpression number(QStringLiteral("from (\\S+)$"));
        for (int i = shownFrom; i < m_notifications.received.size(); ++i)
            events << QStringLiteral("shown ") + number.match(m_notifications.received[i].body).captured(1);
        for (int i = closedFrom; i < m_notifications.closed.size(); ++i) {
            // The search covers every notification received in the row, not just those since
            // `shownFrom`: a step usually closes one that the setup steps showed. The server's
            // closed list holds only ids, so the caller has to be looked up here.
            for (const auto &shown : m_notifications.received) {
                if (shown.id == m_notifications.closed[i])
                    events << QStringLiteral("closed ") + number.match(shown.body).captured(1);
            }
        }
        return events;
    }

    // Carries out one step of a table and waits until the controller is idle again. The first word
    // picks the action, and a word that is no known action is taken as a call label, so labels
    // must differ from the action words. A failed check returns from this function only; a caller
    // that runs several steps has to test currentTestFailed() itself.
    void run(const QString &step)
    {
        const QStringList w = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString &verb = w.value(0);
        VoIPBloc *bloc = voip().bloc();
        // "in A 201" reports a call from 201 with the id "A".
        if (verb == "in") {
            m_calls[w[1]] = voip().incoming(w[1], w[2]);
            m_labels[w[1]] = w[1];
        } else if (verb == "out" || verb == "dial" || verb == "spy") {
            // The number of placed calls tells whether the request led to a call. A refused one,
            // such as a second listen-in, places none, and then the label must not be tied to the
            // call placed before it. The count is compared right after add(), so a call gets its
            // label only if it has been placed by then.
            const size_t placed = voip().agent()->placedCalls.size();
            if (verb == "spy") {
                // "spy S 55 spy-42" labels the call S and passes 55 and spy-42 on to the event;
                // the client id is the same for every listen-in.
                bloc->add(voip_internal::SpyCallTheNumberVoipEvent {
                    w[2], w[3], ExtendedCallTypes::deepLinkSpy, QStringLiteral("client-7") });
            } else {
                bloc->add(CallTheNumberVoipEvent { w[2], QString(),
                    verb == "out" ? ExtendedCallTypes::outgoing : ExtendedCallTypes::powerDialer });
            }
            if (voip().agent()->placedCalls.size() > placed) {
                FakeSipCall *call = voip().lastPlaced();
                m_calls[w[1]] = call;
                m_labels[call->callId()] = w[1];
            }
        } else if (verb == "accept") {
            FakeSipCall *call = m_calls[w[1]];
            // The answer count of a call adds up over its life, so the wait compares with the
            // value from before the accept rather than with one.
            const int answered = call->answerCount;
            bloc->add(AcceptCallControlVoIPEvent { call->callId(), true });
            // The far end confirms only an answered call: the next step waits for the answer
            // (the accept first clears the call's notification over the bus).
            QVERIFY2(QTest::qWaitFor([&] { return !call || call->answerCount > answered; }, 30000),
                qPrintable(step));
        } else if (verb == "decline") {
            // This and the three actions below use the label's call without a check, so an earlier
            // step must have recorded it.
            bloc->add(DeclineCallControlVoIPEvent { m_calls[w[1]]->callId(), true });
        } else if (verb == "end") {
            bloc->add(EndCallControlVoIPEvent { m_calls[w[1]]->callId(), false });
        } else if (verb == "hold") {
            bloc->add(HoldCallControlVoipEvent { m_calls[w[1]]->callId() });
        } else if (verb == "unhold") {
            bloc->add(UnholdCallControlVoipEvent { m_calls[w[1]]->callId() });
        } else if (verb == "dnd") {
            // Only the status is replaced; the rest of the user is copied from the current state,
            // so the controller sees the same user switching to do not disturb.
            const User user = voip().state().user.copyWith({ .appStatus = AppStatus::dndStatus() });
            bloc->add(UpdateUserVoIPEvent { user });
        } else if (verb == "wait") {
            // Milliseconds on the test's clock, so even a long wait costs no real time.
            voip().timers.advance(std::chrono::milliseconds(w[1].toInt()));
        } else {
            // "L event [code] [remote|local|system]"
            FakeSipCall *call = m_calls.value(verb);
            // A misspelt action word also ends up here, finds no call under that name and fails
            // with the text of the step.
            QVERIFY2(call, qPrintable(step));
            const auto event = callEvent(w.value(1));
            QVERIFY2(event, qPrintable(step));
            // Missing words fall back to code 0 and the remote side, so "A confirmed" is a remote
            // report with code 0. The originator is read from the fourth word, which means a code
            // has to be written before it, as in "B ended 0 remote".
            SipOriginator originator = SipOriginator::remote;
            if (w.value(3) == "local")
                originator = SipOriginator::local;
            else if (w.value(3) == "system")
                originator = SipOriginator::system;
            call->emitReport(*event, w.value(2).toInt(), originator);
        }
        // Every step leaves an idle controller behind, so the next one never meets work that is
        // half done. The step's text is added to the message because the table row alone would not
        // tell which of several steps hung.
        QVERIFY2(voip().settleIdle(), qPrintable(step + QStringLiteral(": the controller stayed busy")));
    }

private Q_SLOTS:
    // The order matters. The temporary home comes before anything that could read or write user
    // files, and the fake notification server is registered on the bus before the application's
    // connection is handed over and initialised, so that the notifications have a service to talk
    // to.
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QString error;
        QVERIFY2(m_bus.start(&error), qPrintable(error));
        QDBusConnection services = m_bus.connect(QStringLiteral("notification-server"));
        QVERIFY(m_notifications.registerOn(services));
        appNotify.setBus(m_bus.connect(QStringLiteral("app")));
        runTask(appNotify.ensureInitialized());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }

    // Disposes of the notifications while the bus and the fake server still exist; both are
    // members and go only with the test object.
    void cleanupTestCase()
    {
        runTask(appNotify.dispose());
        m_service.stop();
    }

    // Runs before each test function and each data row. The sign-in needs the repository of the
    // rebuilt environment, and the harness is made last because it is built on that environment's
    // context. The notification server outlives the row, so its two lists are emptied here; tests
    // that wait for exactly one received notification depend on that.
    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        m_calls.clear();
        m_labels.clear();
        m_notifications.received.clear();
        m_notifications.closed.clear();
        m_voip = std::make_unique<VoipHarness>(*m_env.context);
    }

    // The harness was built on the environment's context, so it is released before the environment
    // is cleared.
    void cleanup()
    {
        m_voip.reset();
        m_env.clear();
    }

    // One report (or action) on a controller brought to a state by the setup steps: the
    // listed calls, the active call, the sounds, the notifications and the presentation
    // errors it leads to (sounds and errors of that step alone, delayed stops included).
    void stateMachine_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("declineInbound");
        QTest::addColumn<bool>("callSounds");
        // The three call columns are separate because the state keeps separate records: a call can
        // have one status in the list and another as the active call, and it can stay active after
        // it has left the list.
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QString>("callingCalls");
        QTest::addColumn<QString>("activeCall");
        // Sounds are compared as an ordered list of player commands, so an extra or a missing
        // "stop" fails the row just as a wrong file does.
        QTest::addColumn<QStringList>("sounds");
        QTest::addColumn<QStringList>("notifications");
        QTest::addColumn<QStringList>("errors");

        const QStringList none;
        const QStringList ring { "in A 201" };
        // The accept alone does not make a talking call; the call leaves the calling calls with
        // the "confirmed" report.
        const QStringList talking { "in A 201", "accept A", "A confirmed" };
        const QStringList dialling { "out B 301" };

        QTest::newRow("idle: an incoming call rings")
            << none << "in A 201" << true << true << "A:connecting"
            << "A:connecting"
            << "A:connecting" << QStringList { "play ringtone.mp3 loop" } << QStringList { "shown 201" }
            << none;
        // The declined call is still listed, as "progress", because its failure has not been
        // reported yet. It becomes neither a calling call nor the active one, and so nothing rings
        // and nothing is shown.
        QTest::newRow("do not disturb: an incoming call is declined silently")
            << QStringList { "dnd" } << "in A 201" << true << true << "A:progress"
            << ""
            << "-" << none << none << none;
        // The accept belongs to the setup and its effects are discarded with it, so the single
        // "stop" proves that the ringtone ends with the confirmation and not with the accept.
        QTest::newRow("ringing: the answered call talks, the ringtone stops")
            << QStringList { "in A 201", "accept A" } << "A confirmed" << true << true << "A:progress"
            << ""
            << "A:progress" << QStringList { "stop" } << none << none;
        QTest::newRow("ringing: the caller gives up, the ringtone stops half a second later")
            << ring << "A failed 487" << true << true << ""
            << ""
            << "A:ended" << QStringList { "stop" } << QStringList { "closed 201" } << none;
        // No "stop" is expected: the ringtone belongs to all ringing calls together and must go on
        // for C. Only the notification of A is closed.
        QTest::newRow("two ringing: one caller gives up, the other call rings on")
            << QStringList { "in A 201", "in C 202" } << "A failed 487" << false << true << "C:connecting"
            << "C:connecting"
            << "C:connecting" << none << QStringList { "closed 201" } << none;
        QTest::newRow("talking, decline inbound: a new incoming call is declined")
            << talking << "in C 202" << true << true << "A:progress C:progress"
            << ""
            << "A:progress" << none << none << none;
        QTest::newRow("talking: a new incoming call rings when inbound calls are not declined")
            << talking << "in C 202" << false << true << "A:progress C:connecting"
            << "C:connecting"
            << "C:connecting" << QStringList { "play ringtone.mp3 loop" } << QStringList { "shown 202" }
            << none;
        // The local 486 is the report that follows the controller's own decline. It takes C off
        // the list and must leave no trace on A, in the sounds or in the errors.
        QTest::newRow("talking: the declined second call fails, the active call stays")
            << QStringList { "in A 201", "accept A", "A confirmed", "in C 202" } << "C failed 486 local"
            << true << true << "A:progress"
            << ""
            << "A:progress" << none << none << none;
        // The listed record moves to "connecting" while the calling and the active record still
        // read "init"; the row pins down that these records are updated separately.
        QTest::newRow("dialling: 180 plays the ringing tone")
            << dialling << "B progress 180" << true << true << "B:connecting"
            << "B:init"
            << "B:init" << QStringList { "play ringing.mp3 loop" } << none << none;
        QTest::newRow("dialling: 183 stops the ringing tone (early media)")
            << QStringList { "out B 301", "B progress 180" } << "B progress 183" << true << true
            << "B:connecting"
            << "B:init"
            << "B:init" << QStringList { "stop" } << none << none;
        // There is no "stop" before the beep: it takes the place of the ringing tone directly, and
        // the one "stop" is the delayed end of the beep itself.
        QTest::newRow("dialling: the answer plays the start beep for half a second")
            << QStringList { "out B 301", "B progress 180" } << "B confirmed" << true << true << "B:progress"
            << ""
            << "B:progress" << QStringList { "playAsset beep-start.wav", "stop" } << none << none;
        QTest::newRow("dialling, call sounds off: the answer only stops the ringing tone")
            << QStringList { "out B 301", "B progress 180" } << "B confirmed" << true << false << "B:progress"
            << ""
            << "B:progress" << QStringList { "stop" } << none << none;
        // The active call ends as "busy" instead of "ended", and the tone is played once, without
        // "loop" and without a later "stop".
        QTest::newRow("dialling: busy plays the busy tone and no end beep")
            << dialling << "B failed 486 remote" << true << true << ""
            << ""
            << "B:busy" << QStringList { "play busy.wav" } << none << none;
        QTest::newRow("talking out: the far end hangs up, the end beep plays")
            << QStringList { "out B 301", "B confirmed" } << "B ended 0 remote" << true << true << ""
            << ""
            << "B:ended" << QStringList { "stop", "playAsset beep-end.wav", "stop" } << none << none;
        QTest::newRow("listen-in refused with 404: one connect error")
            << QStringList { "spy S 55 spy-42" } << "S failed 404" << true << true << ""
            << ""
            << "S:ended" << none << none << QStringList { "connectToSpyError" };
        QTest::newRow("listen-in refused with 603: one connect error")
            << QStringList { "spy S 55 spy-42" } << "S failed 603" << true << true << ""
            << ""
            << "S:ended" << none << none << QStringList { "connectToSpyError" };
        // The refused request places no call, so T never gets a label and S stays exactly as it
        // was.
        QTest::newRow("a second listen-in while one is listed")
            << QStringList { "spy S 55 spy-42" } << "spy T 56 spy-43" << true << true << "S:init"
            << "S:init"
            << "S:init" << none << none << QStringList { "spyCallExistError" };
        // The id is refused before any call is placed, hence the empty lists and the "-", unlike
        // the refusals by the far end above, which leave an ended active call.
        QTest::newRow("a listen-in without a digit in its id")
            << none << "spy S 55 spy" << true << true << ""
            << ""
            << "-" << none << none << QStringList { "connectToSpyError" };
        // C arrived last and was therefore the active call. When it fails, A takes its place, and
        // as A is still ringing the ringtone is not stopped.
        QTest::newRow("ringing, then active: the abandoned call gives the first remaining call back")
            << QStringList { "in A 201", "in C 202" } << "C failed 487" << false << true << "A:connecting"
            << "A:connecting"
            << "A:connecting" << none << QStringList { "closed 202" } << none;
    }

    // Brings the controller to the state of the row, throws away what the setup caused, runs the
    // one step and compares everything it led to. The settings are changed before start(), and the
    // line is brought up before the first call.
    void stateMachine()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, step);
        QFETCH(bool, declineInbound);
        QFETCH(bool, callSounds);
        voip().setSettings([&](const Settings &s) {
            return s.copyWith({
                .notificationsAndSoundsSettings = s.notificationsAndSoundsSettings().copyWith(
                    { .isCallSoundNotificationEnabled = callSounds }),
                .voIPSettings = s.voIPSettings().copyWith({ .declineInbound = declineInbound }),
            });
        });
        voip().start();
        voip().lineUp();
        for (const QString &s : setup) {
            run(s);
            // A failed step has only left run(); without this check the remaining steps would go
            // on from a state the row does not describe.
            if (QTest::currentTestFailed())
                return;
        }
        // Lets delayed sounds of the setup run out before the player's record is emptied. After "B
        // confirmed", for instance, the start beep is stopped 500 ms later; without these 600 ms
        // that "stop" would be counted as a sound of the step.
        voip().timers.advance(600ms);
        voip().player->take();
        voip().errors.clear();
        // The server's lists are not emptied between setup and step, because a closed id can only
        // be named through the notification the setup showed. The sizes mark where the step
        // begins.
        const int shown = int(m_notifications.received.size());
        const int closed = int(m_notifications.closed.size());

        run(step);
        // Again longer than the half second after which sounds are stopped, so the delayed "stop"
        // is part of the expected list. Timers may have set off new work, so the controller has to
        // settle once more.
        voip().timers.advance(600ms);
        QVERIFY(voip().settleIdle());

        QTEST(listed(voip().state().calls), "calls");
        QTEST(listed(voip().state().callingCalls), "callingCalls");
        QTEST(active(), "activeCall");
        QTEST(voip().player->take(), "sounds");
        QTEST(notificationsSince(shown, closed), "notifications");
        QStringList errors;
        for (VoIPError error : std::as_const(voip().errors))
            errors << enumName(error);
        QTEST(errors, "errors");
    }

    // Five listed calls: the sixth still rings; with six listed the seventh is declined.
    void callLimits()
    {
        // With this setting off, the refusal of the seventh call comes from the limit and not from
        // the rule that declines calls during a conversation.
        voip().setSettings([](const Settings &s) {
            return s.copyWith({ .voIPSettings = s.voIPSettings().copyWith({ .declineInbound = false }) });
        });
        voip().start();
        voip().lineUp();
        QList<QPointer<FakeSipCall>> calls;
        for (int n = 1; n <= 6; ++n) {
            calls << voip().incoming(QStringLiteral("C%1").arg(n), QStringLiteral("20%1").arg(n));
            // Each new call becomes the active one, so waiting for its id also waits until the
            // controller has taken the call in before the sizes are read.
            QTRY_COMPARE(voip().state().activeCall->callId(), calls.last()->callId());
            QCOMPARE(voip().state().calls.size(), n);
            // Outgoing calls are blocked one call earlier than incoming ones are refused: with
            // four listed it is false, with five it is true, and the sixth incoming call is still
            // let in.
            QCOMPARE(voip().state().disableOutgoingCall(), n >= 5);
            QVERIFY(calls.last()->terminations.isEmpty());
        }
        FakeSipCall *seventh = voip().incoming(QStringLiteral("C7"), QStringLiteral("207"));
        QVERIFY(voip().settleIdle());
        // The refusal is sent as 486, exactly once, and the sixth call stays active. The refused
        // call does not join the calling calls either.
        QCOMPARE(seventh->terminations, QList<int> { 486 });
        QCOMPARE(voip().state().activeCall->callId(), QStringLiteral("C6"));
        QCOMPARE(voip().state().callingCalls.size(), 6);
    }

    // Two accepts within five seconds answer once; one five seconds later answers again.
    void repeatedAcceptIsThrottled()
    {
        voip().start();
        voip().lineUp();
        FakeSipCall *call = voip().incoming(QStringLiteral("A"), QStringLiteral("201"));
        QVERIFY(voip().settleIdle());
        voip().bloc()->accept(QStringLiteral("A"));
        QVERIFY(voip().settleIdle());
        QCOMPARE(call->answerCount, 1);
        // No "confirmed" was reported, so the call still waits as a calling call. The next accepts
        // are thus held back by the guard alone and not by a changed call state.
        QVERIFY(voip().state().callingCalls.contains(QStringLiteral("A")));
        voip().timers.advance(1000ms);
        voip().bloc()->accept(QStringLiteral("A"));
        QVERIFY(voip().settleIdle());
        QCOMPARE(call->answerCount, 1);
        // 1000 + 3999 = 4999 ms since the first accept, just inside the window. The final
        // millisecond makes it 5000 and the accept goes through, which also shows that the ignored
        // attempts at 1000 and 4999 ms did not start the window anew.
        voip().timers.advance(3999ms);
        voip().bloc()->accept(QStringLiteral("A"));
        QVERIFY(voip().settleIdle());
        QCOMPARE(call->answerCount, 1);
        voip().timers.advance(1ms);
        voip().bloc()->accept(QStringLiteral("A"));
        QVERIFY(voip().settleIdle());
        QCOMPARE(call->answerCount, 2);
    }

    // An accept that fails is shown and may be repeated at once; an accept of a call that is
    // not listed does nothing and counts for the guard.
    void failedAcceptsAreShownAndNotThrottled()
    {
        voip().start();
        voip().lineUp();
        FakeSipCall *call = voip().incoming(QStringLiteral("A"), QStringLiteral("201"));
        QVERIFY(voip().settleIdle());
        // The failure stays in force for later attempts too, which the second accept relies on.
        call->failOperation(QStringLiteral("answer"));
        voip().bloc()->accept(QStringLiteral("A"));
        QVERIFY(voip().settleIdle());
        QCOMPARE(voip().errors, QList<VoIPError> { VoIPError::callActionError });
        voip().bloc()->accept(QStringLiteral("A"));
        QVERIFY(voip().settleIdle());
        // The clock has not moved, so a second error proves that the repeated accept reached the
        // call instead of being held back by the guard.
        QCOMPARE(voip().errors.size(), 2);

        voip().bloc()->accept(QStringLiteral("nobody"));
        QVERIFY(voip().settleIdle());
        // An unknown id adds no error and no call; the two earlier errors are still the only ones.
        QCOMPARE(voip().errors.size(), 2);
        QCOMPARE(voip().state().calls.size(), 1);
    }

    // The incoming-call notification: its texts and buttons, and its actions reach the call.
    void notificationActions_data()
    {
        // Each row names the one effect its action has and, through the other columns, the effects
        // it must not have: a click on the body opens the call page but neither answers nor ends
        // the call.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answers");
        QTest::addColumn<QList<int>>("terminations");
        QTest::addColumn<bool>("routeToCallView");
        QTest::newRow("accept") << "accept" << 1 << QList<int>() << false;
        QTest::newRow("decline") << "decline" << 0 << QList<int> { 486 } << false;
        QTest::newRow("body") << "default" << 0 << QList<int>() << true;
    }

    void notificationActions()
    {
        QFETCH(QString, action);
        QFETCH(int, answers);
        voip().start();
        voip().lineUp();
        FakeSipCall *call = voip().incoming(QStringLiteral("A"), QStringLiteral("201"));
        QTRY_COMPARE(m_notifications.received.size(), 1);
        // A copy, so the id for the later action stays valid whatever happens to the server's
        // list.
        const ReceivedNotification shown = m_notifications.received.first();
        QCOMPARE(shown.summary, QStringLiteral("Dear Manager"));
        QCOMPARE(shown.body, QStringLiteral("You have an incoming call from 201"));
        QVERIFY(shown.actions.contains(QStringLiteral("accept")));
        QVERIFY(shown.actions.contains(QStringLiteral("decline")));
        QVERIFY(voip().settleIdle());
        // Without this reset the flag could already be true, and the "body" row would pass before
        // its action had arrived.
        voip().bloc()->autoRouteToCallView(false); // the call bars opened the call page
        QVERIFY(voip().settleIdle());
        m_notifications.invokeAction(shown.id, action);
        // The action comes over the bus: each row waits for its own effect.
        QFETCH(QList<int>, terminations);
        QFETCH(bool, routeToCallView);
        QTRY_VERIFY_WITH_TIMEOUT(call->answerCount == answers && call->terminations == terminations
                && voip().state().isAutoRouteToCallView == routeToCallView,
            30000);
        QVERIFY(voip().settleIdle());
        // Compared again after the controller has settled: the wait above ends at the first moment
        // the values match, and a second answer or a late termination would only show up here.
        QCOMPARE(call->answerCount, answers);
        QCOMPARE(call->terminations, terminations);
        QCOMPARE(voip().state().isAutoRouteToCallView, routeToCallView);
    }

    // The call page closes three seconds after the last call; a new call within those three
    // seconds keeps it open.
    void callPageClosesThreeSecondsAfterTheLastCall()
    {
        voip().start();
        voip().lineUp();
        FakeSipCall *a = voip().incoming(QStringLiteral("A"), QStringLiteral("201"));
        QVERIFY(voip().settleIdle());
        // The ticker runs as long as a call is listed and stops with the last one, apart from the
        // three-second wait for the page, which goes on after it.
        QVERIFY(voip().bloc()->isTickerRunning());
        a->emitReport(SipCallEvent::failed, 487);
        QVERIFY(voip().settleIdle());
        QVERIFY(!voip().bloc()->isTickerRunning());
        // Checks both sides of the limit: at 2999 ms the page is still open, at 3000 ms it is told
        // to close.
        voip().timers.advance(2999ms);
        QVERIFY(!voip().state().isCloseCallView);
        voip().timers.advance(1ms);
        QVERIFY(voip().state().isCloseCallView);
        // The flag stays set until it is taken back, and the second half of the test needs it to
        // start as false.
        voip().bloc()->closeCallView(false); // the call page has closed itself
        QVERIFY(voip().settleIdle());

        FakeSipCall *b = voip().incoming(QStringLiteral("B"), QStringLiteral("202"));
        QVERIFY(voip().settleIdle());
        b->emitReport(SipCallEvent::failed, 487);
        QVERIFY(voip().settleIdle());
        // C arrives two of the three seconds after B has failed, so the pending close must be
        // cancelled and not merely delayed: after another 5000 ms the flag is still false.
        voip().timers.advance(2000ms);
        voip().incoming(QStringLiteral("C"), QStringLiteral("203"));
        QVERIFY(voip().settleIdle());
        QVERIFY(!voip().bloc()->isCallPageClosePending());
        voip().timers.advance(5000ms);
        QVERIFY(!voip().state().isCloseCallView);
    }

    // The call clock publishes its time every second while calls are listed.
    void callClockTicksEverySecond()
    {
        voip().start();
        voip().lineUp();
        voip().incoming(QStringLiteral("A"), QStringLiteral("201"));
        QVERIFY(voip().settleIdle());
        for (int second = 1; second <= 3; ++second) {
            voip().timers.advance(1000ms);
            // The published value is the clock's current time and not a length of time. Durations
            // are worked out from it when they are shown, as the timer text below is.
            QCOMPARE(qint64(voip().state().activeCallsSessionTime), voip().timers.nowMs());
        }
        const VoIPCall item = voip().state().activeCallItem();
        QCOMPARE(item.timerText(), getDurationText(&*voip().state().activeCall, voip().timers.nowMs()));
    }

    // A dialer call still ringing `dialingDuration` + 1 seconds after it was placed is ended
    // here; one answered in time is not; a call placed by hand is never cut.
    void powerDialerCutOff_data()
    {
        QTest::addColumn<QString>("kind");
        // A value of -1 means the call is never answered. `observeMs` counts from the placing of
        // the call, not from the answer.
        QTest::addColumn<int>("answerAfterMs");
        QTest::addColumn<int>("observeMs");
        QTest::addColumn<bool>("cut");
        // With a dialing duration of 20 the limit is 21 seconds: nothing happens at 20000 ms, and
        // the call is ended at 21000 ms.
        QTest::newRow("dialer call rings 20 s: not yet") << "dial" << -1 << 20000 << false;
        QTest::newRow("dialer call rings 21 s: ended") << "dial" << -1 << 21000 << true;
        // The answer comes 1.5 seconds before the limit, and the row then watches on to 40
        // seconds, well past the point where an unanswered call would have been ended.
        QTest::newRow("dialer call answered after 19.5 s") << "dial" << 19500 << 40000 << false;
        QTest::newRow("hand-placed call while the dialer runs") << "out" << -1 << 60000 << false;
    }

    void powerDialerCutOff()
    {
        QFETCH(QString, kind);
        QFETCH(int, answerAfterMs);
        QFETCH(int, observeMs);
        voip().setSettings([](const Settings &s) {
            return s.copyWith(
                { .powerDialerSettings = s.powerDialerSettings().copyWith({ .dialingDuration = "20" }) });
        });
        FakePowerDialer dialer;
        dialer.started = true;
        dialer.state = { true, true, true, false, PowerDialer(11, QStringLiteral("301"), false, QString()) };
        VoIPEnvironment environment;
        environment.powerDialer = &dialer;
        voip().start(environment);
        voip().lineUp();
        // The call type is the only difference between the two kinds; the dialer is running in
        // both, which shows that the limit depends on the call and not on the dialer's state.
        voip().bloc()->add(CallTheNumberVoipEvent { QStringLiteral("301"), QString(),
            kind == "dial" ? ExtendedCallTypes::powerDialer : ExtendedCallTypes::outgoing });
        QVERIFY(voip().settleIdle());
        FakeSipCall *call = voip().lastPlaced();
        QVERIFY(call);
        if (answerAfterMs >= 0) {
            voip().timers.advance(std::chrono::milliseconds(answerAfterMs));
            call->emitReport(SipCallEvent::confirmed);
            QVERIFY(voip().settleIdle());
            // Only the rest is advanced, 40000 - 19500 = 20500 ms, so that the total stays at
            // `observeMs`.
            voip().timers.advance(std::chrono::milliseconds(observeMs - answerAfterMs));
        } else {
            voip().timers.advance(std::chrono::milliseconds(observeMs));
        }
        // An ending by the controller shows as a termination on the fake call; the reports sent by
        // the test do not count as one.
        QTEST(!call->terminations.isEmpty(), "cut");
    }

    // The end of a dialer call is handed to the power dialer: a failed call restarts it after
    // 1.5 s, a normal end starts its countdown; both are acknowledged.
    void powerDialerHandOff_data()
    {
        QTest::addColumn<QString>("end");
        // `atOnce` holds the dialer's calls when the end has been processed, `later` those exactly
        // 1.5 seconds after it. Their order counts: on a normal end the dialer hears "callEnded"
        // before the status.
        QTest::addColumn<QStringList>("atOnce");
        QTest::addColumn<QStringList>("later");
        QTest::newRow("not answered") << "failed" << QStringList { "status fail" } << QStringList { "start" };
        QTest::newRow("answered and ended")
            << "ended" << QStringList { "callEnded", "status ok" } << QStringList();
        QTest::newRow("busy") << "busy" << QStringList { "status fail" } << QStringList { "start" };
    }

    void powerDialerHandOff()
    {
        QFETCH(QString, end);
        FakePowerDialer dialer;
        dialer.started = true;
        dialer.state = { true, true, true, false, PowerDialer(11, QStringLiteral("301"), true, QString()) };
        VoIPEnvironment environment;
        environment.powerDialer = &dialer;
        voip().start(environment);
        voip().lineUp();
        voip().bloc()->add(
            CallTheNumberVoipEvent { QStringLiteral("301"), QString(), ExtendedCallTypes::powerDialer });
        QVERIFY(voip().settleIdle());
        FakeSipCall *call = voip().lastPlaced();
        if (end == "ended") {
            call->emitReport(SipCallEvent::confirmed);
            QVERIFY(voip().settleIdle());
        }
        // Placing and answering the call may already have reached the dialer; only what the end of
        // the call causes is compared.
        dialer.calls.clear();
        if (end == "ended")
            call->emitReport(SipCallEvent::ended, 0, SipOriginator::remote);
        else if (end == "busy")
            call->emitReport(SipCallEvent::failed, 486, SipOriginator::remote);
        else
            call->emitReport(SipCallEvent::failed, 487, SipOriginator::local);
        QVERIFY(voip().settleIdle());
        QTEST(dialer.calls, "atOnce");
        dialer.calls.clear();
        // Nothing may happen up to 1499 ms, in any row. One millisecond later a failed call
        // restarts the dialer, while after a normal end the list stays empty.
        voip().timers.advance(1499ms);
        QVERIFY(dialer.calls.isEmpty());
        voip().timers.advance(1ms);
        QTEST(dialer.calls, "later");
    }

    // A list of calls read when a call was reported never brings back a call that ended
    // since (a ghost call would keep the call page open for ever).
    void callListSnapshotBringsNoEndedCallBack()
    {
        voip().setSettings([](const Settings &s) {
            return s.copyWith({ .voIPSettings = s.voIPSettings().copyWith({ .declineInbound = false }) });
        });
        voip().start();
        voip().lineUp();
        voip().incoming(QStringLiteral("A"), QStringLiteral("201"));
        FakeSipCall *b = voip().incoming(QStringLiteral("B"), QStringLiteral("202"));
        QVERIFY(voip().settleIdle());
        // Holds A and B as they were before B failed and is used after that on purpose, like a
        // list that was read early and delivered late.
        const CallList snapshot = voip().state().calls;
        b->emitReport(SipCallEvent::failed, 487);
        QVERIFY(voip().settleIdle());
        const ExtendedCall c = ExtendedCall::create(
            QStringLiteral("C"), QStringLiteral("C"), ExtendedCallTypes::incoming, QStringLiteral("203"));
        // The event carries A, B and C but names C as the call it is about. Only C may be added
        // from it; B is gone from the state and has to stay gone.
        voip().bloc()->add(voip_internal::UpdateCallsEvent { snapshot.with(c), QStringLiteral("C") });
        QVERIFY(voip().settleIdle());
        QCOMPARE(voip().state().calls.ids(), (QStringList { "A", "C" }));
    }

    // A caller who hangs up while the notification is being shown leaves no call behind, and
    // the call page closes.
    void callerGoneDuringTheNotificationLeavesNoCall()
    {
        voip().start();
        voip().lineUp();
        FakeSipCall *a = voip().incoming(QStringLiteral("A"), QStringLiteral("201"));
        // There is deliberately no settling between the call and its failure, so the report meets
        // the controller while it is still busy with the incoming call.
        a->emitReport(SipCallEvent::failed, 487); // before the notification service answered
        QVERIFY(voip().settleIdle());
        QVERIFY(voip().state().calls.isEmpty());
        QVERIFY(voip().state().callingCalls.isEmpty());
        // The page's three seconds must start in this case too; a leftover call would hold them
        // back and the flag would stay false.
        voip().timers.advance(3000ms);
        QVERIFY(voip().state().isCloseCallView);
    }

    // Names from the far end lose their control and formatting characters before they reach
    // the state and the notification; so do the visitor id of the call headers.
    void farEndTextsLoseControlCharacters()
    {
        voip().start();
        voip().lineUp();
        // The number is empty, so the display name takes its place in the state and in the
        // notification. U+202E reverses the text direction and U+0007 is the bell; both are
        // dropped and the space is kept, giving "Eve Smith". In the header the escape \x01 ends at
        // the hyphen, so the byte is 1 and "visitor-9" remains.
        voip().incoming(QStringLiteral("A"), QString(), { { "X-G-Clientid", QByteArray("visitor\x01-9") } },
            QStringLiteral("Eve\u202e\u0007 Smith"));
        QTRY_COMPARE(m_notifications.received.size(), 1);
        QVERIFY(voip().settleIdle());
        QCOMPARE(m_notifications.received.first().body,
            QStringLiteral("You have an incoming call from Eve Smith"));
        QCOMPARE(voip().state().calls.first().number(), QStringLiteral("Eve Smith"));
        QCOMPARE(
            voip().state().calls.first().clientId(), std::optional<QString>(QStringLiteral("visitor-9")));
    }

    // The records' hold and mute flags follow the calls, held by either side.
    void holdAndMuteFlagsFollowTheCall()
    {
        voip().start();
        voip().lineUp();
        FakeSipCall *a = voip().incoming(QStringLiteral("A"), QStringLiteral("201"));
        QVERIFY(voip().settleIdle());
        voip().bloc()->accept(QStringLiteral("A"));
        QVERIFY(voip().settleIdle());
        a->emitReport(SipCallEvent::confirmed);
        QVERIFY(voip().settleIdle());
        voip().bloc()->hold(QStringLiteral("A"));
        QVERIFY(voip().settleIdle());
        QVERIFY(voip().state().activeCall->isOnHold());
        QVERIFY(voip().state().activeCallItem().onHold());
        // The held call is also the active one, so it counts among the waiting calls but not among
        // those without the active one.
        QCOMPARE(voip().state().getWaitingCallsWithoutActive().size(), 0);
        QCOMPARE(voip().state().getWaitingCalls().size(), 1);
        voip().bloc()->unhold(QStringLiteral("A"));
        QVERIFY(voip().settleIdle());
        QVERIFY(!voip().state().activeCall->isOnHold());
        // The flag is set on the fake call before the report, because the report itself says only
        // that a hold happened and on which side; the call has to agree with it when the
        // controller looks.
        a->setRemoteHold(true);
        a->emitReport(SipCallEvent::hold, 0, SipOriginator::remote);
        QVERIFY(voip().settleIdle());
        QVERIFY(voip().state().activeCall->isRemoteHold());
        voip().bloc()->mute(QStringLiteral("A"));
        QVERIFY(voip().settleIdle());
        QVERIFY(voip().state().activeCall->isMuted());
        // The flag could be set in the record alone; the count shows that the mute also reached
        // the call, once.
        QCOMPARE(a->muteCount, 1);
        voip().bloc()->unmute(QStringLiteral("A"));
        QVERIFY(voip().settleIdle());
        QVERIFY(!voip().state().activeCall->isMuted());
    }

    // An outside caller is named by the CRM; a colleague by the caller data once the contact
    // book has loaded.
    void callersAreNamed()
    {
        voip().setSettings([](const Settings &s) {
            return s.copyWith({ .voIPSettings = s.voIPSettings().copyWith({ .declineInbound = false }) });
        });
        FakeContactBookStates contactBook;
        VoIPEnvironment environment;
        environment.contactBook = &contactBook;
        voip().start(environment);
        voip().lineUp();
        voip().incoming(QStringLiteral("A"), QStringLiteral("+493055500123"));
        voip().incoming(QStringLiteral("B"), QStringLiteral("201"));
        // The name comes from a request to the local service, so it is awaited and not read right
        // after settling.
        QTRY_COMPARE(voip().state().calls.value("A")->clientName(), std::optional<QString>("Petra Caller"));
        QCOMPARE(voip().state().calls.value("A")->crmCallData()->contactLink(),
            QStringLiteral("https://crm.demo.quorvanta.test/contact/301"));
        // B must have no name yet: it is a colleague's number, and the contact book has not
        // reported that it is loaded.
        QVERIFY(!voip().state().calls.value("B")->clientName());
        // The data is stored before the signal is sent, so that it is there when the controller
        // looks again for names on loaded().
        m_env.context->repository<TelephonyDataStoreRepository>()->setTelephonyData(
            QStringLiteral("201"), TelephonyData::dummy(QStringLiteral("Anna Colleague")));
        Q_EMIT contactBook.loaded();
        QVERIFY(voip().settleIdle());
        QCOMPARE(voip().state().calls.value("B")->clientName(), std::optional<QString>("Anna Colleague"));
        // Just one request was made for two callers, so the colleague was never looked up in the
        // CRM, neither on arrival nor after the contact book had loaded.
        QCOMPARE(m_service.rpcCalls(QStringLiteral("getCallerDataFromCRM")).size(), 1);
    }

    // Actions that cannot reach a call (no user agent, a call the agent forgot) are caught,
    // logged and shown; a call whose end fails still leaves the list.
    void failingActionsAreShown()
    {
        // The factory gives no agent, so the controller runs without one. It has to be set before
        // start(), as does the working factory of the second half, which is why the harness is
        // closed in between.
        voip().makeAgent = [] { return std::unique_ptr<FakeSipUserAgent>(); };
        voip().start();
        QVERIFY(!voip().agent());
        voip().bloc()->callNumber(QStringLiteral("301"));
        QVERIFY(voip().settleIdle());
        QCOMPARE(voip().errors, QList<VoIPError> { VoIPError::lineNotReadyError });
        voip().close();

        voip().makeAgent = [] { return std::make_unique<FakeSipUserAgent>(); };
        voip().errors.clear();
        voip().start();
        voip().lineUp();
        FakeSipCall *a = voip().incoming(QStringLiteral("A"), QStringLiteral("201"));
        QVERIFY(voip().settleIdle());
        a->failOperation(QStringLiteral("terminate"));
        voip().bloc()->end(QStringLiteral("A"));
        QVERIFY(voip().settleIdle());
        // The end of the call fails at the agent, yet the record has to go; otherwise the user
        // would be left with a call that cannot be removed.
        QVERIFY(voip().state().calls.isEmpty());
    }

    // The main page's route provides the telephony controller as "voipBloc", over the
    // application's repositories and the stored user.
    void theMainPageProvidesTheController()
    {
        const RouteSpec route = coreRoute();
        QStringList names;
        for (const Provider &provider : route.providers)
            names << provider.name;
        QVERIFY(names.contains(QStringLiteral("voipBloc")));
        SIPUARepository *sipUa = m_env.context->repository<SIPUARepository>();
        QPointer<FakeSipUserAgent> made;
        // The factory is set before the scope is created, so the controller's agent is the fake
        // one. It keeps a reference to the local `made`, which is filled before the ownership of
        // the agent is handed on.
        sipUa->setUserAgentFactory([&made]() -> std::unique_ptr<SipUserAgent> {
            auto agent = std::make_unique<FakeSipUserAgent>();
            made = agent.get();
            return agent;
        });
        RouteScope scope(m_env.context.get(), route.providers);
        auto *bloc = qobject_cast<VoIPBloc *>(scope.lookup(QStringLiteral("voipBloc")));
        QVERIFY(bloc);
        QVERIFY(made && made->isStarted());
        const User user = *m_env.context->repository<UserRepository>()->getUser();
        QCOMPARE(bloc->state().user, user);
        // The address is built from the stored user's registration server, which shows that the
        // settings come from that user and not from a default.
        QCOMPARE(
            made->settings->webSocketUrl, QStringLiteral("wss://%1:5071").arg(user.registrationServer()));
        QCOMPARE(made->settings->authorizationUser, QStringLiteral("1001"));
        // The route's close ends with the controller closed and handed to deleteLater: it is
        // read before the loop runs again, and only through a guard afterwards.
        QPointer<VoIPBloc> closed(bloc);
        runTask(scope.close());
        QVERIFY(!closed || closed->isClosed());
        QTRY_VERIFY_WITH_TIMEOUT(!closed, 10000);
        // The agent may have been destroyed along with the controller. Then there is no count left
        // to read and the comparison holds by itself; if it still exists, it must have been
        // stopped exactly once.
        QCOMPARE(made ? made->stopCount : 1, 1);
        // The repository outlasts this function, and the factory refers to the local `made`; it
        // must not be called after the return.
        sipUa->setUserAgentFactory({});
    }
};

// Runs the tests with an event loop but without a display. The generated file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstVoipCalls)
#include "tst_voip_calls.moc"
