/*
 * Converts the visitor panel preferences to and from JSON, with every key required on reading. The
 * two amounts stay text all the way through: nothing here parses them or checks that they are
 * numbers. Changed objects come from copyWith(), as there are no setters.
 */
#include "models/settings/ostrel_settings.h"

namespace qv {

OstrelSettings OstrelSettings::fromJson(const Json &json)
{
    JsonReader reader(json, QStringLiteral("OstrelSettings"));
    Fields f;
    // Must be a JSON string: "7" is read, while a bare 7 is another kind of value and throws.
    f.periodInDays = reader.requireString("periodInDays");
    f.sessionsLimit = reader.requireString("sessionsLimit");
    f.enabledGeneralInfo = reader.requireBool("enabledGeneralInfo");
    f.enabledTopPagesForPeriod = reader.requireBool("enabledTopPagesForPeriod");
    f.enabledAllSessionsForPeriod = reader.requireBool("enabledAllSessionsForPeriod");
    return OstrelSettings(std::move(f));
}

Json OstrelSettings::toJson() const
{
    Json json = Json::object();
    // Written back as text, the kind fromJson() requires.
    json["periodInDays"] = toStdString(m_f.periodInDays);
    json["sessionsLimit"] = toStdString(m_f.sessionsLimit);
    json["enabledGeneralInfo"] = m_f.enabledGeneralInfo;
    json["enabledTopPagesForPeriod"] = m_f.enabledTopPagesForPeriod;
    json["enabledAllSessionsForPeriod"] = m_f.enabledAllSessionsForPeriod;
    return json;
}

OstrelSettings OstrelSettings::copyWith(const Changes &c) const
{
    Fields f = m_f;
    // A given empty string counts as a change and replaces the old text; only an omitted input
    // keeps it.
    if (c.periodInDays)
        f.periodInDays = *c.periodInDays;
    if (c.sessionsLimit)
        f.sessionsLimit = *c.sessionsLimit;
    if (c.enabledGeneralInfo)
        f.enabledGeneralInfo = *c.enabledGeneralInfo;
    if (c.enabledTopPagesForPeriod)
        f.enabledTopPagesForPeriod = *c.enabledTopPagesForPeriod;
    if (c.enabledAllSessionsForPeriod)
        f.enabledAllSessionsForPeriod = *c.enabledAllSessionsForPeriod;
    return OstrelSettings(std::move(f));
}

bool OstrelSettings::operator==(const OstrelSettings &other) const
{
    // Amounts compare as text, so "7" and "07" make two objects unequal.
    return m_f.periodInDays == other.m_f.periodInDays && m_f.sessionsLimit == other.m_f.sessionsLimit
        && m_f.enabledGeneralInfo == other.m_f.enabledGeneralInfo
        && m_f.enabledTopPagesForPeriod == other.m_f.enabledTopPagesForPeriod
        && m_f.enabledAllSessionsForPeriod == other.m_f.enabledAllSessionsForPeriod;
}

} // namespace qv
