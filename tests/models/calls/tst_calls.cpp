// Call records: copies that keep, replace and clear; display name, organisations, duration
// and status texts; per-number data; dialer rows; transfer tags.

#include "models/calls/call_tag_replaces.h"
#include "models/calls/extended_call.h"
#include "models/calls/power_dialer.h"
#include "models/calls/telephony_data.h"
#include "services/helpers/transformer_helper.h"

#include <QTest>
#include <QUuid>

using namespace qv;

namespace {

// The last name is set only together with a first name, so an empty `firstName` gives a record
// with no name at all; the "crm without name" row depends on that. "Petro" gives "Petro
// Shevchenko".
CRMCallData crmData(const QString &firstName, const QStringList &organizations)
{
    CRMCallData::Fields f;
    f.firstName = firstName;
    f.lastName = firstName.isEmpty() ? QString() : QStringLiteral("Shevchenko");
    for (const auto &name : organizations) {
        Organization::Fields o;
        o.name = name;
        f.organizations.append(Organization(o));
    }
    return CRMCallData(f);
}

} // namespace

// A slot ending in `_data` supplies the rows for the slot without the suffix. The class holds no
// fields, so the slots share no state and can run alone.
class TestModelsCoreCalls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void creationAndCopies();
    void clearableFields();
    void displayName_data();
    void displayName();
    void organizations_data();
    void organizations();
    void duration_data();
    void duration();
    void statusTexts_data();
    void statusTexts();
    void telephonyData();
    void powerDialer();
    void transferTags_data();
    void transferTags();

private:
};

void TestModelsCoreCalls::creationAndCopies()
{
    const ExtendedCall call = ExtendedCall::create(
        QStringLiteral("sip-call-1"), "unique-1", ExtendedCallTypes::incoming, "380441234567", 1000);
    // A new call starts in progress, not in init or connecting.
    QCOMPARE(call.extendedStatus(), ExtendedCallStatuses::progress);
    QCOMPARE(call.callStart(), 1000);
    QCOMPARE(call.from(), QString());
    QVERIFY(!call.clientId() && !call.clientName() && !call.crmCallData() && !call.forwardingScheme());
    QCOMPARE(call.sipCallId(), QStringLiteral("sip-call-1"));
    QVERIFY(!call.isOnHold() && !call.isRemoteHold() && !call.isMuted());
    // fromString gives a null UUID for malformed text, so this shows that the generated local id
    // is a well-formed UUID.
    QVERIFY(!QUuid::fromString(call.localId()).isNull());

    // Also shows that a copy keeps the local id: with a new one the two would differ, as the twins
    // below do.
    QCOMPARE(call.copyWith({}), call);
    const ExtendedCall twin = ExtendedCall::create(
        QStringLiteral("sip-call-1"), "unique-1", ExtendedCallTypes::incoming, "380441234567", 1000);
    QVERIFY(twin != call); // only the local id differs

    // Designated initializers must follow the order in which the fields are declared, or the code
    // does not compile. Keep that order when adding a field here.
    const ExtendedCall changed = call.copyWith({ .extendedStatus = ExtendedCallStatuses::ended,
        .number = std::nullopt,
        .from = QStringLiteral("101"),
        .callStart = 5000 });
    QCOMPARE(changed.extendedStatus(), ExtendedCallStatuses::ended);
    QCOMPARE(changed.number(), call.number()); // null keeps
    QCOMPARE(changed.from(), QStringLiteral("101"));
    QCOMPARE(changed.callStart(), 5000);
    QCOMPARE(changed.localId(), call.localId());
    QCOMPARE(changed.type(), call.type());

    // Rebuilds the same record field by field. The local id has to be copied over too, since calls
    // with different local ids are unequal.
    ExtendedCall::Fields f;
    f.localId = call.localId();
    f.callId = call.callId();
    f.number = call.number();
    f.callStart = call.callStart();
    f.sipCallId = call.sipCallId();
    QCOMPARE(ExtendedCall(f), call);
    // The SIP call id takes part in equality: this one change makes the records differ.
    f.sipCallId = QStringLiteral("sip-call-2");
    QVERIFY(ExtendedCall(f) != call);

    // Hold and mute are part of the record: each change is a new record.
    const ExtendedCall held = call.copyWith({ .onHold = true });
    QVERIFY(held.isOnHold() && held != call);
    // Putting the flag back gives a record equal to the first one, so a copy leaves no other
    // trace.
    QCOMPARE(held.copyWith({ .onHold = false }), call);
    // Being held by the remote side is a separate flag: setting it leaves isOnHold false.
    const ExtendedCall muted = call.copyWith({ .remoteHold = true, .muted = true });
    QVERIFY(muted.isRemoteHold() && muted.isMuted() && !muted.isOnHold());
    QCOMPARE(muted.copyWith({}), muted); // omitted flags are kept
}

