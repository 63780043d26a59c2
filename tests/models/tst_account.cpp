// Account, User and AppStatus: JSON forms, defaults, failures, equality and copies.

#include "models/account.h"
#include "models/app_status.h"
#include "models/settings/settings.h"
#include "models/user.h"
#include "support/models_core_fixtures.h"

#include <QTest>
#include <QTimeZone>

#include <cstdint>
#include <limits>

using namespace qv;
using qv::test::patched;

// Checks how Account, User, AppStatus and WrapUpTimeSettings are read from JSON, written back,
// compared and copied. Many tests run from a table: a slot ending in _data adds rows, and the slot
// of the same name runs once per row. The account and user tables mostly patch a key or two of a
// sample document through patched(), where the value "<absent>" stands for a removed key, and then
// read the result. Strict readers must throw JsonReadError naming the record and the key, while
// lenient ones must fall back to a default. Each test builds its own objects, so no order between
// them matters. Json is declared as a metatype here so that it can be a column of these tables.
Q_DECLARE_METATYPE(qv::Json)

class TestModelsCoreAccount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void accountRoundTrip();
    // Qt Test pairs a table with its test purely by name, the slot name plus _data. Renaming only
    // one of the two leaves the test without rows, and its QFETCH calls then find no data.
    void accountReadFailures_data();
    void accountReadFailures();
    void accountOptionalKeys_data();
    void accountOptionalKeys();
    void accountSettingsCopy_data();
    void accountSettingsCopy();
    void wrapUpTime_data();
    void wrapUpTime();
    void userRoundTrip();
    void userReadFailures_data();
    void userReadFailures();
    void userDndUntilText_data();
    void userDndUntilText();
    void userDndUntilRefused_data();
    void userDndUntilRefused();
    void userCopyWith();
    void userNameForLogin_data();
    void userNameForLogin();
    void appStatusFromStored_data();
    void appStatusFromStored();
    void customStatus_data();
    void customStatus();
    void customStatusListItem_data();
    void customStatusListItem();
    void smallEnumerations();
    void everyKeyOfEveryKind();
};

// Reads an account with a settings copy, writes it and reads it again. The settings take a one-way
// path: they are read from the document but not written to it, so the second account holds the
// defaults.
void TestModelsCoreAccount::accountRoundTrip()
{
    Json json = test::sampleAccountJson();
    // The settings key carries the whole settings document as Base64 text, not as a nested object.
    json["settings"] = toStdString(Settings::fromJson(test::sampleSettingsJson()).toBase64());
    const Account account = Account::fromJson(json);
    QCOMPARE(account.id(), 1234);
    QCOMPARE(account.departments().size(), 2);
    QCOMPARE(account.departments().at(1), AccountDepartment(2, QStringLiteral("Support")));
    QCOMPARE(account.pushTokens()->size(), 2u);
    QVERIFY(account.settings());
    QCOMPARE(*account.settings(), Settings::fromJson(test::sampleSettingsJson()));

    const Json written = account.toJson();
    QVERIFY(!written.contains("settings"));
    Json expected = test::sampleAccountJson();
    // Comparing the dumped text checks the order of the keys as well as their values, and a
    // mismatch shows both documents in the test log.
    QCOMPARE(QString::fromStdString(written.dump()), QString::fromStdString(expected.dump()));
    const Account back = Account::fromJson(written);
    // One side holds the sample settings and the other the defaults, so this passes only because
    // equality leaves the settings copy out.
    QCOMPARE(back, account);
    QCOMPARE(*back.settings(), Settings::defaultState());
}

