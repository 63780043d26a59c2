// The settings document: defaults, JSON form, legacy keys, the cloud copy and copies.

#include "models/settings/language.h"
#include "models/settings/settings.h"
#include "support/models_core_fixtures.h"

#include <QTest>

using namespace qv;
using qv::test::patched;

// Checks how the settings document is read from JSON, written back, copied and restored from its
// Base64 form. Most checks are table-driven: a data method fills typed columns with patched
// variants of one sample document, and the method it is paired with reads a row and compares
// values or serialized text. Failing rows expect a read error that names the group at fault, while
// fallback rows expect defaults to appear in the rewritten document. Each case starts from a new
// sample or a copy, so no state passes between tests. Declaring Json as a metatype lets it travel
// through the QtTest columns.
Q_DECLARE_METATYPE(qv::Json)

namespace {

// Builds a new sample document on each call and patches a single group, leaving the other groups
// as they are. A failure or fallback in such a row can therefore be traced to that group. The
// value "<absent>" in a patch stands for removing the key, as opposed to setting it to null.
Json withGroup(const char *group, const Json &patch)
{
    Json json = test::sampleSettingsJson();
    json[group] = patched(json[group], patch);
    return json;
}

} // namespace

// QtTest finds the private slots through the meta-object and runs them in declaration order. A
// slot with the suffix _data is not a test itself: it runs before the slot of the same base name,
// which then runs once for each row. Renaming one of a pair without the other leaves the QFETCH
// calls without data.
class TestModelsCoreSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void roundTrips_data();
    void roundTrips();
    void readFailures_data();
    void readFailures();
    void fallbacks_data();
    void fallbacks();
    void hotkeys_data();
    void hotkeys();
    void audioDevice_data();
    void audioDevice();
    void cloudCopy_data();
    void cloudCopy();
    void copies();
    void languages();
    void everyKeyOfEveryKind();
};

// Pins the complete written form of a default document, so a new key or a changed default has to
// be entered here too. The periods, limits and timeouts are text, such as "7", while the key codes
// are integers: 458756 is 0x70004 and 458759 is 0x70007, the forms used in the hotkey rows.
void TestModelsCoreSettings::defaults()
{
    const Settings s = Settings::defaultState();
    const Json json = s.toJson();
    const Json expected = parseJson(QByteArrayLiteral(R"({
      "accountsSettings": {"accounts": []},
      "applicationSettings": {"alwaysOnTop": true, "lang": "en", "appWidth": 400.0, "appHeight": 710.0},
      "notificationsAndSoundsSettings": {"ringtoneVolumeLevel": 100.0, "ringtoneFileName": "ringtone.mp3",
        "isMessengerPushNotificationEnabled": true, "isMessengerSoundNotificationOnDialogueEnabled": true,
        "isMessengerSoundNotificationOnMessageEnabled": true, "isCallSoundNotificationEnabled": true,
        "audioInput": null, "audioOutput": null},
      "ostrelSettings": {"periodInDays": "7", "sessionsLimit": "10", "enabledGeneralInfo": true,
        "enabledTopPagesForPeriod": true, "enabledAllSessionsForPeriod": true},
      "callHistorySettings": {"periodInDays": "7", "callsLimit": "25"},
      "voIPSettings": {"declineInbound": true, "userSTUNServer": "", "useTurn": false, "turnMode": "all"},
      "powerDialerSettings": {"timeoutBetweenCalls": "60", "dialingDuration": "30", "isPriority": false},
      "debugSettings": {"registrationServer": ""},
      "mediaSettings": {"allowCellular": true},
      "hotkeysSettings": {"isAcceptCallEnabled": false, "isDeclineEndCallEnabled": false,
        "acceptCallKeyCode": 458756, "declineEndCallKeyCode": 458759}
    })"));
    // Comparing the dumped text also checks the kind of each number: 400.0 and 400 are equal by
    // value but differ as text, and the reader rejects the second one for a size.
    QCOMPARE(QString::fromStdString(json.dump()), QString::fromStdString(expected.dump()));
    // Floating-point values keep their fraction in the text.
    QVERIFY(json.dump().find("\"appWidth\":400.0") != std::string::npos);
}

