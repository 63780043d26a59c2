/*
 * Joins the ten preference groups into one document and carries it as JSON or as Base64 text. Each
 * group reads, writes and compares itself; the code here only decides which groups may be absent
 * and what happens on failure. fromJson() throws to its caller, while fromBase64() wraps it, logs
 * the error and returns the defaults. A new group must be added to fromJson(), toJson(),
 * copyWith() and operator==.
 */
#include "models/settings/settings.h"

#include "services/helpers/log_sink.h"

#include <QByteArray>

namespace qv {

Settings Settings::fromJson(const Json &json)
{
    JsonReader reader(json, QStringLiteral("Settings"));
    Fields f;
    // A required group that is missing or malformed throws here, before any Settings object
    // exists.
    f.accountsSettings = reader.requireRecord<AccountsSettings>("accountsSettings");
    f.applicationSettings = reader.requireRecord<ApplicationSettings>("applicationSettings");
    f.notificationsAndSoundsSettings
        = reader.requireRecord<NotificationsAndSoundsSettings>("notificationsAndSoundsSettings");
    f.ostrelSettings = reader.requireRecord<OstrelSettings>("ostrelSettings");
    f.callHistorySettings = reader.requireRecord<CallHistorySettings>("callHistorySettings");
    f.voIPSettings = reader.requireRecord<VoIPSettings>("voIPSettings");
    // Optional, so a document without this group still loads. The default covers absence only: a
    // group that is present with a value of the wrong kind still throws.
    f.powerDialerSettings = reader.optRecord<PowerDialerSettings>("powerDialerSettings")
                                .value_or(PowerDialerSettings::defaultState());
    // An absent group reads as an object with an empty override: the default.
    f.debugSettings
        = reader.optRecord<DebugSettings>("debugSettings").value_or(DebugSettings::defaultState());
    f.mediaSettings
        = reader.optRecord<MediaSettings>("mediaSettings").value_or(MediaSettings::defaultState());
    f.hotkeysSettings = reader.requireRecord<HotkeysSettings>("hotkeysSettings");
    return Settings(std::move(f));
}

Json Settings::toJson() const
{
    Json json = Json::object();
    json["accountsSettings"] = m_f.accountsSettings.toJson();
    json["applicationSettings"] = m_f.applicationSettings.toJson();
    json["notificationsAndSoundsSettings"] = m_f.notificationsAndSoundsSettings.toJson();
    json["ostrelSettings"] = m_f.ostrelSettings.toJson();
    json["callHistorySettings"] = m_f.callHistorySettings.toJson();
    json["voIPSettings"] = m_f.voIPSettings.toJson();
    json["powerDialerSettings"] = m_f.powerDialerSettings.toJson();
    json["debugSettings"] = m_f.debugSettings.toJson();
    json["mediaSettings"] = m_f.mediaSettings.toJson();
    json["hotkeysSettings"] = m_f.hotkeysSettings.toJson();
    return json;
}

QString Settings::toBase64() const
{
    // The JSON is dumped without indentation, so the text begins with {"a and its Base64 form with
    // eyJh.
    const std::string text = toJson().dump();
    return QString::fromLatin1(QByteArray(text.data(), qsizetype(text.size())).toBase64());
}

Settings Settings::fromBase64(const std::optional<QString> &text)
{
    // No text is not an error, so this path writes no log entry.
    if (!text)
        return defaultState();
    try {
        // The abort option matters: by default Qt skips characters outside the Base64 alphabet and
        // would decode damaged text into different bytes.
        const auto decoded
            = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw std::runtime_error("the text is not Base64");
        const QString utf8 = QString::fromUtf8(*decoded);
        // fromUtf8() does not fail on bad input but puts U+FFFD in its place. Encoding back
        // exposes that: a lone byte FF returns as EF BF BD and no longer matches.
        if (utf8.toUtf8() != *decoded)
            throw std::runtime_error("the decoded bytes are not UTF-8");
        Json json;
        try {
            json = parseJson(*decoded);
        } catch (const JsonReadError &) {
            // The parser's message quotes the text, which may hold stored account keys.
            throw std::runtime_error("the decoded text is not JSON");
        }
        // Arrays, numbers and null are valid JSON too, but hold no groups to read.
        if (!json.is_object())
            throw std::runtime_error("the decoded JSON is not an object");
        // All or nothing: if one required group is missing, the other nine are dropped as well and
        // the caller gets the defaults for all ten.
        return fromJson(json);
    } catch (const std::exception &error) {
        LogSink::e("Settings", QStringLiteral("fromBase64"), QString::fromUtf8(error.what()));
        return defaultState();
    }
}

Settings Settings::copyWith(const Changes &c) const
{
    Fields f = m_f;
    // A group is replaced whole, not merged. To change one key, start from the current group, for
    // example by passing mediaSettings().copyWith(false) as the new mediaSettings.
    if (c.accountsSettings)
        f.accountsSettings = *c.accountsSettings;
    if (c.applicationSettings)
        f.applicationSettings = *c.applicationSettings;
    if (c.notificationsAndSoundsSettings)
        f.notificationsAndSoundsSettings = *c.notificationsAndSoundsSettings;
    if (c.ostrelSettings)
        f.ostrelSettings = *c.ostrelSettings;
    if (c.callHistorySettings)
        f.callHistorySettings = *c.callHistorySettings;
    if (c.voIPSettings)
        f.voIPSettings = *c.voIPSettings;
    if (c.powerDialerSettings)
        f.powerDialerSettings = *c.powerDialerSettings;
    if (c.debugSettings)
        f.debugSettings = *c.debugSettings;
    if (c.mediaSettings)
        f.mediaSettings = *c.mediaSettings;
    if (c.hotkeysSettings)
        f.hotkeysSettings = *c.hotkeysSettings;
    return Settings(std::move(f));
}

bool Settings::operator==(const Settings &o) const
{
    // Each group compares by its own operator==, so one differing field in any group makes the
    // documents unequal.
    return m_f.accountsSettings == o.m_f.accountsSettings
        && m_f.applicationSettings == o.m_f.applicationSettings
        && m_f.notificationsAndSoundsSettings == o.m_f.notificationsAndSoundsSettings
        && m_f.ostrelSettings == o.m_f.ostrelSettings && m_f.callHistorySettings == o.m_f.callHistorySettings
        && m_f.voIPSettings == o.m_f.voIPSettings && m_f.powerDialerSettings == o.m_f.powerDialerSettings
        && m_f.debugSettings == o.m_f.debugSettings && m_f.mediaSettings == o.m_f.mediaSettings
        && m_f.hotkeysSettings == o.m_f.hotkeysSettings;
}

} // namespace qv
