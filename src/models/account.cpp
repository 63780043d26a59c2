/*
 * Converts an account and its small nested records between JSON and immutable-style objects, and
 * compares accounts by value. Each fromJson wraps the input in a JsonReader labelled with the
 * type's name, reads the fields one after another and hands them to a constructor. Account gathers
 * its many values in a Fields struct first and moves that in. The toJson methods write the same
 * keys back, with null for absent values. The settings copy is the exception: it is read, but
 * neither written by toJson nor looked at by operator==.
 */
#include "models/account.h"

#include "models/settings/settings.h"
#include "services/helpers/log_sink.h"

#include <algorithm>

namespace qv {

AccountDepartment AccountDepartment::fromJson(const Json &json)
{
    JsonReader reader(json, QStringLiteral("AccountDepartment"));
    // Read into a local first because C++ leaves the evaluation order of constructor arguments
    // open. This way id is always read before name.
    const qint64 id = reader.requireInt("id");
    return AccountDepartment(id, reader.requireString("name"));
}

Json AccountDepartment::toJson() const
{
    return Json { { "id", m_id }, { "name", toStdString(m_name) } };
}

WrapUpTimeSettings WrapUpTimeSettings::fromJson(const Json &json)
{
    JsonReader reader(json, QStringLiteral("WrapUpTimeSettings"));
    // Missing keys are tolerated here: enabled falls back to false and duration to
    // defaultDuration.
    const bool enabled = reader.optBool("enabled", false);
    const qint64 duration = reader.optInt("duration", defaultDuration);
    return WrapUpTimeSettings(enabled, duration, reader.optNullableInt("custom_status_id"));
}

Json WrapUpTimeSettings::toJson() const
{
    Json json = Json::object();
    json["enabled"] = m_enabled;
    json["duration"] = m_duration;
    // The key is written even without a value, as null. Both branches are spelled as Json so that
    // the conditional has one type.
    json["custom_status_id"] = m_customStatusId ? Json(*m_customStatusId) : Json(nullptr);
    return json;
}

MiniCrmAccess MiniCrmAccess::fromJson(const Json &json)
{
    JsonReader reader(json, QStringLiteral("MiniCrmAccess"));
    // The separate statement fixes the order, token before expired, which two reads inside one
    // argument list would not.
    QString token = reader.requireString("token");
    return MiniCrmAccess(std::move(token), reader.requireString("expired"));
}

Json MiniCrmAccess::toJson() const
{
    return Json { { "expired", toStdString(m_expired) }, { "token", toStdString(m_token) } };
}

namespace {

// Push tokens are the service's business: anything but an object of texts and nulls is
// dropped without failing the account.
std::optional<PushTokens> readPushTokens(const Json &value)
{
    // Null lands here too and gives "no tokens", which differs from an empty object: that one
    // gives a present but empty list. pushTokensJson and samePushTokens keep the two apart.
    if (!value.is_object())
        return std::nullopt;
    PushTokens tokens;
    // A null value is kept as an entry without a text. One value of another type discards the
    // whole set, including entries already collected: {"a": "x", "b": 1} gives nothing, not just
    // "a".
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.value().is_null())
            tokens.emplace_back(toQString(it.key()), std::nullopt);
        else if (it.value().is_string())
            tokens.emplace_back(toQString(it.key()), toQString(it.value().get_ref<const std::string &>()));
        else
            return std::nullopt;
    }
    return tokens;
}

// The counterpart of readPushTokens: absent tokens become null, an empty list becomes {}, and an
// entry without a text becomes a null member, so reading the result back gives the same state.
Json pushTokensJson(const std::optional<PushTokens> &tokens)
{
    if (!tokens)
        return nullptr;
    Json json = Json::object();
    for (const auto &[key, value] : *tokens)
        json[toStdString(key)] = optionalText(value);
    return json;
}

bool samePushTokens(const std::optional<PushTokens> &a, const std::optional<PushTokens> &b)
{
    // Two absent sets are equal, but an absent set and an empty one are not.
    if (!a || !b)
        return a.has_value() == b.has_value();
    // Equal sizes make the one-way search below sufficient, given distinct keys as in a JSON
    // object. Without this check {x, y} would count as equal to {x, y, z}.
    if (a->size() != b->size())
        return false;
    // A map: the order of the entries does not matter.
    for (const auto &entry : *a) {
        if (std::find(b->begin(), b->end(), entry) == b->end())
            return false;
    }
    return true;
}

template<class T> Json optionalJson(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

// Gives a non-null, shared, read-only Settings in each case. A null value goes through fromBase64
// as "no text", a text is decoded by it, and a value of another type is logged and replaced with
// the default state instead of failing the account.
std::shared_ptr<const Settings> readSettingsCopy(const JsonReader &reader)
{
    const Json &value = reader.value("settings");
    if (value.is_null())
        return std::make_shared<const Settings>(Settings::fromBase64(std::nullopt));
    if (!value.is_string()) {
        LogSink::e(
            "Settings", QStringLiteral("fromBase64"), QStringLiteral("the settings copy is not a text"));
        return std::make_shared<const Settings>(Settings::defaultState());
    }
    return std::make_shared<const Settings>(
        Settings::fromBase64(toQString(value.get_ref<const std::string &>())));
}

} // namespace

