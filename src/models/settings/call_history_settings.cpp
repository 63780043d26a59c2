/*
 * Carries the history period and the call limit between JSON and memory. Both remain text
 * throughout, and nothing here converts them to numbers.
 */
#include "models/settings/call_history_settings.h"

namespace qv {

CallHistorySettings CallHistorySettings::fromJson(const Json &json)
{
    JsonReader reader(json, QStringLiteral("CallHistorySettings"));
    Fields f;
    // Both keys must be present; the defaults "7" and "25" in Fields do not stand in for a missing
    // one.
    f.periodInDays = reader.requireString("periodInDays");
    f.callsLimit = reader.requireString("callsLimit");
    return CallHistorySettings(std::move(f));
}

Json CallHistorySettings::toJson() const
{
    Json json = Json::object();
    json["periodInDays"] = toStdString(m_f.periodInDays);
    json["callsLimit"] = toStdString(m_f.callsLimit);
    return json;
}

CallHistorySettings CallHistorySettings::copyWith(const Changes &c) const
{
    Fields f = m_f;
    if (c.periodInDays)
        f.periodInDays = *c.periodInDays;
    if (c.callsLimit)
        f.callsLimit = *c.callsLimit;
    return CallHistorySettings(std::move(f));
}

bool CallHistorySettings::operator==(const CallHistorySettings &other) const
{
    // The comparison is textual, so "7" and "07" count as different.
    return m_f.periodInDays == other.m_f.periodInDays && m_f.callsLimit == other.m_f.callsLimit;
}

} // namespace qv
