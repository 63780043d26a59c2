// The messenger provider against the local service: the wire form of all seventeen calls,
// the normal answers, empty and odd shapes, the error kinds, and the plain error of a
// failed transfer.
#include "api/api_endpoints.h"
#include "data_providers/api_data_providers/messenger_api_data_provider.h"
#include "support/domain_api_support.h"

#include <QTcpServer>
#include <QTest>
#include <QUrl>

using namespace qv;
using namespace qv::test;

// Runs messenger provider calls as table rows and checks both what comes back and the one request
// the service recorded. A row's call name, such as getMessages:older, drives two lookups that have
// to agree: wireOf gives the expected request, and invoke makes the real call with matching
// arguments. calls puts the row's fault on the service, runs invoke to its end, then reads the
// recorded request. The service is one shared fixture, started once and reset before each row, so
// that faults and recorded calls stay with their row. Registering Json as a metatype lets it be a
// data column.
Q_DECLARE_METATYPE(qv::Json)

namespace {

// These ids have to exist in the data the service starts with, and wireOf repeats them as plain
// literals. A change here needs the same change there, or the request bodies stop matching.
const QString kManager = QStringLiteral("vesk-agent-7");
const QString kOtherManager = QStringLiteral("vesk-5003");
const QString kDialog = QStringLiteral("d-1001");

/// What one call sends: its method, endpoint path and params, in order.
struct Wire
{
    // The name on the wire, which may differ from the provider's own: getTemplates goes out as
    // getProjectTemplates. A plain pointer is enough because wireOf fills it from string literals,
    // which live for the whole run. An empty name marks an unknown call.
    const char *method;
    const char *path;
    // Compared by its dump, so a null member counts: a messageId of null and no messageId at all
    // are different requests.
    Json params;
};

// Finds the expected request by the text of the call. The part before the colon is the operation
// and the part after it a variant. A variant with params of its own is tested by full text ahead
// of its base name; with the order swapped, getMessages:older would match getMessages and expect a
// null messageId.
Wire wireOf(const QString &call)
{
    // section takes the text up to the first colon: transferDialog:self gives transferDialog, and
    // a name without a colon comes back whole.
    const QString base = call.section(u':', 0, 0);
    const std::string vesk = "/vesk/jsonrpc";
    if (base == u"getOpenedDialogsByManager")
        return { "getOpenedDialogsByManager", "/vesk/jsonrpc", { { "managerId", "vesk-agent-7" } } };
    // The wire name spells WithOut with a capital O, unlike the provider's method. The fault and
    // the recorded call are both looked up by this spelling.
    if (base == u"getDialogsWithoutManager")
        return { "getDialogsWithOutManager", "/vesk/jsonrpc", { { "managerId", "vesk-agent-7" } } };
    // The first three params come from the arguments in invoke. autoresponse and activeOnly aren't
    // passed there, so the provider has to supply them itself.
    if (base == u"getTemplates")
        return { "getProjectTemplates", "/vesk/jsonrpc",
            { { "projectId", 101 }, { "employeeId", 42 }, { "departmentId", Json::array({ 1, 2 }) },
                { "autoresponse", false }, { "activeOnly", true } } };
    if (base == u"requestContactDetails")
        return { "requestNeedIntroduce", "/vesk/jsonrpc",
            { { "managerId", "vesk-agent-7" }, { "dialogId", "d-1001" } } };
    // Goes to the backend endpoint, not the vesk one. The clientId that invoke passes as nullopt
    // is expected as an explicit null, and type is not among invoke's arguments, so the provider
    // adds it.
    if (base == u"fillUpMessengerData")
        return { "fillUpMessengerData", "/backend/jsonrpc",
            { { "fio", "Marta Kovalenko" }, { "userName", "marta_k" }, { "phone", "+380441230007" },
                { "type", "messenger" }, { "projectId", 101 }, { "messengerName", "telegram" },
                { "staffId", 5001 }, { "clientId", nullptr } } };
    if (base == u"requestPhoneNumber")
        return { "requestPhoneNumber", "/vesk/jsonrpc",
            { { "managerId", "vesk-agent-7" }, { "dialogId", "d-1001" },
                { "text", "Your number, please" } } };
    if (base == u"getMediaUploadUrl")
        return { "getMediaUploadUrl", "/vesk/jsonrpc",
            { { "managerId", "vesk-agent-7" }, { "dialogId", "d-1001" } } };
    if (base == u"sendMessage")
        return { "sendMessage", "/vesk/jsonrpc",
            { { "managerId", "vesk-agent-7" }, { "dialogId", "d-1001" }, { "msg", "Hello & welcome" },
                { "dialogSessionId", "s-d-1001" } } };
    // The message to page back from is sent as text, not as a number. The limit isn't an argument
    // of getMessages, so 25 is the provider's own page size.
    if (call == u"getMessages:older")
        return { "getClientHistoryMessages", "/vesk/jsonrpc",
            { { "dialogId", "d-1001" }, { "messageId", "100035" }, { "limit", 25 } } };
    if (base == u"getMessages")
        return { "getClientHistoryMessages", "/vesk/jsonrpc",
            { { "dialogId", "d-1001" }, { "messageId", nullptr }, { "limit", 25 } } };
    if (base == u"getExternalClientIdByDialogId")
        return { "getExternalClientIdByDialogId", "/vesk/jsonrpc", { { "dialogId", "d-1001" } } };
    if (base == u"initiateNewDialogByManager")
        return { "initiateNewDialogByManager", "/vesk/jsonrpc",
            { { "managerId", "vesk-agent-7" }, { "externalClientId", "ext-d-1003" },
                { "text", "Hello again" } } };
    if (base == u"closeDialog")
        return { "closeDialog", "/vesk/jsonrpc",
            { { "managerId", "vesk-agent-7" }, { "dialogId", "d-1001" } } };
    // Sender and receiver are the same manager. The service refuses this by itself, so the row
    // needs no fault.
    if (call == u"transferDialog:self")
        return { "transferDialog", "/vesk/jsonrpc",
            { { "projectId", 101 }, { "dialogId", "d-1001" }, { "fromManagerId", "vesk-agent-7" },
                { "toManagerId", "vesk-agent-7" }, { "message", "Over to you" } } };
    if (base == u"transferDialog")
        return { "transferDialog", "/vesk/jsonrpc",
            { { "projectId", 101 }, { "dialogId", "d-1001" }, { "fromManagerId", "vesk-agent-7" },
                { "toManagerId", "vesk-5003" }, { "message", "Over to you" } } };
    if (base == u"assignFreeDialogToManager")
        return { "assignFreeDialogToManager", "/vesk/jsonrpc", { { "managerId", "vesk-agent-7" } } };
    // The unusable number is expected on the wire unchanged: the provider passes it on and the
    // refusal comes from the service.
    if (call == u"initiateSmsDialog:badTo")
        return { "initiateNewSmsDialogByManager", "/vesk/jsonrpc",
            { { "projectId", 101 }, { "managerId", "vesk-agent-7" }, { "from", "+380441110000" },
                { "to", "call me" }, { "text", "Your order is ready" }, { "transport", "telnyx" } } };
    if (base == u"initiateSmsDialog")
        return { "initiateNewSmsDialogByManager", "/vesk/jsonrpc",
            { { "projectId", 101 }, { "managerId", "vesk-agent-7" }, { "from", "+380441110000" },
                { "to", "+380501234567" }, { "text", "Your order is ready" }, { "transport", "telnyx" } } };
    if (base == u"getNumbersForSms")
        return { "getNumbersForSms", "/backend/jsonrpc",
            { { "projectId", 101 }, { "managerId", "vesk-agent-7" } } };
    // The params name just the project and say nothing of SMS, so picking the SMS providers out of
    // the answer is the provider's work.
    if (base == u"getActiveSMSIntegrations")
        return { "getActiveIntegrations", "/vesk/jsonrpc", { { "projectId", 101 } } };
    // The base name here is getOpenedDialogs, which none of the tests above match, so this variant
    // can stand last. The manager is expected as null, not left out.
    if (call == u"getOpenedDialogs:nullManager")
        return { "getOpenedDialogsByManager", "/vesk/jsonrpc", { { "managerId", nullptr } } };
    // The empty method stands for an unknown call; calls stops on it before anything is sent.
    return { "", "", Json() };
}

// Starts from Json::array and not from a default Json, so an empty list dumps as [] and not as
// null. The rows without ids expect [] and would fail otherwise.
Json idsOf(const QStringList &ids)
{
    Json out = Json::array();
    for (const auto &id : ids)
        out.push_back(toStdString(id));
    return out;
}

/// Makes one call with the standard arguments and sums its value up as JSON.
Json summary(const DialogTemplateResponse &templates)
{
    // Templates are reduced to their ids in the provider's order, so a row checks which ones came
    // and how they are sorted, but not their other fields.
    QStringList ids;
    for (const auto &item : templates.templates())
        ids << item.id();
    return Json { { "templates", idsOf(ids) }, { "languages", idsOf(templates.languagesList()) } };
}

// Reduces a page to its size, its two end ids and the number of messages with media. The newest
// message comes first, so "last" is the oldest one shown and the id to page on from.
Json summary(const MessengerDialogChat &chat)
{
    int withMedia = 0;
    for (const auto &message : chat.messages())
        withMedia += message.media() ? 1 : 0;
    // first() and last() need a list with something in it, so an empty page gives empty ids
    // instead.
    const bool empty = chat.messages().isEmpty();
    return Json { { "dialogId", toStdString(chat.dialogId()) }, { "count", chat.messages().size() },
        { "first", empty ? std::string() : toStdString(chat.messages().first().id()) },
        { "last", empty ? std::string() : toStdString(chat.messages().last().id()) }, { "media", withMedia },
        { "isLast", chat.isLastMessages() } };
}

// Has to equal the departmentId list that wireOf expects for getTemplates.
QList<qint64> departments()
{
    return { 1, 2 };
}

// Compares the whole text, with case. invoke passes the full call when it picks a variant and the
// base name when it picks an operation.
bool is(const QString &call, const char *name)
{
    return call == QLatin1String(name);
}

// Makes the call a row names and turns its result into Json, so that different result types fit
// one expected column. The text is taken by value because the coroutine then keeps its own copy
// across each co_await; the provider is a reference and has to outlive the task. Errors from the
// provider aren't caught here and go on to whoever runs the task.
QCoro::Task<Json> invoke(MessengerAPIDataProvider &p, QString call)
{
    const QString base = call.section(u':', 0, 0);
    // Passes no manager at all. The row expects an error from the service, so the count below is
    // reached only if the call succeeds against expectation.
    if (is(call, "getOpenedDialogs:nullManager")) {
        const auto dialogs = co_await p.getOpenedDialogsByManager(std::nullopt);
        co_return Json(dialogs.size());
    }
    if (is(base, "getOpenedDialogsByManager")) {
        QStringList ids;
        const auto list = co_await p.getOpenedDialogsByManager(kManager);
        for (const auto &dialog : list)
            ids << dialog.id();
        co_return idsOf(ids);
    }
    // The result is a plain count. Parentheses are used because braces could wrap the value in a
    // one-element array.
    if (is(base, "getDialogsWithoutManager"))
        co_return Json(co_await p.getDialogsWithoutManager(kManager));
    if (is(base, "getTemplates")) {
        co_return summary(co_await p.getTemplates(101, 42, departments()));
    }
    if (is(base, "requestContactDetails"))
        co_return Json(co_await p.requestContactDetails(kManager, kDialog));
    if (is(base, "fillUpMessengerData")) {
        const auto text = co_await p.fillUpMessengerData(QString::fromUtf8("Marta Kovalenko"),
            QString::fromUtf8("marta_k"), QString::fromUtf8("+380441230007"), QString::fromUtf8("telegram"),
            101, 5001, std::nullopt);
        // A missing text becomes a Json null. The "messenger data null" row expects that with no
        // failure, as nullopt is a normal answer for this call.
        co_return text ? Json(toStdString(*text)) : Json();
    }
    if (is(base, "requestPhoneNumber"))
        co_return Json(
            co_await p.requestPhoneNumber(kManager, kDialog, QString::fromUtf8("Your number, please")));
    if (is(base, "getMediaUploadUrl")) {
        // The last segment is a fresh upload id: only the address up to it is compared.
        const QUrl url(co_await p.getMediaUploadUrl(kManager, kDialog));
        // For a path such as /storage/upload/d-1001/x, the sections 0 to -2 leave
        // /storage/upload/d-1001.
        co_return Json(toStdString(url.path().section(u'/', 0, -2)));
    }
    if (is(base, "sendMessage"))
        co_return Json(co_await p.sendMessage(
            kManager, kDialog, QString::fromUtf8("Hello & welcome"), QString::fromUtf8("s-d-1001")));
    if (is(base, "getMessages")) {
        // nullopt asks for the newest page, an id for the messages older than that one.
        const std::optional<QString> from = is(call, "getMessages:older")
            ? std::optional<QString>(QString::fromLatin1("100035"))
            : std::nullopt;
        co_return summary(co_await p.getMessages(kDialog, from));
    }
    if (is(base, "getExternalClientIdByDialogId"))
        co_return Json(toStdString(co_await p.getExternalClientIdByDialogId(kDialog)));
    if (is(base, "initiateNewDialogByManager"))
        co_return Json(co_await p.initiateNewDialogByManager(
            QString::fromUtf8("ext-d-1003"), kManager, QString::fromUtf8("Hello again")));
    if (is(base, "closeDialog"))
        co_return Json(co_await p.closeDialog(kManager, kDialog));
    if (is(base, "transferDialog")) {
        // Arguments are made before the await: GCC mishandles conditional temporaries in it.
        const QString to = is(call, "transferDialog:self") ? kManager : kOtherManager;
        const bool done
            = co_await p.transferDialog(kDialog, kManager, QString::fromUtf8("Over to you"), 101, to);
        co_return Json(done);
    }
    if (is(base, "assignFreeDialogToManager"))
        co_return Json(toStdString(co_await p.assignFreeDialogToManager(kManager)));
    if (is(base, "initiateSmsDialog")) {
        // The target changes with the variant and has to equal the "to" value that wireOf gives
        // for the same call.
        const QString to
            = QString::fromUtf8(is(call, "initiateSmsDialog:badTo") ? "call me" : "+380501234567");
        const QString id = co_await p.initiateSmsDialog(101, kManager, QString::fromUtf8("+380441110000"), to,
            QString::fromUtf8("Your order is ready"), QString::fromUtf8("telnyx"));
        co_return Json(toStdString(id));
    }
    if (is(base, "getNumbersForSms")) {
        QStringList ids;
        const auto list = co_await p.getNumbersForSms(101, kManager);
        for (const auto &number : list)
            ids << number.nAlias();
        co_return idsOf(ids);
    }
    if (is(base, "getActiveSMSIntegrations")) {
        QStringList ids;
        const auto list = co_await p.getActiveSMSIntegrations(101);
        for (const auto &integration : list)
            ids << integration.integrationName();
        co_return idsOf(ids);
    }
    // calls looks the name up in wireOf first, so coming here means that a call was added to
    // wireOf but not to this function.
    throw std::logic_error("no such call in the test");
}

// A dialogue with text in each field, which is enough for the reader to accept it. Rows tell such
// dialogues apart by id alone.
Json dialogJson(const char *id)
{
    return Json { { "id", id }, { "external_chat_id", "x" }, { "userName", "" },
        { "integrationName", "viber" }, { "googleClientId", "" }, { "fio", "" }, { "phone", "" } };
}

// Wraps a value as the result member of an answer. The double braces make an object with one
// member; single braces would make the array ["result", value].
Json result(Json value)
{
    return Json { { "result", std::move(value) } };
}

// Makes the service answer with a JSON-RPC error. The error object is passed on as given, so a row
// can leave out the message or use a code of the wrong type.
Json rpcError(Json error)
{
    return Json { { "rpcError", std::move(error) } };
}

} // namespace

