/*
 * Reads, writes, copies and compares the one media preference; an object has no setters, so a
 * change means a new object.
 */
#include "models/settings/media_settings.h"

namespace qv {

MediaSettings MediaSettings::fromJson(const Json &json)
{
    JsonReader reader(json, QStringLiteral("MediaSettings"));
    Fields f;
    // The fallback repeats the default in Fields; keep the two equal.
    f.allowCellular = reader.optBool("allowCellular", true);
    return MediaSettings(std::move(f));
}

Json MediaSettings::toJson() const
{
    Json json = Json::object();
    json["allowCellular"] = m_f.allowCellular;
    return json;
}

MediaSettings MediaSettings::copyWith(const std::optional<bool> &allowCellular) const
{
    Fields f = m_f;
    // Tests presence, not value: a given false replaces true.
    if (allowCellular)
        f.allowCellular = *allowCellular;
    return MediaSettings(std::move(f));
}

bool MediaSettings::operator==(const MediaSettings &other) const
{
    return m_f.allowCellular == other.m_f.allowCellular;
}

} // namespace qv
