// Every event of the event table, pushed by the local service on each of the two real channels,
// reaches its hook on a controller registered with the application's own events repository; a
// malformed payload of the event is dropped (logged where it is not simply passed over) and the
// channel stays up.
#include "app/app_debug.h"
#include "app/app_logs.h"
#include "bloc/bloc/abstract_events_bloc.h"
#include "bloc/provider/app_context.h"
#include "data_providers/events_data_providers/desktop_events_data_provider.h"
#include "repositories/events_repository.h"
#include "support/console_capture.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QHash>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace qv;

namespace {

// Runs the client's event handling end to end: a local service sends JSON frames, and a recorder
// notes the names of the hooks they lead to. The QV_SERVER_EVENTS macro generates both the
// recorder's overrides and the test rows, while samples() holds hand-written frames keyed by event
// name, so each side checks the other. A push ends with a marker event, and once the marker's hook
// has run the test compares the whole list of calls. The rows share one service, environment and
// recorder, so each round in a row clears the calls first and reads the console only from a mark.
struct Plain
{
    // There are no members to compare, so any two values are equal.
    bool operator==(const Plain &) const = default;
};

/// Writes the name of every event hook it gets, and nothing else.
class HookRecorder : public AbstractEventsBloc<Plain>
{
public:
    // The state is an empty Plain, because only the hook calls matter here.
    explicit HookRecorder(EventsRepository *events)
        : AbstractEventsBloc(events, Plain {})
    {
        // Listening starts in the constructor body, when the base and calls are already built and
        // virtual calls reach the overrides below. An event therefore cannot meet a half-built
        // recorder.
        startListeners();
    }

