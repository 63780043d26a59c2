/*
 * Reads, writes, copies and compares the window and language settings. The on-top flag and the
 * language are required when reading, while the window size has fallback values. Changes are made
 * by building a new object through copyWith(), never in place.
 */
#include "models/settings/application_settings.h"
#include "models/settings/settings_numbers.h"

namespace qv {

ApplicationSettings ApplicationSettings::fromJson(const Json &json)
{
    JsonReader reader(json, QStringLiteral("ApplicationSettings"));
    Fields f;
    f.alwaysOnTop = reader.requireBool("alwaysOnTop");
    f.lang = reader.requireString("lang");
    // The fallbacks 400 and 710 repeat the defaults in Fields, so both places must be changed
    // together.
    f.appWidth = optFloat(reader, "appWidth", 400.0);
    f.appHeight = optFloat(reader, "appHeight", 710.0);
    return ApplicationSettings(std::move(f));
}

Json ApplicationSettings::toJson() const
{
    Json json = Json::object();
    json["alwaysOnTop"] = m_f.alwaysOnTop;
    json["lang"] = toStdString(m_f.lang);
    json["appWidth"] = m_f.appWidth;
    json["appHeight"] = m_f.appHeight;
    return json;
}

ApplicationSettings ApplicationSettings::copyWith(const Changes &c) const
{
    Fields f = m_f;
    // This tests whether a flag was supplied, not its value, so a supplied false is applied.
    if (c.alwaysOnTop)
        f.alwaysOnTop = *c.alwaysOnTop;
    if (c.lang)
        f.lang = *c.lang;
    if (c.appWidth)
        f.appWidth = *c.appWidth;
    if (c.appHeight)
        f.appHeight = *c.appHeight;
    return ApplicationSettings(std::move(f));
}

bool ApplicationSettings::operator==(const ApplicationSettings &other) const
{
    return m_f.alwaysOnTop == other.m_f.alwaysOnTop && m_f.lang == other.m_f.lang
        && m_f.appWidth == other.m_f.appWidth && m_f.appHeight == other.m_f.appHeight;
}

} // namespace qv
