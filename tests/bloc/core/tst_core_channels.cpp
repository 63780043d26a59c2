// The event channels' news as the main page's controller passes it on: every frame through
// the local service's channels, what reaches coreEventStream, the badge (messengers item
// and launcher entry), the agent's notifications on a private notification server, and the
// data handed to the telephony controller; dialogue links for the messenger.

#include "app/app_deep_linking.h"
#include "app/notifications/freedesktop_notifications_manager.h"
#include "bloc/core/core_channels.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/events_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"
#include "support/core_harness.h"
#include "support/core_unit_rig.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/demo_sign_in.h"
#include "support/desktop_peers.h"
#include "support/local_service_fixture.h"
#include "support/pulse_server.h"

#include <QTest>
#include <QUrl>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// Reduces an event to a short text of the fields the tests compare, such as "taken 3/4" for 3
// dialogues without a manager and 4 opened ones. Lists of such texts can be compared with
// QCOMPARE, and a failure prints readably.
QString messageKind(const CoreEvent &event)
{
    // The lambda is instantiated for each alternative of the variant. The last branch takes
    // whatever is not named above and reads projectId and dialogId, so a new alternative without
    // those fields stops the build here, and one that has them would be reported as a link.
    return std::visit(
        [](const auto &e) -> QString {
            using T = std::decay_t<decltype(e)>;
            // The argument arrives as a const reference, so T is the decayed type; comparing
            // decltype(e) directly would match no branch.
            if constexpr (std::is_same_v<T, NewDialogNotificationWSSCoreEvent>)
                return QStringLiteral("new %1").arg(e.dialogsWithoutManager);
            else if constexpr (std::is_same_v<T, DialogTakenNotificationWSSCoreEvent>)
                return QStringLiteral("taken %1/%2").arg(e.dialogsWithoutManager).arg(e.openedDialogs.size());
            else if constexpr (std::is_same_v<T, DialogClosedNotificationWSSCoreEvent>)
                return QStringLiteral("closed %1/%2")
                    .arg(e.dialogsWithoutManager)
                    .arg(e.openedDialogs.size());
            else if constexpr (std::is_same_v<T, DialogAutoClosedNotificationWSSCoreEvent>)
                return QStringLiteral("autoClosed %1").arg(e.dialogId);
            else if constexpr (std::is_same_v<T, ChatMessageWSSCoreEvent>)
                return QStringLiteral("message %1").arg(e.update.dialogId());
            else if constexpr (std::is_same_v<T, DialogCounterClearedWSSCoreEvent>)
                return QStringLiteral("cleared %1").arg(e.dialogId);
            else
                return QStringLiteral("link %1/%2").arg(e.projectId, e.dialogId);
        },
        event);
}

// One entry for the lastMessage array of a message frame. The caller supplies the opening of the
// frame and closes it with "]}}".
QByteArray clientMessage(const char *direction)
{
    // The direction goes in without quotes and becomes a JSON number: "1" gives "direction":1. In
    // the rows below, 1 is a message from the client and 0 one written by the manager.
    return QByteArray(R"({"message_id":"m1","text":"Hello","system":false,"direction":)") + direction
        + R"(,"timestamp":{"date":"2026-12-15 10:00:00.000000","timezone_type":3,"timezone":"UTC"}})";
}

} // namespace

// The servers and the bus live for the whole suite, while init() builds a fresh context, sign-in
// and controller for each test and empties the recorded events and notifications. What a test
// reads from them is therefore its own doing.
class TstCoreChannels : public QObject
{
    Q_OBJECT

private:
    // The controller reads the audio devices at start; without any it forces do-not-disturb.
    PulseServer m_pulse;
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    DBusSession m_bus;
    // Keeps what it receives until it is cleared, across tests too, which is why init() empties
    // it.
    TestNotificationServer m_notifications;
    // Built on m_env's context, so it has to be reset before that context is cleared or rebuilt.
    std::unique_ptr<CoreHarness> m_core;

