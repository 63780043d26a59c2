/*
 * Stores the list of accounts under the single key "accounts" and reads it back, leaving the form
 * of each element to Account.
 */
#include "models/settings/accounts_settings.h"

namespace qv {

AccountsSettings AccountsSettings::fromJson(const Json &json)
{
    JsonReader reader(json, QStringLiteral("AccountsSettings"));
    Fields f;
    f.accounts = reader.requireObjectList<Account>("accounts");
    return AccountsSettings(std::move(f));
}

Json AccountsSettings::toJson() const
{
    Json json = Json::object();
    json["accounts"] = toJsonList(m_f.accounts);
    return json;
}

AccountsSettings AccountsSettings::copyWith(const std::optional<QList<Account>> &accounts) const
{
    Fields f = m_f;
    // An empty list counts as a value and clears the accounts; only nullopt keeps the current
    // ones.
    if (accounts)
        f.accounts = *accounts;
    return AccountsSettings(std::move(f));
}

bool AccountsSettings::operator==(const AccountsSettings &other) const
{
    return m_f.accounts == other.m_f.accounts;
}

} // namespace qv
