#pragma once

#include "models/json.h"
#include "models/settings/audio_device.h"

#include <QObject>
#include <QString>
#include <optional>

namespace qv {

/// @brief Ringtone, messenger notices, call sounds and the chosen audio devices.
class NotificationsAndSoundsSettings
{
    Q_GADGET
    Q_PROPERTY(double ringtoneVolumeLevel READ ringtoneVolumeLevel CONSTANT)
    Q_PROPERTY(QString ringtoneFileName READ ringtoneFileName CONSTANT)
    Q_PROPERTY(bool isMessengerPushNotificationEnabled READ isMessengerPushNotificationEnabled CONSTANT)
    Q_PROPERTY(bool isMessengerSoundNotificationOnDialogueEnabled READ
            isMessengerSoundNotificationOnDialogueEnabled CONSTANT)
    Q_PROPERTY(bool isMessengerSoundNotificationOnMessageEnabled READ
            isMessengerSoundNotificationOnMessageEnabled CONSTANT)
    Q_PROPERTY(bool isCallSoundNotificationEnabled READ isCallSoundNotificationEnabled CONSTANT)

public:
    /// The fields in declaration order (also their JSON order).
    struct Fields
    {
        double ringtoneVolumeLevel = 100.0; ///< "ringtoneVolumeLevel": ringtone volume in percent
        QString ringtoneFileName
            = QStringLiteral("ringtone.mp3"); ///< "ringtoneFileName": the ringtone file name
        bool isMessengerPushNotificationEnabled
            = true; ///< "isMessengerPushNotificationEnabled": desktop notices for messenger events
        bool isMessengerSoundNotificationOnDialogueEnabled
            = true; ///< "isMessengerSoundNotificationOnDialogueEnabled": sound on a new dialogue
        bool isMessengerSoundNotificationOnMessageEnabled
            = true; ///< "isMessengerSoundNotificationOnMessageEnabled": sound on a new message
        bool isCallSoundNotificationEnabled
            = true; ///< "isCallSoundNotificationEnabled": call start and end sounds
        std::optional<AudioDevice> audioInput; ///< "audioInput": the chosen microphone
        std::optional<AudioDevice> audioOutput; ///< "audioOutput": the chosen speaker
    };

    /// copyWith inputs: an omitted input keeps the current value.
    struct Changes
    {
        std::optional<double> ringtoneVolumeLevel {};
        std::optional<QString> ringtoneFileName {};
        std::optional<bool> isMessengerPushNotificationEnabled {};
        std::optional<bool> isMessengerSoundNotificationOnDialogueEnabled {};
        std::optional<bool> isMessengerSoundNotificationOnMessageEnabled {};
        std::optional<bool> isCallSoundNotificationEnabled {};
        std::optional<AudioDevice> audioInput {};
        std::optional<AudioDevice> audioOutput {};
    };

    NotificationsAndSoundsSettings() = default;
    explicit NotificationsAndSoundsSettings(Fields fields)
        : m_f(std::move(fields))
    { }

    /// Every field at its default.
    static NotificationsAndSoundsSettings defaultState() { return NotificationsAndSoundsSettings(); }
    /// Throws JsonReadError for a missing required key or a value of another kind.
    static NotificationsAndSoundsSettings fromJson(const Json &json);
    Json toJson() const;

    NotificationsAndSoundsSettings copyWith(const Changes &changes) const;
    const Fields &fields() const { return m_f; }
    double ringtoneVolumeLevel() const { return m_f.ringtoneVolumeLevel; }
    const QString &ringtoneFileName() const { return m_f.ringtoneFileName; }
    bool isMessengerPushNotificationEnabled() const { return m_f.isMessengerPushNotificationEnabled; }
    bool isMessengerSoundNotificationOnDialogueEnabled() const
    {
        return m_f.isMessengerSoundNotificationOnDialogueEnabled;
    }
    bool isMessengerSoundNotificationOnMessageEnabled() const
    {
        return m_f.isMessengerSoundNotificationOnMessageEnabled;
    }
    bool isCallSoundNotificationEnabled() const { return m_f.isCallSoundNotificationEnabled; }
    const std::optional<AudioDevice> &audioInput() const { return m_f.audioInput; }
    const std::optional<AudioDevice> &audioOutput() const { return m_f.audioOutput; }

    bool operator==(const NotificationsAndSoundsSettings &other) const;

private:
    Fields m_f;
};

} // namespace qv