// Each row breaks one key of a valid account and names the key the error must report. These keys
// are strict: a wrong kind of value fails the whole read instead of becoming a default.
void TestModelsCoreAccount::accountReadFailures_data()
{
    QTest::addColumn<Json>("patch");
    QTest::addColumn<QString>("key");
    QTest::newRow("missing staffId") << Json { { "staffId", "<absent>" } } << "staffId";
    QTest::newRow("null departments") << Json { { "departments", nullptr } } << "departments";
    // The fault lies inside a list item, yet the error names the account's own key, departments,
    // and not the name that is missing. The wrapup_time row with a text duration follows the same
    // rule.
    QTest::newRow("department without name")
        << Json { { "departments", { { { "id", 1 } } } } } << "departments";
    QTest::newRow("id as text") << Json { { "id", "1234" } } << "id";
    QTest::newRow("missing host") << Json { { "host", "<absent>" } } << "host";
    QTest::newRow("sipForQev not a list") << Json { { "sipForQev", "1001" } } << "sipForQev";
    // Ids beyond 64 signed bits are refused, not wrapped round to negative numbers.
    QTest::newRow("id 2^64 - 1") << Json { { "id", std::numeric_limits<std::uint64_t>::max() } } << "id";
    // The sum is made in unsigned arithmetic because adding 1 to the largest qint64 would
    // overflow. It gives 9223372036854775808, the first value that no longer fits in 64 signed
    // bits.
    QTest::newRow("staffId 2^63") << Json {
        { "staffId", std::uint64_t(std::numeric_limits<qint64>::max()) + 1 }
    } << "staffId";
    QTest::newRow("turnTtl 2^64 - 1")
        << Json { { "turnTtl", std::numeric_limits<std::uint64_t>::max() } } << "turnTtl";
    QTest::newRow("flag as text") << Json { { "crmIntegrationExists", "yes" } } << "crmIntegrationExists";
    QTest::newRow("veskId as number") << Json { { "veskId", 5 } } << "veskId";
    QTest::newRow("debugLevel as text") << Json { { "debugLevel", "1" } } << "debugLevel";
    QTest::newRow("turnServers not a list") << Json { { "turnServers", "turn:x" } } << "turnServers";
    // A null or missing wrapup_time is accepted, as accountOptionalKeys shows, but a value of
    // another kind is refused.
    QTest::newRow("wrapup_time not an object") << Json { { "wrapup_time", 30 } } << "wrapup_time";
    QTest::newRow("wrapup duration as text")
        << Json { { "wrapup_time", { { "duration", "30" } } } } << "wrapup_time";
}

// Only JsonReadError is caught. A successful read reaches QFAIL, and another kind of exception
// leaves the slot, so neither passes as the expected failure.
void TestModelsCoreAccount::accountReadFailures()
{
    QFETCH(Json, patch);
    QFETCH(QString, key);
    try {
        Account::fromJson(patched(test::sampleAccountJson(), patch));
        QFAIL("the read did not fail");
    } catch (const JsonReadError &error) {
        QCOMPARE(error.record(), QStringLiteral("Account"));
        QCOMPARE(error.key(), key);
    }
}

// Rows whose patched values must be accepted. The expected column lists just the keys worth
// comparing after the account is written again, not the whole document.
void TestModelsCoreAccount::accountOptionalKeys_data()
{
    QTest::addColumn<Json>("patch");
    QTest::addColumn<Json>("expected"); // keys of toJson() to compare
    // The written form of optional keys that have no value: null for most of them, but false for
    // the two flags. The keys still appear in the output.
    const Json nulls { { "veskId", nullptr }, { "apiToken", nullptr }, { "userSocialNetworkId", nullptr },
        { "debugLevel", nullptr }, { "turnTtl", nullptr }, { "turnPassword", nullptr },
        { "turnServers", nullptr }, { "wrapup_time", nullptr }, { "pushTokens", nullptr },
        { "crmIntegrationExists", false }, { "hasAccessToPowerDialer", false } };
    // The patch is built from the keys of nulls, so a key added there is tested as absent too
    // without a second list to maintain.
    Json absent = Json::object();
    for (auto it = nulls.begin(); it != nulls.end(); ++it)
        absent[it.key()] = "<absent>";
    QTest::newRow("absent") << absent << nulls;
    Json nullPatch = nulls;
    // The flags hold false in nulls because that is how they are written. They are set to null
    // here so that this row gives null to every listed key and shows that a null flag reads as
    // false.
    nullPatch["crmIntegrationExists"] = nullptr;
    nullPatch["hasAccessToPowerDialer"] = nullptr;
    QTest::newRow("null") << nullPatch << nulls;
    // List items may arrive as numbers but are kept as text, so 1001 comes back as "1001" beside
    // the item that was text already.
    QTest::newRow("sipForQev numbers")
        << Json { { "sipForQev", { 1001, "1002" } } } << Json { { "sipForQev", { "1001", "1002" } } };
    QTest::newRow("turnServers numbers")
        << Json { { "turnServers", { 7 } } } << Json { { "turnServers", { "7" } } };
    // Every item of the two lists is taken in its text form, whatever its kind.
    QTest::newRow("sipForQev with null")
        << Json { { "sipForQev", { "1001", nullptr } } } << Json { { "sipForQev", { "1001", "null" } } };
    // Objects and lists inside the list become their compact JSON text: the object turns into the
    // string {"a":1} and the list into "[2]".
    QTest::newRow("sipForQev with flag, object and list")
        << Json { { "sipForQev", { true, Json { { "a", 1 } }, Json::array({ 2 }) } } }
        << Json { { "sipForQev", { "true", R"({"a":1})", "[2]" } } };
    QTest::newRow("turnServers with null") << Json { { "turnServers", { nullptr, "turn:127.0.0.1:3478" } } }
                                           << Json { { "turnServers", { "null", "turn:127.0.0.1:3478" } } };
    QTest::newRow("turnServers with object") << Json { { "turnServers", { Json { { "url", "turn:x" } } } } }
                                             << Json { { "turnServers", { R"({"url":"turn:x"})" } } };
    // A token that is not text drops the whole pushTokens map instead of failing the read. The
    // host is compared as well to show that the rest of the account is still read.
    QTest::newRow("pushTokens with a number")
        << Json { { "pushTokens", { { "fcm", 5 } } } }
        << Json { { "pushTokens", nullptr }, { "host", "shop.example.org" } };
    QTest::newRow("pushTokens a list")
        << Json { { "pushTokens", Json::array() } } << Json { { "pushTokens", nullptr } };
    // An empty list stays an empty list and does not turn into null, unlike the empty pushTokens
    // list in the row before.
    QTest::newRow("sipForQev empty") << Json { { "sipForQev", Json::array() } }
                                     << Json { { "sipForQev", Json::array() } };
}

