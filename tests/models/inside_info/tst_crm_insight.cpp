/*
 * Feeds small JSON inputs to the CRM call, site insight and on-site visitor records, then checks
 * what they hold, what they refuse and what they derive. Reading tests pass the input through
 * readFailure() first and compare its text with the expected field name. A row that expects a
 * failure ends there; the other rows read the input again, check values and send the record
 * through toJson() and back. The remaining tests cover derived results such as names, links,
 * merged entities and ages. Each test builds its own input from the static helpers, so edits made
 * in one test can't reach another.
 */
#include "models/crm/crm_entity.h"
#include "models/inside_info/client_on_site.h"
#include "models/inside_info/inside_info.h"
#include "support/models_domain_support.h"

#include <QTest>

using qv::test::json;
using qv::test::readFailure;

namespace qv {

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, so the column names and types in the two must
// match. The static helpers stay outside the slots section and are not run.
class TestCrmAndInsightRecords : public QObject
{
    Q_OBJECT

private:
    // Gives each organization its own id and name, which the merge and name-joining tests depend
    // on. The name is required: crmReads has a row where leaving it out fails the whole record.
    static Json organizationJson(int id, const char *name)
    {
        Json org = json("{'@type':'Organization','@id':'/org','projectId':5,'deleted':false}");
        org["id"] = id;
        org["name"] = name;
        return org;
    }

    // Call data with only the given CRM links.
    static CRMCallData withLinks(const QString &contact, const QString &deal = {}, const QString &lead = {})
    {
        // Links not passed stay empty, which CRMEntity::listFromCRMCallData() treats as not there.
        CRMCallData::Fields fields;
        fields.contactLink = contact;
        fields.dealLink = deal;
        fields.leadLink = lead;
        return CRMCallData(fields);
    }

    // One call and two page views, in that order, and tests address them by index. The second page
    // view has no title and the summary has no browser, so reading this input also shows that both
    // may be missing.
    static Json sessionJson()
    {
        // Adjacent literals join with nothing between them: the quote closing the fifth piece
        // opens the key 'term' that starts the sixth.
        return json("{'sessionData':[{'date':100,'type':'call','callId':'c-1','caller':'+380'},"
                    "{'date':200,'type':'pageview','path':'site/a','title':'A'},"
                    "{'date':300,'type':'pageview','path':'site/b'}],"
                    "'summarySession':{'dateOfSession':100,'geostation':'Kyiv'},"
                    "'utmSession':{'campaign':'c','content':'','medium':'cpc','referral':'','source':'g','"
                    "term':''}}");
    }

    static Json visitorJson()
    {
        // Page count and calldate are text while session_duration is a number, and visitorReads
        // shows that calldate and session_duration are refused in the other form.
        return json(
            "{'fio':'Anna','fullName':'Anna Full','userfield':'380501234567','pages':'3',"
            "'current_page':'site/price','calldate':'1700000000','client_id':'GA1','session_duration':125,"
            "'qvrtaContactId':null}");
    }