class TestDomainApiMessenger : public QObject
{
    Q_OBJECT

    LocalServiceFixture m_service;

    /// The failure as "Kind", "ErrorResponse:message#code" or "plain:text"; empty on success.
    static QString failureText(const DomainOutcome<Json> &out)
    {
        // failure already holds the kind and the message, and the code is added when there is one:
        // "ErrorResponse:Dialog is closed" with -32000 becomes "ErrorResponse:Dialog is
        // closed#-32000".
        QString text = out.failure;
        if (out.code)
            text += u'#' + QString::number(*out.code);
        return text;
    }

private Q_SLOTS:
    // Runs once. If the service doesn't start, Qt Test leaves out the test functions and prints
    // the fixture's error text.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.errorText())); }
    // Qt Test runs init before each data row, not just before each function. calls depends on it:
    // it wants exactly one recorded call for a wire method, and several rows share a method.
    void init() { QVERIFY(m_service.reset()); }
    void cleanupTestCase() { m_service.stop(); }

    // A null fault lets the service answer by itself. When failure is set, expected isn't looked
    // at and is left null; when failure is empty, a null expected really means a null value.
    void calls_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<Json>("fault");
        QTest::addColumn<Json>("expected");
        QTest::addColumn<QString>("failure");

        // Ids 100035 to 100059 are 25 messages, a full page by the limit, yet 24 are shown,
        // because one is a system message and is left out.
        const Json newestPage { { "dialogId", "d-1001" }, { "count", 24 }, { "first", "100059" },
            { "last", "100035" }, { "media", 6 }, { "isLast", false } };
        // The next 25 ids are 100034 to 100010, of which 23 are shown. That is below the limit and
        // the page still isn't the last one, so the number of messages shown can't serve to detect
        // the end.
        const Json olderPage { { "dialogId", "d-1001" }, { "count", 23 }, { "first", "100033" },
            { "last", "100010" }, { "media", 6 }, { "isLast", false } };
        const Json noTemplates { { "templates", Json::array() }, { "languages", Json::array() } };