// Rows must already be in the form the writer produces, because the test compares the output with
// the input text. A document with legacy hotkey keys or without an optional group belongs in the
// fallback tables instead.
void TestModelsCoreSettings::roundTrips_data()
{
    QTest::addColumn<Json>("json");
    QTest::newRow("defaults") << Settings::defaultState().toJson();
    QTest::newRow("sample") << test::sampleSettingsJson();
    Json withAccount = test::sampleSettingsJson();
    // Replaces the sample's account list with exactly one stored account, so reading and writing
    // of nested account records is covered as well.
    withAccount["accountsSettings"]["accounts"] = Json::array({ test::sampleAccountJson() });
    QTest::newRow("stored account") << withAccount;
}

void TestModelsCoreSettings::roundTrips()
{
    QFETCH(Json, json);
    const Settings settings = Settings::fromJson(json);
    QCOMPARE(QString::fromStdString(settings.toJson().dump()), QString::fromStdString(json.dump()));
    QCOMPARE(Settings::fromJson(settings.toJson()), settings);
    // A failed decode yields the default state rather than an error, so the defaults row alone
    // could not reveal one. The sample row can, since its values differ from the defaults, for
    // example in the language.
    QCOMPARE(Settings::fromBase64(settings.toBase64()), settings);
    // Standard Base64 of the UTF-8 JSON text.
    QCOMPARE(QByteArray::fromBase64(settings.toBase64().toLatin1()), QByteArray::fromStdString(json.dump()));
}

// Each row pairs a broken document with the top-level group that the error must name. The expected
// key is the group even when the fault lies deeper, as with a missing "lang" inside
// "applicationSettings".
void TestModelsCoreSettings::readFailures_data()
{
    QTest::addColumn<Json>("json");
    QTest::addColumn<QString>("key");
    const Json sample = test::sampleSettingsJson();
    // These seven groups are required, and null counts as missing. The other three,
    // "powerDialerSettings", "debugSettings" and "mediaSettings", are left out because they fall
    // back to defaults.
    for (const char *group : { "accountsSettings", "applicationSettings", "notificationsAndSoundsSettings",
             "ostrelSettings", "callHistorySettings", "voIPSettings", "hotkeysSettings" }) {
        // The group name goes into a QString column as a const char pointer; QtTest converts it,
        // so the types still match.
        QTest::addRow("missing %s", group) << patched(sample, { { group, "<absent>" } }) << group;
        QTest::addRow("null %s", group) << patched(sample, { { group, nullptr } }) << group;
    }
    QTest::newRow("lang missing") << withGroup("applicationSettings", { { "lang", "<absent>" } })
                                  << "applicationSettings";
    QTest::newRow("width as text") << withGroup("applicationSettings", { { "appWidth", "400" } })
                                   << "applicationSettings";
    // Sizes and the volume are written with a fraction part; a whole number there is another
    // kind of value.
    QTest::newRow("width as integer")
        << withGroup("applicationSettings", { { "appWidth", 400 } }) << "applicationSettings";
    QTest::newRow("height as integer")
        << withGroup("applicationSettings", { { "appHeight", 710 } }) << "applicationSettings";
    QTest::newRow("volume as integer")
        << withGroup("notificationsAndSoundsSettings", { { "ringtoneVolumeLevel", 100 } })
        << "notificationsAndSoundsSettings";
    QTest::newRow("volume null") << withGroup(
        "notificationsAndSoundsSettings", { { "ringtoneVolumeLevel", nullptr } })
                                 << "notificationsAndSoundsSettings";
    // Key codes are integers: a number with a fraction part there fails too.
    QTest::newRow("key code with a fraction")
        << withGroup("hotkeysSettings", { { "acceptCallKeyCode", 458756.0 } }) << "hotkeysSettings";
    // The device type must be an integer: 1 is accepted, while 1.0 fails although the value is the
    // same.
    QTest::newRow("device type with a fraction") << withGroup("notificationsAndSoundsSettings",
        { { "audioInput", { { "id", "a" }, { "label", "b" }, { "type", 1.0 } } } })
                                                 << "notificationsAndSoundsSettings";
    // The volume has no fallback, unlike the window sizes, where a missing or null value becomes
    // the default.
    QTest::newRow("volume missing") << withGroup(
        "notificationsAndSoundsSettings", { { "ringtoneVolumeLevel", "<absent>" } })
                                    << "notificationsAndSoundsSettings";
    // The period is stored as text, so "7" reads, and the number 7 is not converted.
    QTest::newRow("periodInDays as number")
        << withGroup("ostrelSettings", { { "periodInDays", 7 } }) << "ostrelSettings";
    QTest::newRow("callsLimit missing")
        << withGroup("callHistorySettings", { { "callsLimit", "<absent>" } }) << "callHistorySettings";
    QTest::newRow("stun missing") << withGroup("voIPSettings", { { "userSTUNServer", "<absent>" } })
                                  << "voIPSettings";
    // The debug group may be absent as a whole, but once it is present its key is required. The
    // media group behaves differently: a null key there falls back.
    QTest::newRow("debug group without key")
        << patched(sample, { { "debugSettings", Json::object() } }) << "debugSettings";
    // A missing dialer flag falls back, but one of the wrong kind is an error. Tolerance for
    // absent keys does not extend to wrong kinds here.
    QTest::newRow("dialer flag as text")
        << withGroup("powerDialerSettings", { { "isPriority", "yes" } }) << "powerDialerSettings";
    QTest::newRow("device type 3") << withGroup("notificationsAndSoundsSettings",
        { { "audioInput", { { "id", "a" }, { "label", "b" }, { "type", 3 } } } })
                                   << "notificationsAndSoundsSettings";
    // The nested braces make a list holding one object whose only key is "id", with a number as
    // its value. The account reader's failure must surface under the group that holds the list.
    QTest::newRow("bad stored account")
        << withGroup("accountsSettings", { { "accounts", { { { "id", 1 } } } } }) << "accountsSettings";
    QTest::newRow("not an object") << Json::array() << "";
}

