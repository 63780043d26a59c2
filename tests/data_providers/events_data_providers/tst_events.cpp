// Event decoding and dispatch, and the WebSocket channels against the local service.
#include "data_providers/events_data_providers/base_events_data_provider.h"
#include "data_providers/events_data_providers/events_web_socket_channel.h"
#include "support/local_service_fixture.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace qv;

namespace {

// Makes a missing value visible in the recorded line, so that it differs from an empty string.
QString opt(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("<none>"));
}

// A listener that writes every call it gets as one line.
std::shared_ptr<EventsListener> recorder(QStringList &calls, const QString &tag = {})
{
    auto l = std::make_shared<EventsListener>();
    // Holds the list by reference and the tag by value: the list must outlive any delivery to this
    // listener, the tag need not.
    auto add = [&calls, tag](const QString &line) { calls << tag + line; };
    l->onNewDialogEvent = [add] { add(QStringLiteral("onNewDialogEvent")); };
    l->onDialogTakenEvent = [add] { add(QStringLiteral("onDialogTakenEvent")); };
    // The flag is written as a number, so true appears as 1: "onDialogClosedEvent d1 1".
    l->onDialogClosedEvent = [add](QString id, bool automatic) {
        add(QStringLiteral("onDialogClosedEvent %1 %2").arg(id).arg(automatic));
    };
    // The callback takes the called number first, and the line keeps that order.
    l->onOutBoundCallEvent
        = [add](QString to, QString from) { add(QStringLiteral("onOutBoundCallEvent %1 %2").arg(to, from)); };
    l->onLiveEvent = [add](QString clientId) { add(QStringLiteral("onLiveEvent ") + clientId); };
    // dump() without an indent gives compact text on one line, which the expected rows must match
    // character for character.
    l->onCrmData = [add](QString caller, Json data) {
        add(QStringLiteral("onCrmData %1 %2").arg(caller, toQString(data.dump())));
    };
    l->onTransferCall = [add](QString origin, QString caller, QString to, std::optional<QString> clientId) {
        add(QStringLiteral("onTransferCall %1 %2 %3 %4").arg(origin, caller, to, opt(clientId)));
    };
    l->onContactsSyncedMiniCrm = [add] { add(QStringLiteral("onContactsSyncedMiniCrm")); };
    l->onAutoDndNotification = [add] { add(QStringLiteral("onAutoDndNotification")); };
    l->onStatusChanged
        = [add](QString sip, QString status, ChangeStatusInitiator initiator, std::optional<qint64> custom) {
              add(QStringLiteral("onStatusChanged %1 %2 %3 %4")
                      .arg(sip, status, enumName(initiator),
                          custom ? QString::number(*custom) : QStringLiteral("<none>")));
          };
    // Only two fields of the decoded chat are recorded; the rest of it is not checked by these
    // tests.
    l->onChatMessage = [add](MessengerWSSDialogChat chat) {
        add(QStringLiteral("onChatMessage %1 %2").arg(chat.dialogId(), chat.client()));
    };
    // The argument is ignored here and in the next callback: the line proves only that the frame
    // was decoded and reached the right callback.
    l->onChatMediaMessageError
        = [add](MessengerWSSMediaError) { add(QStringLiteral("onChatMediaMessageError")); };
    l->onChatMediaUploaded = [add](MessengerWSSMediaUploaded) { add(QStringLiteral("onChatMediaUploaded")); };
    l->onReceivedPhoneNumber = [add](QString id, QString phone) {
        add(QStringLiteral("onReceivedPhoneNumber %1 %2").arg(id, phone));
    };
    l->onReceivedClientData = [add](QString id, std::optional<QString> phone) {
        add(QStringLiteral("onReceivedClientData %1 %2").arg(id, opt(phone)));
    };
    l->onDialogTransferVesk = [add](QString fio) { add(QStringLiteral("onDialogTransferVesk ") + fio); };
    l->onDialogCounterCleared = [add](QString id) { add(QStringLiteral("onDialogCounterCleared ") + id); };
    l->onStaffWasRemovedFromPowerDialer
        = [add](QString sip) { add(QStringLiteral("onStaffWasRemovedFromPowerDialer ") + sip); };
    l->onStaffWasAddedToPowerDialer
        = [add](QString sip) { add(QStringLiteral("onStaffWasAddedToPowerDialer ") + sip); };
    l->onPowerDialerHasNewNumbers
        = [add](QString sip) { add(QStringLiteral("onPowerDialerHasNewNumbers ") + sip); };
    // This callback receives the frame as JSON and only its wrapup_time is recorded. If the key
    // were missing, the line would end in "null".
    l->onWrapUpTimeSettingsUpdated = [add](Json frame) {
        add(QStringLiteral("onWrapUpTimeSettingsUpdated ")
            + toQString(frame.value("wrapup_time", Json()).dump()));
    };
    return l;
}

} // namespace