        // Normal answers of the local service, one per operation.
        QTest::newRow("opened dialogues, last listed first")
            << "getOpenedDialogsByManager" << Json()
            << Json::array({ "d-1001", "d-1002", "d-1003", "d-1004" }) << QString();
        QTest::newRow("queue without manager")
            << "getDialogsWithoutManager" << Json() << Json(3) << QString();
        // The inner lists become arrays and not objects, because their elements are plain texts
        // and not name and value pairs.
        QTest::newRow("templates") << "getTemplates" << Json()
                                   << Json { { "templates", { "t-1", "t-2" } },
                                          { "languages", { "en", "uk" } } }
                                   << QString();
        QTest::newRow("contact details asked")
            << "requestContactDetails" << Json() << Json(true) << QString();
        QTest::newRow("messenger data saved")
            << "fillUpMessengerData" << Json() << Json("Client data saved") << QString();
        QTest::newRow("phone number asked") << "requestPhoneNumber" << Json() << Json(true) << QString();
        QTest::newRow("upload address")
            << "getMediaUploadUrl" << Json() << Json("/storage/upload/d-1001") << QString();
        QTest::newRow("message sent") << "sendMessage" << Json() << Json(true) << QString();
        QTest::newRow("newest history page") << "getMessages" << Json() << newestPage << QString();
        QTest::newRow("older history page") << "getMessages:older" << Json() << olderPage << QString();
        QTest::newRow("external client id")
            << "getExternalClientIdByDialogId" << Json() << Json("ext-d-1001") << QString();
        QTest::newRow("new dialogue") << "initiateNewDialogByManager" << Json() << Json(true) << QString();
        QTest::newRow("dialogue closed") << "closeDialog" << Json() << Json(true) << QString();
        QTest::newRow("dialogue transferred") << "transferDialog" << Json() << Json(true) << QString();
        QTest::newRow("free dialogue assigned")
            << "assignFreeDialogToManager" << Json() << Json("d-1005") << QString();
        // The returned id contains the target number, so the row also shows that the number
        // arrived whole.
        QTest::newRow("SMS dialogue")
            << "initiateSmsDialog" << Json() << Json("sms-+380501234567") << QString();
        QTest::newRow("SMS numbers in answer order")
            << "getNumbersForSms" << Json() << Json::array({ "+380441110000", "+493012340000" }) << QString();
        QTest::newRow("only enabled SMS providers")
            << "getActiveSMSIntegrations" << Json() << Json::array({ "telnyx", "turbosms" }) << QString();