    // Valid between init() and cleanup() only; outside them m_core is null.
    CoreHarness &core() const { return *m_core; }

    // Each notification becomes "summary | body". An empty summary leaves a text that starts with
    // " | ", as the shared phone row expects.
    QStringList notifications() const
    {
        QStringList list;
        for (const auto &n : m_notifications.received)
            list << n.summary + QStringLiteral(" | ") + n.body;
        return list;
    }

    /// Questions to the project's CRM or the mini-CRM.
    int crmRequests()
    {
        int count = 0;
        // The record covers every request since the service's last reset, so a caller compares two
        // counts instead of reading one as absolute.
        for (const auto &request : m_service.requests()) {
            const std::string path = request.value("path", std::string());
            // rfind with position 0 can match at the start only, which makes it a prefix test:
            // "/minicrm/contacts" counts, "/api/minicrm" does not.
            if (path.rfind("/minicrm", 0) == 0 || path.rfind("/integration", 0) == 0)
                ++count;
        }
        return count;
    }

    QStringList streamKinds() const
    {
        QStringList list;
        for (const CoreEvent &e : core().coreEvents)
            list << messageKind(e);
        return list;
    }

    // Copies the current settings, changes the one flag and stores the whole again, so the other
    // notification and sound settings keep their values.
    void setMessengerNotifications(bool on)
    {
        auto *settings = m_env.context->repository<SettingsRepository>();
        const Settings current = settings->getSettings();
        auto f = current.notificationsAndSoundsSettings().fields();
        f.isMessengerPushNotificationEnabled = on;
        runTask(settings->setSettings(
            current.copyWith({ .notificationsAndSoundsSettings = NotificationsAndSoundsSettings(f) })));
    }

private Q_SLOTS:
    // A failed check here makes Qt Test skip the test functions, so they can rely on the sound
    // server, the temporary home and the desktop peers being there.
    void initTestCase()
    {
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
        QVERIFY(m_env.useTemporaryHome());
        QString error;
        QVERIFY2(openDesktopPeers(m_bus, m_notifications, m_service, &error), qPrintable(error));
    }

    void cleanupTestCase() { closeDesktopPeers(m_service); }

