/*
 * Moves the notification, sound and audio device preferences between JSON and an immutable value
 * object. fromJson() fills a local Fields and wraps it only once every read has succeeded, so a
 * throw leaves no half-read object. A new field has to be added by hand to fromJson(), toJson(),
 * copyWith() and operator==.
 */
#include "models/settings/notifications_and_sounds_settings.h"
#include "models/settings/settings_numbers.h"

namespace qv {

NotificationsAndSoundsSettings NotificationsAndSoundsSettings::fromJson(const Json &json)
{
    JsonReader reader(json, QStringLiteral("NotificationsAndSoundsSettings"));
    Fields f;
    // Accepts 100.0 but throws on a whole 100, since requireFloat() checks the kind of number and
    // not just its value.
    f.ringtoneVolumeLevel = requireFloat(reader, "ringtoneVolumeLevel");
    f.ringtoneFileName = reader.requireString("ringtoneFileName");
    f.isMessengerPushNotificationEnabled = reader.requireBool("isMessengerPushNotificationEnabled");
    f.isMessengerSoundNotificationOnDialogueEnabled
        = reader.requireBool("isMessengerSoundNotificationOnDialogueEnabled");
    f.isMessengerSoundNotificationOnMessageEnabled
        = reader.requireBool("isMessengerSoundNotificationOnMessageEnabled");
    // Unlike the required switches above, this key may be absent; a document without it loads with
    // call sounds on.
    f.isCallSoundNotificationEnabled = reader.optBool("isCallSoundNotificationEnabled", true);
    // An absent device leaves the optional empty, meaning that none was chosen; it does not fail
    // the read.
    f.audioInput = reader.optRecord<AudioDevice>("audioInput");
    f.audioOutput = reader.optRecord<AudioDevice>("audioOutput");
    return NotificationsAndSoundsSettings(std::move(f));
}

Json NotificationsAndSoundsSettings::toJson() const
{
    Json json = Json::object();
    // Passed as a double so that the JSON value is of the floating-point kind requireFloat()
    // demands; stored as an integer it would fail the next fromJson().
    json["ringtoneVolumeLevel"] = m_f.ringtoneVolumeLevel;
    json["ringtoneFileName"] = toStdString(m_f.ringtoneFileName);
    json["isMessengerPushNotificationEnabled"] = m_f.isMessengerPushNotificationEnabled;
    json["isMessengerSoundNotificationOnDialogueEnabled"] = m_f.isMessengerSoundNotificationOnDialogueEnabled;
    json["isMessengerSoundNotificationOnMessageEnabled"] = m_f.isMessengerSoundNotificationOnMessageEnabled;
    json["isCallSoundNotificationEnabled"] = m_f.isCallSoundNotificationEnabled;
    // The key is written even with no device chosen, as an explicit null, which reads back as an
    // empty optional.
    json["audioInput"] = (m_f.audioInput ? m_f.audioInput->toJson() : Json(nullptr));
    json["audioOutput"] = (m_f.audioOutput ? m_f.audioOutput->toJson() : Json(nullptr));
    return json;
}

NotificationsAndSoundsSettings NotificationsAndSoundsSettings::copyWith(const Changes &c) const
{
    Fields f = m_f;
    // Each test asks whether an input was given, so a volume of 0.0 or a false switch still
    // replaces the old value.
    if (c.ringtoneVolumeLevel)
        f.ringtoneVolumeLevel = *c.ringtoneVolumeLevel;
    if (c.ringtoneFileName)
        f.ringtoneFileName = *c.ringtoneFileName;
    if (c.isMessengerPushNotificationEnabled)
        f.isMessengerPushNotificationEnabled = *c.isMessengerPushNotificationEnabled;
    if (c.isMessengerSoundNotificationOnDialogueEnabled)
        f.isMessengerSoundNotificationOnDialogueEnabled = *c.isMessengerSoundNotificationOnDialogueEnabled;
    if (c.isMessengerSoundNotificationOnMessageEnabled)
        f.isMessengerSoundNotificationOnMessageEnabled = *c.isMessengerSoundNotificationOnMessageEnabled;
    if (c.isCallSoundNotificationEnabled)
        f.isCallSoundNotificationEnabled = *c.isCallSoundNotificationEnabled;
    // Empty means "keep", so this can swap a device but not go back to none; for that, change a
    // copy of fields() and construct from it.
    if (c.audioInput)
        f.audioInput = c.audioInput;
    if (c.audioOutput)
        f.audioOutput = c.audioOutput;
    return NotificationsAndSoundsSettings(std::move(f));
}

bool NotificationsAndSoundsSettings::operator==(const NotificationsAndSoundsSettings &other) const
{
    // The volume is compared exactly, without a tolerance.
    return m_f.ringtoneVolumeLevel == other.m_f.ringtoneVolumeLevel
        && m_f.ringtoneFileName == other.m_f.ringtoneFileName
        && m_f.isMessengerPushNotificationEnabled == other.m_f.isMessengerPushNotificationEnabled
        && m_f.isMessengerSoundNotificationOnDialogueEnabled
        == other.m_f.isMessengerSoundNotificationOnDialogueEnabled
        && m_f.isMessengerSoundNotificationOnMessageEnabled
        == other.m_f.isMessengerSoundNotificationOnMessageEnabled
        && m_f.isCallSoundNotificationEnabled == other.m_f.isCallSoundNotificationEnabled
        && m_f.audioInput == other.m_f.audioInput && m_f.audioOutput == other.m_f.audioOutput;
}

} // namespace qv
