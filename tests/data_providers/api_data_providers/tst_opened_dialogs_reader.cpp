// The one-pass reader of the open-dialogues answer: for the plain form it makes the same
// records as the general reader (parsed answer, then MessengerAPIDataProvider's reading);
// for anything else it gives nothing, so that the general reader reports or skips what is
// wrong. Bad text never crashes it.

#include "api/api_json_parser.h"
#include "data_providers/api_data_providers/messenger_api_data_provider.h"
#include "data_providers/api_data_providers/opened_dialogs_reader.h"

#include <QTest>

using namespace qv;

namespace {

/// A dialogue as the service lists it; `changes` replaces or adds members.
Json dialogue(int index, const Json &changes = Json::object())
{
    // The number keeps the index readable in results: dialogue(2) has the id "d-1002" and the chat
    // id "ext-d-1002".
    const std::string id = "d-" + std::to_string(1000 + index);
    // A higher index means an earlier time, by 60 seconds a step, and the unread count equals the
    // index, so dialogues in one list can be told apart.
    Json json { { "id", id }, { "external_chat_id", "ext-" + id }, { "userName", "client" },
        { "integrationName", "telegram" }, { "googleClientId", "GA1.1.7" }, { "fio", "Марта Коваленко" },
        { "phone", "+380441230007" }, { "lastMessage", "Дякую!" }, { "lastMessageMediaType", nullptr },
        { "direction", "1" }, { "transferredByFio", nullptr },
        { "lastMessageTime", 1'765'000'000 - index * 60 }, { "unreadCount", index } };
    // A change can set or add a member but not take one away; the row for a missing id erases it
    // from the finished object instead.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        json[it.key()] = it.value();
    return json;
}

QByteArray answerOf(const Json &result)
{
    // The text goes through dump(), so it is well-formed JSON; rows that need broken text, a
    // repeated member or a raw escape write their bytes by hand.
    return QByteArray::fromStdString(
        Json { { "id", "1" }, { "jsonrpc", "2.0" }, { "result", result } }.dump());
}

QByteArray listOf(std::initializer_list<Json> dialogues)
{
    return answerOf(Json(dialogues));
}

/// What the one-pass reader makes of the answer, or nothing.
std::optional<QList<MessengerDialog>> fastReading(QByteArrayView text)
{
    // Both the malformed and the merely unusual answer come back as nothing, which differs from an
    // empty list: {"result":[]} gives a list of size 0. The counts of listed and skipped entries
    // are dropped here, so tests that need them call the reader directly.
    std::optional<OpenedDialogsAnswer> answer
        = readOpenedDialogsAnswer(text, MessengerAPIDataProvider::mostOpenedDialogs);
    if (!answer)
        return std::nullopt;
    return std::move(answer->dialogs);
}

/// What the general reader makes of the answer, or nothing when it fails.
std::optional<QList<MessengerDialog>> generalReading(const QByteArray &text)
{
    // Text that does not parse, an answer without "result" and a result the provider refuses all
    // end in the catch, so a test sees one kind of failure.
    try {
        const Json answer = ApiJsonParser::parse(text);
        return MessengerAPIDataProvider::readOpenedDialogs(answer.at("result"));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

// Qt Test runs each test slot once for each row of its _data slot. The rows are sorted by what the
// one-pass reader must do: take the answer whole, take it with single entries read the general
// way, or decline it.
class TstOpenedDialogsReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plainForm_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("three") << listOf({ dialogue(0), dialogue(1), dialogue(2) }) << 3;
        QTest::newRow("none") << answerOf(Json::array()) << 0;
        // A null "error" counts as no error, so the answer is still taken; otherForms_data has the
        // counterpart, where an error object beside a good result makes the reader decline.
        QTest::newRow("null error beside the result") << QByteArray::fromStdString(
            Json { { "error", nullptr }, { "result", Json::array({ dialogue(0) }) } }.dump())
                                                      << 1;
        // Text, whole number, null, boolean and an unknown word are all accepted for the
        // direction. The row fixes only the count; what each form means is settled by comparing
        // with the general reader.
        QTest::newRow("direction forms")
            << listOf({ dialogue(0, { { "direction", "0" } }), dialogue(1, { { "direction", 0 } }),
                   dialogue(2, { { "direction", 1 } }), dialogue(3, { { "direction", nullptr } }),
                   dialogue(4, { { "direction", true } }), dialogue(5, { { "direction", "manager" } }) })
            << 6;
        QTest::newRow("optional fields missing or null")
            << listOf({ dialogue(0, { { "lastMessage", "" } }), dialogue(1, { { "lastMessage", nullptr } }),
                   dialogue(2, { { "lastMessageTime", nullptr }, { "unreadCount", nullptr } }),
                   dialogue(3, { { "lastMessageMediaType", "image" }, { "transferredByFio", "Ivan" } }) })
            << 4;
        // Members the reader does not read are passed over, however nested.
        QTest::newRow("unknown members")
            << QByteArray::fromStdString(Json { { "meta", { { "a", Json::array({ 1, { { "b", 2 } } }) } } },
                   { "result",
                       Json::array({ dialogue(0,
                           { { "extra", { { "x", Json::array({ 1.5, "y" }) } } }, { "flag", false },
                               { "n", 2.5 } }) }) },
                   { "id", 7 } }.dump())
            << 1;
        // A member named twice counts with its last value, as in the parsed answer.
        QTest::newRow("member twice")
            << QByteArray(R"({"result":[{"id":"d-1","id":"d-2","external_chat_id":"e","userName":"u",)"
                          R"("integrationName":"viber","googleClientId":"g","fio":"","phone":"1",)"
                          R"("unreadCount":5,"unreadCount":null,"lastMessage":"a","lastMessage":null}]})")
            << 1;
        QTest::newRow("escapes and white space") << QByteArray(
            " {\"result\" : [ {\"id\":\"d-\\u0031\\\"\",\"external_chat_id\":\"e\",\"userName\":\"u\","
            "\"integrationName\":\"chat\",\"googleClientId\":\"g\",\"fio\":\"\\ud83d\\ude00\","
            "\"phone\":\"1\"} ] } \n") << 1;
    }

    void plainForm()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, count);
        const std::optional<QList<MessengerDialog>> read = fastReading(text);
        // Checked before any use of the value: QVERIFY leaves the function on failure, so the
        // optional is not dereferenced when empty.
        QVERIFY(read);
        QCOMPARE(read->size(), count);
        const std::optional<QList<MessengerDialog>> general = generalReading(text);
        QVERIFY(general);
        // Compares whole records in order, so a field read differently or a list not reversed
        // fails here even where the count agrees.
        QCOMPARE(*read, *general);
        // The local form of the times, as the list shows them.
        for (const MessengerDialog &dialog : *read) {
            // QDateTime's equality compares the instant and not the offset it is expressed in, so
            // a time left in UTC could pass the comparison above. Dialogues without a time are
            // passed over.
            if (dialog.lastMessageTime())
                QCOMPARE(dialog.lastMessageTime()->offsetFromUtc(),
                    dialog.lastMessageTime()->toLocalTime().offsetFromUtc());
        }
    }

    // Newest activity first: the reverse of the service's order.
    void newestFirst()
    {
        const auto read = fastReading(listOf({ dialogue(0), dialogue(1), dialogue(2) }));
        QVERIFY(read);
        // The order comes from the position in the answer, not from the times: d-1002 was listed
        // last and comes first, though its last message is 120 seconds older than that of d-1000.
        QCOMPARE(read->first().id(), QStringLiteral("d-1002"));
        QCOMPARE(read->last().id(), QStringLiteral("d-1000"));
        QCOMPARE(read->last().fio(), QStringLiteral("Марта Коваленко"));
        QCOMPARE(read->last().direction(), MessengerDialogChatMessageDirection::fromClient);
        QCOMPARE(read->at(1).unreadCount(), 1);
    }

    // An entry the reader cannot take as it passes (one bad entry among thousands, say) is
    // read on its own the general way, and the rest of the list is not read again: the
    // outcome is the general reader's, bad entries skipped and counted.
    void entriesReadOnTheirOwn_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("item not an object") << answerOf(Json::array({ dialogue(0), 5 }));
        // With the entry at 2500 skipped, the expected outcome is 5000 listed, 1 skipped and 4999
        // dialogues read, the others keeping their order.
        QTest::newRow("one bad entry among thousands") << [] {
            Json list = Json::array();
            for (int i = 0; i < 5000; ++i)
                list.push_back(i == 2500 ? dialogue(i, { { "phone", nullptr } }) : dialogue(i));
            return answerOf(list);
        }();
        QTest::newRow("item a list") << answerOf(Json::array({ Json::array() }));
        QTest::newRow("id missing") << listOf({ dialogue(0), [] {
                                                   Json d = dialogue(1);
                                                   d.erase("id");
                                                   return d;
                                               }() });
        QTest::newRow("id a number") << listOf({ dialogue(0, { { "id", 5 } }) });
        QTest::newRow("phone null") << listOf({ dialogue(0, { { "phone", nullptr } }) });
        QTest::newRow("fio an object") << listOf({ dialogue(0, { { "fio", { { "a", 1 } } } }) });
        QTest::newRow("unread count a text") << listOf({ dialogue(0, { { "unreadCount", "3" } }) });
        QTest::newRow("unread count a real") << listOf({ dialogue(0, { { "unreadCount", 1.5 } }) });
        // The number is 2^64 - 1, which fits an unsigned 64-bit integer but no signed one, so a
        // reader that narrowed it unchecked would get a wrong count.
        QTest::newRow("unread count too large") << QByteArray(
            R"({"result":[{"id":"d","external_chat_id":"e","userName":"u","integrationName":"i",)"
            R"("googleClientId":"g","fio":"f","phone":"p","unreadCount":18446744073709551615}]})");
        // Taken as seconds, this value times 1000 no longer fits a qint64, so the conversion to
        // milliseconds has to be guarded.
        QTest::newRow("time out of range")
            << listOf({ dialogue(0, { { "lastMessageTime", std::numeric_limits<qint64>::max() } }) });
        QTest::newRow("time a text") << listOf({ dialogue(0, { { "lastMessageTime", "1765000000" } }) });
        QTest::newRow("last message a number") << listOf({ dialogue(0, { { "lastMessage", 5 } }) });
        // 0.0 is a real, unlike the whole 0 of the plain form's "direction forms" row, so it
        // belongs with the entries read on their own.
        QTest::newRow("direction a real") << listOf({ dialogue(0, { { "direction", 0.0 } }) });
        QTest::newRow("direction a list") << listOf({ dialogue(0, { { "direction", Json::array() } }) });
    }

