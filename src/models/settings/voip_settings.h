#pragma once

#include "models/enum_names.h"
#include "models/json.h"

#include <QObject>
#include <QString>
#include <optional>

namespace qv {

/// The ICE transport policy used when TURN is on; written as "all" or "relay".
enum class TurnMode { all, relay };

template<> struct EnumNames<TurnMode>
{
    static constexpr const char *type = "TurnMode";
    static constexpr std::array<const char *, 2> names { "all", "relay" };
};

/// "relay" gives relay; every other value (other texts, absent, null) gives all.
TurnMode turnModeFromText(const Json &value);

/// @brief Telephony preferences: inbound declining, own STUN server and TURN use.
class VoIPSettings
{
    Q_GADGET
    Q_PROPERTY(bool declineInbound READ declineInbound CONSTANT)
    Q_PROPERTY(QString userSTUNServer READ userSTUNServer CONSTANT)
    Q_PROPERTY(bool useTurn READ useTurn CONSTANT)

public:
    /// The fields in declaration order (also their JSON order).
    struct Fields
    {
        bool declineInbound
            = true; ///< "declineInbound": decline ringing calls while an own outgoing call runs
        QString userSTUNServer; ///< "userSTUNServer": the agent's own STUN server, empty for none
        bool useTurn = false; ///< "useTurn": use TURN relays
        TurnMode turnMode = TurnMode::all; ///< "turnMode": ICE transport policy with TURN
    };

    /// copyWith inputs: an omitted input keeps the current value.
    struct Changes
    {
        std::optional<bool> declineInbound {};
        std::optional<QString> userSTUNServer {};
        std::optional<bool> useTurn {};
        std::optional<TurnMode> turnMode {};
    };

    VoIPSettings() = default;
    explicit VoIPSettings(Fields fields)
        : m_f(std::move(fields))
    { }

    /// Every field at its default.
    static VoIPSettings defaultState() { return VoIPSettings(); }
    /// Throws JsonReadError for a missing required key or a value of another kind.
    static VoIPSettings fromJson(const Json &json);
    Json toJson() const;

    VoIPSettings copyWith(const Changes &changes) const;
    const Fields &fields() const { return m_f; }
    bool declineInbound() const { return m_f.declineInbound; }
    const QString &userSTUNServer() const { return m_f.userSTUNServer; }
    bool useTurn() const { return m_f.useTurn; }
    TurnMode turnMode() const { return m_f.turnMode; }

    bool operator==(const VoIPSettings &other) const;

private:
    Fields m_f;
};

} // namespace qv