    // Hook names in the order the hooks ran. Repeats are kept, so a hook called twice shows up in
    // an exact comparison.
    QStringList calls;

// Expands to one override for each row of the event table. The parameters argument brings its own
// parentheses, and override makes the build fail if a row's signature does not match a virtual
// method of the base. The hook name is stringified, so a row with onLiveEvent appends
// "onLiveEvent"; name and Payload are not used here.
#define QV_TEST_RECORD_HOOK(callback, name, Payload, parameters)                                             \
    void callback parameters override                                                                        \
    {                                                                                                        \
        calls << QStringLiteral(#callback);                                                                  \
    }
    // A new row in the table gets its recording hook here without further edits.
    QV_SERVER_EVENTS(QV_TEST_RECORD_HOOK)
#undef QV_TEST_RECORD_HOOK
};

// An aggregate filled by position, so the order of the fields matters to the entries in samples().
// Entries may leave out the last fields: one with two strings has no malformed frame. The pointers
// refer to string literals, so copies of a Sample stay valid.
struct Sample
{
    /// The hook the event is for (the table must agree).
    const char *hook = nullptr;
    /// A frame the event's hook is called for.
    const char *frame = nullptr;
    /// A frame of the same event whose payload cannot be read (null: every payload reads).
    const char *malformed = nullptr;
    /// Whether the malformed frame is logged as a failed delivery (else it is passed over).
    bool malformedIsLogged = true;
};

// One sample for each event name; a row of the table without one fails the test.
const QHash<QString, Sample> &samples()
{
    // Built once, on the first call. QHash keeps one entry for a key, so a name entered twice
    // would make the size smaller and fail tableAndNamesAgree. The malformed frames are still
    // valid JSON: just the payload is wrong, by a missing field or a wrong type or value, such as
    // "isAutoClosedByTimeout":"no" in place of a boolean. The statusChanged entry alone sets the
    // last field to false.
    static const QHash<QString, Sample> all {
        { "new_dialog_vesk", { "onNewDialogEvent", R"({"event":"new_dialog_vesk","text":{}})" } },
        { "dialog_taken_vesk", { "onDialogTakenEvent", R"({"event":"dialog_taken_vesk"})" } },
        { "dialog_closed_vesk",
            { "onDialogClosedEvent",
                R"({"event":"dialog_closed_vesk","text":{"dialog_id":"d1","isAutoClosedByTimeout":false}})",
                R"({"event":"dialog_closed_vesk","text":{"dialog_id":"d1","isAutoClosedByTimeout":"no"}})" } },
        { "outboundCall",
            { "onOutBoundCallEvent", R"({"event":"outboundCall","text":{"to":"200","from":"100"}})",
                R"({"event":"outboundCall","text":{"to":"200"}})" } },
        { "live",
            { "onLiveEvent", R"({"event":"live","text":{"data":{"clientId":"17"}}})",
                R"({"event":"live","text":{"data":"17"}})" } },
        { "crmData",
            { "onCrmData", R"({"event":"crmData","text":{"caller":"+100","x":1}})",
                R"({"event":"crmData","text":"+100"})" } },
        { "transferCall",
            { "onTransferCall", R"({"event":"transferCall","text":{"originClid":"o","caller":"c","to":"t"}})",
                R"({"event":"transferCall","text":{"originClid":"o","to":"t"}})" } },
        { "contactsSyncedMiniCrm", { "onContactsSyncedMiniCrm", R"({"event":"contactsSyncedMiniCrm"})" } },
        { "autoDndNotification", { "onAutoDndNotification", R"({"eventid":"autoDndNotification"})" } },
        { "statusChanged",
            { "onStatusChanged",
                R"({"event":"statusChanged","sipname":"1001","status":"dnd","changeStatusInitiator":"manager"})",
                R"({"event":"statusChanged","sipname":"1001","status":"dnd","changeStatusInitiator":"boss"})",
                false } },
        { "message_from_vesk",
            { "onChatMessage",
                R"({"event":"message_from_vesk","text":{"dialog_id":"d2","lastMessage":[],"client":"Ann"}})",
                R"({"event":"message_from_vesk","text":{"dialog_id":"d2","client":"Ann"}})" } },
        { "message_media_download_fail",
            { "onChatMediaMessageError",
                R"({"event":"message_media_download_fail","id":"m","dialog_id":"d","eventid":"message_media_download_fail","type":"image","file_name":"a.png"})",
                R"({"event":"message_media_download_fail","id":"m","eventid":"message_media_download_fail","type":"image"})" } },
        { "message_media_uploaded",
            { "onChatMediaUploaded",
                R"({"event":"message_media_uploaded","id":"m","dialog_id":"d","eventid":"message_media_uploaded","type":"image","meta":{"file_name":"a.png","size":10,"mime_type":"image/png","thumbnail":false}})",
                R"({"event":"message_media_uploaded","id":"m","dialog_id":"d","eventid":"message_media_uploaded","type":"image"})" } },
        { "receivedPhoneNumber",
            { "onReceivedPhoneNumber",
                R"({"event":"receivedPhoneNumber","text":{"dialog_id":"d3","phone":"+380"}})",
                R"({"event":"receivedPhoneNumber","text":{"dialog_id":"d3"}})" } },
        { "receivedClientData",
            { "onReceivedClientData",
                R"({"event":"receivedClientData","text":{"dialogId":"d4","clientPhoneNumber":"+380"}})",
                R"({"event":"receivedClientData","text":{"clientPhoneNumber":"+380"}})" } },
        { "dialog_transfer_vesk",
            { "onDialogTransferVesk", R"({"event":"dialog_transfer_vesk","text":{"from_manager_fio":"Bob"}})",
                R"({"event":"dialog_transfer_vesk","text":{}})" } },
        { "dialog_counter_cleared_vesk",
            { "onDialogCounterCleared",
                R"({"event":"dialog_counter_cleared_vesk","text":{"dialog_id":"d5"}})",
                R"({"event":"dialog_counter_cleared_vesk","text":{"dialog_id":5}})" } },
        { "staffWasRemovedFromPowerDialer",
            { "onStaffWasRemovedFromPowerDialer",
                R"({"event":"staffWasRemovedFromPowerDialer","sipname":"1001"})",
                R"({"event":"staffWasRemovedFromPowerDialer","sipname":1001})" } },
        { "staffWasAddedToPowerDialer",
            { "onStaffWasAddedToPowerDialer", R"({"event":"staffWasAddedToPowerDialer","sipname":"1002"})",
                R"({"event":"staffWasAddedToPowerDialer"})" } },
        { "powerDialerHasNewNumbers",
            { "onPowerDialerHasNewNumbers", R"({"event":"powerDialerHasNewNumbers","sipname":"1003"})",
                R"({"event":"powerDialerHasNewNumbers","text":{"sipname":"1003"}})" } },
        { "wrapup_time_settings_updated",
            { "onWrapUpTimeSettingsUpdated",
                R"({"event":"wrapup_time_settings_updated","wrapup_time":{"enabled":true}})" } },
    };
    return all;
}

} // namespace

// The fixtures are built once in initTestCase and serve every row. Members are destroyed in
// reverse order, but cleanupTestCase takes them down explicitly because the recorder depends on
// the repository and the repository on the environment.
class TstBackendEventTable : public QObject
{
    Q_OBJECT

private:
    // Plays the server: it accepts the two channels and sends the frames.
    test::LocalServiceFixture m_service;
    test::SignInEnvironment m_env;
    test::ConsoleCapture m_console;
    // Comes from the environment's context and stays null until initTestCase has looked it up,
    // which cleanupTestCase checks.
    EventsRepository *m_events = nullptr;
    std::unique_ptr<HookRecorder> m_recorder;