    void entriesReadOnTheirOwn()
    {
        QFETCH(QByteArray, text);
        const std::optional<OpenedDialogsAnswer> answer
            = readOpenedDialogsAnswer(text, MessengerAPIDataProvider::mostOpenedDialogs);
        // A bad entry must not make the reader decline the whole answer; that is the difference
        // from otherForms.
        QVERIFY(answer);
        const std::optional<QList<MessengerDialog>> general = generalReading(text);
        QVERIFY(general);
        QCOMPARE(answer->dialogs, *general);
        // The parsed list supplies the number of elements before any were skipped, which the
        // general reader's result no longer shows.
        const Json listed = ApiJsonParser::parse(text).at("result");
        QCOMPARE(answer->listed, listed.size());
        // No row has to say whether its entry is skipped or read after all: the difference gives
        // it. For "item not an object" that is 2 listed less 1 read, so 1 skipped. This holds
        // while the lists stay below the bound, since a longer one would also lose entries to the
        // cut.
        QCOMPARE(answer->skipped, listed.size() - std::size_t(general->size()));
        // A reason is present exactly when something was skipped, so a clean list must leave it
        // empty.
        QCOMPARE(answer->firstSkipReason.isEmpty(), answer->skipped == 0);
    }

    // Anything but the plain form is left to the general reader.
    void otherForms_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("error answer") << QByteArray(R"({"id":"1","error":{"code":-32001,"message":"No"}})");
        QTest::newRow("error beside a result") << QByteArray::fromStdString(
            Json { { "result", Json::array({ dialogue(0) }) }, { "error", { { "code", 1 } } } }.dump());
        QTest::newRow("error as a text") << QByteArray(R"({"error":"down","result":[]})");
        QTest::newRow("no result") << QByteArray(R"({"id":"1","jsonrpc":"2.0"})");
        QTest::newRow("null result") << QByteArray(R"({"result":null})");
        QTest::newRow("list then null") << QByteArray(R"({"result":[],"result":null})");
        // A repeated "result" is declined even when both are the same, whereas a member repeated
        // inside a dialogue is accepted with its last value.
        QTest::newRow("result twice") << QByteArray(R"({"result":[],"result":[]})");
        QTest::newRow("result an object") << QByteArray(R"({"result":{"id":"d-1"}})");
        QTest::newRow("result a number") << QByteArray(R"({"result":5})");
        QTest::newRow("answer a list") << QByteArray(R"([{"result":[]}])");
        QTest::newRow("answer a text") << QByteArray(R"("result")");
        // Malformed text.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blank") << QByteArray("   ");
        // The first dialogue is complete but the list never closes, so what was read up to the cut
        // must not be returned as a shorter list.
        QTest::newRow("cut off") << listOf({ dialogue(0), dialogue(1) }).chopped(40);
        QTest::newRow("trailing text") << listOf({ dialogue(0) }) + "x";
        QTest::newRow("two answers") << answerOf(Json::array()) + answerOf(Json::array());
        QTest::newRow("not JSON") << QByteArray("<html>502 Bad Gateway</html>");
        QTest::newRow("bad UTF-8") << QByteArray("{\"result\":[{\"id\":\"\xff\xfe\"}]}");
        // The length is passed because the constructor would otherwise stop at the nul: 12 bytes
        // before it, the nul itself and the closing brace make 14.
        QTest::newRow("nul inside") << QByteArray("{\"result\":[]\0}", 14);
        // The brackets balance and the result is well-formed, so only the depth of 300 in a member
        // that is otherwise passed over can make the reader decline.
        QTest::newRow("too deep") << QByteArray("{\"meta\":") + QByteArray(300, '[') + QByteArray(300, ']')
                + QByteArray(",\"result\":[]}");
    }

    void otherForms()
    {
        QFETCH(QByteArray, text);
        // Tests for the absence of an answer, so returning an empty list for one of these texts
        // would fail too.
        QVERIFY(!fastReading(text));
    }
};

QTEST_GUILESS_MAIN(TstOpenedDialogsReader)
#include "tst_opened_dialogs_reader.moc"