void TestModelsCoreSettings::readFailures()
{
    QFETCH(Json, json);
    QFETCH(QString, key);
    try {
        // QFAIL inside the try block catches a document that reads without error. Only
        // JsonReadError is handled below, so any other exception type also makes the test fail.
        Settings::fromJson(json);
        QFAIL("the read did not fail");
    } catch (const JsonReadError &error) {
        // The record is "Settings" even for faults inside a group or a nested device. Reading a
        // device on its own reports "AudioDevice" instead, so the outer reader has to report
        // nested errors under its own name.
        QCOMPARE(error.record(), QStringLiteral("Settings"));
        QCOMPARE(error.key(), key);
    }
}

// Each row lists only the groups it cares about in the expected column. The cases cover absent
// keys, null keys and, for the turn mode alone, unusable values.
void TestModelsCoreSettings::fallbacks_data()
{
    QTest::addColumn<Json>("json");
    QTest::addColumn<Json>("expected"); // the groups to compare, as written
    const Json sample = test::sampleSettingsJson();
    const Json defaults = Settings::defaultState().toJson();
    const Json optional { { "powerDialerSettings", "<absent>" }, { "debugSettings", "<absent>" },
        { "mediaSettings", "<absent>" } };
    const Json optionalDefaults { { "powerDialerSettings", defaults["powerDialerSettings"] },
        { "debugSettings", defaults["debugSettings"] }, { "mediaSettings", defaults["mediaSettings"] } };
    QTest::newRow("optional groups absent") << patched(sample, optional) << optionalDefaults;
    QTest::newRow("optional groups null") << patched(sample,
        { { "powerDialerSettings", nullptr }, { "debugSettings", nullptr }, { "mediaSettings", nullptr } })
                                          << optionalDefaults;
    // Removes or nulls the three keys of the group, so the result must equal the group's defaults.
    // Mixing "<absent>" and null shows that both lead to the same fallback.
    QTest::newRow("dialer keys absent")
        << withGroup("powerDialerSettings",
               { { "timeoutBetweenCalls", "<absent>" }, { "dialingDuration", nullptr },
                   { "isPriority", "<absent>" } })
        << Json { { "powerDialerSettings", defaults["powerDialerSettings"] } };
    QTest::newRow("media key null") << withGroup("mediaSettings", { { "allowCellular", nullptr } })
                                    << Json { { "mediaSettings", defaults["mediaSettings"] } };
    // Only the two sizes fall back, to 400.0 and 710.0. The values false and "uk" come from the
    // sample and differ from the defaults true and "en", which proves that the rest of the group
    // is kept.
    QTest::newRow("window size absent")
        << withGroup("applicationSettings", { { "appWidth", "<absent>" }, { "appHeight", nullptr } })
        << Json { { "applicationSettings",
               { { "alwaysOnTop", false }, { "lang", "uk" }, { "appWidth", 400.0 },
                   { "appHeight", 710.0 } } } };
    // The expected group starts as the sample's and changes only the three keys that the row
    // removes or nulls. The other sound settings must come through untouched.
    Json sounds = sample["notificationsAndSoundsSettings"];
    sounds["isCallSoundNotificationEnabled"] = true;
    sounds["audioInput"] = nullptr;
    sounds["audioOutput"] = nullptr;
    QTest::newRow("sound keys absent") << withGroup("notificationsAndSoundsSettings",
        { { "isCallSoundNotificationEnabled", "<absent>" }, { "audioInput", "<absent>" },
            { "audioOutput", nullptr } })
                                       << Json { { "notificationsAndSoundsSettings", sounds } };
    // First holds the result for absent turn keys, false and "all", next to the sample's own
    // values for the other two keys.
    Json voip { { "declineInbound", false }, { "userSTUNServer", "stun:stun.example.org:3478" },
        { "useTurn", false }, { "turnMode", "all" } };
    QTest::newRow("turn keys absent")
        << withGroup("voIPSettings", { { "useTurn", "<absent>" }, { "turnMode", "<absent>" } })
        << Json { { "voIPSettings", voip } };
    // The sample has TURN enabled, and the next two rows leave that key alone. The change must
    // stay after the row above, which has already stored its own copy with false.
    voip["useTurn"] = true;
    // Mode names are matched with regard to case: "RELAY" is not recognized and becomes "all"
    // instead of failing.
    QTest::newRow("turn mode in capitals")
        << withGroup("voIPSettings", { { "turnMode", "RELAY" } }) << Json { { "voIPSettings", voip } };
    // Even a value of the wrong kind falls back for this key, whereas a wrong kind in most other
    // keys tested here is a read error.
    QTest::newRow("turn mode a number")
        << withGroup("voIPSettings", { { "turnMode", 1 } }) << Json { { "voIPSettings", voip } };
}

