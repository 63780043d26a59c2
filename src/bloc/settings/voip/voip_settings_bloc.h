#pragma once

#include "bloc/bloc/base_bloc.h"
#include "bloc/settings/voip/voip_settings_state.h"

#include <QObject>
#include <QPointer>
#include <QtQmlIntegration>

#include <functional>

namespace qv {

class AuthenticationRepository;
class SettingsRepository;
class TurnCredentialsDispatcher;
class UserRepository;
class VoIPBloc;

/**
 * @brief The VoIP group of the stored settings: declining inbound calls during a
 * conversation, the agent's own STUN server and, for accounts with TURN credentials, TURN
 * use and its mode.
 *
 * Every change is stored at once; an invalid STUN text is never stored, so the store always
 * holds the last valid one. A new STUN server takes effect when the SIP user agent is
 * reconnected ("Apply changes now"); that ends every listed call, so while calls are listed
 * the page asks first (applyNeedsConfirmation) and never reconnects on its own.
 */
class VoIPSettingsBloc : public QV_BLOC(BaseBloc<VoIPSettingsState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The VoIP settings page's route provides its controller.")
    Q_PROPERTY(qv::VoIPSettingsState state READ state NOTIFY stateChanged)
    /// True when the stored user has TURN credentials (the TURN section is shown).
    Q_PROPERTY(bool hasTurnCredentials READ hasTurnCredentials NOTIFY stateChanged)
    /// How many calls the telephony controller lists now (they end on a reconnect).
    Q_PROPERTY(int listedCalls READ listedCalls NOTIFY listedCallsChanged)
    /// The deployment's own STUN servers ("host:port"), which a custom one goes ahead of.
    Q_PROPERTY(QString defaultStunServers READ defaultStunServers CONSTANT)

public:
    /// `voip` is the telephony controller the route hands on (may be null: nothing to apply).
    VoIPSettingsBloc(SettingsRepository *settings, UserRepository *users,
        AuthenticationRepository *authentication, VoIPBloc *voip, QObject *parent = nullptr);
    ~VoIPSettingsBloc() override;

    bool hasTurnCredentials() const;
    int listedCalls() const;
    static QString defaultStunServers();

    Q_INVOKABLE void setDeclineInbound(bool value) { add(VoIPSettingsUpdateDeclineInboundEvent { value }); }
    Q_INVOKABLE void setStunServer(const QString &text)
    {
        add(VoIPSettingsUpdateUserSTUNServerEvent { text });
    }
    /// Shows the stored STUN value again, without the apply button (after applying).
    void resetStunForm() { add(ResetUserSTUNServerFormEvent {}); }
    Q_INVOKABLE void setUseTurn(bool value) { add(VoIPSettingsUpdateUseTurnEvent { value }); }
    Q_INVOKABLE void setTurnMode(qv::VoIPSettingsState::Mode mode)
    {
        add(VoIPSettingsUpdateTurnModeEvent {
            mode == VoIPSettingsState::Mode::relay ? TurnMode::relay : TurnMode::all });
    }
    /// True when applying now would end listed calls: the page asks before applyChanges().
    Q_INVOKABLE bool applyNeedsConfirmation() const { return listedCalls() > 0; }
    /// Reconnects the SIP user agent with the stored settings and hides "Apply changes now".
    Q_INVOKABLE void applyChanges();

Q_SIGNALS:
    void listedCallsChanged();

private:
    using Out = Emitter<VoIPSettingsState>;

    QCoro::Task<> onDeclineInbound(VoIPSettingsUpdateDeclineInboundEvent event, Out out);
    QCoro::Task<> onStunServer(VoIPSettingsUpdateUserSTUNServerEvent event, Out out);
    void onResetStunForm(ResetUserSTUNServerFormEvent event, Out out);
    QCoro::Task<> onUseTurn(VoIPSettingsUpdateUseTurnEvent event, Out out);
    QCoro::Task<> onTurnMode(VoIPSettingsUpdateTurnModeEvent event, Out out);
    /// Stores the group with `changes`; throws what the store throws.
    QCoro::Task<> store(VoIPSettings::Changes changes);
    TurnCredentialsDispatcher &dispatcher();

    SettingsRepository *m_settings;
    UserRepository *m_users;
    QPointer<AuthenticationRepository> m_authentication;
    QPointer<VoIPBloc> m_voip;
    /// The dispatcher this page started; one the main page started is never stopped here.
    TurnCredentialsDispatcher *m_turn = nullptr;
    /// Counts the STUN entries, so that only the latest one is shown.
    quint64 m_stunEntries = 0;
};

} // namespace qv
