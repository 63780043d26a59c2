#pragma once

// The agent's whole set of preferences: ten groups, each with its own defaults.

#include "models/json.h"
#include "models/settings/accounts_settings.h"
#include "models/settings/application_settings.h"
#include "models/settings/audio_device.h"
#include "models/settings/call_history_settings.h"
#include "models/settings/debug_settings.h"
#include "models/settings/hotkeys_settings.h"
#include "models/settings/media_settings.h"
#include "models/settings/notifications_and_sounds_settings.h"
#include "models/settings/ostrel_settings.h"
#include "models/settings/power_dialer_settings.h"
#include "models/settings/voip_settings.h"

#include <QObject>
#include <QString>
#include <optional>

namespace qv {

/**
 * @brief The settings document: the ten groups, stored locally, uploaded as Base64 text and
 * returned inside every sign-in account.
 *
 * Equality over the ten groups.
 */
class Settings
{
    Q_GADGET
    Q_PROPERTY(qv::ApplicationSettings applicationSettings READ applicationSettings CONSTANT)
    Q_PROPERTY(qv::NotificationsAndSoundsSettings notificationsAndSoundsSettings READ
            notificationsAndSoundsSettings CONSTANT)
    Q_PROPERTY(qv::OstrelSettings ostrelSettings READ ostrelSettings CONSTANT)
    Q_PROPERTY(qv::CallHistorySettings callHistorySettings READ callHistorySettings CONSTANT)
    Q_PROPERTY(qv::VoIPSettings voIPSettings READ voIPSettings CONSTANT)
    Q_PROPERTY(qv::PowerDialerSettings powerDialerSettings READ powerDialerSettings CONSTANT)
    Q_PROPERTY(qv::DebugSettings debugSettings READ debugSettings CONSTANT)
    Q_PROPERTY(qv::MediaSettings mediaSettings READ mediaSettings CONSTANT)
    Q_PROPERTY(qv::HotkeysSettings hotkeysSettings READ hotkeysSettings CONSTANT)

public:
    struct Fields
    {
        AccountsSettings accountsSettings;
        ApplicationSettings applicationSettings;
        NotificationsAndSoundsSettings notificationsAndSoundsSettings;
        OstrelSettings ostrelSettings;
        CallHistorySettings callHistorySettings;
        VoIPSettings voIPSettings;
        PowerDialerSettings powerDialerSettings;
        DebugSettings debugSettings;
        MediaSettings mediaSettings;
        HotkeysSettings hotkeysSettings;
    };

    /// copyWith inputs: an omitted group keeps the current one.
    struct Changes
    {
        std::optional<AccountsSettings> accountsSettings {};
        std::optional<ApplicationSettings> applicationSettings {};
        std::optional<NotificationsAndSoundsSettings> notificationsAndSoundsSettings {};
        std::optional<OstrelSettings> ostrelSettings {};
        std::optional<CallHistorySettings> callHistorySettings {};
        std::optional<VoIPSettings> voIPSettings {};
        std::optional<PowerDialerSettings> powerDialerSettings {};
        std::optional<DebugSettings> debugSettings {};
        std::optional<MediaSettings> mediaSettings {};
        std::optional<HotkeysSettings> hotkeysSettings {};
    };

    Settings() = default;
    explicit Settings(Fields fields)
        : m_f(std::move(fields))
    { }

    /// Every group at its defaults.
    static Settings defaultState() { return Settings(); }

    /// Throws JsonReadError for a missing required group or key, or a value of another kind.
    /// "powerDialerSettings", "debugSettings" and "mediaSettings" may be absent or null.
    static Settings fromJson(const Json &json);
    /// All ten groups with all their keys.
    Json toJson() const;

    /// The JSON text of toJson() as UTF-8, in standard Base64 with padding.
    QString toBase64() const;
    /// The reverse; none gives the defaults at once, and any failure is logged and gives the
    /// defaults too.
    static Settings fromBase64(const std::optional<QString> &text);

    Settings copyWith(const Changes &changes) const;

    const Fields &fields() const { return m_f; }
    const AccountsSettings &accountsSettings() const { return m_f.accountsSettings; }
    const ApplicationSettings &applicationSettings() const { return m_f.applicationSettings; }
    const NotificationsAndSoundsSettings &notificationsAndSoundsSettings() const
    {
        return m_f.notificationsAndSoundsSettings;
    }
    const OstrelSettings &ostrelSettings() const { return m_f.ostrelSettings; }
    const CallHistorySettings &callHistorySettings() const { return m_f.callHistorySettings; }
    const VoIPSettings &voIPSettings() const { return m_f.voIPSettings; }
    const PowerDialerSettings &powerDialerSettings() const { return m_f.powerDialerSettings; }
    const DebugSettings &debugSettings() const { return m_f.debugSettings; }
    const MediaSettings &mediaSettings() const { return m_f.mediaSettings; }
    const HotkeysSettings &hotkeysSettings() const { return m_f.hotkeysSettings; }

    bool operator==(const Settings &other) const;

private:
    Fields m_f;
};

} // namespace qv