        // Empty and odd shapes.
        QTest::newRow("no open dialogues")
            << "getOpenedDialogsByManager" << result(Json::array()) << Json::array() << QString();
        // The entry with a number for its id is dropped, and the other two come back in reverse:
        // A, bad, C gives C, A. One bad dialogue doesn't fail the list, while an answer that isn't
        // a list does.
        QTest::newRow("bad dialogue skipped")
            << "getOpenedDialogsByManager"
            << result(Json::array({ dialogJson("A"), Json { { "id", 5 } }, dialogJson("C") }))
            << Json::array({ "C", "A" }) << QString();
        QTest::newRow("dialogues not a list")
            << "getOpenedDialogsByManager" << result(Json::object()) << Json() << "UnableToProcess";
        QTest::newRow("queue count as text")
            << "getDialogsWithoutManager" << result("3") << Json() << "UnableToProcess";
        // The count has to be a whole number: 2.5 is not rounded, just as the text "3" in the row
        // before is not converted.
        QTest::newRow("queue count fraction")
            << "getDialogsWithoutManager" << result(2.5) << Json() << "UnableToProcess";
        QTest::newRow("templates null") << "getTemplates" << result(nullptr) << noTemplates << QString();
        QTest::newRow("templates empty object")
            << "getTemplates" << result(Json::object()) << noTemplates << QString();
        // An empty list counts as no templates, like null or an empty object. A list with
        // something in it is an error, as the next row shows.
        QTest::newRow("templates empty list")
            << "getTemplates" << result(Json::array()) << noTemplates << QString();
        QTest::newRow("templates non-empty list")
            << "getTemplates" << result(Json::array({ 1 })) << Json() << "UnableToProcess";
        // The yes/no calls in these rows need a real boolean: false is a normal answer, but null
        // and the text "true" are errors. initiateNewDialogByManager follows another rule further
        // down.
        QTest::newRow("yes/no null") << "requestContactDetails" << result(nullptr) << Json()
                                     << "UnableToProcess";
        QTest::newRow("yes/no as text") << "closeDialog" << result("true") << Json() << "UnableToProcess";
        QTest::newRow("yes/no false") << "sendMessage" << result(false) << Json(false) << QString();
        QTest::newRow("messenger data null")
            << "fillUpMessengerData" << result(nullptr) << Json() << QString();
        QTest::newRow("messenger data number")
            << "fillUpMessengerData" << result(5) << Json() << "UnableToProcess";
        QTest::newRow("upload address not text")
            << "getMediaUploadUrl" << result(Json { { "url", 5 } }) << Json() << "UnableToProcess";
        // For this call a null result gives a different kind from a result of the wrong type,
        // which is UnableToProcess in the row before.
        QTest::newRow("upload address missing result")
            << "getMediaUploadUrl" << result(nullptr) << Json() << "UnexpectedError";
        QTest::newRow("history not an object")
            << "getMessages" << result(Json::array()) << Json() << "UnableToProcess";
        // A number is accepted and turned into text, so 42 gives "42".
        QTest::newRow("external id number")
            << "getExternalClientIdByDialogId" << result(Json { { "externalClientId", 42 } }) << Json("42")
            << QString();
        // A text result is the id itself and comes back without JSON quotes.
        QTest::newRow("external id bare text")
            << "getExternalClientIdByDialogId" << result("ext-77") << Json("ext-77") << QString();
        QTest::newRow("external id null")
            << "getExternalClientIdByDialogId" << result(nullptr) << Json() << "UnexpectedError";
        // Any result that is there but holds no id is taken whole, in its text form.
        QTest::newRow("external id null member")
            << "getExternalClientIdByDialogId" << result(Json { { "externalClientId", nullptr } })
            << Json(R"({"externalClientId":null})") << QString();
        QTest::newRow("external id list")
            << "getExternalClientIdByDialogId" << result(Json::array({ "ext-1", 2 }))
            << Json(R"(["ext-1",2])") << QString();
        QTest::newRow("external id flag")
            << "getExternalClientIdByDialogId" << result(false) << Json("false") << QString();
        // The member is there and isn't null, so the member alone is dumped and not the whole
        // result: the id becomes {"id":7}.
        QTest::newRow("external id object member")
            << "getExternalClientIdByDialogId" << result(Json { { "externalClientId", { { "id", 7 } } } })
            << Json(R"({"id":7})") << QString();
        QTest::newRow("external id empty text")
            << "getExternalClientIdByDialogId" << result("") << Json("") << QString();
        // For this call the text "true" and the number 1 both mean no, and neither raises an
        // error.
        QTest::newRow("new dialogue text true is no")
            << "initiateNewDialogByManager" << result("true") << Json(false) << QString();
        QTest::newRow("new dialogue 1 is no")
            << "initiateNewDialogByManager" << result(1) << Json(false) << QString();
        QTest::newRow("assigned id not text")
            << "assignFreeDialogToManager" << result(Json { { "dialogId", 7 } }) << Json()
            << "UnableToProcess";
        QTest::newRow("SMS numbers, bad one skipped")
            << "getNumbersForSms"
            << result(Json::array({ { { "n_alias", "+1" }, { "integration", "telnyx" },
                                        { "is_own_number", true }, { "is_free_number", false } },
                   { { "n_alias", 5 } } }))
            << Json::array({ "+1" }) << QString();
        // Just the first of the six entries passes. The others drop out, in turn, for a capital
        // letter, for isEnabled being false, for a name not accepted as an SMS provider, for a
        // name that isn't text, and for isEnabled given as text.
        QTest::newRow("SMS providers by exact name")
            << "getActiveSMSIntegrations"
            << result(Json::array(
                   { { { "integrationName", "telnyx" }, { "botName", "a" }, { "isEnabled", true } },
                       { { "integrationName", "Telnyx" }, { "botName", "b" }, { "isEnabled", true } },
                       { { "integrationName", "didww" }, { "botName", "c" }, { "isEnabled", false } },
                       { { "integrationName", "telegram" }, { "botName", "d" }, { "isEnabled", true } },
                       { { "integrationName", 5 }, { "botName", "e" }, { "isEnabled", true } },
                       { { "integrationName", "turbosms" }, { "botName", "f" }, { "isEnabled", "yes" } } }))
            << Json::array({ "telnyx" }) << QString();