void TestModelsCoreSettings::fallbacks()
{
    QFETCH(Json, json);
    QFETCH(Json, expected);
    // Reading and writing again makes the filled-in defaults visible as JSON, so they can be
    // compared with the same text form the writer uses.
    const Json written = Settings::fromJson(json).toJson();
    // Walks the expected groups, not the written ones, so differences in other groups go unnoticed
    // by design of the row. Looking up with at() throws if an expected group was not written.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(
            QString::fromStdString(written.at(it.key()).dump()), QString::fromStdString(it.value().dump()));
}

// Feeds the hotkeys group directly to its own reader, without a surrounding document. An empty
// object is valid here, because each key has a default.
void TestModelsCoreSettings::hotkeys_data()
{
    QTest::addColumn<Json>("json");
    QTest::addColumn<bool>("declineEnd");
    // The explicit qint64 in the rows is needed: QtTest checks that a value's type matches its
    // column, and a plain int literal would not.
    QTest::addColumn<qint64>("acceptCode");
    QTest::addColumn<qint64>("declineCode");
    QTest::newRow("empty") << Json::object() << false << qint64(0x70004) << qint64(0x70007);
    // Either of the two old flags being true turns on the combined flag; this row and the next set
    // one at a time.
    QTest::newRow("legacy decline") << Json { { "isDeclineCallEnabled", true } } << true << qint64(0x70004)
                                    << qint64(0x70007);
    QTest::newRow("legacy end") << Json { { "isEndCallEnabled", true } } << true << qint64(0x70004)
                                << qint64(0x70007);
    QTest::newRow("legacy both false")
        << Json { { "isDeclineCallEnabled", false }, { "isEndCallEnabled", false } } << false
        << qint64(0x70004) << qint64(0x70007);
    // The presence of the new key decides, not its value: false in the new key beats true in the
    // old one.
    QTest::newRow("new key wins") << Json { { "isDeclineEndCallEnabled", false },
        { "isDeclineCallEnabled", true } }
                                  << false << qint64(0x70004) << qint64(0x70007);
    // Zero means that no key is set, so 0 becomes 0x70004 for accepting and 0x70007 for declining,
    // the same as for absent keys.
    QTest::newRow("zero codes") << Json { { "acceptCallKeyCode", 0 }, { "declineEndCallKeyCode", 0 } }
                                << false << qint64(0x70004) << qint64(0x70007);
    QTest::newRow("own codes") << Json { { "acceptCallKeyCode", 0x70010 },
        { "declineEndCallKeyCode", 0x70011 } }
                               << false << qint64(0x70010) << qint64(0x70011);
}

