/*
 * Checks how records of past calls are read from JSON, written back, compared and turned into
 * display text. Two builders return a valid own call and a valid missed call by value, so a test
 * can change keys in its copy without touching another test. A slot ending in `_data` fills a
 * table, and the slot of the same name runs once per row. Reading tests first compare the failure
 * text, then stop if a failure was expected, and otherwise read again to look at the values.
 */
#include "extensions/call_abstract_display_extension.h"
#include "models/call_history/call_abstract.h"
#include "support/models_domain_support.h"

#include <QTest>

using qv::test::json;
using qv::test::readFailure;

namespace qv {

namespace {

/// A caller-data store that knows a few names.
struct FakeTelephonyStore
{
    struct Data
    {
        // Public so that the braces in getTelephonyData can fill the struct as an aggregate.
        QString m_name;
        const QString &name() const { return m_name; }
    };
    QHash<QString, QString> names;
    // A number without an entry comes back as its own name, not as empty text: with no names
    // stored, "101" gives "101". So "no name known" shows up as a name equal to the number.
    Data getTelephonyData(const QString &number) const { return { names.value(number, number) }; }
};

} // namespace

class TestCallHistoryRecords : public QObject
{
    Q_OBJECT

private:
    // Own-call sample. The contact id is a JSON number here, while the missed-call sample has it
    // as text; each reader rejects the other form.
    static Json myCallJson()
    {
        return json(
            "{'qvrta_contact_id':12,'client_id':'GA1','calldate':'2024-03-05 09:05:00','caller':'101',"
            "'dst':'+380501234567','disposition':'ANSWERED','billsec':65,'call_type':'out',"
            "'client_name':'Anna'}");
    }
    // Missed-call sample. The other party's number sits under `client`, not `caller`, the date
    // uses a `T`, and there is no `billsec` key.
    static Json missedCallJson()
    {
        return json("{'qvrta_contact_id':'12','client_id':'GA1','calldate':'2024-03-05T09:05:00','client':'"
                    "380501234567',"
                    "'dst':'101','call_type':'in','scheme_name':'Main','disposition':'NO "
                    "ANSWER','client_name':null}");
    }

private Q_SLOTS:
    // `value` holds raw JSON text, or the word absent to remove the key. `failure` is the text
    // expected from readFailure, here the name of the bad key; empty means that the read succeeds.
    void myCallReads_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("failure");

        QTest::newRow("example") << "caller" << QByteArray("\"101\"") << "";
        QTest::newRow("contact id 0") << "qvrta_contact_id" << QByteArray("0") << "";
        QTest::newRow("contact id null") << "qvrta_contact_id" << QByteArray("null") << "";
        QTest::newRow("contact id text") << "qvrta_contact_id" << QByteArray("\"12\"") << "qvrta_contact_id";
        QTest::newRow("billsec absent") << "billsec" << QByteArray("absent") << "";
        QTest::newRow("billsec text") << "billsec" << QByteArray("\"65\"") << "billsec";
        QTest::newRow("calldate absent") << "calldate" << QByteArray("absent") << "calldate";
        QTest::newRow("calldate number") << "calldate" << QByteArray("1709629500") << "calldate";
        // A number is accepted for this key and turned into text: 12345 reads as "12345". The date
        // and the contact id are not converted this way.
        QTest::newRow("client_id number") << "client_id" << QByteArray("12345") << "";
        QTest::newRow("client_name null") << "client_name" << QByteArray("null") << "";
        QTest::newRow("call_type absent") << "call_type" << QByteArray("absent") << "";
    }