// Frames are passed straight to onData() as bytes, so no service or socket is involved. Delivery
// is finished when onData() returns, which lets the tests compare at once.
class TestEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this table with decoding() by name and runs that once per row. A row holds a
    // frame and the one line a recorder should write, without its tag.
    void decoding_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("call"); // empty: nothing is called
        QTest::newRow("new_dialog_vesk") << R"({"event":"new_dialog_vesk","text":{}})"
                                         << "onNewDialogEvent";
        QTest::newRow("dialog_taken_vesk") << R"({"event":"dialog_taken_vesk"})"
                                           << "onDialogTakenEvent";
        // The id comes from dialog_id inside "text".
        QTest::newRow("dialog_closed_vesk")
            << R"({"event":"dialog_closed_vesk","text":{"dialog_id":"d1","isAutoClosedByTimeout":true}})"
            << "onDialogClosedEvent d1 1";
        // "to" and "from" are different numbers, so swapping them would be noticed.
        QTest::newRow("outboundCall") << R"({"event":"outboundCall","text":{"to":"200","from":"100"}})"
                                      << "onOutBoundCallEvent 200 100";
        // The client id lies two levels down, in text.data.
        QTest::newRow("live") << R"({"event":"live","text":{"data":{"clientId":"17"}}})"
                              << "onLiveEvent 17";
        // Both names are known events, so the result shows which one wins: "event" alone would
        // have led to onCrmData.
        QTest::newRow("eventid decides")
            << R"({"eventid":"live","event":"crmData","text":{"data":{"clientId":"5"}}})"
            << "onLiveEvent 5";
        // A null eventid counts as absent and "event" is used instead.
        QTest::newRow("null eventid") << R"({"eventid":null,"event":"autoDndNotification"})"
                                      << "onAutoDndNotification";
        // The whole "text" object is passed on, including the key "x" that has no meaning to the
        // decoder, while "caller" is also given separately.
        QTest::newRow("crmData") << R"({"event":"crmData","text":{"caller":"+100","x":1}})"
                                 << R"(onCrmData +100 {"caller":"+100","x":1})";
        QTest::newRow("transferCall")
            << R"({"event":"transferCall","text":{"originClid":"o","caller":"c","to":"t","clientId":"9"}})"
            << "onTransferCall o c t 9";
        // A missing clientId is allowed and arrives as an empty optional. The next row leaves out
        // the caller, which is required, so there no listener is called.
        QTest::newRow("transferCall without client")
            << R"({"event":"transferCall","text":{"originClid":"o","caller":"c","to":"t"}})"
            << "onTransferCall o c t <none>";
        QTest::newRow("transferCall without caller")
            << R"({"event":"transferCall","text":{"originClid":"o","to":"t"}})"
            << "";
        QTest::newRow("contactsSyncedMiniCrm") << R"({"event":"contactsSyncedMiniCrm"})"
                                               << "onContactsSyncedMiniCrm";
        QTest::newRow("autoDndNotification") << R"({"event":"autoDndNotification"})"
                                             << "onAutoDndNotification";
        // The fields of this event lie at the top level of the frame, not inside "text".
        QTest::newRow("statusChanged")
            << R"({"event":"statusChanged","sipname":"1001","status":"dnd","changeStatusInitiator":"manager","customStatusId":5})"
            << "onStatusChanged 1001 dnd manager 5";
        // A custom id may also come as text: "12" is turned into the number 12.
        QTest::newRow("statusChanged text id")
            << R"({"event":"statusChanged","sipname":"1001","status":"custom","changeStatusInitiator":"auto","customStatusId":"12"})"
            << "onStatusChanged 1001 custom auto 12";
        // An id that cannot be read as a number is treated as absent, and the status change is
        // still delivered.
        QTest::newRow("statusChanged bad id")
            << R"({"event":"statusChanged","sipname":"1001","status":"online","changeStatusInitiator":"app","customStatusId":"x"})"
            << "onStatusChanged 1001 online app <none>";
        // Unlike a bad custom id, an initiator outside the known set drops the whole event.
        QTest::newRow("statusChanged unknown initiator")
            << R"({"event":"statusChanged","sipname":"1001","status":"online","changeStatusInitiator":"boss"})"
            << "";
        QTest::newRow("statusChanged no sipname")
            << R"({"event":"statusChanged","status":"online","changeStatusInitiator":"app"})"
            << "";
        QTest::newRow("message_from_vesk")
            << R"({"event":"message_from_vesk","text":{"dialog_id":"d2","lastMessage":[],"client":"Ann"}})"
            << "onChatMessage d2 Ann";
        // Event and eventid both carry the name, and the media fields stand at the top level.
        QTest::newRow("message_media_download_fail")
            << R"({"event":"message_media_download_fail","id":"m","dialog_id":"d","eventid":"message_media_download_fail","type":"image","file_name":"a.png"})"
            << "onChatMediaMessageError";
        QTest::newRow("message_media_uploaded")
            << R"({"event":"message_media_uploaded","id":"m","dialog_id":"d","eventid":"message_media_uploaded","type":"image","meta":{"file_name":"a.png","size":10,"mime_type":"image/png","thumbnail":false}})"
            << "onChatMediaUploaded";
        QTest::newRow("receivedPhoneNumber")
            << R"({"event":"receivedPhoneNumber","text":{"dialog_id":"d3","phone":"+380"}})"
            << "onReceivedPhoneNumber d3 +380";
        // The key is dialogId here, whereas the row above uses dialog_id. The phone is optional
        // and left out.
        QTest::newRow("receivedClientData") << R"({"event":"receivedClientData","text":{"dialogId":"d4"}})"
                                            << "onReceivedClientData d4 <none>";
        QTest::newRow("dialog_transfer_vesk")
            << R"({"event":"dialog_transfer_vesk","text":{"from_manager_fio":"Bob"}})"
            << "onDialogTransferVesk Bob";
        QTest::newRow("dialog_counter_cleared_vesk")
            << R"({"event":"dialog_counter_cleared_vesk","text":{"dialog_id":"d5"}})"
            << "onDialogCounterCleared d5";
        QTest::newRow("staffWasRemovedFromPowerDialer")
            << R"({"event":"staffWasRemovedFromPowerDialer","sipname":"1001"})"
            << "onStaffWasRemovedFromPowerDialer 1001";
        QTest::newRow("staffWasAddedToPowerDialer")
            << R"({"event":"staffWasAddedToPowerDialer","sipname":"1002"})"
            << "onStaffWasAddedToPowerDialer 1002";
        QTest::newRow("powerDialerHasNewNumbers")
            << R"({"event":"powerDialerHasNewNumbers","sipname":"1003"})"
            << "onPowerDialerHasNewNumbers 1003";
        // The callback gets more than this part; the recorder picks out wrapup_time, so just that
        // appears in the line.
        QTest::newRow("wrapup_time_settings_updated")
            << R"({"event":"wrapup_time_settings_updated","wrapup_time":{"enabled":true}})"
            << R"(onWrapUpTimeSettingsUpdated {"enabled":true})";
        // In this row and the three after it nothing may be called, and onData() must return
        // normally: an escaping exception would fail the row.
        QTest::newRow("unknown event") << R"({"event":"somethingElse"})"
                                       << "";
        QTest::newRow("not json") << "nope"
                                  << "";
        QTest::newRow("no name") << R"({"text":{}})"
                                 << "";
        // A complete "live" frame but for the capitals, so only the spelling of the name can be
        // why it is ignored.
        QTest::newRow("case matters") << R"({"event":"LIVE","text":{"data":{"clientId":"1"}}})"
                                      << "";
    }

    void decoding()
    {
        QFETCH(QString, frame);
        QFETCH(QString, call);
        BaseEventsDataProvider provider;
        QStringList calls;
        // Two tagged recorders write to one list, which checks both that each is called and that
        // they are called in the order they were added.
        provider.addListener(recorder(calls, QStringLiteral("a:")));
        provider.addListener(std::make_shared<EventsListener>()); // no callbacks: passed over
        provider.addListener(recorder(calls, QStringLiteral("b:")));
        provider.onData(frame.toUtf8());
        // For "onLiveEvent 17" this expects "a:onLiveEvent 17", "b:onLiveEvent 17"; an empty call
        // expects an empty list, so any call at all fails the row.
        const QStringList expected
            = call.isEmpty() ? QStringList() : QStringList { "a:" + call, "b:" + call };
        QCOMPARE(calls, expected);
    }

    // The rows that expect a call cover 21 different names. A new event changes this count, a
    // reminder to give it a row and a recorder callback as well.
    void allNamesCovered() { QCOMPARE(BaseEventsDataProvider::eventNames().size(), 21); }

    void orderAndRemoval()
    {
        BaseEventsDataProvider provider;
        QStringList calls;
        auto first = recorder(calls, QStringLiteral("1:"));
        auto second = recorder(calls, QStringLiteral("2:"));
        auto third = recorder(calls, QStringLiteral("3:"));
        // The first listener removes the second and adds a fourth while the frame is delivered.
        auto fourth = recorder(calls, QStringLiteral("4:"));
        // Replaces the recorder's own callback, so the line has to be written here by hand. The
        // references are to locals that live until the test ends.
        first->onAutoDndNotification = [&] {
            calls << QStringLiteral("1:onAutoDndNotification");
            // The second listener has not had its turn yet; removed now, it must be passed over
            // within this same delivery.
            provider.removeListener(second);
            // An addition during delivery takes effect with the next frame, so no "4:" line is
            // expected yet.
            provider.addListener(fourth);
        };
        provider.addListener(first);
        provider.addListener(second);
        provider.addListener(third);
        provider.onData(R"({"event":"autoDndNotification"})");
        QCOMPARE(calls, (QStringList { "1:onAutoDndNotification", "3:onAutoDndNotification" }));
        calls.clear();
        // Goes back to plain recording. With the old callback the second frame would add the
        // fourth listener again.
        first->onAutoDndNotification = [&] { calls << QStringLiteral("1:onAutoDndNotification"); };
        provider.onData(R"({"event":"autoDndNotification"})");
        // The survivors keep their order and the newcomer comes last.
        QCOMPARE(calls,
            (QStringList {
                "1:onAutoDndNotification", "3:onAutoDndNotification", "4:onAutoDndNotification" }));
    }

    void throwingListenerDoesNotStopOthers()
    {
        BaseEventsDataProvider provider;
        QStringList calls;
        auto bad = std::make_shared<EventsListener>();
        bad->onAutoDndNotification = [] { throw std::runtime_error("listener failed"); };
        // Added first, so its exception is thrown before the recorder's turn and would cut the
        // recorder off if it ended the loop.
        provider.addListener(bad);
        provider.addListener(recorder(calls));
        // The exception must not leave onData() either, or the test itself would fail here.
        provider.onData(R"({"event":"autoDndNotification"})");
        QCOMPARE(calls, QStringList { "onAutoDndNotification" });
    }

    void removeFirstOccurrenceAndAll()
    {
        BaseEventsDataProvider provider;
        QStringList calls;
        auto l = recorder(calls);
        provider.addListener(l);
        // The same listener may be registered twice and then counts twice.
        provider.addListener(l);
        // A null listener is ignored, so the count below is 2, not 3.
        provider.addListener(nullptr);
        QCOMPARE(provider.listenerCount(), 2);
        // Takes away one of the two registrations, leaving the other in place.
        provider.removeListener(l);
        QCOMPARE(provider.listenerCount(), 1);
        provider.removeAllListeners();
        provider.onData(R"({"event":"autoDndNotification"})");
        // The list is still empty after a known event, so the remaining registration went with
        // removeAllListeners().
        QVERIFY(calls.isEmpty());
    }
};

QTEST_MAIN(TestEvents)
#include "tst_events.moc"