void TestModelsCoreSettings::hotkeys()
{
    QFETCH(Json, json);
    QFETCH(bool, declineEnd);
    QFETCH(qint64, acceptCode);
    QFETCH(qint64, declineCode);
    const HotkeysSettings hotkeys = HotkeysSettings::fromJson(json);
    QCOMPARE(hotkeys.isDeclineEndCallEnabled(), declineEnd);
    QCOMPARE(hotkeys.acceptCallKeyCode(), acceptCode);
    QCOMPARE(hotkeys.declineEndCallKeyCode(), declineCode);
    // Writing converts old data: {"isDeclineCallEnabled": true} comes back with only the combined
    // flag set. The final comparison shows that nothing is lost once the old keys are gone.
    const Json written = hotkeys.toJson();
    QVERIFY(!written.contains("isDeclineCallEnabled"));
    QVERIFY(!written.contains("isEndCallEnabled"));
    QCOMPARE(HotkeysSettings::fromJson(written), hotkeys);
}

void TestModelsCoreSettings::audioDevice_data()
{
    QTest::addColumn<Json>("json");
    QTest::addColumn<int>("type"); // -1: the read fails
    QTest::newRow("input") << Json { { "id", "a" }, { "label", "Mic" }, { "type", 0 } } << 0;
    QTest::newRow("output") << Json { { "id", "a" }, { "label", "Mic" }, { "type", 1 } } << 1;
    // A missing type and a null type both give 2, whereas a number outside the known range or a
    // text is an error.
    QTest::newRow("no type") << Json { { "id", "a" }, { "label", "Mic" } } << 2;
    QTest::newRow("null type") << Json { { "id", "a" }, { "label", "Mic" }, { "type", nullptr } } << 2;
    QTest::newRow("type 3") << Json { { "id", "a" }, { "label", "Mic" }, { "type", 3 } } << -1;
    QTest::newRow("type -1") << Json { { "id", "a" }, { "label", "Mic" }, { "type", -1 } } << -1;
    QTest::newRow("type name") << Json { { "id", "a" }, { "label", "Mic" }, { "type", "input" } } << -1;
    QTest::newRow("no label") << Json { { "id", "a" }, { "type", 0 } } << -1;
}

