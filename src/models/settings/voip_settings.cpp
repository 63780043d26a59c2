/*
 * Converts the telephony preferences between JSON and an immutable value object. Reading collects
 * everything in a local Fields and hands it to the constructor once complete, so a failed read
 * leaves no half-filled object. Changing works the same way: copyWith edits a copy and returns a
 * new object.
 */
#include "models/settings/voip_settings.h"

namespace qv {

VoIPSettings VoIPSettings::fromJson(const Json &json)
{
    JsonReader reader(json, QStringLiteral("VoIPSettings"));
    Fields f;
    f.declineInbound = reader.requireBool("declineInbound");
    f.userSTUNServer = reader.requireString("userSTUNServer");
    f.useTurn = reader.optBool("useTurn", false);
    // Passed on as raw JSON, not as a required string, because an absent or odd mode must fall
    // back to all instead of failing the read.
    f.turnMode = turnModeFromText(reader.value("turnMode"));
    return VoIPSettings(std::move(f));
}

Json VoIPSettings::toJson() const
{
    Json json = Json::object();
    json["declineInbound"] = m_f.declineInbound;
    json["userSTUNServer"] = toStdString(m_f.userSTUNServer);
    json["useTurn"] = m_f.useTurn;
    json["turnMode"] = Json(enumName(m_f.turnMode).toStdString());
    return json;
}

VoIPSettings VoIPSettings::copyWith(const Changes &c) const
{
    Fields f = m_f;
    if (c.declineInbound)
        f.declineInbound = *c.declineInbound;
    if (c.userSTUNServer)
        f.userSTUNServer = *c.userSTUNServer;
    if (c.useTurn)
        f.useTurn = *c.useTurn;
    if (c.turnMode)
        f.turnMode = *c.turnMode;
    return VoIPSettings(std::move(f));
}

bool VoIPSettings::operator==(const VoIPSettings &other) const
{
    return m_f.declineInbound == other.m_f.declineInbound && m_f.userSTUNServer == other.m_f.userSTUNServer
        && m_f.useTurn == other.m_f.useTurn && m_f.turnMode == other.m_f.turnMode;
}

TurnMode turnModeFromText(const Json &value)
{
    // The type test must come first: get_ref throws on a value that is not a string.
    if (value.is_string() && value.get_ref<const std::string &>() == "relay")
        return TurnMode::relay;
    return TurnMode::all;
}

} // namespace qv
