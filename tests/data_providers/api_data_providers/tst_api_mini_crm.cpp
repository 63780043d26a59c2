// The mini-CRM provider against the local service: the token, Hydra pages of client cards,
// search, one card, the caller's card by number, saving and deleting cards; the wire form
// (verb, path, query, headers, body), odd shapes and the error kinds; headers kept per client.
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "support/domain_api_support.h"

#include <QDateTime>
#include <QTest>
#include <QUrlQuery>

using namespace qv;
using namespace qv::test;

// Drives the mini-CRM provider through login, lists, single cards, saving and deleting, and
// compares both the result and the request the service recorded. initTestCase logs in once and
// keeps the access in m_access; userWith puts it into the User from which later calls get their
// token and project. The service is reset before each test and data row, which restores its cards
// and clears the recorded requests, while the token has to stay valid. A fault is set by verb and
// path before the call, and only() reads the request after it.
Q_DECLARE_METATYPE(qv::Json)

namespace {

// Builds a user with what the provider needs. The account id doubles as the project: 101 is
// expected back in the x-project-id header. A nullopt access gives a user without a mini-CRM
// token.
User userWith(const std::optional<MiniCrmAccess> &access, qint64 projectId = 101)
{
    Account::Fields f;
    f.id = projectId;
    f.userId = 42;
    f.staffId = 5001;
    f.apiToken = QStringLiteral("demo-api-token");
    return User::fromAccount(Account(f), AppStatus(), QStringLiteral("agent"), QStringLiteral("pw"),
        QString(), QStringLiteral("1001"), std::nullopt, access, LoginType::credentials);
}

// card(2000) gets the "@id" /contacts/2000 and the name "Card 2000". Its contact and organisation
// lists are present but empty.
Json card(int id)
{
    return Json { { "@id", "/contacts/" + std::to_string(id) }, { "@type", "Contact" }, { "id", id },
        { "projectId", 101 }, { "fullName", "Card " + std::to_string(id) },
        { "contactDirections", Json::array() }, { "organizations", Json::array() } };
}

/// A Hydra page of `count` cards; `view` is "hydra:view" (none when null).
std::string page(int count, const Json &view, const Json &total = Json(130))
{
    // Ids count up from 2000, so a generated page starts with "Card 2000", which the rows expect
    // as the first name.
    Json members = Json::array();
    for (int i = 0; i < count; ++i)
        members.push_back(card(2000 + i));
    Json answer { { "@context", "/contexts/Contact" }, { "@id", "/contacts" },
        { "@type", "hydra:Collection" }, { "hydra:member", members } };
    // A null total leaves the member out instead of sending null; the "no total" row depends on
    // that.
    if (!total.is_null())
        answer["hydra:totalItems"] = total;
    if (!view.is_null())
        answer["hydra:view"] = view;
    // Given as text because the rows send it as a rawBody fault.
    return answer.dump();
}

// The first address carries the current page in its query and the second the following page.
// Without a second one, hydra:next is left out, as on a last page.
Json view(const char *self, const char *next = nullptr)
{
    Json v { { "@id", self }, { "@type", "hydra:PartialCollectionView" } };
    if (next)
        v["hydra:next"] = next;
    return v;
}

// A field's current text lives in a controller and not in the field itself, so one is made here
// and shared with the field.
QSharedPointer<TextInputController> controller(const QString &text)
{
    return QSharedPointer<TextInputController>::create(text);
}

// A contact the card doesn't have yet: it is marked as new and has no atId, which a contact gets
// once the card is saved.
TextFieldData newField(ClientContactType type, const QString &name, const QString &value)
{
    TextFieldData::Fields f;
    f.controller = controller(value);
    f.type = type;
    f.name = name;
    f.isNew = true;
    return TextFieldData(f);
}

// A contact already on the card, known by its atId. The controller holds the new text and
// initialValue the old one, so a change shows as a difference between the two. The type is fixed
// to phone.
TextFieldData keptField(const QString &atId, const QString &initial, const QString &value)
{
    TextFieldData::Fields f;
    f.controller = controller(value);
    f.type = ClientContactType::phone;
    f.isNew = false;
    f.initialValue = initial;
    f.atId = atId;
    return TextFieldData(f);
}

// Names are given in lower case, as the recorded headers have them. A missing header reads as an
// empty text, so a comparison with an expected value fails instead of throwing.
QString headerOf(const Json &request, const char *name)
{
    return QString::fromStdString(request["headers"].value(name, std::string()));
}

} // namespace