// One body serves both outcomes. A row that should fail but reads is stopped by the check for type
// >= 0, and a row that should read but fails is stopped by the comparison with -1.
void TestModelsCoreSettings::audioDevice()
{
    QFETCH(Json, json);
    QFETCH(int, type);
    try {
        const AudioDevice device = AudioDevice::fromJson(json);
        QVERIFY(type >= 0);
        QCOMPARE(int(device.type()), type);
        QCOMPARE(AudioDevice::fromJson(device.toJson()), device);
        // The text is built with the fixed id "a" and label "Mic", so a new row that is meant to
        // read must use the same two values.
        QCOMPARE(device.toString(), QStringLiteral("id: a, label: Mic, type: ") + enumName(device.type()));
    } catch (const JsonReadError &error) {
        QCOMPARE(type, -1);
        QCOMPARE(error.record(), QStringLiteral("AudioDevice"));
    }
    // These checks do not depend on the row. Device kinds given as names go through this factory,
    // not the JSON reader, and an unrecognized name gives unknown instead of an error.
    QCOMPARE(AudioDevice::fromMediaDevice("x", "y", "audioinput").type(), AudioDeviceType::input);
    QCOMPARE(AudioDevice::fromMediaDevice("x", "y", "audiooutput").type(), AudioDeviceType::output);
    QCOMPARE(AudioDevice::fromMediaDevice("x", "y", "videoinput").type(), AudioDeviceType::unknown);
}

void TestModelsCoreSettings::cloudCopy_data()
{
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<bool>("isSample");
    // Encoded with Qt directly rather than with Settings::toBase64, so the reader is checked
    // against text that the class under test did not produce.
    const QString sample
        = QString::fromLatin1(QByteArray::fromStdString(test::sampleSettingsJson().dump()).toBase64());
    QTest::newRow("sample") << std::optional(sample) << true;
    // An optional without a value stands for having no cloud copy at all.
    QTest::newRow("none") << std::optional<QString>() << false;
    QTest::newRow("empty") << std::optional(QString()) << false;
    QTest::newRow("not Base64") << std::optional(QStringLiteral("***")) << false;
    QTest::newRow("list") << std::optional(QStringLiteral("WzFd")) << false;
    // The byte 0xff cannot occur in UTF-8, so this text passes the Base64 step and must be turned
    // down when its content is parsed.
    QTest::newRow("not UTF-8") << std::optional(
        QString::fromLatin1(QByteArray("{\"a\":\"\xff\"}").toBase64()))
                               << false;
    QTest::newRow("truncated") << std::optional(sample.left(sample.size() / 2)) << false;
    // Well-formed JSON that lacks a required group. The result is the complete default state, not
    // the readable groups combined with defaults.
    QTest::newRow("missing hotkeys") << std::optional(QString::fromLatin1(QByteArray::fromStdString(
        patched(test::sampleSettingsJson(), { { "hotkeysSettings", "<absent>" } }).dump())
                                                                              .toBase64()))
                                     << false;
}

// The Base64 reader reports no error to its caller: any row that cannot be read gives the
// defaults. This differs from Settings::fromJson, which throws.
void TestModelsCoreSettings::cloudCopy()
{
    QFETCH(std::optional<QString>, text);
    QFETCH(bool, isSample);
    QCOMPARE(Settings::fromBase64(text),
        isSample ? Settings::fromJson(test::sampleSettingsJson()) : Settings::defaultState());
}