void TestModelsCoreAccount::accountOptionalKeys()
{
    QFETCH(Json, patch);
    QFETCH(Json, expected);
    const Account account = Account::fromJson(patched(test::sampleAccountJson(), patch));
    const Json written = account.toJson();
    // Only the expected keys are visited. The at() call throws when a key is missing, so a key
    // left out of the output cannot be taken for null.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(
            QString::fromStdString(written.at(it.key()).dump()), QString::fromStdString(it.value().dump()));
    // Values converted on the first read, such as numbers turned into text, must not change again
    // on the second.
    QCOMPARE(Account::fromJson(written), account);
}

// The settings copy is lenient: whatever is wrong with it, the account still reads and gets the
// default settings. The isSample column tells which of the two states to expect.
void TestModelsCoreAccount::accountSettingsCopy_data()
{
    QTest::addColumn<Json>("settings");
    QTest::addColumn<bool>("isSample");
    const QString sample = Settings::fromJson(test::sampleSettingsJson()).toBase64();
    QTest::newRow("encoded document") << Json(toStdString(sample)) << true;
    QTest::newRow("absent") << Json("<absent>") << false;
    QTest::newRow("null") << Json(nullptr) << false;
    QTest::newRow("not Base64") << Json("%%%") << false;
    QTest::newRow("empty text") << Json("") << false;
    // This decodes properly and is valid JSON, but a list is not a settings document, so the
    // defaults are used.
    QTest::newRow("Base64 of a list") << Json(QByteArray("[1,2]").toBase64().toStdString()) << false;
    QTest::newRow("a number") << Json(5) << false;
    // One missing section discards the whole copy. The sections that could be read are not merged
    // with defaults, because the test compares the result with the complete default state.
    QTest::newRow("document missing hotkeys") << Json(QByteArray::fromStdString(
        patched(test::sampleSettingsJson(), { { "hotkeysSettings", "<absent>" } }).dump())
                                                          .toBase64()
                                                          .toStdString())
                                              << false;
}

void TestModelsCoreAccount::accountSettingsCopy()
{
    QFETCH(Json, settings);
    QFETCH(bool, isSample);
    // The sample account has no settings key of its own, so the patch adds one, except in the
    // absent row.
    const Account account
        = Account::fromJson(patched(test::sampleAccountJson(), { { "settings", settings } }));
    // The settings pointer must be set even when no copy was given, and it is checked before it is
    // dereferenced below.
    QVERIFY(account.settings());
    QCOMPARE(*account.settings(),
        isSample ? Settings::fromJson(test::sampleSettingsJson()) : Settings::defaultState());
    // The copy is not part of equality.
    QCOMPARE(account, Account::fromJson(test::sampleAccountJson()));
}

// Missing keys and null keys give the same defaults: disabled, a duration of 30 and no custom
// status.
void TestModelsCoreAccount::wrapUpTime_data()
{
    QTest::addColumn<Json>("json");
    QTest::addColumn<WrapUpTimeSettings>("expected");
    QTest::newRow("empty") << Json::object() << WrapUpTimeSettings(false, 30, std::nullopt);
    QTest::newRow("nulls") << Json { { "enabled", nullptr }, { "duration", nullptr },
        { "custom_status_id", nullptr } }
                           << WrapUpTimeSettings(false, 30, std::nullopt);
    QTest::newRow("all") << Json { { "enabled", true }, { "duration", 90 }, { "custom_status_id", 12 } }
                         << WrapUpTimeSettings(true, 90, 12);
}

void TestModelsCoreAccount::wrapUpTime()
{
    QFETCH(Json, json);
    QFETCH(WrapUpTimeSettings, expected);
    const auto read = WrapUpTimeSettings::fromJson(json);
    QCOMPARE(read, expected);
    QCOMPARE(WrapUpTimeSettings::fromJson(read.toJson()), read);
    const Json written = read.toJson();
    // The first 11 characters are the opening brace, the quoted key of 9 characters and the colon,
    // so this pins enabled as the first key written.
    QCOMPARE(QString::fromStdString(written.dump()).left(11), QStringLiteral("{\"enabled\":"));
    // The key must be present in the rows without a custom status too, so an empty value is
    // written and not left out.
    QVERIFY(written.contains("custom_status_id"));
}