class TestDomainApiMiniCrm : public QObject
{
    Q_OBJECT

    LocalServiceFixture m_service;
    // Filled once in initTestCase and read by the other tests, which count on the token still
    // being accepted after a reset of the service.
    MiniCrmAccess m_access;

    // Gives the one request recorded under the prefix. With none or several it gives a null Json,
    // so the field checks that follow can't pass; a repeated request is caught just like a missing
    // one.
    Json only(const QString &prefix)
    {
        const Json requests = requestsUnder(m_service, prefix);
        return requests.size() == 1 ? requests[0] : Json();
    }

private Q_SLOTS:
    // The login is itself a provider call, so the service has to be running first. If the token
    // doesn't start as expected, Qt Test doesn't run the rest.
    void initTestCase()
    {
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        MiniCrmAPIDataProvider provider;
        m_access = runTask(provider.getAccess(QStringLiteral("42"), QStringLiteral("demo-api-token")), 20000);
        QVERIFY(m_access.token().startsWith(u"crm."));
    }
    void init() { QVERIFY(m_service.reset()); }
    void cleanupTestCase() { m_service.stop(); }

    void access_data()
    {
        QTest::addColumn<QString>("apitoken");
        QTest::addColumn<Json>("fault");
        QTest::addColumn<QString>("failure");
        QTest::newRow("token for an hour") << "demo-api-token" << Json() << QString();
        QTest::newRow("wrong API token") << "nope" << Json() << "UnauthorizedRequest";
        // The fault changes just the body, and a message member is enough to turn the answer into
        // an error with that text.
        QTest::newRow("message in the answer")
            << "demo-api-token" << Json { { "rawBody", R"({"message":"User is blocked"})" } }
            << "ErrorResponse:User is blocked";
        // Readable JSON with a wrong type gives UnableToProcess, while a body that can't be
        // parsed, as in the next row, gives UnexpectedError.
        QTest::newRow("token not text")
            << "demo-api-token" << Json { { "rawBody", R"({"token":5})" } } << "UnableToProcess";
        QTest::newRow("malformed body")
            << "demo-api-token" << Json { { "rawBody", R"({"token":)" } } << "UnexpectedError";
        QTest::newRow("server error")
            << "demo-api-token" << Json { { "httpStatus", 500 } } << "InternalServerError";
    }