// Copies never alter their source: sample is const and serves as the reference throughout. A field
// that is not named in the patch keeps its value.
void TestModelsCoreSettings::copies()
{
    const Settings sample = Settings::fromJson(test::sampleSettingsJson());
    QCOMPARE(sample.copyWith({}), sample);
    const Settings cellular = sample.copyWith({ .mediaSettings = sample.mediaSettings().copyWith(true) });
    QCOMPARE(cellular.mediaSettings().allowCellular(), true);
    QVERIFY(cellular != sample);
    // Putting the original group back must restore equality, which shows that the earlier copy
    // changed nothing but the media group.
    QCOMPARE(cellular.copyWith({ .mediaSettings = sample.mediaSettings() }), sample);

    const auto &sounds = sample.notificationsAndSoundsSettings();
    const AudioDevice mic("mic-9", "Headset", AudioDeviceType::input);
    const auto withMic = sounds.copyWith({ .audioInput = mic });
    QCOMPARE(*withMic.audioInput(), mic);
    QCOMPARE(withMic.audioOutput(), sounds.audioOutput());
    // Because an empty optional means "leave as is", copyWith can replace a device but cannot
    // reset it to none.
    QCOMPARE(withMic.copyWith({ .audioInput = std::nullopt }).audioInput(), std::optional(mic)); // null keeps

    QCOMPARE(sample.debugSettings().copyWith(QStringLiteral("10.0.0.1")).registrationServer(),
        QStringLiteral("10.0.0.1"));
    // Naming a field with nullopt has the same effect as omitting it, so TURN stays enabled while
    // the mode changes to all.
    const auto voip = sample.voIPSettings().copyWith({ .useTurn = std::nullopt, .turnMode = TurnMode::all });
    QCOMPARE(voip.turnMode(), TurnMode::all);
    QCOMPARE(voip.useTurn(), true);
    const auto app = sample.applicationSettings().copyWith({ .appWidth = 640.0 });
    QCOMPARE(app.appWidth(), 640.0);
    QCOMPARE(app.lang(), QStringLiteral("uk"));
    QList<Account> accounts { Account::fromJson(test::sampleAccountJson()) };
    const auto stored = sample.accountsSettings().copyWith(accounts);
    // Clearing the caller's list afterwards shows that the settings hold their own list; the
    // stored count must stay at 1.
    accounts.clear();
    QCOMPARE(stored.accounts().size(), 1);
    QVERIFY(!stored.toJson()["accounts"][0].contains("settings"));
}

void TestModelsCoreSettings::languages()
{
    QStringList codes;
    for (const auto &language : supportedLanguages())
        codes << language.code;
    // The order is part of the check, so adding or moving a language requires a change here.
    QCOMPARE(codes, QStringList({ "en", "uk", "bg", "ru", "pl" }));
    QCOMPARE(languageForCode("bg").name, QStringLiteral("Bulgarian"));
    // An unknown code resolves to the English entry, so callers get a usable language rather than
    // an error.
    QCOMPARE(languageForCode("xx").code, QStringLiteral("en"));
    QCOMPARE(enumLogText(TurnMode::relay), QStringLiteral("TurnMode.relay"));
}

// Sweeps over the sample's keys instead of a fixed list, so a key added to the sample is covered
// without further work.
void TestModelsCoreSettings::everyKeyOfEveryKind()
{
    // Any key of any group, removed or given another kind of value, either reads or fails
    // with a read error naming the group.
    const Json sample = test::sampleSettingsJson();
    // The eight entries cover integer and fractional numbers separately, since the readers tell
    // them apart. For a width, 0 fails as an integer, while null or a removed key falls back to
    // 400.0.
    const Json kinds = Json::array({ nullptr, 0, 2.5, "x", true, Json::array(), Json::object(), "<absent>" });
    for (auto group = sample.begin(); group != sample.end(); ++group) {
        for (auto key = group.value().begin(); key != group.value().end(); ++key) {
            for (const auto &kind : kinds) {
                // Starts from an untouched copy each time, so exactly one key differs from the
                // sample and the error can be tied to its group.
                Json json = sample;
                json[group.key()] = patched(group.value(), { { key.key(), kind } });
                try {
                    const Settings settings = Settings::fromJson(json);
                    // A value that was accepted must survive writing and reading, even when the
                    // reader replaced it with a default.
                    QCOMPARE(Settings::fromJson(settings.toJson()), settings);
                } catch (const JsonReadError &error) {
                    QCOMPARE(error.key(), QString::fromStdString(group.key()));
                }
            }
        }
    }
}

// Supplies a main function with a QCoreApplication, so no display is needed. The moc output is
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestModelsCoreSettings)
#include "tst_settings_records.moc"
