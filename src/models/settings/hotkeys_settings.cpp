/*
 * Loads and saves the on/off flags and key codes of the two call hotkeys. Reading also accepts an
 * older layout with separate decline and end-call flags and merges them into one. Writing uses the
 * merged layout only, so a document read in the old form is saved in the new one.
 */
#include "models/settings/hotkeys_settings.h"

namespace qv {

HotkeysSettings HotkeysSettings::fromJson(const Json &json)
{
    JsonReader reader(json, QStringLiteral("HotkeysSettings"));
    Fields f;
    f.isAcceptCallEnabled = reader.optBool("isAcceptCallEnabled", false);
    // The merged flag wins whenever it has a value, and the old flags are then not consulted.
    // Without it, either old flag is enough: decline false and end true give true.
    if (reader.hasValue("isDeclineEndCallEnabled")) {
        f.isDeclineEndCallEnabled = reader.requireBool("isDeclineEndCallEnabled");
    } else {
        // Older documents had separate decline and end-call hotkeys.
        f.isDeclineEndCallEnabled
            = reader.optBool("isDeclineCallEnabled", false) || reader.optBool("isEndCallEnabled", false);
    }
    // Zero stands for "not set", so a missing code and a stored 0 both become the default,
    // 0x00070004 for the accept key. Any other number is kept as it is.
    const qint64 accept = reader.optInt("acceptCallKeyCode", 0);
    f.acceptCallKeyCode = accept == 0 ? defaultAcceptCallKeyCode : accept;
    const qint64 declineEnd = reader.optInt("declineEndCallKeyCode", 0);
    f.declineEndCallKeyCode = declineEnd == 0 ? defaultDeclineEndCallKeyCode : declineEnd;
    return HotkeysSettings(std::move(f));
}

Json HotkeysSettings::toJson() const
{
    Json json = Json::object();
    json["isAcceptCallEnabled"] = m_f.isAcceptCallEnabled;
    json["isDeclineEndCallEnabled"] = m_f.isDeclineEndCallEnabled;
    json["acceptCallKeyCode"] = m_f.acceptCallKeyCode;
    json["declineEndCallKeyCode"] = m_f.declineEndCallKeyCode;
    return json;
}

HotkeysSettings HotkeysSettings::copyWith(const Changes &c) const
{
    Fields f = m_f;
    // Presence decides, not the value: a supplied false switches the hotkey off, and an omitted
    // input leaves it alone.
    if (c.isAcceptCallEnabled)
        f.isAcceptCallEnabled = *c.isAcceptCallEnabled;
    if (c.isDeclineEndCallEnabled)
        f.isDeclineEndCallEnabled = *c.isDeclineEndCallEnabled;
    if (c.acceptCallKeyCode)
        f.acceptCallKeyCode = *c.acceptCallKeyCode;
    if (c.declineEndCallKeyCode)
        f.declineEndCallKeyCode = *c.declineEndCallKeyCode;
    return HotkeysSettings(std::move(f));
}

bool HotkeysSettings::operator==(const HotkeysSettings &other) const
{
    // All four fields take part, so a changed key code makes the settings unequal even while its
    // hotkey is off.
    return m_f.isAcceptCallEnabled == other.m_f.isAcceptCallEnabled
        && m_f.isDeclineEndCallEnabled == other.m_f.isDeclineEndCallEnabled
        && m_f.acceptCallKeyCode == other.m_f.acceptCallKeyCode
        && m_f.declineEndCallKeyCode == other.m_f.declineEndCallKeyCode;
}

} // namespace qv