// These fields take a function that returns an optional, which allows three cases: no function
// keeps the old value, a function with a value sets it, and a function returning nullopt clears
// it. A plain optional could not tell "keep" from "clear".
void TestModelsCoreCalls::clearableFields()
{
    const ExtendedCall call = ExtendedCall::create(QString(), "u", ExtendedCallTypes::outgoing, "101")
                                  .copyWith({ .clientId = valueOf<QString>("ga-1"),
                                      .clientName = valueOf<QString>("Ivan"),
                                      .organizations = valueOf<QString>("Acme"),
                                      .contactId = valueOf<qint64>(7),
                                      .crmCallData = valueOf(std::optional(crmData("Ivan", {}))),
                                      .forwardingScheme = valueOf<QString>("scheme") });
    QCOMPARE(*call.clientName(), QStringLiteral("Ivan"));
    QCOMPARE(*call.contactId(), 7);
    const ExtendedCall cleared = call.copyWith({ .clientId = [] { return std::nullopt; },
        .clientName = [] { return std::nullopt; },
        .organizations = [] { return std::nullopt; },
        .contactId = [] { return std::nullopt; },
        .crmCallData = [] { return std::nullopt; },
        .forwardingScheme = [] { return std::nullopt; } });
    QVERIFY(!cleared.clientId() && !cleared.clientName() && !cleared.organizations() && !cleared.contactId()
        && !cleared.crmCallData() && !cleared.forwardingScheme());
    // Only the status is named here, so the client name must survive the copy.
    QCOMPARE(call.copyWith({ .extendedStatus = ExtendedCallStatuses::busy }).clientName(), call.clientName());
}

// The name is chosen in this order: client name, CRM name, then the text passed to getName.
void TestModelsCoreCalls::displayName_data()
{
    QTest::addColumn<std::optional<QString>>("clientName");
    QTest::addColumn<std::optional<CRMCallData>>("crm");
    QTest::addColumn<QString>("expected");
    QTest::newRow("client name") << std::optional<QString>("Ivan") << std::optional(crmData("Petro", {}))
                                 << "Ivan";
    // A client name that is present but empty still counts as given: the result is empty text, not
    // "Petro Shevchenko".
    QTest::newRow("empty client name wins")
        << std::optional<QString>("") << std::optional(crmData("Petro", {})) << "";
    QTest::newRow("crm name") << std::optional<QString>() << std::optional(crmData("Petro", {}))
                              << "Petro Shevchenko";
    // The CRM record exists but has neither first nor last name, so the choice moves on to the
    // number.
    QTest::newRow("crm without name") << std::optional<QString>() << std::optional(crmData("", {})) << "101";
    QTest::newRow("number") << std::optional<QString>() << std::optional<CRMCallData>() << "101";
}

void TestModelsCoreCalls::displayName()
{
    QFETCH(std::optional<QString>, clientName);
    QFETCH(std::optional<CRMCallData>, crm);
    QFETCH(QString, expected);
    // An empty optional goes through valueOf as well, so it means "clear", not "keep". On a new
    // call, where both fields start unset, the result is the same.
    const ExtendedCall call
        = ExtendedCall::create(QString(), "u", ExtendedCallTypes::incoming, "101")
              .copyWith({ .clientName = valueOf(clientName), .crmCallData = valueOf(crm) });
    QCOMPARE(call.getName(call.number()), expected);
}