// Reads the sample user, writes it and checks both the values and the layout of the stored
// document, then builds a user from an account.
void TestModelsCoreAccount::userRoundTrip()
{
    const User user = User::fromJson(test::sampleUserJson());
    QCOMPARE(user.appStatus(), AppStatus::dnd1hStatus());
    QCOMPARE(user.loginType(), LoginType::credentials);
    QCOMPARE(user.miniCrmAccess()->token(), QStringLiteral("crm-token"));
    QVERIFY(!user.settings());
    QVERIFY(!user.pushTokens());
    QCOMPARE(user.dndUntil()->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")),
        QStringLiteral("2026-12-14T15:30:00.250"));

    const Json written = user.toJson();
    QCOMPARE(User::fromJson(written), user);
    // The two missing values are written differently: pushTokens appears as null, while settings
    // does not appear at all.
    QVERIFY(written.at("pushTokens").is_null());
    QVERIFY(!written.contains("settings"));
    QCOMPARE(written.at("dndUntil").get<std::string>(), std::string("2026-12-14T15:30:00.250"));
    // The session keys come first, in their order; account keys follow.
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    // The twelve session keys, then id and kongAuthKey as the start of the account part. Key order
    // is part of the stored form, so adding or moving a session key means changing this list.
    const std::vector<std::string> head { "appStatus", "username", "password", "qevPassword", "qevSip",
        "apiToken", "crmIntegrationExists", "loginType", "dndUntil", "miniCrmAccess",
        "hasAccessToPowerDialer", "campaignsHasNumbersForPowerDialer", "id", "kongAuthKey" };
    QVERIFY(std::equal(head.begin(), head.end(), keys.begin()));
    // apiToken and hasAccessToPowerDialer are keys of an account as well as session keys. These
    // two checks pin the values that end up in the joined document.
    QCOMPARE(written.at("apiToken").get<std::string>(), std::string("api-token"));
    QCOMPARE(written.at("hasAccessToPowerDialer").get<bool>(), true);

    // fromAccount drops the settings copy and the push tokens.
    const Account account = Account::fromJson(test::sampleAccountJson());
    // The sample account has two push tokens and a settings object, so finding neither in the
    // built user shows that they were dropped and not merely missing from the source.
    const User built = User::fromAccount(account, AppStatus::onlineStatus(), "u", "p", "sp", "1001",
        std::nullopt, std::nullopt, LoginType::googleOauth);
    QVERIFY(!built.pushTokens());
    QVERIFY(!built.settings());
    QCOMPARE(built.kongAuthKey(), account.kongAuthKey());
}

// The record column tells which part of the document failed: session keys are reported under User
// and account keys under Account, although both are read through User::fromJson.
void TestModelsCoreAccount::userReadFailures_data()
{
    QTest::addColumn<Json>("patch");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("key");
    QTest::newRow("unknown loginType") << Json { { "loginType", "facebook" } } << "User"
                                       << "loginType";
    QTest::newRow("missing loginType") << Json { { "loginType", "<absent>" } } << "User"
                                       << "loginType";
    QTest::newRow("missing qevSip") << Json { { "qevSip", "<absent>" } } << "User"
                                    << "qevSip";
    QTest::newRow("appStatus not object") << Json { { "appStatus", 0 } } << "User"
                                          << "appStatus";
    QTest::newRow("bad dndUntil") << Json { { "dndUntil", "tomorrow" } } << "User"
                                  << "dndUntil";
    // As with departments in an account, a fault inside the nested object is reported under the
    // outer key, miniCrmAccess.
    QTest::newRow("miniCrmAccess without token")
        << Json { { "miniCrmAccess", { { "expired", "x" } } } } << "User"
        << "miniCrmAccess";
    QTest::newRow("account key missing") << Json { { "kongAuthKey", "<absent>" } } << "Account"
                                         << "kongAuthKey";
}

void TestModelsCoreAccount::userReadFailures()
{
    QFETCH(Json, patch);
    QFETCH(QString, record);
    QFETCH(QString, key);
    try {
        User::fromJson(patched(test::sampleUserJson(), patch));
        QFAIL("the read did not fail");
    } catch (const JsonReadError &error) {
        QCOMPARE(error.record(), record);
        QCOMPARE(error.key(), key);
    }
}