    void access()
    {
        QFETCH(QString, apitoken);
        QFETCH(Json, fault);
        QFETCH(QString, failure);
        if (!fault.is_null())
            QVERIFY(m_service.setFault(QStringLiteral("POST /minicrm/login"), fault));
        MiniCrmAPIDataProvider provider;
        // The clock is read on both sides of the call, since the exact moment the provider uses
        // can't be known here.
        const QDateTime before = QDateTime::currentDateTime();
        const auto out = outcomeOf(provider.getAccess(QStringLiteral("42"), apitoken));
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(out.failure, failure);
        if (failure.isEmpty()) {
            // A second login gives the same token as the one in initTestCase, even though the
            // service was reset in between.
            QCOMPARE(out.value->token(), m_access.token());
            const QDateTime expired
                = QDateTime::fromString(out.value->expired(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            QVERIFY(expired.isValid());
            // The expiry text has whole seconds, so part of a second is lost. A login at
            // 10:00:00.900 gives 11:00:00, slightly less than an hour later; the margin of one
            // second on each side allows for that.
            QVERIFY(expired >= before.addSecs(3599) && expired <= after.addSecs(3601));
        }
        const Json request = only(QStringLiteral("/minicrm/login"));
        QCOMPARE(request["method"].get<std::string>(), "POST");
        // The body is compared as text, so the user id has to be "42" and not a number. Rows with
        // a failure are checked as well.
        QCOMPARE(request["body"].get<std::string>(),
            Json({ { "id", "42" }, { "apitoken", toStdString(apitoken) } }).dump());
        QVERIFY(!request["headers"].contains("authorization")); // a fresh client has no token
        QVERIFY(!request["headers"].contains("x-project-id"));
    }

    // One hour is added to the given time. The rows choose times at which that crosses midnight or
    // the end of the year, and a year that needs a leading zero to keep four digits.
    void expiry_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expired");
        QTest::newRow("next day") << QDateTime(QDate(2026, 12, 13), QTime(23, 30)) << "2026-12-14 00:30:00";
        QTest::newRow("next year") << QDateTime(QDate(2026, 12, 31), QTime(23, 10, 32))
                                   << "2027-01-01 00:10:32";
        QTest::newRow("four-digit year")
            << QDateTime(QDate(987, 3, 1), QTime(8, 0, 5)) << "0987-03-01 09:00:05";
    }

    void expiry()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, expired);
        QCOMPARE(MiniCrmAPIDataProvider::expiryFrom(now), expired);
    }

    void clientsList_data()
    {
        QTest::addColumn<qint64>("requested");
        QTest::addColumn<QString>("search");
        QTest::addColumn<Json>("fault");
        QTest::addColumn<QList<qint64>>("numbers"); // clients, total, current, next
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("failure");
        // 130 cards at 50 a page make pages of 50, 50 and 30. On the last page the next number
        // equals the current one, which is how the end is shown.
        QTest::newRow("first page") << qint64(1) << "" << Json() << QList<qint64> { 50, 130, 1, 2 }
                                    << "Anna Bondar" << QString();
        QTest::newRow("second page") << qint64(2) << "" << Json() << QList<qint64> { 50, 130, 2, 3 }
                                     << "Clara Shevchenko" << QString();
        QTest::newRow("last page") << qint64(3) << "" << Json() << QList<qint64> { 30, 130, 3, 3 }
                                   << "Elena Schmidt" << QString();
        // The total follows the search and not the whole project, so one match gives 1, 1, 1, 1.
        QTest::newRow("search with a blank")
            << qint64(1) << "Marta Kovalenko" << Json() << QList<qint64> { 1, 1, 1, 1 } << "Marta Kovalenko"
            << QString();
        QTest::newRow("search by number part")
            << qint64(1) << "230012" << Json() << QList<qint64> { 1, 1, 1, 1 } << "Marta Schmidt"
            << QString();
        QTest::newRow("nothing found") << qint64(1) << "Zebedee and Sons" << Json()
                                       << QList<qint64> { 0, 0, 1, 1 } << QString() << QString();
        // A page of 50 cards takes its numbers from the view: page 1 was asked for, the view says
        // 2 with 3 to follow, so 2 and 3 come out.
        QTest::newRow("full page takes the view's pages")
            << qint64(1) << ""
            << Json { { "rawBody", page(50, view("/contacts?itemsPerPage=50&page=2", "/contacts?page=3")) } }
            << QList<qint64> { 50, 130, 2, 3 } << "Card 2000" << QString();
        // With one card fewer the same view is passed over, and the requested page 4 is both
        // current and next.
        QTest::newRow("short page keeps the requested page")
            << qint64(4) << ""
            << Json { { "rawBody", page(49, view("/contacts?itemsPerPage=50&page=2", "/contacts?page=3")) } }
            << QList<qint64> { 49, 130, 4, 4 } << "Card 2000" << QString();
        // The page is full but the view names no next one, so the view's page 3 serves as both
        // numbers.
        QTest::newRow("full page without next")
            << qint64(1) << "" << Json { { "rawBody", page(50, view("/contacts?itemsPerPage=50&page=3")) } }
            << QList<qint64> { 50, 130, 3, 3 } << "Card 2000" << QString();
        // A missing total counts as 0 and doesn't fail the page. A total of the wrong type does,
        // as the "total as text" row shows.
        QTest::newRow("no total") << qint64(1) << ""
                                  << Json { { "rawBody", page(3, view("/contacts?page=1"), Json()) } }
                                  << QList<qint64> { 3, 0, 1, 1 } << "Card 2000" << QString();
        // Of the four members, the 5 and the object with nothing but an id are dropped, which
        // leaves two clients. The total stays 4, as the service sent it.
        QTest::newRow("bad card skipped")
            << qint64(1) << ""
            << Json { { "rawBody",
                   Json { { "hydra:member", Json::array({ card(1), 5, Json { { "id", 3 } }, card(4) }) },
                       { "hydra:totalItems", 4 }, { "hydra:view", view("/contacts?page=1") } }
                       .dump() } }
            << QList<qint64> { 2, 4, 1, 1 } << "Card 1" << QString();
        // The view is required even on a short page, where its page numbers aren't used.
        QTest::newRow("no view") << qint64(1) << "" << Json { { "rawBody", page(3, Json()) } }
                                 << QList<qint64> {} << QString() << "UnableToProcess";
        // Fifty cards make the provider take the page from the view, and "two" can't be read as a
        // number.
        QTest::newRow("page not a number")
            << qint64(1) << "" << Json { { "rawBody", page(50, view("/contacts?page=two")) } }
            << QList<qint64> {} << QString() << "UnexpectedError";
        QTest::newRow("total as text")
            << qint64(1) << "" << Json { { "rawBody", page(3, view("/c?page=1"), "3") } } << QList<qint64> {}
            << QString() << "UnableToProcess";
        QTest::newRow("message in the answer")
            << qint64(1) << "" << Json { { "rawBody", R"({"message":"Project is disabled"})" } }
            << QList<qint64> {} << QString() << "ErrorResponse:Project is disabled";
        QTest::newRow("expired token") << qint64(1) << "" << Json { { "httpStatus", 401 } }
                                       << QList<qint64> {} << QString() << "UnauthorizedRequest";
        QTest::newRow("malformed body") << qint64(1) << "" << Json { { "rawBody", "{\"hydra:member\": [" } }
                                        << QList<qint64> {} << QString() << "UnexpectedError";
    }

    // numbers and firstName count on success alone. The request is checked either way, and against
    // the page that was asked for, not the one the view reports.
    void clientsList()
    {
        QFETCH(qint64, requested);
        QFETCH(QString, search);
        QFETCH(Json, fault);
        QFETCH(QList<qint64>, numbers);
        QFETCH(QString, firstName);
        QFETCH(QString, failure);
        // The key has no query in it, so the fault applies whatever page or search the row asks
        // for.
        if (!fault.is_null())
            QVERIFY(m_service.setFault(QStringLiteral("GET /minicrm/contacts"), fault));
        MiniCrmAPIDataProvider provider;
        const auto out = outcomeOf(provider.getClientsList(requested, search, userWith(m_access)));
        QCOMPARE(out.failure, failure);
        if (failure.isEmpty()) {
            const ClientsData &data = *out.value;
            QCOMPARE((QList<qint64> {
                         data.clients().size(), data.totalItems(), data.currentPage(), data.nextPage() }),
                numbers);
            // first() needs a list with something in it, so the "nothing found" row leaves this
            // check out.
            if (!firstName.isEmpty())
                QCOMPARE(data.clients().first().fullName(), firstName);
        }
        const Json request = only(QStringLiteral("/minicrm/contacts"));
        QCOMPARE(request["method"].get<std::string>(), "GET");
        QCOMPARE(request["path"].get<std::string>(), "/minicrm/contacts");
        const QUrlQuery query(QString::fromStdString(request["query"].get<std::string>()));
        QCOMPARE(query.queryItemValue(QStringLiteral("itemsPerPage")), QStringLiteral("50"));
        QCOMPARE(query.queryItemValue(QStringLiteral("page")), QString::number(requested));
        // An empty search has to leave the parameter out, not send it empty. The check after this
        // one still holds then, since a missing item reads as an empty text.
        QCOMPARE(query.hasQueryItem(QStringLiteral("search")), !search.isEmpty());
        QCOMPARE(query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded), search);
        QCOMPARE(headerOf(request, "authorization"), QStringLiteral("Bearer ") + m_access.token());
        QCOMPARE(headerOf(request, "x-project-id"), QStringLiteral("101"));
    }

    // Checks the static address builders alone, with no request sent.
    void urlsAreEncoded()
    {
        const QString base = QStringLiteral("https://h/minicrm");
        QCOMPARE(MiniCrmAPIDataProvider::clientsListUrl(base, 2, QString()),
            QStringLiteral("https://h/minicrm/contacts?itemsPerPage=50&page=2"));
        // The signs with a meaning in a query have to be escaped: a bare & would start another
        // parameter, and a bare + may be read as a blank.
        QCOMPARE(MiniCrmAPIDataProvider::clientsListUrl(base, 1, QStringLiteral("Ann C&o=1+")),
            QStringLiteral("https://h/minicrm/contacts?itemsPerPage=50&page=1&search=Ann%20C%26o%3D1%2B"));
        // Text written like a phone number loses its blanks, brackets and dashes but keeps the
        // leading plus, sent as %2B. Text with letters, as in the next check, keeps its blank as
        // %20.
        QCOMPARE(MiniCrmAPIDataProvider::callerSearchUrl(
                     base, QStringLiteral("+38 (044) 123-00-07"), std::nullopt),
            QStringLiteral("https://h/minicrm/contacts?search=%2B380441230007&itemsPerPage=1&page=1"));
        QCOMPARE(MiniCrmAPIDataProvider::callerSearchUrl(base, QStringLiteral("Ann Lee"), std::nullopt),
            QStringLiteral("https://h/minicrm/contacts?search=Ann%20Lee&itemsPerPage=1&page=1"));
        // A card id takes precedence over the number and gives the address of that card. Its
        // slashes become %2F, so the id remains a single path segment.
        QCOMPARE(
            MiniCrmAPIDataProvider::callerSearchUrl(base, QStringLiteral("1"), QStringLiteral("10/../x")),
            QStringLiteral("https://h/minicrm/contacts/10%2F..%2Fx"));
    }

    void clientById_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<Json>("fault");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("failure");
        QTest::newRow("card") << "1008" << Json() << "Marta Kovalenko" << QString();
        QTest::newRow("missing card") << "999" << Json() << QString() << "NotFound";
        // Card 1008 does exist, so NotFound shows that the id was used whole and not cut at the
        // slash.
        QTest::newRow("id with a slash stays one segment") << "1008/x" << Json() << QString() << "NotFound";
        QTest::newRow("message") << "1008" << Json { { "rawBody", R"({"message":"Access denied"})" } }
                                 << QString() << "ErrorResponse:Access denied";
        QTest::newRow("card not an object")
            << "1008" << Json { { "rawBody", "[]" } } << QString() << "UnableToProcess";
        // A card that can't be read is an error here, whereas the list call drops such a card and
        // goes on.
        QTest::newRow("card without name")
            << "1008" << Json { { "rawBody", R"({"@id":"/contacts/1","@type":"Contact","projectId":101})" } }
            << QString() << "UnableToProcess";
    }

    void clientById()
    {
        QFETCH(QString, id);
        QFETCH(Json, fault);
        QFETCH(QString, fullName);
        QFETCH(QString, failure);
        // The same key as for the list also covers the paths below it, such as
        // /minicrm/contacts/1008.
        if (!fault.is_null())
            QVERIFY(m_service.setFault(QStringLiteral("GET /minicrm/contacts"), fault));
        MiniCrmAPIDataProvider provider;
        const auto out = outcomeOf(provider.getClientById(id, userWith(m_access)));
        QCOMPARE(out.failure, failure);
        if (failure.isEmpty())
            QCOMPARE(out.value->fullName(), fullName);
        const Json request = only(QStringLiteral("/minicrm/contacts"));
        // The id is compared unescaped, so the expected path for 1008/x has a plain slash in it.
        QCOMPARE(QString::fromStdString(request["path"].get<std::string>()),
            QStringLiteral("/minicrm/contacts/") + id);
        QCOMPARE(headerOf(request, "authorization"), QStringLiteral("Bearer ") + m_access.token());
    }

    // A row with a card id leaves expectedSearch empty, as its request has no query. An empty
    // firstName on a row without a failure stands for an empty record.
    void callerData_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("id");
        QTest::addColumn<Json>("fault");
        QTest::addColumn<QString>("expectedPath");
        QTest::addColumn<QString>("expectedSearch");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("failure");
        QTest::newRow("number written with blanks and brackets")
            << "+38 (044) 123-00-07" << QString() << Json() << "/minicrm/contacts"
            << "+380441230007"
            << "Marta Kovalenko" << QString();
        QTest::newRow("name searched unchanged") << "Ann" << QString() << Json() << "/minicrm/contacts"
                                                 << "Ann"
                                                 << "Anna Bondar" << QString();
        // Just the part between the stars is searched; the stars and the 9 after the second one
        // are dropped.
        QTest::newRow("star part") << "*380441230007*9" << QString() << Json() << "/minicrm/contacts"
                                   << "380441230007"
                                   << "Marta Kovalenko" << QString();
        // An unknown caller isn't an error. The blanks are taken out of the number before the
        // search.
        QTest::newRow("unknown number is an empty record")
            << "+1 555 0100" << QString() << Json() << "/minicrm/contacts"
            << "+15550100" << QString() << QString();
        // The number is still passed in, but it has no part in the request once a card id is
        // given.
        QTest::newRow("by card id") << "+380441230007"
                                    << "1008" << Json() << "/minicrm/contacts/1008" << QString()
                                    << "Marta Kovalenko" << QString();
        // The answer holds one card but gives a total of 0, and the total decides: the record
        // comes back empty.
        QTest::newRow("total zero") << "+380441230007" << QString()
                                    << Json { { "rawBody", page(1, view("/c?page=1"), 0) } }
                                    << "/minicrm/contacts"
                                    << "+380441230007" << QString() << QString();
        // Answers that are not a card list fail as this reader's own read error (never as a
        // raw error of the JSON library).
        const auto hostile = [](const char *name, const char *body) {
            // Adds a row in which just the name and the body vary; the number, the request and the
            // UnableToProcess failure are the same for these rows.
            QTest::newRow(name) << "+380441230007" << QString() << Json { { "rawBody", body } }
                                << "/minicrm/contacts"
                                << "+380441230007" << QString() << "UnableToProcess";
        };
        // A total of 2 without a member list is an error, not an empty record.
        hostile("member list missing", R"({"hydra:totalItems":2})");
        hostile("member list missing, total as text", R"({"hydra:totalItems":"2"})");
        hostile("member list an object", R"({"hydra:totalItems":1,"hydra:member":{"id":1}})");
        // From here to the organisations row the bodies have no total. They still have to fail, so
        // a missing total must not be taken for 0, which would give an empty record.
        hostile("member list a text", R"({"hydra:member":"Ann"})");
        hostile("member list a number", R"({"hydra:member":7})");
        hostile("first member a number", R"({"hydra:member":[5]})");
        hostile("first member null", R"({"hydra:member":[null]})");
        // The list and the card have the right shape and one field inside the card doesn't, so
        // this failure comes from reading the card.
        hostile("organisations not a list", R"({"hydra:member":[{"firstName":"Ann","organizations":5}]})");
        hostile("answer a list", R"([{"firstName":"Ann"}])");
        QTest::newRow("message") << "+380441230007" << QString()
                                 << Json { { "rawBody", R"({"message":"Token expired"})" } }
                                 << "/minicrm/contacts"
                                 << "+380441230007" << QString() << "ErrorResponse:Token expired";
        // 403 ends in the same kind that 401 gives for the client list.
        QTest::newRow("forbidden") << "+380441230007" << QString() << Json { { "httpStatus", 403 } }
                                   << "/minicrm/contacts"
                                   << "+380441230007" << QString() << "UnauthorizedRequest";
    }

    void callerData()
    {
        QFETCH(QString, number);
        QFETCH(QString, id);
        QFETCH(Json, fault);
        QFETCH(QString, expectedPath);
        QFETCH(QString, expectedSearch);
        QFETCH(QString, firstName);
        QFETCH(QString, failure);
        if (!fault.is_null())
            QVERIFY(m_service.setFault(QStringLiteral("GET /minicrm/contacts"), fault));
        MiniCrmAPIDataProvider provider;
        // An empty id in the table stands for nullopt, because a missing id and a given one lead
        // to different requests.
        const auto out = outcomeOf(provider.getCallerDataFromMiniCRM(
            userWith(m_access), number, id.isEmpty() ? std::nullopt : std::optional(id)));
        QCOMPARE(out.failure, failure);
        if (failure.isEmpty()) {
            QCOMPARE(out.value->firstName(), firstName);
            // Compares the whole record with one read from an empty object, so no field other than
            // the first name may be filled either.
            if (firstName.isEmpty())
                QCOMPARE(*out.value, CRMCallData::fromJson(Json::object()));
        }
        const Json request = only(QStringLiteral("/minicrm/contacts"));
        QCOMPARE(QString::fromStdString(request["path"].get<std::string>()), expectedPath);
        const QUrlQuery query(QString::fromStdString(request["query"].get<std::string>()));
        if (id.isEmpty()) {
            QCOMPARE(query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded), expectedSearch);
            QCOMPARE(query.queryItemValue(QStringLiteral("itemsPerPage")), QStringLiteral("1"));
            QCOMPARE(query.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
        } else {
            // With a card id, neither the search nor the paging parameters are sent.
            QVERIFY(query.isEmpty());
        }
    }

    // Creates a card and then changes the same one, because the second save needs the id and the
    // phone's atId that the first one returned. A nullopt client id means a new card and sends
    // POST; an id means a change and sends PUT.
    void saveCreatesAndChangesCards()
    {
        MiniCrmAPIDataProvider provider;
        const User user = userWith(m_access);
        const QList<TextFieldData> fields { newField(ClientContactType::phone, QStringLiteral("work"),
                                                QStringLiteral("+380501112233")),
            newField(ClientContactType::email, QStringLiteral("home"), QStringLiteral("new@demo.test")) };
        const Client created
            = runTask(provider.saveClient(user, fields, std::nullopt, QStringLiteral("New Client")), 20000);
        QCOMPARE(created.fullName(), QStringLiteral("New Client"));
        QVERIFY(created.id().has_value());
        QCOMPARE(created.contactDirections().phones().size(), 1);

        Json request = only(QStringLiteral("/minicrm/contacts"));
        QCOMPARE(request["method"].get<std::string>(), "POST");
        QCOMPARE(request["path"].get<std::string>(), "/minicrm/contacts");
        QCOMPARE(headerOf(request, "content-type"), QStringLiteral("application/ld+json"));
        QCOMPARE(headerOf(request, "x-project-id"), QStringLiteral("101"));
        // The contacts come from each field's own toJson, so this checks how the body is put
        // together and not what a single contact looks like.
        Json expectedBody = Json::object();
        expectedBody["fullName"] = "New Client";
        expectedBody["contactDirections"] = Json::array({ fields[0].toJson(), fields[1].toJson() });
        expectedBody["projectId"] = 101;
        QCOMPARE(QString::fromStdString(request["body"].get<std::string>()),
            QString::fromStdString(expectedBody.dump()));

        // Change the name and the phone, drop the e-mail.
        const QString id = QString::number(*created.id());
        const ClientContact phone = created.contactDirections().phones().first();
        // The list holds the phone alone. Leaving the e-mail out is what removes it, so a contact
        // that should stay has to be in the list.
        const QList<TextFieldData> changed { keptField(
            *phone.atId(), phone.value(), QStringLiteral("+380509999999")) };
        const Client saved
            = runTask(provider.saveClient(user, changed, id, QStringLiteral("Renamed Client")), 20000);
        QCOMPARE(saved.fullName(), QStringLiteral("Renamed Client"));
        QCOMPARE(saved.contactDirections().phones().first().value(), QStringLiteral("+380509999999"));
        QCOMPARE(saved.contactDirections().emails().size(), 0);
        // Nothing was reset in between, so both saves are recorded: index 0 is the POST and index
        // 1 the PUT. only() would give null for two requests.
        const Json requests = requestsUnder(m_service, QStringLiteral("/minicrm/contacts"));
        QCOMPARE(requests.size(), 2u);
        request = requests[1];
        QCOMPARE(request["method"].get<std::string>(), "PUT");
        QCOMPARE(QString::fromStdString(request["path"].get<std::string>()),
            QStringLiteral("/minicrm/contacts/") + id);
    }

    void saveFailures_data()
    {
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("failure");
        // With an id this is a change to a card that doesn't exist. The next row has none and is a
        // create.
        QTest::newRow("missing card") << "999"
                                      << "X"
                                      << "NotFound";
        // The 422 status has no kind of its own and ends as UnexpectedError.
        QTest::newRow("blank name refused") << QString() << QString() << "UnexpectedError"; // 422
    }

    void saveFailures()
    {
        QFETCH(QString, clientId);
        QFETCH(QString, fullName);
        QFETCH(QString, failure);
        MiniCrmAPIDataProvider provider;
        // No contacts are passed, so the failures come from the card id and the name alone.
        const auto out = outcomeOf(provider.saveClient(
            userWith(m_access), {}, clientId.isEmpty() ? std::nullopt : std::optional(clientId), fullName));
        QCOMPARE(out.failure, failure);
    }

    void removeDeletesTheCard()
    {
        MiniCrmAPIDataProvider provider;
        const User user = userWith(m_access);
        QVERIFY(outcomeOfVoid(provider.removeClientContact(user, QStringLiteral("1008"))).ok());
        // Has to be read before the calls below: they go to the same prefix, and only() would then
        // find several requests and give null.
        const Json request = only(QStringLiteral("/minicrm/contacts"));
        QCOMPARE(request["method"].get<std::string>(), "DELETE");
        QCOMPARE(request["path"].get<std::string>(), "/minicrm/contacts/1008");
        // Asking for the card again shows that it is really gone. Deleting it a second time is an
        // error too, not a quiet success.
        QCOMPARE(outcomeOf(provider.getClientById(QStringLiteral("1008"), user)).failure,
            QStringLiteral("NotFound"));
        QCOMPARE(outcomeOfVoid(provider.removeClientContact(user, QStringLiteral("1008"))).failure,
            QStringLiteral("NotFound"));
        QVERIFY(m_service.reset()); // the seeded cards come back
        // The card is back under the same id after a reset, so other tests can use 1008 whatever
        // order they run in.
        QVERIFY(outcomeOf(provider.getClientById(QStringLiteral("1008"), user)).ok());
    }

    // The first provider lists and saves, so it has a token, a project and the card content type
    // to send. If headers were shared between instances, the login of the second one would show
    // them.
    void headersStayWithTheirClient()
    {
        MiniCrmAPIDataProvider first;
        MiniCrmAPIDataProvider second;
        const User user = userWith(m_access);
        QVERIFY(outcomeOf(first.getClientsList(1, QString(), user)).ok());
        QVERIFY(outcomeOf(first.saveClient(user, {}, std::nullopt, QStringLiteral("Header Check"))).ok());
        QVERIFY(m_service.reset());
        QVERIFY(outcomeOf(second.getAccess(QStringLiteral("42"), QStringLiteral("demo-api-token"))).ok());
        Json request = only(QStringLiteral("/minicrm/login"));
        QVERIFY(!request["headers"].contains("authorization"));
        QVERIFY(!request["headers"].contains("x-project-id"));
        QVERIFY(headerOf(request, "content-type").startsWith(u"application/json"));
        // The instance that set them keeps sending them.
        QVERIFY(m_service.reset());
        // The reset before this call removes the login of the second provider, so only() finds
        // just this one.
        QVERIFY(outcomeOf(first.getAccess(QStringLiteral("42"), QStringLiteral("demo-api-token"))).ok());
        request = only(QStringLiteral("/minicrm/login"));
        QCOMPARE(headerOf(request, "authorization"), QStringLiteral("Bearer ") + m_access.token());
        // The content type set by the save is still there on a login that comes after it.
        QCOMPARE(headerOf(request, "content-type"), QStringLiteral("application/ld+json"));
    }

    // The token is the same and only the project differs, so the project decides which cards are
    // seen. Card 1008 is found in project 101 but not from 202.
    void otherProjectSeesItsOwnCards()
    {
        MiniCrmAPIDataProvider provider;
        const ClientsData data
            = runTask(provider.getClientsList(1, QString(), userWith(m_access, 202)), 20000);
        QCOMPARE(data.totalItems(), 3);
        QCOMPARE(outcomeOf(provider.getClientById(QStringLiteral("1008"), userWith(m_access, 202))).failure,
            QStringLiteral("NotFound"));
    }

    // Without an access in the user the list call ends in the same kind as an expired token.
    void missingTokenIsRefused()
    {
        MiniCrmAPIDataProvider provider;
        QCOMPARE(outcomeOf(provider.getClientsList(1, QString(), userWith(std::nullopt))).failure,
            QStringLiteral("UnauthorizedRequest"));
    }
};

// Runs without a GUI; the provider's tasks still get the event loop of a QCoreApplication.
QTEST_GUILESS_MAIN(TestDomainApiMiniCrm)
#include "tst_api_mini_crm.moc"