    // The reports site's address the caller hands to the records for their client-card links.
    const QString reportsUrl = QStringLiteral("https://reports.test/");

private Q_SLOTS:
    void crmReads_data()
    {
        // The input stays raw JSON text so that a row can hold a wrong type or a top-level array.
        // An empty failure means the read must succeed.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("contactLink");

        QTest::newRow("empty object") << QByteArray("{}") << ""
                                      << ""
                                      << "";
        QTest::newRow("fullName only") << QByteArray("{\"fullName\":\"Anna\"}") << ""
                                       << "Anna"
                                       << "";
        QTest::newRow("firstName wins") << QByteArray("{\"firstName\":\"A\",\"fullName\":\"B\"}") << ""
                                        << "A"
                                        << "";
        // A null counts as a missing key, so the fallback to fullName still applies.
        QTest::newRow("null firstName falls back")
            << QByteArray("{\"firstName\":null,\"fullName\":\"B\"}") << ""
            << "B"
            << "";
        QTest::newRow("contact null, contactLink set")
            << QByteArray("{\"contact\":null,\"contactLink\":\"https://c\"}") << ""
            << ""
            << "https://c";
        // Both keys feed contactLink(), and contact comes first; the row above shows contactLink
        // used when contact is null.
        QTest::newRow("contact wins")
            << QByteArray("{\"contact\":\"https://a\",\"contactLink\":\"https://c\"}") << ""
            << ""
            << "https://a";
        // Text is not converted to a number, even when it holds only digits.
        QTest::newRow("id as text") << QByteArray("{\"id\":\"5\"}") << "id"
                                    << ""
                                    << "";
        QTest::newRow("name as number") << QByteArray("{\"lastName\":5}") << "lastName"
                                        << ""
                                        << "";
        QTest::newRow("flag as text") << QByteArray("{\"crmDataIsPresent\":\"true\"}") << "crmDataIsPresent"
                                      << ""
                                      << "";
        // The failure names the inner field, not the organizations list that contains it.
        QTest::newRow("organization without name") << QByteArray(
            "{\"organizations\":[{\"@type\":\"O\",\"@id\":\"/o\",\"id\":1,\"projectId\":1,"
            "\"deleted\":false}]}") << "name"
                                                   << ""
                                                   << "";
        // With no field to blame, the text carries the record's type name instead.
        QTest::newRow("not an object") << QByteArray("[1]") << "CRMCallData:"
                                       << ""
                                       << "";
    }