    // Returns the captured text with the log flushed first, so that lines logged just before the
    // call are included. The test uses positions in this text to separate new lines from old ones.
    QString console()
    {
        qv::log.flush();
        return m_console.read();
    }

    // Pushes the frames on the channel, then an event of another row, and waits for that
    // one's hook: frames of one connection arrive in order, so every frame before it is done.
    bool push(const QString &channel, const QList<const char *> &frames, const QString &markerName,
        const QString &markerHook)
    {
        // A result other than 1 ends the push at once, since the test works with one connection
        // for each channel.
        for (const char *frame : frames) {
            if (m_service.sendEvent(channel, Json::parse(frame)) != 1)
                return false;
        }
        // The marker name must be a key of samples(): for an unknown name value() gives a default
        // Sample, whose frame is null.
        if (m_service.sendEvent(channel, Json::parse(samples().value(markerName).frame)) != 1)
            return false;
        // Keeps the event loop running while it waits, so that the sockets and hooks can work, and
        // returns false if the marker's hook has not run within 10 seconds.
        return QTest::qWaitFor([&] { return m_recorder->calls.contains(markerHook); }, 10000);
    }

private Q_SLOTS:
    // The order matters: the home is redirected and the console captured before the application
    // parts start, the service runs before the client connects, and the agent is signed in before
    // the events repository connects. A failed check leaves the function, after which QTest skips
    // the tests but still runs cleanupTestCase.
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY(m_console.start());
        // The malformed frames are judged by what the log says, so debug logging is switched on
        // before any event is sent.
        appDebug.setDebugMode(DebugLevel::user);
        test::runTask(qv::log.enableDebugLogging(), 10000);
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        m_env.rebuild();
        test::signInDemoAgent(*m_env.appRepository());
        // Looked up after rebuild(), because it is taken from the environment's context.
        m_events = m_env.context->repository<EventsRepository>();
        QVERIFY(m_events);
        test::runTask(m_events->connect());
        // Both channels must be present on the service before the first push, which expects
        // exactly one receiver.
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 1));
        m_recorder = std::make_unique<HookRecorder>(m_events);
        // Once an event came through, each channel has reported its opening: any later opening
        // is a reconnection.
        for (const QString &channel : { QStringLiteral("notify"), QStringLiteral("chat") })
            QVERIFY(push(
                channel, {}, QStringLiteral("autoDndNotification"), QStringLiteral("onAutoDndNotification")));
    }

    // Also runs after a failed initTestCase, so the recorder and the repository may be null here.
    void cleanupTestCase()
    {
        // The recorder is closed and released before the repository it listens to is destroyed;
        // runTask waits for the closing to finish.
        if (m_recorder)
            test::runTask(m_recorder->close());
        m_recorder.reset();
        if (m_events)
            m_events->destroy();
        m_env.clear();
        m_service.stop();
        // Flushed while the capture is still running, so that the last log lines go to it.
        qv::log.flush();
        m_console.stop();
    }

    // Guards the counts. A new event needs its table row, its name in eventNames(), a sample and a
    // new number here. Equal counts, together with the lookup made for each row in
    // everyEventReachesItsHook, also rule out a sample that belongs to no row.
    void tableAndNamesAgree()
    {
        QCOMPARE(serverEventCount, 21);
        QCOMPARE(BaseEventsDataProvider::eventNames().size(), serverEventCount);
        QCOMPARE(samples().size(), serverEventCount);
    }

    // Makes one row per event, labelled with the event name, so a failure names its event.
    void everyEventReachesItsHook_data()
    {
        QTest::addColumn<QString>("hook");
        QTest::addColumn<QString>("name");
// The hook is stringified, while name is already a string literal and serves both as the row label
// and as the column value.
#define QV_TEST_ROW(callback, name, Payload, parameters)                                                     \
    QTest::newRow(name) << QStringLiteral(#callback) << QStringLiteral(name);
        QV_SERVER_EVENTS(QV_TEST_ROW)
#undef QV_TEST_ROW
    }

    // Runs up to two rounds on each channel. The first sends the good frame; the second sends the
    // malformed frame and then the good one, which shows that a bad payload does not stop later
    // events. For "live" both rounds must record exactly onLiveEvent, onAutoDndNotification.
    void everyEventReachesItsHook()
    {
        QFETCH(QString, hook);
        QFETCH(QString, name);
        // Checked before value(), which would return a Sample with null pointers for a missing
        // name.
        QVERIFY2(samples().contains(name), qPrintable(QStringLiteral("no sample frame for ") + name));
        const Sample sample = samples().value(name);
        QCOMPARE(hook, QString::fromLatin1(sample.hook));
        // An event of another row marks the end of what this row pushed.
        const bool dndRow = name == QLatin1String("autoDndNotification");
        // The marker must differ from the row's own event, or the row's first hook call would end
        // the wait too early. The autoDndNotification row therefore uses contactsSyncedMiniCrm.
        const QString markerName
            = dndRow ? QStringLiteral("contactsSyncedMiniCrm") : QStringLiteral("autoDndNotification");
        const QString markerHook
            = dndRow ? QStringLiteral("onContactsSyncedMiniCrm") : QStringLiteral("onAutoDndNotification");

        auto &provider = m_events->provider();
        // The spies are created before the first push, so an opening at any point in this row is
        // counted.
        QSignalSpy notifyOpened(provider.notificationsChannel(), &EventsWebSocketChannel::opened);
        QSignalSpy chatOpened(provider.messengerChannel(), &EventsWebSocketChannel::opened);
        for (const QString &channel : { QStringLiteral("notify"), QStringLiteral("chat") }) {
            // push() looks for the marker anywhere in calls, so one left from the previous round
            // would end the wait before this round's frames were handled.
            m_recorder->calls.clear();
            QVERIFY(push(channel, { sample.frame }, markerName, markerHook));
            // Comparing the whole list also catches a hook that ran twice, or another hook set off
            // by the same frame.
            QCOMPARE(m_recorder->calls, (QStringList { hook, markerHook }));

            // Events such as dialog_taken_vesk have no malformed sample, so the second round is
            // left out.
            if (!sample.malformed)
                continue;
            m_recorder->calls.clear();
            // The length of the text so far; mid(mark) below then holds just what this round
            // wrote.
            const qsizetype mark = console().size();
            QVERIFY(push(channel, { sample.malformed, sample.frame }, markerName, markerHook));
            // The same two names as in the first round: the malformed frame must add no call.
            QCOMPARE(m_recorder->calls, (QStringList { hook, markerHook }));
            const QString written = console().mid(mark);
            // One failed delivery is expected in the log, or none for a sample that is passed
            // over, such as statusChanged with the initiator "boss".
            QCOMPARE(
                written.count(QStringLiteral("onData:listeners data:")), sample.malformedIsLogged ? 1 : 0);
        }
        // No new opening means that neither channel was dropped and connected again during the
        // row; the service must also still see one connection on each.
        QCOMPARE(notifyOpened.size(), 0);
        QCOMPARE(chatOpened.size(), 0);
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 1));
    }
};

// Creates the application object that the sockets and timers need. The .moc file is included below
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TstBackendEventTable)
#include "tst_event_table.moc"