        // Error kinds.
        QTest::newRow("JSON-RPC error with code")
            << "sendMessage" << rpcError({ { "code", -32000 }, { "message", "Dialog is closed" } }) << Json()
            << "ErrorResponse:Dialog is closed#-32000";
        // "Unknown error" takes the place of the absent message, and the code is still kept.
        QTest::newRow("JSON-RPC error without message")
            << "getOpenedDialogsByManager" << rpcError({ { "code", 7 } }) << Json()
            << "ErrorResponse:Unknown error#7";
        // A code that can't be read spoils the whole error: the message "m" is lost and the kind
        // becomes UnableToProcess.
        QTest::newRow("JSON-RPC error code not a number")
            << "getTemplates" << rpcError({ { "code", "x" }, { "message", "m" } }) << Json()
            << "UnableToProcess";
        QTest::newRow("service refuses an SMS")
            << "initiateSmsDialog:badTo" << Json() << Json() << "ErrorResponse:Invalid to#-32010";
        QTest::newRow("missing manager sent as null") << "getOpenedDialogs:nullManager" << Json() << Json()
                                                      << "ErrorResponse:Invalid params: managerId#-32602";
        // In this row and the next the HTTP status alone decides the kind, and no message or code
        // comes with it.
        QTest::newRow("unauthorized")
            << "getNumbersForSms" << Json { { "httpStatus", 401 } } << Json() << "UnauthorizedRequest";
        QTest::newRow("unavailable") << "getActiveSMSIntegrations" << Json { { "httpStatus", 503 } } << Json()
                                     << "ServiceUnavailable";
        // The body is cut off and can't be parsed. The two rows after it parse well but hold no
        // result member, and they end in the same kind.
        QTest::newRow("malformed body")
            << "getMessages" << Json { { "rawBody", "{\"result\": [" } } << Json() << "UnexpectedError";
        QTest::newRow("list body") << "closeDialog" << Json { { "rawBody", "[]" } } << Json()
                                   << "UnexpectedError";
        QTest::newRow("no result member")
            << "closeDialog" << Json { { "rawBody", "{}" } } << Json() << "UnexpectedError";