    void myCallReads()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QFETCH(QString, failure);
        Json input = myCallJson();
        // Must be tested before parsing, because the bare word absent is not valid JSON and would
        // make parse throw.
        if (value == "absent")
            input.erase(key.toStdString());
        else
            input[key.toStdString()] = Json::parse(value.toStdString());
        QCOMPARE(readFailure([&] { MyCall::fromJson(input); }), failure);
        if (!failure.isEmpty())
            return;
        const MyCall call = MyCall::fromJson(input);
        QCOMPARE(MyCall::fromJson(call.toJson()), call);
        // Compared on its own because equality of calls ignores the contact id, so the line above
        // would not notice its loss.
        QCOMPARE(MyCall::fromJson(call.toJson()).qvrtaContactId(), call.qvrtaContactId());
        // The rows that get this far carry 0 and null, and both leave the id unset.
        if (key == u"qvrta_contact_id")
            QVERIFY(!call.qvrtaContactId());
        // Only the row without the key gets here, so this fixes the default of 0 seconds.
        if (key == u"billsec")
            QCOMPARE(call.billsec(), 0);
        if (key == u"client_id")
            QCOMPARE(call.clientId(), QStringLiteral("12345"));
        if (key == u"client_name")
            QCOMPARE(call.clientName(), QString());
        if (key == u"call_type")
            QCOMPARE(call.getCallType(), QStringLiteral("internal"));
    }

    void missedCallReads_data()
    {
        QTest::addColumn<QByteArray>("value"); // of "qvrta_contact_id"
        QTest::addColumn<QString>("failure");
        // An invalid QVariant stands for an unset contact id.
        QTest::addColumn<QVariant>("contactId");
        QTest::newRow("decimal text") << QByteArray("\"12\"") << "" << QVariant(12);
        // Text that gives 0 or is no number at all leaves the id unset without failing the read;
        // only a missing key or a value of another JSON type is an error.
        QTest::newRow("text 0") << QByteArray("\"0\"") << "" << QVariant();
        QTest::newRow("not a number") << QByteArray("\"abc\"") << "" << QVariant();
        QTest::newRow("number") << QByteArray("12") << "qvrta_contact_id" << QVariant();
        QTest::newRow("absent") << QByteArray("absent") << "qvrta_contact_id" << QVariant();
    }

    void missedCallReads()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, failure);
        QFETCH(QVariant, contactId);
        Json input = missedCallJson();
        if (value == "absent")
            input.erase("qvrta_contact_id");
        else
            input["qvrta_contact_id"] = Json::parse(value.toStdString());
        QCOMPARE(readFailure([&] { MissedCall::fromJson(input); }), failure);
        if (!failure.isEmpty())
            return;
        const MissedCall call = MissedCall::fromJson(input);
        // Presence is compared first: a mismatch ends the test here, so the optional is not
        // dereferenced while empty.
        QCOMPARE(call.qvrtaContactId().has_value(), contactId.isValid());
        if (contactId.isValid())
            QCOMPARE(*call.qvrtaContactId(), contactId.toLongLong());
        // Comes from the `client` key of the sample.
        QCOMPARE(call.caller(), QStringLiteral("380501234567"));
        QCOMPARE(call.schemeName(), QStringLiteral("Main"));
        QCOMPARE(call.clientName(), QString());
        QCOMPARE(MissedCall::fromJson(call.toJson()), call);
    }

    // Two reads of the same call stay equal when only the contact id differs, 12 against 99.
    // `other` keeps the 99 for the second check, so the inequality there comes from the duration,
    // 1 against 65.
    void equalityIgnoresContactId()
    {
        Json other = myCallJson();
        other["qvrta_contact_id"] = 99;
        QCOMPARE(MyCall::fromJson(other), MyCall::fromJson(myCallJson()));
        other["billsec"] = 1;
        QVERIFY(MyCall::fromJson(other) != MyCall::fromJson(myCallJson()));
    }

    // `number` names the field that getCallerNumber should return: the dialled number for outgoing
    // types, the caller for the rest.
    void callTypes_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("number");
        QTest::newRow("in") << "in"
                            << "incoming"
                            << "caller";
        QTest::newRow("transitin") << "transitin"
                                   << "incoming"
                                   << "caller";
        QTest::newRow("out") << "out"
                             << "outgoing"
                             << "dst";
        QTest::newRow("transitout") << "transitout"
                                    << "outgoing"
                                    << "dst";
        QTest::newRow("callback") << "callback"
                                  << "callback"
                                  << "caller";
        // Matching is case-sensitive, so capitals fall through to the default, internal, just as
        // empty text does.
        QTest::newRow("CALLBACK") << "CALLBACK"
                                  << "internal"
                                  << "caller";
        QTest::newRow("empty") << ""
                               << "internal"
                               << "caller";
        QTest::newRow("internal") << "internal"
                                  << "internal"
                                  << "caller";
    }

    void callTypes()
    {
        QFETCH(QString, raw);
        QFETCH(QString, type);
        QFETCH(QString, number);
        Json input = myCallJson();
        input["call_type"] = raw.toStdString();
        const MyCall call = MyCall::fromJson(input);
        QCOMPARE(call.getCallType(), type);
        QCOMPARE(call.getCallerNumber(), number == u"dst" ? call.dst() : call.caller());
        // Looks at the raw text, not at the derived type: empty text and "CALLBACK" both give the
        // type "internal", yet isInternal is false for them.
        QCOMPARE(call.isInternal(), raw == u"internal");
    }

    // Three exact upper-case words count as success; other text, even "answered" in small letters,
    // does not.
    void dispositions_data()
    {
        QTest::addColumn<QString>("disposition");
        QTest::addColumn<bool>("notSuccessful");
        QTest::newRow("ANSWERED") << "ANSWERED" << false;
        QTest::newRow("PROPER") << "PROPER" << false;
        QTest::newRow("REPEATED") << "REPEATED" << false;
        QTest::newRow("answered") << "answered" << true;
        QTest::newRow("NO ANSWER") << "NO ANSWER" << true;
    }

    void dispositions()
    {
        QFETCH(QString, disposition);
        QFETCH(bool, notSuccessful);
        Json input = myCallJson();
        input["disposition"] = disposition.toStdString();
        QCOMPARE(MyCall::fromJson(input).isNotSuccessFullCall(), notSuccessful);
    }

    void callTime_data()
    {
        QTest::addColumn<QString>("calldate");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("shown");
        // A fixed "now" in local time keeps the rows independent of the day on which the test
        // runs.
        const QDateTime today(QDate(2024, 3, 5), QTime(18, 0));
        QTest::newRow("this morning") << "2024-03-05 09:05:00" << today << "09:05";
        // Seconds are cut off, not rounded: 09:05:59.250 shows as 09:05.
        QTest::newRow("with T and fraction") << "2024-03-05T09:05:59.250" << today << "09:05";
        QTest::newRow("another day") << "2024-03-04 09:05:00" << today << "2024-03-04 09:05";
        // The UTC text is made from 09:05 local time, so the row holds in any time zone. At two
        // hours ahead of UTC the input is 07:05 with a Z, and it must show 09:05 again.
        QTest::newRow("zoned, converted to local")
            << QDateTime(QDate(2024, 3, 5), QTime(9, 5)).toUTC().toString(Qt::ISODate) << today << "09:05";
        // Text that cannot be read as a date is shown unchanged.
        QTest::newRow("not a date") << "yesterday" << today << "yesterday";
    }

    void callTime()
    {
        QFETCH(QString, calldate);
        QFETCH(QDateTime, now);
        QFETCH(QString, shown);
        Json input = myCallJson();
        input["calldate"] = calldate.toStdString();
        QCOMPARE(MyCall::fromJson(input).getCallTime(now), shown);
    }

    void displayName_data()
    {
        QTest::addColumn<bool>("missed");
        QTest::addColumn<QString>("clientName");
        QTest::addColumn<QString>("storeName"); // empty: the store knows no name
        QTest::addColumn<bool>("internalOwnCall");
        QTest::addColumn<QString>("display");
        QTest::addColumn<bool>("showNumber");

        // The internal flag wins over a known client name: "Anna" is passed over for the caller's
        // "101".
        QTest::newRow("internal own call shows caller") << false << "Anna"
                                                        << "" << true << "101" << true;
        QTest::newRow("client name") << false << "Anna"
                                     << "Store" << false << "Anna" << true;
        QTest::newRow("store name") << false << ""
                                    << "Store" << false << "Store" << true;
        QTest::newRow("nothing known") << true << ""
                                       << "" << false << "380501234567" << false;
    }

    void displayName()
    {
        QFETCH(bool, missed);
        QFETCH(QString, clientName);
        QFETCH(QString, storeName);
        QFETCH(bool, internalOwnCall);
        QFETCH(QString, display);
        QFETCH(bool, showNumber);
        Json input = missed ? missedCallJson() : myCallJson();
        input["client_name"] = clientName.toStdString();
        FakeTelephonyStore store;
        // Takes the base type so that both kinds of call run the same checks.
        const auto check = [&](const CallAbstract &row) {
            // Stored under the number that the row itself reports. For the outgoing own call that
            // is the dialled +380501234567, not the caller 101.
            if (!storeName.isEmpty())
                store.names.insert(row.getCallerNumber(), storeName);
            QString expected = display;
            // The plain number in the table is a marker for "the formatted number", so this test
            // does not tie itself to one number format.
            if (display == u"380501234567")
                expected = row.getFormattedCallerNumber();
            QCOMPARE(CallAbstractDisplayExtension::getDisplayName(row, internalOwnCall, store), expected);
            QCOMPARE(CallAbstractDisplayExtension::shouldShowPhoneNumber(row, store), showNumber);
        };
        if (missed)
            check(MissedCall::fromJson(input));
        else
            check(MyCall::fromJson(input));
    }

    // 65 seconds are 1 minute 5 seconds, so the text starts with "01"; the rest of the format is
    // left open. Clearing the phone number keeps its leading plus.
    void duration()
    {
        QVERIFY(MyCall::fromJson(myCallJson()).getDuration().startsWith(QStringLiteral("01")));
        QCOMPARE(MyCall::fromJson(myCallJson()).getClearedPhoneNumber(), QStringLiteral("+380501234567"));
    }
};

} // namespace qv

// Runs with a QCoreApplication and no GUI. The .moc include below is needed because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_GUILESS_MAIN(qv::TestCallHistoryRecords)
#include "tst_call_history_records.moc"