// QDateTime holds no more than milliseconds, so the expected time and the remaining microseconds
// are separate columns. A fraction of .007250 is expected as 7 ms and 250 microseconds.
void TestModelsCoreAccount::userDndUntilText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::addColumn<int>("microseconds");
    const QDateTime local(QDate(2026, 3, 1), QTime(8, 5, 9, 7));
    const QDateTime whole(QDate(2026, 3, 1), QTime(8, 5, 9));
    QTest::newRow("local with ms") << "2026-03-01T08:05:09.007" << local << 0;
    QTest::newRow("microseconds") << "2026-03-01T08:05:09.007250" << local << 250;
    QTest::newRow("microseconds of zero") << "2026-03-01T08:05:09.007000" << local << 0;
    // Digits past the sixth are cut off, not rounded: .0072509 gives 250 microseconds and not 251.
    QTest::newRow("past the microsecond") << "2026-03-01T08:05:09.0072509" << local << 250;
    // The digits are a decimal fraction, not a count of milliseconds, so .5 means 500 ms.
    QTest::newRow("one digit") << "2026-03-01T08:05:09.5" << whole.addMSecs(500) << 0;
    QTest::newRow("comma") << "2026-03-01T08:05:09,007250" << local << 250;
    QTest::newRow("no fraction") << "2026-03-01T08:05:09" << whole << 0;
    QTest::newRow("blank for T") << "2026-03-01 08:05:09.007" << local << 0;
    QTest::newRow("basic form") << "20260301T080509" << whole << 0;
    // Missing seconds count as zero, so the expected time is 08:05:09 less 9 seconds, which is
    // 08:05:00.
    QTest::newRow("minutes only") << "2026-03-01T08:05" << whole.addSecs(-9) << 0;
    QTest::newRow("date only") << "2026-03-01" << QDateTime(QDate(2026, 3, 1), QTime(0, 0)) << 0;
    // Expected values start in UTC and are converted to local time, so the rows hold in whatever
    // time zone the tests run.
    const QDateTime utc(QDate(2026, 3, 1), QTime(8, 5, 9), Qt::UTC);
    QTest::newRow("utc") << "2026-03-01T08:05:09Z" << utc.toLocalTime() << 0;
    QTest::newRow("utc, small z") << "2026-03-01T08:05:09z" << utc.toLocalTime() << 0;
    QTest::newRow("utc with microseconds")
        << "2026-03-01T08:05:09.007250Z" << utc.addMSecs(7).toLocalTime() << 250;
    // 10:05:09 at two hours ahead of UTC is 08:05:09 UTC. The western row adds its offset instead:
    // 05:35:09 plus 2:30 is the same instant.
    QTest::newRow("offset") << "2026-03-01T10:05:09+02:00" << utc.toLocalTime() << 0;
    QTest::newRow("offset, basic") << "2026-03-01T10:05:09+0200" << utc.toLocalTime() << 0;
    QTest::newRow("offset west") << "2026-03-01T05:35:09-02:30" << utc.toLocalTime() << 0;
}

// Read from any ISO-8601 form, kept to the microsecond, and written back in the stored form:
// local time to the millisecond, the microseconds after it when there are any.
void TestModelsCoreAccount::userDndUntilText()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QFETCH(int, microseconds);
    const User user = User::fromJson(patched(test::sampleUserJson(), { { "dndUntil", toStdString(text) } }));
    QVERIFY(user.dndUntil());
    QCOMPARE(*user.dndUntil(), expected);
    // QDateTime equality compares instants, so a value left in UTC would pass the line above. The
    // time spec has to be checked on its own.
    QCOMPARE(user.dndUntil()->timeSpec(), Qt::LocalTime);
    QCOMPARE(user.dndUntilMicroseconds(), microseconds);
    const QString written = QString::fromStdString(user.toJson().at("dndUntil").get<std::string>());
    // The microseconds are padded to three digits so that they stay in the right decimal places.
    // With 250 the text ends in .007250, and with 0 nothing is added after the milliseconds.
    QCOMPARE(written,
        expected.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
            + (microseconds ? QStringLiteral("%1").arg(microseconds, 3, 10, QLatin1Char('0')) : QString()));
    QCOMPARE(User::fromJson(user.toJson()), user);
    // A time the program sets afresh has no microseconds of its own.
    const User moved = user.copyWith({ .dndUntil = valueOf<QDateTime>(expected.addSecs(60)) });
    // The microseconds are held apart from the QDateTime, so copyWith must reset them when a new
    // time comes in. Otherwise the rows with 250 would carry the old remainder into the moved
    // time.
    QCOMPARE(moved.dndUntilMicroseconds(), 0);
}