    // Brings the controller to a settled state before the test body runs. The service's data, the
    // context and the sign-in come first because the controller is constructed on that context and
    // starts loading at once.
    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        m_core = std::make_unique<CoreHarness>(*m_env.context);
        core().start();
        // Tests send frames straight away and compare the result of sendEvent with 1, so both
        // channels must be connected before the body begins.
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 1));
        // The badge of the start: 3 queued dialogues and 2 unread messages in d-1001.
        QVERIFY(CoreHarness::settleUntil([this] { return core().state().messengersBadge() == 5; }));
        // Cleared only after the start's badge has arrived; anything recorded during the start
        // would otherwise appear in the lists a test compares exactly.
        m_notifications.received.clear();
        core().coreEvents.clear();
    }

    // The controller goes first, since it was built on the context that clear() takes away.
    void cleanup()
    {
        m_core.reset();
        m_env.clear();
    }

    // Each row gives a frame, the two conditions it meets (messenger notifications on or off, the
    // open dialogue) and the three results: stream events, badge and notifications. The badge
    // starts at 5, from 3 queued dialogues and 2 unread messages.
    void fanOut_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("pushOn");
        QTest::addColumn<QString>("openDialog");
        QTest::addColumn<QStringList>("stream");
        QTest::addColumn<int>("badge");
        QTest::addColumn<QStringList>("seen");
        const QString dear = QStringLiteral("Dear Manager | ");
        QTest::newRow("new dialogue")
            << "chat" << QByteArray(R"({"event":"new_dialog_vesk"})") << true << "" << QStringList { "new 3" }
            << 5 << QStringList { dear + "You have a new dialog in queue" };
        // Same frame as the row above with the setting off: the notification disappears, but the
        // stream event and the badge stay the same.
        QTest::newRow("new dialogue, notifications off")
            << "chat" << QByteArray(R"({"event":"new_dialog_vesk"})") << false << ""
            << QStringList { "new 3" } << 5 << QStringList {};
        // The frame holds nothing but the event's name, so the 3 and the 4 are not taken from it.
        QTest::newRow("taken") << "chat" << QByteArray(R"({"event":"dialog_taken_vesk"})") << true << ""
                               << QStringList { "taken 3/4" } << 5 << QStringList {};
        // This row and the next send the same event name and dialogue; isAutoClosedByTimeout alone
        // decides. False yields a closed event with the counts, true an autoClosed event with the
        // dialogue's id.
        QTest::newRow("closed")
            << "chat"
            << QByteArray(
                   R"({"event":"dialog_closed_vesk","text":{"dialog_id":"d-1003","isAutoClosedByTimeout":false}})")
            << true << "" << QStringList { "closed 3/4" } << 5 << QStringList {};
        QTest::newRow("closed by timeout")
            << "chat"
            << QByteArray(
                   R"({"event":"dialog_closed_vesk","text":{"dialog_id":"d-1003","isAutoClosedByTimeout":true}})")
            << true << "" << QStringList { "autoClosed d-1003" } << 5 << QStringList {};
        // d-1001 is the dialogue with the 2 unread messages, yet the expected badge remains 5:
        // this frame goes to the stream and does not lower the count by itself.
        QTest::newRow("counter cleared")
            << "chat"
            << QByteArray(R"({"event":"dialog_counter_cleared_vesk","text":{"dialog_id":"d-1001"}})") << true
            << "" << QStringList { "cleared d-1001" } << 5 << QStringList {};
        // The frame is put together from three parts; the closing "]}}" ends the lastMessage
        // array, the text object and the frame. The notification takes the client's name from the
        // frame.
        QTest::newRow("message from the client")
            << "chat"
            << (QByteArray(
                    R"({"event":"message_from_vesk","text":{"dialog_id":"d-1003","client":"Olena","lastMessage":[)")
                   + clientMessage("1") + "]}}")
            << true << "" << QStringList { "message d-1003" } << 5
            << QStringList { dear + "You have a message from Olena" };
        // The agent is looking at d-1001, so no notification appears and its 2 unread messages
        // leave the badge: 5 - 2 = 3.
        QTest::newRow("message in the open chat")
            << "chat"
            << (QByteArray(
                    R"({"event":"message_from_vesk","text":{"dialog_id":"d-1001","client":"Marta","lastMessage":[)")
                   + clientMessage("1") + "]}}")
            << true << "d-1001" << QStringList { "message d-1001" } << 3 << QStringList {};
        // Differs from the client's message in the direction only. The event still reaches the
        // stream, but agents are not notified of a manager's own message.
        QTest::newRow("message written by the manager")
            << "chat"
            << (QByteArray(
                    R"({"event":"message_from_vesk","text":{"dialog_id":"d-1003","client":"Olena","lastMessage":[)")
                   + clientMessage("0") + "]}}")
            << true << "" << QStringList { "message d-1003" } << 5 << QStringList {};
        // A transfer is notified without any stream event; the name at the end of the text is the
        // frame's from_manager_fio.
        QTest::newRow("transferred")
            << "chat" << QByteArray(R"({"event":"dialog_transfer_vesk","text":{"from_manager_fio":"Bob"}})")
            << true << "" << QStringList {} << 5
            << QStringList { dear + "A new dialogue has been transferred to you: Bob" };
        // This notification has no summary, hence the expected text begins with the separator and
        // not with the shared greeting.
        QTest::newRow("phone shared")
            << "chat"
            << QByteArray(R"({"event":"receivedPhoneNumber","text":{"dialog_id":"d-1003","phone":"+380"}})")
            << true << "" << QStringList {} << 5
            << QStringList { QStringLiteral(" | The client has shared their contact details") };
        // Uses the other event name and the key dialogId instead of dialog_id. With notifications
        // off nothing at all is expected.
        QTest::newRow("phone shared, notifications off")
            << "chat" << QByteArray(R"({"event":"receivedClientData","text":{"dialogId":"d-1003"}})") << false
            << "" << QStringList {} << 5 << QStringList {};
        // Arrives on the notify channel and is shown although pushOn is false: the messenger's
        // notification setting does not govern this notice.
        QTest::newRow("connection loss")
            << "notify" << QByteArray(R"({"event":"autoDndNotification"})") << false << "" << QStringList {}
            << 5
            << QStringList { dear
                   + "Due to prolonged connection loss, you have been switched to Do Not Disturb" };
    }

    void fanOut()
    {
        QFETCH(QString, channel);
        QFETCH(QByteArray, frame);
        QFETCH(bool, pushOn);
        QFETCH(QString, openDialog);
        QFETCH(QStringList, stream);
        QFETCH(int, badge);
        QFETCH(QStringList, seen);
        // The setting and the open dialogue must be in place before the frame is sent, because
        // both influence how it is handled.
        setMessengerNotifications(pushOn);
        core().bloc()->setOpenedDialogId(openDialog);
        QCOMPARE(m_service.sendEvent(channel, parseJson(frame)), 1);
        // Waiting for "at least" the expected number lets a surplus event end the wait too; the
        // exact comparison below then reports it with its contents.
        QVERIFY2(CoreHarness::settleUntil([&] { return streamKinds().size() >= stream.size(); }),
            qPrintable(streamKinds().join(", ")));
        QVERIFY(CoreHarness::settleUntil([&] { return core().state().messengersBadge() == badge; }));
        QVERIFY(CoreHarness::settleUntil([&] { return notifications().size() >= seen.size(); }));
        // When a row expects an empty list, the waits above succeed at once. This pause gives an
        // unwanted event or notification time to appear before the exact comparisons.
        CoreHarness::settle(100);
        QCOMPARE(streamKinds(), stream);
        QCOMPARE(notifications(), seen);
    }

    // No count left: the badge goes.
    void badgeGoesAtZero()
    {
        core().bloc()->add(DialogsWSSCoreEvent { 0 });
        CoreHarness::settle(10);
        QCOMPARE(core().state().messengersBadge(), 0);
        // A badge read as 0 could also be a stored 0, so this checks that the menu's entry itself
        // is gone.
        QVERIFY(!core().state().navigationMenuNotifyValues.contains(0));
    }

    // A dialogue link that comes before the dialogue list is ready goes out once, when it is;
    // one that comes later goes out at once. Neither goes out again on the list's next loads
    // (which would open a chat the agent has closed since).
    void dialogueLink()
    {
        // No ready event has been sent yet, so the link has to be kept: the stream is still empty
        // after the pause.
        appDeepLinking.dispatch(QUrl(QStringLiteral("qvdialog://open?projectId=7&dialogId=d-1003")));
        CoreHarness::settle(20);
        QCOMPARE(core().state().navigationIndex, 0);
        QCOMPARE(streamKinds(), QStringList {});
        // The ready event is sent twice and one link is expected, which shows that a kept link is
        // dropped once it has gone out.
        core().bloc()->add(MessengerReadyCoreEvent {});
        core().bloc()->add(MessengerReadyCoreEvent {});
        CoreHarness::settle(20);
        QCOMPARE(streamKinds(), QStringList { "link 7/d-1003" });
        // The list is known to be ready by now, so this link appears without a further ready
        // event, and the ready event after it must not repeat either link.
        appDeepLinking.dispatch(QUrl(QStringLiteral("qvdialog://open?projectId=7&dialogId=d-1004")));
        CoreHarness::settle(20);
        core().bloc()->add(MessengerReadyCoreEvent {});
        CoreHarness::settle(20);
        QCOMPARE(streamKinds(), (QStringList { "link 7/d-1003", "link 7/d-1004" }));
    }

    // Calls: the outbound-call and transfer frames reach the telephony controller.
    void crmDataWithoutName()
    {
        // The frame names a caller, but its text is empty and no call exists. It must not make a
        // call appear in the telephony controller.
        QCOMPARE(m_service.sendEvent(QStringLiteral("notify"),
                     parseJson(QByteArray(R"({"event":"crmData","caller":"+380441230007","text":{}})"))),
            1);
        CoreHarness::settle(50);
        QVERIFY(core().voip()->state().calls.isEmpty());
    }

    // After the mini-CRM's contacts were synchronised, the client of the call under way is
    // looked up again and named; colleagues, short numbers and no call ask nothing.
    void contactsSyncedNamesTheActiveCall_data()
    {
        // The name is compared only where asks is true; in the other rows the empty name is a
        // filler.
        QTest::addColumn<QString>("caller");
        QTest::addColumn<bool>("ownCrm");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QString>("name");
        QTest::newRow("client in the mini-CRM") << "+380441230007" << false << true << "Marta Kovalenko";
        // Same number as the first row, but the project has its own CRM. The count covers the
        // /integration paths as well, so neither kind of CRM may be asked.
        QTest::newRow("project with a CRM of its own") << "+380441230007" << true << false << "";
        QTest::newRow("colleague") << "201" << false << false << "";
        QTest::newRow("short number") << "12345" << false << false << "";
        // An empty caller makes the test skip the whole call setup.
        QTest::newRow("no call") << "" << false << false << "";
    }

    void contactsSyncedNamesTheActiveCall()
    {
        QFETCH(QString, caller);
        QFETCH(bool, ownCrm);
        QFETCH(bool, asks);
        QFETCH(QString, name);
        auto *users = m_env.context->repository<UserRepository>();
        // Going through JSON changes one field of the signed-in user and keeps the rest. It is
        // stored before the call rings, so the call's own lookup sees it too.
        Json stored = users->getUser()->toJson();
        stored["crmIntegrationExists"] = ownCrm;
        runTask(users->setUser(User::fromJson(stored)));
        if (!caller.isEmpty()) {
            FakeSipCall::Data data;
            data.callId = QStringLiteral("A");
            data.remoteUser = caller;
            data.remoteUri = QStringLiteral("sip:%1@127.0.0.1").arg(caller);
            FakeSipCall *call = core().agent()->simulateIncomingCall(std::move(data));
            // The call is accepted only once the controller lists it as ringing.
            QVERIFY(
                CoreHarness::settleUntil([this] { return !core().voip()->state().callingCalls.isEmpty(); }));
            core().voip()->accept(QStringLiteral("A"));
            CoreHarness::settle(30);
            // Reports the call as established; the wait that follows is for the controller to make
            // it the active call.
            call->emitReport(SipCallEvent::confirmed);
            QVERIFY(
                CoreHarness::settleUntil([this] { return core().voip()->state().activeCall.has_value(); }));
            CoreHarness::settle(300); // the call's own caller lookup
        }
        // Taken after the call's own lookup has had time to finish, so that only requests caused
        // by the frame raise the count.
        const int before = crmRequests();
        QCOMPARE(m_service.sendEvent(
                     QStringLiteral("notify"), parseJson(QByteArray(R"({"event":"contactsSyncedMiniCrm"})"))),
            1);
        if (asks) {
            QVERIFY(CoreHarness::settleUntil([&] { return crmRequests() > before; }));
            // The request is seen before its answer is processed, so the name needs a wait of its
            // own. The optional is tested first because reading an absent call would be undefined.
            QVERIFY(CoreHarness::settleUntil([&] {
                const auto active = core().voip()->state().activeCall;
                return active && active->clientName() == name;
            }));
        } else {
            // The absence of a request cannot be awaited, so the test allows a fixed time and then
            // compares the counts.
            CoreHarness::settle(300);
            QCOMPARE(crmRequests(), before);
        }
    }

    // The channels belong to the signed-in session: the main page's controller closing
    // removes its own listener only, and the channels stay connected for the others.
    void closingLeavesOtherListenersAndTheChannels()
    {
        auto *events = m_env.context->repository<EventsRepository>();
        int heard = 0;
        auto other = std::make_shared<EventsListener>();
        // The callback writes to a local variable, so the listener has to be removed while that
        // variable still exists.
        other->onNewDialogEvent = [&heard] { ++heard; };
        events->addListener(other);
        // Closes the controller but not the session; the frame sent next must still find one
        // connected channel.
        core().closeRoute();
        QCOMPARE(m_service.sendEvent(
                     QStringLiteral("chat"), parseJson(QByteArray(R"({"event":"new_dialog_vesk"})"))),
            1);
        QVERIFY(CoreHarness::settleUntil([&heard] { return heard == 1; }));
        // init() emptied this list, so zero means the closed controller no longer passes the frame
        // on, although the other listener heard it.
        QCOMPARE(core().coreEvents.size(), 0);
        events->removeListener(other);

        // Signing out closes them.
        core().closeSession();
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 0));
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 0));
    }

    // The channels unit alone: the counts of a new dialogue go to the stream, and the badge
    // the controller is asked for leaves out the open dialogue's unread messages; a badge is
    // published as asked; a link waits for the messenger list; once stopped the stream is
    // silent and a closed controller is asked for nothing.
    void theUnitAloneFansOut()
    {
        // Stands in for the controller: it supplies the host and the output the unit needs, and
        // records the events raised and the failures.
        CoreUnitRig<CoreChannels::Request> rig;
        AppContext &c = *m_env.context;
        CoreChannels unit(
            CoreChannels::Collaborators {
                .users = c.repository<UserRepository>(),
                .settings = c.repository<SettingsRepository>(),
                .messenger = c.repository<MessengerAPIRepository>(),
                .isResumed = [] { return true; },
            },
            rig.host());
        QStringList heard;
        connect(unit.stream(), &CoreEventStream::message, this,
            [&heard](const CoreEvent &event) { heard << messageKind(event); });
        // Set before the new dialogue, so that the 2 unread messages of d-1001 are left out of the
        // badge asked for.
        unit.setOpenedDialogId(QStringLiteral("d-1001"));
        unit.newDialog();
        QVERIFY(CoreHarness::settleUntil([&heard] { return !heard.isEmpty(); }));
        QCOMPARE(heard, QStringList { "new 3" });
        QCOMPARE(rig.raised.size(), 1);
        // The two threes differ in origin. "new 3" is the number of queued dialogues; the count
        // raised is the badge, 3 queued + 2 unread - 2 in the open dialogue = 3.
        QCOMPARE(std::get<DialogsWSSCoreEvent>(rig.raised.first()).count, std::optional(3));

        // The rig only records the raised request, so the badge is published by a direct call. The
        // 5 differs from the 3 asked for above, which shows that the given count is used as it is.
        runTask(unit.updateBadge({ 5 }, rig.out()));
        QCOMPARE(rig.state().messengersBadge(), 5);
        runTask(unit.updateBadge({ 0 }, rig.out()));
        QVERIFY(!rig.state().navigationMenuNotifyValues.contains(CoreState::messengersIndex));

        unit.openDialogFromLink(QStringLiteral("7"), QStringLiteral("d-1003"));
        // Still only "new 3": the link is held because the messenger list has not been reported
        // ready.
        QCOMPARE(heard.size(), 1);
        unit.messengerListReady({}, rig.out());
        unit.openDialogFromLink(QStringLiteral("7"), QStringLiteral("d-1004"));
        QCOMPARE(heard, (QStringList { "new 3", "link 7/d-1003", "link 7/d-1004" }));

        // From here both calls below must leave the stream at 3 entries and the raised requests at
        // 1. The pause lets work that finishes later show itself before the counts are compared.
        unit.stop();
        rig.closed = true;
        unit.dialogCounterCleared(QStringLiteral("d-1001"));
        unit.newDialog();
        CoreHarness::settle(200);
        QCOMPARE(heard.size(), 3);
        QCOMPARE(rig.raised.size(), 1);
        QVERIFY(rig.failures.isEmpty());
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
QTEST_MAIN(TstCoreChannels)
#include "tst_core_channels.moc"
