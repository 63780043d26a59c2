/*
 * Reads, writes, copies and compares the one debug setting, the registration server.
 */
#include "models/settings/debug_settings.h"

namespace qv {

DebugSettings DebugSettings::fromJson(const Json &json)
{
    JsonReader reader(json, QStringLiteral("DebugSettings"));
    Fields f;
    // The key is required even when no override is set; toJson() keeps to this by writing an empty
    // text.
    f.registrationServer = reader.requireString("registrationServer");
    return DebugSettings(std::move(f));
}

Json DebugSettings::toJson() const
{
    Json json = Json::object();
    json["registrationServer"] = toStdString(m_f.registrationServer);
    return json;
}

DebugSettings DebugSettings::copyWith(const std::optional<QString> &registrationServer) const
{
    Fields f = m_f;
    // Passing an empty text removes the override, whereas nullopt keeps it.
    if (registrationServer)
        f.registrationServer = *registrationServer;
    return DebugSettings(std::move(f));
}

bool DebugSettings::operator==(const DebugSettings &other) const
{
    return m_f.registrationServer == other.m_f.registrationServer;
}

} // namespace qv
