#pragma once

#include "models/inputs/validated_inputs.h"
#include "models/settings/voip_settings.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

namespace qv {

/// The VoIP group as the page shows it, with the STUN field's text and verdict.
struct VoIPSettingsState
{
    Q_GADGET
    QML_VALUE_TYPE(voIPSettingsState)
    Q_PROPERTY(qv::VoIPSettingsState::FormStatus formStatus MEMBER formStatus CONSTANT)
    Q_PROPERTY(QString stunServerText READ stunServerText CONSTANT)
    /// The translated error of the STUN text; empty while it is valid.
    Q_PROPERTY(QString stunServerError READ stunServerError CONSTANT)
    Q_PROPERTY(bool declineInbound MEMBER declineInbound CONSTANT)
    Q_PROPERTY(bool useTurn MEMBER useTurn CONSTANT)
    Q_PROPERTY(qv::VoIPSettingsState::Mode turnMode READ mode CONSTANT)
    Q_PROPERTY(bool isRefreshingTurnCredentials MEMBER isRefreshingTurnCredentials CONSTANT)

public:
    // QML reads capitalised enumeration keys only: each key has a capitalised twin.
    /// initial after loading or a reset; success when the last STUN entry was valid and
    /// stored; canceled when it was not.
    enum class FormStatus {
        initial,
        success,
        canceled,
        Initial = initial,
        Success = success,
        Canceled = canceled
    };
    Q_ENUM(FormStatus)
    /// The ICE transport policy with TURN, as QML compares it.
    enum class Mode { all, relay, All = all, Relay = relay };
    Q_ENUM(Mode)

    STUNServer stunServer = STUNServer::pure();
    FormStatus formStatus = FormStatus::initial;
    bool declineInbound = true;
    bool useTurn = false;
    TurnMode turnMode = TurnMode::all;
    bool isRefreshingTurnCredentials = false;

    /// The stored group: its STUN text as the agent's own entry, status initial.
    static VoIPSettingsState fromSettings(const VoIPSettings &settings);

    QString stunServerText() const { return stunServer.value(); }
    QString stunServerError() const;
    Mode mode() const { return turnMode == TurnMode::relay ? Mode::relay : Mode::all; }

    bool operator==(const VoIPSettingsState &) const = default;
};

namespace VoIPSettingsStateEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(VoIPSettingsState)
QML_NAMESPACE_EXTENDED(qv::VoIPSettingsState)
} // namespace VoIPSettingsStateEnums

struct VoIPSettingsUpdateDeclineInboundEvent
{
    bool value = true;
};
struct VoIPSettingsUpdateUserSTUNServerEvent
{
    QString text;
};
struct ResetUserSTUNServerFormEvent
{ };
struct VoIPSettingsUpdateUseTurnEvent
{
    bool value = false;
};
struct VoIPSettingsUpdateTurnModeEvent
{
    TurnMode mode = TurnMode::all;
};

} // namespace qv
