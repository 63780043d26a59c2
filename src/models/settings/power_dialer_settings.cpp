/*
 * Converts the power dialer preferences to and from JSON and builds changed copies of them. Both
 * durations are held as text and are not parsed here.
 */
#include "models/settings/power_dialer_settings.h"

namespace qv {

PowerDialerSettings PowerDialerSettings::fromJson(const Json &json)
{
    JsonReader reader(json, QStringLiteral("PowerDialerSettings"));
    Fields f;
    // Every key is optional, so an empty object gives "60", "30" and false. These fallbacks repeat
    // the defaults in Fields and must change together with them, or an absent key and
    // defaultState() would disagree.
    f.timeoutBetweenCalls = reader.optString("timeoutBetweenCalls", QStringLiteral("60"));
    f.dialingDuration = reader.optString("dialingDuration", QStringLiteral("30"));
    f.isPriority = reader.optBool("isPriority", false);
    return PowerDialerSettings(std::move(f));
}

Json PowerDialerSettings::toJson() const
{
    Json json = Json::object();
    json["timeoutBetweenCalls"] = toStdString(m_f.timeoutBetweenCalls);
    json["dialingDuration"] = toStdString(m_f.dialingDuration);
    json["isPriority"] = m_f.isPriority;
    return json;
}

PowerDialerSettings PowerDialerSettings::copyWith(const Changes &c) const
{
    Fields f = m_f;
    if (c.timeoutBetweenCalls)
        f.timeoutBetweenCalls = *c.timeoutBetweenCalls;
    if (c.dialingDuration)
        f.dialingDuration = *c.dialingDuration;
    // A given false switches priority off; an omitted input leaves it alone.
    if (c.isPriority)
        f.isPriority = *c.isPriority;
    return PowerDialerSettings(std::move(f));
}

bool PowerDialerSettings::operator==(const PowerDialerSettings &other) const
{
    return m_f.timeoutBetweenCalls == other.m_f.timeoutBetweenCalls
        && m_f.dialingDuration == other.m_f.dialingDuration && m_f.isPriority == other.m_f.isPriority;
}

} // namespace qv