Account Account::fromJson(const Json &json)
{
    JsonReader reader(json, QStringLiteral("Account"));
    Fields f;
    f.id = reader.requireInt("id");
    f.kongAuthKey = reader.requireString("kongAuthKey");
    f.employeeFio = reader.requireString("employeeFio");
    f.veskId = reader.optNullableString("veskId");
    f.extensionNumber = reader.requireString("extensionNumber");
    f.staffId = reader.requireInt("staffId");
    f.userId = reader.requireInt("userId");
    f.server = reader.requireString("server");
    f.registrationServer = reader.requireString("registrationServer");
    f.host = reader.requireString("host");
    f.departments = reader.requireObjectList<AccountDepartment>("departments");
    f.sipForQev = reader.requireTextFormList("sipForQev");
    f.apiToken = reader.optNullableString("apiToken");
    f.userSocialNetworkId = reader.optNullableString("userSocialNetworkId");
    f.crmIntegrationExists = reader.optBool("crmIntegrationExists");
    f.crmIntegrationEnabled = reader.optBool("crmIntegrationEnabled");
    f.disableRequestContactsDataToCRM = reader.optBool("disableRequestContactsDataToCRM");
    f.hasAccessToPowerDialer = reader.optBool("hasAccessToPowerDialer");
    f.campaignsHasNumbersForPowerDialer = reader.optBool("campaignsHasNumbersForPowerDialer");
    // Takes the raw value rather than a checked read, so that odd push tokens end as absent and do
    // not reject the account.
    f.pushTokens = readPushTokens(reader.value("pushTokens"));
    f.debugLevelCode = reader.optNullableInt("debugLevel");
    f.turnTtl = reader.optNullableInt("turnTtl");
    f.turnPassword = reader.optNullableString("turnPassword");
    // The list as a whole is optional, but once it has a value it is read as a required list.
    // Otherwise turnServers stays unset, which toJson writes as null and not as [].
    if (reader.hasValue("turnServers"))
        f.turnServers = reader.requireTextFormList("turnServers");
    f.wrapUpTimeSettings = reader.optRecord<WrapUpTimeSettings>("wrapup_time");
    // Read last: a bad account fails before its settings copy is decoded (and logged).
    f.settings = readSettingsCopy(reader);
    // Moves the collected fields in, so the strings and lists are not copied; f must not be used
    // afterwards.
    return Account(std::move(f));
}

// The key names must stay in step with those in fromJson, some of which differ from the field
// names: debugLevelCode is stored as "debugLevel" and wrapUpTimeSettings as "wrapup_time".
Json Account::toJson() const
{
    Json json = Json::object();
    json["id"] = m_f.id;
    json["kongAuthKey"] = toStdString(m_f.kongAuthKey);
    json["employeeFio"] = toStdString(m_f.employeeFio);
    json["veskId"] = optionalText(m_f.veskId);
    json["extensionNumber"] = toStdString(m_f.extensionNumber);
    json["staffId"] = m_f.staffId;
    json["userId"] = m_f.userId;
    json["server"] = toStdString(m_f.server);
    json["registrationServer"] = toStdString(m_f.registrationServer);
    json["host"] = toStdString(m_f.host);
    json["departments"] = toJsonList(m_f.departments);
    json["sipForQev"] = toJsonList(m_f.sipForQev);
    json["apiToken"] = optionalText(m_f.apiToken);
    json["userSocialNetworkId"] = optionalText(m_f.userSocialNetworkId);
    json["crmIntegrationExists"] = m_f.crmIntegrationExists;
    json["crmIntegrationEnabled"] = m_f.crmIntegrationEnabled;
    json["disableRequestContactsDataToCRM"] = m_f.disableRequestContactsDataToCRM;
    json["hasAccessToPowerDialer"] = m_f.hasAccessToPowerDialer;
    json["campaignsHasNumbersForPowerDialer"] = m_f.campaignsHasNumbersForPowerDialer;
    json["pushTokens"] = pushTokensJson(m_f.pushTokens);
    json["debugLevel"] = optionalJson(m_f.debugLevelCode);
    json["turnTtl"] = optionalJson(m_f.turnTtl);
    json["turnPassword"] = optionalText(m_f.turnPassword);
    // A present but empty list is written as [], an unset one as null, so the difference survives
    // a round trip.
    json["turnServers"] = m_f.turnServers ? toJsonList(*m_f.turnServers) : Json(nullptr);
    json["wrapup_time"] = m_f.wrapUpTimeSettings ? m_f.wrapUpTimeSettings->toJson() : Json(nullptr);
    return json;
}

// The fields are listed by hand, so a new one has to be added here as well as in fromJson and
// toJson, or changes to it go unnoticed. Push tokens go through samePushTokens because their order
// carries no meaning. Two accounts that differ only in their settings compare equal.
bool Account::operator==(const Account &o) const
{
    const Fields &a = m_f;
    const Fields &b = o.m_f;
    return a.id == b.id && a.kongAuthKey == b.kongAuthKey && a.employeeFio == b.employeeFio
        && a.veskId == b.veskId && a.extensionNumber == b.extensionNumber && a.staffId == b.staffId
        && a.userId == b.userId && a.server == b.server && a.registrationServer == b.registrationServer
        && a.host == b.host && a.departments == b.departments && a.sipForQev == b.sipForQev
        && a.apiToken == b.apiToken && a.crmIntegrationExists == b.crmIntegrationExists
        && a.crmIntegrationEnabled == b.crmIntegrationEnabled
        && a.disableRequestContactsDataToCRM == b.disableRequestContactsDataToCRM
        && a.userSocialNetworkId == b.userSocialNetworkId
        && a.campaignsHasNumbersForPowerDialer == b.campaignsHasNumbersForPowerDialer
        && a.hasAccessToPowerDialer == b.hasAccessToPowerDialer && samePushTokens(a.pushTokens, b.pushTokens)
        && a.debugLevelCode == b.debugLevelCode && a.turnTtl == b.turnTtl && a.turnPassword == b.turnPassword
        && a.turnServers == b.turnServers && a.wrapUpTimeSettings == b.wrapUpTimeSettings;
}

} // namespace qv