// The order is the reverse of that for names: CRM organisations win over the call's own text,
// joined by a comma and a space. The own text is used when there is no CRM record or its list is
// empty.
void TestModelsCoreCalls::organizations_data()
{
    QTest::addColumn<std::optional<QString>>("own");
    QTest::addColumn<std::optional<CRMCallData>>("crm");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("crm names") << std::optional<QString>("Own")
                               << std::optional(crmData("A", { "Acme", "Globex" }))
                               << std::optional<QString>("Acme, Globex");
    QTest::newRow("crm without organisations")
        << std::optional<QString>("Own") << std::optional(crmData("A", {})) << std::optional<QString>("Own");
    // With no source left the result is an unset optional, not empty text.
    QTest::newRow("nothing") << std::optional<QString>() << std::optional(crmData("A", {}))
                             << std::optional<QString>();
    QTest::newRow("no crm") << std::optional<QString>("Own") << std::optional<CRMCallData>()
                            << std::optional<QString>("Own");
}

void TestModelsCoreCalls::organizations()
{
    QFETCH(std::optional<QString>, own);
    QFETCH(std::optional<CRMCallData>, crm);
    QFETCH(std::optional<QString>, expected);
    const ExtendedCall call = ExtendedCall::create(QString(), "u", ExtendedCallTypes::incoming, "101")
                                  .copyWith({ .organizations = valueOf(own), .crmCallData = valueOf(crm) });
    QCOMPARE(call.getOrganizations(), expected);
}

// Times are in milliseconds and the result is in whole seconds. The qint64 casts are needed
// because Qt Test checks the type of each value against its column and refuses a plain int.
void TestModelsCoreCalls::duration_data()
{
    QTest::addColumn<qint64>("callStart");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("seconds");
    // A start of 0 means that the call has not begun, so the result is 0 and not the 1000 seconds
    // that subtraction would give.
    QTest::newRow("no start") << qint64(0) << qint64(1'000'000) << qint64(0);
    // 135500 - 10000 = 125500 ms, that is 125.5 s, which rounds up to 126. The next row is one
    // millisecond shorter and gives 125.
    QTest::newRow("half rounds up") << qint64(10'000) << qint64(135'500) << qint64(126);
    QTest::newRow("below half") << qint64(10'000) << qint64(135'499) << qint64(125);
    // The difference is not clamped: 10000 - 20000 ms gives -10 seconds.
    QTest::newRow("start in the future") << qint64(20'000) << qint64(10'000) << qint64(-10);
}

void TestModelsCoreCalls::duration()
{
    QFETCH(qint64, callStart);
    QFETCH(qint64, now);
    QFETCH(qint64, seconds);
    QCOMPARE(ExtendedCall::elapsedSeconds(callStart, now), seconds);
    const ExtendedCall call
        = ExtendedCall::create(QString(), "u", ExtendedCallTypes::incoming, "101", callStart);
    // The expected text comes from the same transformer, so this checks which seconds are passed
    // on and not how they are written.
    QCOMPARE(call.duration(now), TransformerHelper::prettyDurationTransformer(seconds));
}

// `waiting` says whether the duration text gets its prefix. Declined and busy calls have it as
// well as the two connecting states; calls in progress or ended do not.
void TestModelsCoreCalls::statusTexts_data()
{
    QTest::addColumn<ExtendedCallStatuses>("status");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<bool>("waiting");
    QTest::newRow("init") << ExtendedCallStatuses::init << "Connecting" << true;
    QTest::newRow("connecting") << ExtendedCallStatuses::connecting << "Connecting" << true;
    QTest::newRow("progress") << ExtendedCallStatuses::progress << "Progress" << false;
    QTest::newRow("ended") << ExtendedCallStatuses::ended << "Ended" << false;
    QTest::newRow("declined") << ExtendedCallStatuses::declined << "Declined" << true;
    QTest::newRow("busy") << ExtendedCallStatuses::busy << "Busy" << true;
}