    void crmReads()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, failure);
        const Json parsed = Json::parse(input.toStdString());
        // Failing rows must stop after this check, because the direct fromJson() call below would
        // throw out of the test.
        QCOMPARE(readFailure([&] { CRMCallData::fromJson(parsed); }), failure);
        if (!failure.isEmpty())
            return;
        QFETCH(QString, firstName);
        QFETCH(QString, contactLink);
        const CRMCallData data = CRMCallData::fromJson(parsed);
        QCOMPARE(data.firstName(), firstName);
        QCOMPARE(data.contactLink(), contactLink);
        // Whichever key a value was read from, toJson() has to write it so that a second read
        // gives an equal record.
        QCOMPARE(CRMCallData::fromJson(data.toJson()), data);
    }

    void crmEmptyAndClientCard()
    {
        const CRMCallData empty = CRMCallData::fromJson(json("{}"));
        // A missing id is reported as no value, not as 0, and an empty object equals a
        // default-built record.
        QVERIFY(!empty.id());
        QVERIFY(!empty.integrationIsActive() && !empty.crmDataIsPresent());
        QVERIFY(empty.organizations().isEmpty());
        QCOMPARE(empty, CRMCallData());

        // A client card uses fullName, contactLink and dealLink, and has keys such as
        // contactDirections that must not make the read fail.
        Json card = json("{'@id':'/c/1','@type':'Client','id':1,'projectId':5,'fullName':'Anna Card',"
                         "'contactLink':'https://crm/c','dealLink':'https://crm/d','leadLink':null,"
                         "'contactDirections':[],'organizations':[]}");
        card["organizations"] = Json::array({ organizationJson(1, "Acme"), organizationJson(2, "Globex") });
        const CRMCallData fromCard = CRMCallData::fromJson(card);
        QCOMPARE(fromCard.firstName(), QStringLiteral("Anna Card"));
        QCOMPARE(fromCard.dealLink(), QStringLiteral("https://crm/d"));
        // QString compares null and empty text as equal, so this accepts either for a null link.
        QCOMPARE(fromCard.leadLink(), QString());
        QCOMPARE(fromCard.getOrganizationsNames(), QStringLiteral("Acme, Globex"));
        QCOMPARE(*fromCard.id(), 1);
    }

    void clientName_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("patronymic");
        QTest::addColumn<QString>("last");
        // An invalid QVariant stands for no name at all, which clientName() matches against an
        // empty optional.
        QTest::addColumn<QVariant>("name");
        QTest::newRow("all empty") << ""
                                   << ""
                                   << "" << QVariant();
        QTest::newRow("last only") << ""
                                   << ""
                                   << "Koval" << QVariant(QStringLiteral("Koval"));
        // Runs of blanks shrink to one, and the empty patronymic adds no gap of its own: "Anna
        // Maria", "" and "Koval" give "Anna Maria Koval".
        QTest::newRow("two blanks inside") << "Anna  Maria"
                                           << ""
                                           << "Koval" << QVariant(QStringLiteral("Anna Maria Koval"));
        QTest::newRow("all three") << "Ivan"
                                   << "Petrovych"
                                   << "Franko" << QVariant(QStringLiteral("Ivan Petrovych Franko"));
    }

    void clientName()
    {
        QFETCH(QString, first);
        QFETCH(QString, patronymic);
        QFETCH(QString, last);
        QFETCH(QVariant, name);
        CRMCallData::Fields fields;
        fields.firstName = first;
        fields.lastName = last;
        fields.patronymic = patronymic;
        const CRMCallData data(fields);
        const auto result = data.getClientName();
        QCOMPARE(result.has_value(), name.isValid());
        if (result)
            QCOMPARE(*result, name.toString());
    }

    // copyWith() overlays new values on an old record. Empty text keeps the old value, so the deal
    // stays d1 while the contact goes from c1 to c2.
    void crmMerge()
    {
        Json input = json("{'id':7,'firstName':'Old','contact':'c1','deal':'d1','lead':'l1',"
                          "'integrationIsActive':true}");
        input["organizations"] = Json::array({ organizationJson(1, "Acme") });
        const CRMCallData old = CRMCallData::fromJson(input);
        const CRMCallData merged = old.copyWith(QStringLiteral("c2"), QString(), QStringLiteral("l2"),
            QStringLiteral("New"), QString(), std::nullopt, false, true);
        QCOMPARE(merged.contactLink(), QStringLiteral("c2"));
        QCOMPARE(merged.dealLink(), QStringLiteral("d1"));
        QCOMPARE(merged.leadLink(), QStringLiteral("l2"));
        QCOMPARE(merged.firstName(), QStringLiteral("New"));
        QCOMPARE(*merged.id(), 7);
        QCOMPARE(merged.organizations(), old.organizations());
        // An explicit false replaces the old true, so false must not be taken for "not given".
        QCOMPARE(merged.integrationIsActive(), false);
        QCOMPARE(merged.crmDataIsPresent(), true);
        QCOMPARE(old.copyWith({}, {}, {}), old);
    }

    void crmEntities()
    {
        // Without links the result is no list, rather than an empty one, so callers have to test
        // it before use.
        const auto none = CRMEntity::listFromCRMCallData(CRMCallData());
        QVERIFY(!none);
        const auto contactOnly = CRMEntity::listFromCRMCallData(withLinks(QStringLiteral("https://c")));
        QCOMPARE(contactOnly->size(), 1);
        QCOMPARE(contactOnly->at(0).type(), CRMEntityType::contact);
        const auto all = CRMEntity::listFromCRMCallData(
            withLinks(QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("l")));
        QCOMPARE(all->size(), 3);
        // The order is fixed by entity type, not by argument order: the lead is first and the
        // contact last, though withLinks() takes the contact first.
        QCOMPARE(all->at(0).type(), CRMEntityType::lead);
        QCOMPARE(all->at(2).url(), QStringLiteral("c"));

        // Entities of the second list replace those of the same type in the first, and the result
        // is again ordered lead, deal, contact. Here A stays, C replaces B and D is added, giving
        // A, D, C.
        const QList<CRMEntity> merged = CRMEntity::mergeEntities(
            { CRMEntityLead(QStringLiteral("A")), CRMEntityContact(QStringLiteral("B")) },
            { CRMEntityContact(QStringLiteral("C")), CRMEntityDeal(QStringLiteral("D")) });
        QCOMPARE(merged.size(), 3);
        QCOMPARE(merged.at(0).url(), QStringLiteral("A"));
        QCOMPARE(merged.at(1).url(), QStringLiteral("D"));
        QCOMPARE(merged.at(2).url(), QStringLiteral("C"));
        QCOMPARE(crmEntityTypeName(CRMEntityType::deal), QStringLiteral("Deal"));
        QCOMPARE(enumLogText(CRMEntityType::lead), QStringLiteral("CRMEntityType.lead"));
    }

    void insideInfoReads_data()
    {
        // Each row changes one place in a valid input, found by a JSON pointer. The value is JSON
        // text, except for the bare word absent, which means the key is removed.
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("failure");

        QTest::newRow("counter as text") << "/totalCalls" << QByteArray("\"1\"") << "totalCalls";
        QTest::newRow("text as number") << "/city" << QByteArray("1") << "city";
        QTest::newRow("null text") << "/city" << QByteArray("null") << "";
        QTest::newRow("session without summary")
            << "/allSessions/0/summarySession" << QByteArray("absent") << "summarySession";
        // The browser is the one summary key in these rows that may be missing; the date and the
        // geostation are required.
        QTest::newRow("summary without browser")
            << "/allSessions/0/summarySession/browser" << QByteArray("absent") << "";
        QTest::newRow("summary without date")
            << "/allSessions/0/summarySession/dateOfSession" << QByteArray("absent") << "dateOfSession";
        QTest::newRow("summary without geostation")
            << "/allSessions/0/summarySession/geostation" << QByteArray("absent") << "geostation";
        QTest::newRow("utm without term")
            << "/allSessions/0/utmSession/term" << QByteArray("absent") << "term";
        QTest::newRow("event without type")
            << "/allSessions/0/sessionData/0/type" << QByteArray("absent") << "type";
        QTest::newRow("event without date")
            << "/allSessions/0/sessionData/0/date" << QByteArray("absent") << "date";
        QTest::newRow("event callId number")
            << "/allSessions/0/sessionData/0/callId" << QByteArray("5") << "callId";
        // Top page views need a title, unlike page views inside a session, where sessionJson()
        // leaves one out.
        QTest::newRow("page view without title")
            << "/topPageviews/0/title" << QByteArray("absent") << "title";
        // A null list is accepted like a missing one, but a value of another kind is refused.
        QTest::newRow("sessions null") << "/allSessions" << QByteArray("null") << "";
        QTest::newRow("sessions object") << "/allSessions" << QByteArray("{}") << "allSessions";
    }

    void insideInfoReads()
    {
        QFETCH(QString, pointer);
        QFETCH(QByteArray, value);
        QFETCH(QString, failure);
        Json input = json("{'device':'desktop','city':'Kyiv','totalCalls':2,'allSessions':[],"
                          "'topPageviews':[{'count':3,'lastIner':1,'path':'site/a','time':20,'title':'A'}]}");
        // The session is added before the pointer is used, so that paths starting with
        // /allSessions/0 lead to an existing element.
        input["allSessions"].push_back(sessionJson());
        const Json::json_pointer at(pointer.toStdString());
        // The key is erased through its parent object. Erasing by name works on objects only, so
        // an absent row can't point at an array element.
        if (value == "absent")
            input[at.parent_pointer()].erase(at.back());
        else
            input[at] = Json::parse(value.toStdString());
        QCOMPARE(readFailure([&] {
            InsideInfo::fromJson(input, QStringLiteral("5"), QStringLiteral("GA1"), reportsUrl);
        }),
            failure);
        if (!failure.isEmpty())
            return;
        const InsideInfo info
            = InsideInfo::fromJson(input, QStringLiteral("5"), QStringLiteral("GA1"), reportsUrl);
        // The two ids and the site address come from the caller, so the second read is given the
        // same ones.
        QCOMPARE(InsideInfo::fromJson(info.toJson(), QStringLiteral("5"), QStringLiteral("GA1"), reportsUrl),
            info);
        QVERIFY(!info.isEmptyData());
    }

    void insideInfoDerived()
    {
        const InsideInfo empty
            = InsideInfo::fromJson(json("{}"), QStringLiteral("5"), QStringLiteral("GA1"), reportsUrl);
        QVERIFY(empty.isEmptyData());
        // One counter or one campaign text is enough for the data to count as not empty.
        QVERIFY(!InsideInfo::fromJson(json("{'totalCalls':1}"), {}, {}, {}).isEmptyData());
        QVERIFY(!InsideInfo::fromJson(json("{'term':'x'}"), {}, {}, {}).isEmptyData());

        const Session session
            = Session::fromJson(sessionJson(), QStringLiteral("5"), QStringLiteral("GA1"), reportsUrl);
        const SessionData call = session.sessionData().at(0);
        // The call has neither duration nor time, and -1 keeps that apart from a real 0.
        QCOMPARE(call.duration(), -1);
        QCOMPARE(call.time(), -1);
        // The call id c-1 fills both uniqueId and linkedId, 5 goes into the path and GA1 becomes
        // clientId. The site address already ends in a slash.
        QCOMPARE(call.callCardLink(),
            QStringLiteral("https://reports.test/call_log/5/client-card?uniqueId=c-1&linkedId=c-1"
                           "&clientId=GA1"));
        QCOMPARE(session.sessionData().at(1).callCardLink(), QString());
        // Called without an argument, it skips the call at index 0 and returns the first page
        // view. With only calls in the session, as below, it returns nothing.
        QCOMPARE(session.getSessionDataByType()->path(), QStringLiteral("site/a"));
        QCOMPARE(session.summarySession().browser(), QString());

        Json calls = sessionJson();
        calls["sessionData"] = Json::array({ calls["sessionData"][0] });
        QVERIFY(!Session::fromJson(calls, {}, {}, {}).getSessionDataByType());

        // A call whose id is null still reads, but gets no link, since there is nothing to point
        // it at.
        Json nullCall = sessionJson();
        nullCall["sessionData"][0]["callId"] = nullptr;
        QCOMPARE(Session::fromJson(nullCall, QStringLiteral("5"), QStringLiteral("GA1"), reportsUrl)
                     .sessionData()
                     .at(0)
                     .callCardLink(),
            QString());

        // Equality leaves out the title and the link.
        Json retitled = sessionJson();
        retitled["sessionData"][1]["title"] = "B";
        QCOMPARE(
            Session::fromJson(retitled, QStringLiteral("5"), QStringLiteral("GA1"), reportsUrl), session);
    }

    void sessionAge_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("words");
        QTest::newRow("now") << qint64(0) << "Less than minute ago";
        QTest::newRow("59.4 s") << qint64(59400) << "Less than minute ago";
        // Age is rounded to whole seconds before it is compared: 59.4 s becomes 59 and stays under
        // a minute, 59.5 s becomes 60 and moves to the next wording.
        QTest::newRow("59.5 s rounds up") << qint64(59500) << "Less than hour ago";
        QTest::newRow("2 h") << qint64(7200000) << "Less than day ago";
        QTest::newRow("3 d") << qint64(259200000) << "Less than week ago";
        // An event dated after the given time falls into the youngest group instead of failing.
        QTest::newRow("future") << qint64(-5000) << "Less than minute ago";
    }

    void sessionAge()
    {
        QFETCH(qint64, ageMs);
        QFETCH(QString, words);
        const SessionData event
            = Session::fromJson(sessionJson(), {}, {}, {}).sessionData().at(0); // date 100
        // Event dates are in seconds, so date 100 is 100000 ms; an age of 59500 puts now at
        // 159500. Passing the time in keeps the result independent of the real clock.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(100000 + ageMs, Qt::UTC);
        QCOMPARE(event.whenSessionStarted(now), words);
    }

    void visitorReads_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("name");

        QTest::newRow("fio wins") << "fio" << QByteArray("\"Anna\"") << ""
                                  << "Anna";
        QTest::newRow("null fio") << "fio" << QByteArray("null") << ""
                                  << "Anna Full";
        // Zero is a valid moment, the start of the epoch, and does not mean a missing date.
        QTest::newRow("calldate zero") << "calldate" << QByteArray("\"0\"") << ""
                                       << "Anna";
        QTest::newRow("calldate number") << "calldate" << QByteArray("1700000000") << "calldate"
                                         << "";
        // A floating-point parser would take 17e8, but only plain decimal digits are accepted.
        QTest::newRow("calldate not decimal") << "calldate" << QByteArray("\"17e8\"") << "calldate"
                                              << "";
        // Seventeen digits still fit a signed 64-bit integer, but the same number of seconds in
        // milliseconds, about 1e20, does not.
        QTest::newRow("calldate out of range")
            << "calldate" << QByteArray("\"99999999999999999\"") << "calldate"
            << "";
        QTest::newRow("no client_id") << "client_id" << QByteArray("absent") << "client_id"
                                      << "";
        QTest::newRow("duration text") << "session_duration" << QByteArray("\"1\"") << "session_duration"
                                       << "";
        QTest::newRow("contact id text") << "qvrtaContactId" << QByteArray("\"1\"") << "qvrtaContactId"
                                         << "";
        QTest::newRow("no userfield") << "userfield" << QByteArray("absent") << "userfield"
                                      << "";
    }

    void visitorReads()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QFETCH(QString, failure);
        Json input = visitorJson();
        if (value == "absent")
            input.erase(key.toStdString());
        else
            input[key.toStdString()] = Json::parse(value.toStdString());
        QCOMPARE(readFailure([&] { ClientOnSite::fromJson(input); }), failure);
        if (!failure.isEmpty())
            return;
        QFETCH(QString, name);
        const ClientOnSite visitor = ClientOnSite::fromJson(input);
        QCOMPARE(visitor.name(), name);
        // The input has no avatar, so this is the default picture.
        QCOMPARE(visitor.avatar(), QStringLiteral("assets/images/user/user_3.svg"));
        QCOMPARE(visitor.calldate().timeSpec(), Qt::LocalTime);
        // The only calldate row that gets this far is the zero one, hence the fixed 0.
        // Milliseconds since the epoch don't depend on the local time zone.
        if (key == u"calldate")
            QCOMPARE(visitor.calldate().toMSecsSinceEpoch(), 0);
        QCOMPARE(ClientOnSite::fromJson(visitor.toJson()), visitor);
    }

    void visitorDisplay()
    {
        Json input = visitorJson();
        // Both names have to go, because fullName would otherwise stand in for fio.
        input.erase("fio");
        input.erase("fullName");
        const ClientOnSite visitor = ClientOnSite::fromJson(input);
        QCOMPARE(visitor.name(), QString());
        // Without a name the title falls back to some other text; the check asks only that there
        // is one.
        QVERIFY(!visitor.getClientTitle().isEmpty());
        QCOMPARE(visitor.getClearedPhoneNumber(), QStringLiteral("380501234567"));
        // 125 seconds are 2 minutes and 5 seconds, so the text starts with the padded minutes.
        QVERIFY(visitor.getDuration().startsWith(QStringLiteral("02")));
        QCOMPARE(ClientOnSite::fromJson(visitorJson()).getClientTitle(), QStringLiteral("Anna"));
        Json other = visitorJson();
        // The contact id takes no part in equality: a visitor with id 5 equals one with null.
        other["qvrtaContactId"] = 5;
        QCOMPARE(ClientOnSite::fromJson(other), ClientOnSite::fromJson(visitorJson()));
    }
};

} // namespace qv

// Runs the tests with a QCoreApplication and no GUI. The .moc include after it is needed because
// the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(qv::TestCrmAndInsightRecords)
#include "tst_crm_insight.moc"