// Texts that must fail and not be corrected: 30 February must not roll over into March, and hour
// 25 must not become the next day.
void TestModelsCoreAccount::userDndUntilRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("word") << "tomorrow";
    QTest::newRow("month 13") << "2026-13-01T08:05:09";
    QTest::newRow("30 February") << "2026-02-30T08:05:09";
    QTest::newRow("hour 25") << "2026-03-01T25:05:09";
    QTest::newRow("offset of 25 hours") << "2026-03-01T08:05:09+25:00";
    QTest::newRow("fraction without digits") << "2026-03-01T08:05:09.";
    QTest::newRow("trailing text") << "2026-03-01T08:05:09.007 local";
    // Empty text is refused, unlike a null or missing optional key, which means that there is no
    // value.
    QTest::newRow("empty") << "";
}

void TestModelsCoreAccount::userDndUntilRefused()
{
    QFETCH(QString, text);
    try {
        User::fromJson(patched(test::sampleUserJson(), { { "dndUntil", toStdString(text) } }));
        QFAIL("the read did not fail");
    } catch (const JsonReadError &error) {
        QCOMPARE(error.key(), QStringLiteral("dndUntil"));
    }
}

// Covers the three outcomes of copyWith for a field: left out and kept, cleared, or replaced.
void TestModelsCoreAccount::userCopyWith()
{
    const User user = User::fromJson(test::sampleUserJson());
    QCOMPARE(user.copyWith({}), user);

    // Clearable fields take a function that returns an optional. Leaving the function out keeps
    // the old value, while a function returning nullopt clears it. A plain optional could not tell
    // these two requests apart.
    const User cleared = user.copyWith({ .dndUntil = [] { return std::nullopt; },
        .turnTtl = [] { return std::nullopt; },
        .turnPassword = [] { return std::nullopt; },
        .turnServers = [] { return std::nullopt; } });
    QVERIFY(!cleared.dndUntil());
    QVERIFY(!cleared.turnTtl());
    QVERIFY(!cleared.turnPassword());
    QVERIFY(!cleared.turnServers());
    QVERIFY(cleared != user);
    QVERIFY(cleared.toJson().at("turnPassword").is_null());

    const QDateTime end(QDate(2027, 1, 1), QTime(9, 0));
    // Designated initializers must follow the declaration order of the fields, so a new entry has
    // to go in its proper place. Here miniCrmAccess is a plain optional, so nullopt counts as left
    // out, unlike the functions above.
    const User changed = user.copyWith({ .appStatus = AppStatus::dndStatus(),
        .hasAccessToPowerDialer = false,
        .miniCrmAccess = std::nullopt,
        .wrapUpTimeSettings = WrapUpTimeSettings(false, 10, std::nullopt),
        .dndUntil = valueOf<QDateTime>(end),
        .turnTtl = valueOf<qint64>(5) });
    QCOMPARE(changed.appStatus(), AppStatus::dndStatus());
    QCOMPARE(changed.hasAccessToPowerDialer(), false);
    QCOMPARE(changed.miniCrmAccess(), user.miniCrmAccess()); // null keeps
    QCOMPARE(changed.wrapUpTimeSettings()->duration(), 10);
    QCOMPARE(*changed.dndUntil(), end);
    QCOMPARE(*changed.turnTtl(), 5);
    // Fields not named in the change must come through untouched, checked here for one clearable
    // field and one plain one.
    QCOMPARE(changed.turnPassword(), user.turnPassword());
    QCOMPARE(changed.username(), user.username());
}

// The social id counts only for an Apple login. The credentials and Google rows supply g-1 and
// must ignore it, and Google gives the same "42" as Apple without an id.
void TestModelsCoreAccount::userNameForLogin_data()
{
    QTest::addColumn<QString>("loginType");
    QTest::addColumn<Json>("socialId");
    QTest::addColumn<QString>("expected");
    QTest::newRow("credentials") << "credentials" << Json("g-1") << "olena@example.org";
    QTest::newRow("apple with id") << "appleOauth" << Json("apple-1") << "apple-1";
    QTest::newRow("apple without id") << "appleOauth" << Json(nullptr) << "42";
    QTest::newRow("google") << "googleOauth" << Json("g-1") << "42";
}

void TestModelsCoreAccount::userNameForLogin()
{
    QFETCH(QString, loginType);
    QFETCH(Json, socialId);
    QFETCH(QString, expected);
    const User user = User::fromJson(patched(test::sampleUserJson(),
        { { "loginType", toStdString(loginType) }, { "userSocialNetworkId", socialId } }));
    QCOMPARE(user.getUserNameForLogin(), expected);
}