        // A failed transfer is a plain error with the mapped message.
        QTest::newRow("transfer refused by the service")
            << "transferDialog:self" << Json() << Json()
            << "plain:The dialogue already belongs to this manager";
        // The code -32004 doesn't appear in the expected text: a failed transfer brings the
        // message alone.
        QTest::newRow("transfer, JSON-RPC error")
            << "transferDialog" << rpcError({ { "code", -32004 }, { "message", "Manager not found" } })
            << Json() << "plain:Manager not found";
        // A bare status brings no message from the service, so the text comes from the kind of
        // error. The next row does the same for an answer that can't be read.
        QTest::newRow("transfer, server error")
            << "transferDialog" << Json { { "httpStatus", 500 } } << Json() << "plain:Internal Server Error";
        QTest::newRow("transfer, answer not a flag")
            << "transferDialog" << result(nullptr) << Json() << "plain:Unable to process the data";
    }

    // The order counts: the fault goes on before the call, and the recorded calls are read once
    // the task has ended. The request is checked on failed rows too, so a provider that gave up
    // before sending would be noticed.
    void calls()
    {
        QFETCH(QString, call);
        QFETCH(Json, fault);
        QFETCH(Json, expected);
        QFETCH(QString, failure);
        const Wire wire = wireOf(call);
        QVERIFY(wire.method[0] != 0);
        // The service looks a fault up by wire method, so one for getTemplates has to be set on
        // getProjectTemplates. The result is checked, as a fault that wasn't set would let the
        // normal answer through.
        if (!fault.is_null())
            QVERIFY(m_service.setFault(QString::fromLatin1(wire.method), fault));
        // Each row gets a new provider, because the body check expects the request id "1" and the
        // header check expects no authorization.
        MessengerAPIDataProvider provider;
        const DomainOutcome<Json> out = outcomeOf(invoke(provider, call));
        QCOMPARE(failureText(out), failure);
        // Comparing dumps gives readable text when a row fails. It also tells 3 from 3.0, which
        // Json's own comparison treats as equal.
        if (failure.isEmpty())
            QCOMPARE(QString::fromStdString(out.value->dump()), QString::fromStdString(expected.dump()));

        const Json calls = m_service.rpcCalls(QString::fromLatin1(wire.method));
        // Exactly one call: a retry or a second request under the same method fails the row.
        QCOMPARE(calls.size(), 1u);
        QCOMPARE(calls[0]["method"].get<std::string>(), "POST");
        QCOMPARE(calls[0]["path"].get<std::string>(), wire.path);
        const Json &body = calls[0]["body"];
        // The whole body is compared, so an extra member fails as well. The id is the text "1",
        // not a number.
        QCOMPARE(QString::fromStdString(body.dump()),
            QString::fromStdString(Json { { "id", "1" }, { "jsonrpc", "2.0" }, { "method", wire.method },
                { "params",
                    wire.params } }.dump()));
        // The client's own headers only: nothing this provider adds.
        QVERIFY(!calls[0]["headers"].contains("authorization"));
        // Finding the type at position 0 means "starts with", so a charset may follow it.
        QVERIFY(calls[0]["headers"].value("content-type", std::string()).find("application/json") == 0);
    }

    void historyPagesReachTheOldest()
    {
        // Paging by the oldest message shown (the last of a page, newest first) reaches the
        // start of the dialogue.
        MessengerAPIDataProvider provider;
        // Begins as nullopt for the newest page, then moves to 100035, 100010 and 100000.
        std::optional<QString> from;
        int pages = 0;
        int messages = 0;
        bool last = false;
        // The bound of ten pages ends the loop if the last-page flag never comes; the check after
        // the loop then fails.
        while (!last && pages < 10) {
            const MessengerDialogChat chat = runTask(provider.getMessages(kDialog, from), 20000);
            ++pages;
            messages += int(chat.messages().size());
            last = chat.isLastMessages();
            // Has to stand before last() is read, which needs a non-empty list. A failing QVERIFY
            // returns from the function.
            QVERIFY(!chat.messages().isEmpty());
            from = chat.messages().last().id();
        }
        QVERIFY(last);
        // The pages hold 24, 23 and 10 messages; the third covers the ids 100009 to 100000.
        QCOMPARE(pages, 3);
        QCOMPARE(messages, 57); // 60 messages, three of them system messages
        QCOMPARE(from, QStringLiteral("100000"));
    }

    void transferWithoutConnection()
    {
        // A closed port: the connection is refused at once.
        QTcpServer closed;
        // Port 0 lets the system pick a free port. Its number is read while the server still
        // listens, and nothing answers there after close.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        // The override is shared by the whole process, so the old value is kept in order to put it
        // back.
        const QUrl previous = ApiEndpoints::originOverride();
        ApiEndpoints::setOriginOverride(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port)));
        MessengerAPIDataProvider provider;
        std::optional<QString> message;
        bool plain = false;
        try {
            runTask(
                provider.transferDialog(kDialog, kManager, QStringLiteral("Over to you"), 101, kOtherManager),
                20000);
        } catch (const DialogTransferError &error) {
            // Only this handler sets the flag. Another standard exception is swallowed by the next
            // one, so the origin is still put back and the check below reports the failure.
            plain = true;
            message = error.message();
        } catch (const std::exception &) { }
        // Comes before the checks, because a failing QVERIFY2 returns at once and would leave the
        // tests that follow pointed at the closed port.
        ApiEndpoints::setOriginOverride(previous);
        QVERIFY2(plain, "a failed transfer is a plain error, not an ApiException");
        QCOMPARE(message, std::optional(QStringLiteral("No internet connection")));
    }

    // Calls the static readers directly, with no request sent.
    void readersKeepTheirRules()
    {
        QCOMPARE(MessengerAPIDataProvider::readExternalClientId(Json { { "externalClientId", "abc" } }),
            QStringLiteral("abc"));
        QCOMPARE(MessengerAPIDataProvider::readExternalClientId(Json(17)), QStringLiteral("17"));
        QCOMPARE(MessengerAPIDataProvider::readExternalClientId(Json::array()), QStringLiteral("[]"));
        // A null result isn't dumped as the text "null" but throws. In the table the same case
        // shows as UnexpectedError.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, MessengerAPIDataProvider::readExternalClientId(Json()));
        QCOMPARE(MessengerAPIDataProvider::readTemplates(Json::object()), DialogTemplateResponse::empty());
        QCOMPARE(MessengerAPIDataProvider::readOpenedDialogs(Json::array()).size(), 0);
    }
};

// Makes a QCoreApplication for the run, which gives the network calls an event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestDomainApiMessenger)
#include "tst_api_messenger.moc"