void TestModelsCoreCalls::statusTexts()
{
    QFETCH(ExtendedCallStatuses, status);
    QFETCH(QString, statusText);
    QFETCH(bool, waiting);
    const ExtendedCall call = ExtendedCall::create(QString(), "u", ExtendedCallTypes::incoming, "101", 1000)
                                  .copyWith({ .extendedStatus = status });
    QCOMPARE(getExtendedStatusText(&call), statusText);
    // 66000 - 1000 ms, so 65 seconds are shown.
    const QString duration = call.duration(66'000);
    QCOMPARE(
        getDurationText(&call, 66'000), waiting ? QStringLiteral("Waiting ... : ") + duration : duration);
    // Both text functions accept a null call and return empty text.
    QCOMPARE(getDurationText(nullptr), QString());
    QCOMPARE(getExtendedStatusText(nullptr), QString());
    // Does not depend on the row's status. Of the types tried here, deepLinkSpy alone counts as
    // spying.
    for (auto type :
        { ExtendedCallTypes::incoming, ExtendedCallTypes::outgoing, ExtendedCallTypes::powerDialer })
        QVERIFY(ExtendedCall::create(QString(), "u", type, "1").isNotSpyType());
    QVERIFY(!ExtendedCall::create(QString(), "u", ExtendedCallTypes::deepLinkSpy, "1").isNotSpyType());
}

void TestModelsCoreCalls::telephonyData()
{
    const TelephonyData placeholder = TelephonyData::dummy();
    QCOMPARE(placeholder.name(), QString());
    // The first argument of copyWith sets the name on each copy, while the other fields are kept
    // unless given.
    const TelephonyData named = placeholder.copyWith("Ivan");
    QCOMPARE(named.name(), QStringLiteral("Ivan"));
    QCOMPARE(named.clientId(), QString());
    QCOMPARE(named.from(), QString());
    QCOMPARE(named.to(), QString());
    QVERIFY(!named.organizations() && !named.contactId());
    QCOMPARE(named, TelephonyData::dummy("Ivan"));

    const TelephonyData full = named.copyWith(
        "Ivan P", { .clientId = "ga", .contactId = 3, .from = "101", .organizations = "Acme", .to = "" });
    QCOMPARE(full.contactId(), std::optional<qint64>(3));
    QCOMPARE(full.to(), QString()); // an empty text replaces
    // Here nullopt keeps the old value: the client id stays "ga", and the fields left out stay as
    // well.
    const TelephonyData kept = full.copyWith("Ivan P", { .clientId = std::nullopt });
    QCOMPARE(kept, full);
}

void TestModelsCoreCalls::powerDialer()
{
    const PowerDialer row(5, "+380441234567", false, "");
    QCOMPARE(row, PowerDialer(5, "+380441234567", false, ""));
    // Differs from the first row in the flag alone, and the next line in the id alone, so each is
    // shown to count in equality.
    QVERIFY(row != PowerDialer(5, "+380441234567", true, ""));
    QVERIFY(row != PowerDialer(6, "+380441234567", false, ""));
    QCOMPARE(enumName(PowerDialerCallCompletionStatus::fail), QStringLiteral("fail"));
}

// The from tag must belong to the side that started the dialog. If the agent did, the tags stay in
// the order passed, A then B; if not, they are swapped.
void TestModelsCoreCalls::transferTags_data()
{
    QTest::addColumn<bool>("startedByAgent");
    QTest::addColumn<QString>("fromTag");
    QTest::addColumn<QString>("toTag");
    QTest::newRow("outgoing dialog") << true << "A"
                                     << "B";
    QTest::newRow("incoming dialog") << false << "B"
                                     << "A";
}

void TestModelsCoreCalls::transferTags()
{
    QFETCH(bool, startedByAgent);
    QFETCH(QString, fromTag);
    QFETCH(QString, toTag);
    const CallTagReplaces tags = CallTagReplaces::fromDialog("cid", "A", "B", startedByAgent);
    QCOMPARE(tags.call_id, QStringLiteral("cid"));
    QCOMPARE(tags.from_tag, fromTag);
    QCOMPARE(tags.to_tag, toTag);
}

// No GUI application is created, so code called from these tests must not need one.
QTEST_GUILESS_MAIN(TestModelsCoreCalls)
#include "tst_calls.moc"