// AppStatus::fromJson does not throw for bad input. Every malformed row here must come back as the
// online status.
void TestModelsCoreAccount::appStatusFromStored_data()
{
    QTest::addColumn<Json>("json");
    QTest::addColumn<AppStatus>("expected");
    QTest::newRow("online") << Json { { "id", 0 }, { "name", "Online" }, { "dndTimerValue", nullptr } }
                            << AppStatus::onlineStatus();
    // For a fixed id the stored name is ignored, so id 2 named Whatever is still the built-in
    // one-day status.
    QTest::newRow("fixed 2 other name") << Json { { "id", 2 }, { "name", "Whatever" },
        { "dndTimerValue", nullptr } } << AppStatus::dnd1dStatus();
    QTest::newRow("fixed 3") << Json { { "id", 3 } } << AppStatus::dndStatus();
    // A custom status may lack its name and then gets "Custom", whereas a name of the wrong kind
    // makes the whole status online, as in the row with id 9.
    QTest::newRow("custom without name")
        << Json { { "id", 7 } } << AppStatus::customStatus(7, "Custom", std::nullopt);
    QTest::newRow("custom with timer")
        << Json { { "id", 8 }, { "name", "Lunch" }, { "dndTimerValue", "oneHour" } }
        << AppStatus::customStatus(8, "Lunch", DndTimerValue::oneHour);
    QTest::newRow("negative id") << Json { { "id", -1 } } << AppStatus::onlineStatus();
    QTest::newRow("id as text") << Json { { "id", "3" } } << AppStatus::onlineStatus();
    QTest::newRow("missing id") << Json { { "name", "Lunch" } } << AppStatus::onlineStatus();
    // The id alone would give the do-not-disturb status, but an unknown timer spoils the whole
    // record, so the result is online.
    QTest::newRow("unknown timer") << Json { { "id", 3 }, { "dndTimerValue", "oneWeek" } }
                                   << AppStatus::onlineStatus();
    QTest::newRow("name not text") << Json { { "id", 9 }, { "name", 5 } } << AppStatus::onlineStatus();
    QTest::newRow("not an object") << Json::array() << AppStatus::onlineStatus();
}

void TestModelsCoreAccount::appStatusFromStored()
{
    QFETCH(Json, json);
    QFETCH(AppStatus, expected);
    const AppStatus status = AppStatus::fromJson(json);
    QCOMPARE(status, expected);
    // The kind is compared on its own, so the check does not depend on what equality covers.
    QCOMPARE(status.kind(), expected.kind());
    QCOMPARE(AppStatus::fromJson(status.toJson()), status);
}

// The timer decides both the colour and the built-in status that a custom one corresponds to. No
// timer gives the same result as unlimited: red and dndStatus().
void TestModelsCoreAccount::customStatus_data()
{
    QTest::addColumn<std::optional<DndTimerValue>>("timer");
    QTest::addColumn<quint32>("color");
    QTest::addColumn<AppStatus>("regular");
    QTest::newRow("one hour") << std::optional(DndTimerValue::oneHour) << AppStatus::orangeColor
                              << AppStatus::dnd1hStatus();
    QTest::newRow("one day") << std::optional(DndTimerValue::oneDay) << AppStatus::amberColor
                             << AppStatus::dnd1dStatus();
    QTest::newRow("unlimited") << std::optional(DndTimerValue::unlimited) << AppStatus::redColor
                               << AppStatus::dndStatus();
    QTest::newRow("none") << std::optional<DndTimerValue>() << AppStatus::redColor << AppStatus::dndStatus();
}

void TestModelsCoreAccount::customStatus()
{
    QFETCH(std::optional<DndTimerValue>, timer);
    QFETCH(quint32, color);
    QFETCH(AppStatus, regular);
    const AppStatus status = AppStatus::customStatus(11, "Meeting", timer);
    QCOMPARE(status.color(), color);
    QCOMPARE(status.regularStatusEquivalent(), regular);
    // Only the name differs here, so the name must be part of equality.
    QVERIFY(status != AppStatus::customStatus(11, "Training", timer));
    // Leaving the timer out of copyWithCustom keeps the old one.
    const AppStatus renamed = status.copyWithCustom(QStringLiteral("Training"));
    QCOMPARE(renamed.id(), 11);
    QCOMPARE(renamed.dndTimerValue(), timer);
    // A nullopt name keeps Meeting, and the colour follows the new timer. In the one-hour row it
    // changes from orange to amber.
    const AppStatus retimed = status.copyWithCustom(std::nullopt, DndTimerValue::oneDay);
    QCOMPARE(retimed.name(), QStringLiteral("Meeting"));
    QCOMPARE(retimed.color(), AppStatus::amberColor);
}

// Items of the custom status list go through a strict reader. The same unknown timer that
// AppStatus::fromJson turns into online is an error here, and the name is read from title.
void TestModelsCoreAccount::customStatusListItem_data()
{
    QTest::addColumn<Json>("json");
    QTest::addColumn<QString>("failingKey"); // empty: reads
    QTest::newRow("one day") << Json { { "id", 5 }, { "title", "Lunch" }, { "dndTimerValue", "oneDay" } }
                             << "";
    QTest::newRow("null timer") << Json { { "id", 5 }, { "title", "Lunch" }, { "dndTimerValue", nullptr } }
                                << "";
    QTest::newRow("missing title") << Json { { "id", 5 } } << "title";
    QTest::newRow("missing id") << Json { { "title", "Lunch" } } << "id";
    QTest::newRow("unknown timer") << Json { { "id", 5 }, { "title", "Lunch" }, { "dndTimerValue", "week" } }
                                   << "dndTimerValue";
}

void TestModelsCoreAccount::customStatusListItem()
{
    QFETCH(Json, json);
    QFETCH(QString, failingKey);
    try {
        const AppStatus status = AppStatus::customFromJson(json);
        // Reaching this line means that the read succeeded, so a row that names a failing key
        // stops here.
        QVERIFY(failingKey.isEmpty());
        QVERIFY(status.isCustom());
        QCOMPARE(status.name(), QStringLiteral("Lunch"));
        // Only the one-day row enters this block. The row with a null timer is checked no further
        // than its name.
        if (status.dndTimerValue() == DndTimerValue::oneDay) {
            QCOMPARE(status.color(), AppStatus::amberColor);
            QCOMPARE(status.regularStatusEquivalent(), AppStatus::dnd1dStatus());
        }
    } catch (const JsonReadError &error) {
        QCOMPARE(error.record(), QStringLiteral("CustomStatus"));
        QCOMPARE(error.key(), failingKey);
    }
}

void TestModelsCoreAccount::smallEnumerations()
{
    QCOMPARE(enumLogText(LoginType::appleOauth), QStringLiteral("LoginType.appleOauth"));
    QCOMPARE(enumLogText(LogoutInitiator::sipConflict), QStringLiteral("LogoutInitiator.sipConflict"));
    // The enumerator ends in an underscore because auto is a C++ keyword. The text form has no
    // underscore in either direction, as the enumName check below confirms.
    QCOMPARE(changeStatusInitiatorFromText("auto"), ChangeStatusInitiator::auto_);
    QCOMPARE(changeStatusInitiatorFromText("manager"), ChangeStatusInitiator::manager);
    // Text that matches no initiator gives an empty result, not an exception.
    QCOMPARE(changeStatusInitiatorFromText("App"), std::nullopt);
    QCOMPARE(enumName(ChangeStatusInitiator::auto_), QStringLiteral("auto"));
    // An unlimited timer has no end time, so the result is empty.
    QVERIFY(!dndTimerUntil(DndTimerValue::unlimited));
    // The current time is taken once and passed in, so both sides count from the same instant. One
    // day means 86400 seconds, which can differ from the same clock time tomorrow when daylight
    // saving changes.
    const QDateTime now = QDateTime::currentDateTime();
    QCOMPARE(*dndTimerUntil(DndTimerValue::oneHour, now), now.addSecs(3600));
    QCOMPARE(*dndTimerUntil(DndTimerValue::oneDay, now), now.addSecs(86400));
}

void TestModelsCoreAccount::everyKeyOfEveryKind()
{
    // Any key of a stored user, removed or given any other kind of value, either reads or
    // fails with a read error: never another exception, never a crash.
    const Json sample = test::sampleUserJson();
    // Eleven replacements for each key: null, integers, a fraction, texts, a flag, empty and
    // filled containers, and removal of the key.
    const Json kinds = Json::array({ nullptr, 0, -1, 1.5, "x", "", true, Json::array(), Json::object(),
        Json::array({ nullptr }), "<absent>" });
    int reads = 0;
    int failures = 0;
    for (auto it = sample.begin(); it != sample.end(); ++it) {
        for (const auto &kind : kinds) {
            const Json json = patched(sample, { { it.key(), kind } });
            try {
                const User user = User::fromJson(json);
                // A changed document that still reads must also survive being written and read
                // again, so leniently accepted values cannot produce a document the reader
                // refuses.
                QCOMPARE(User::fromJson(user.toJson()), user);
                ++reads;
            } catch (const JsonReadError &error) {
                QVERIFY(!error.key().isEmpty());
                ++failures;
            }
        }
    }
    // Both outcomes must occur at least once. Without these checks the loop would also pass if the
    // patches had no effect or if every read failed.
    QVERIFY(reads > 0);
    QVERIFY(failures > 0);
    // Here each value replaces the whole document. None of them is a user, not even the empty
    // object, and "<absent>" is plain text because patched() is not involved.
    for (const auto &kind : kinds)
        QVERIFY_THROWS_EXCEPTION(JsonReadError, User::fromJson(kind));
}

// The tests need no window system, so this main creates only a QCoreApplication. The moc output is
// included after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestModelsCoreAccount)
#include "tst_account.moc"
