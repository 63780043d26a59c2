#pragma once

#include "bloc/provider/route_scope.h"
#include "bloc/voip/voip_bloc.h"
#include "support/fake_power_dialer.h"
#include "support/fake_sip_user_agent.h"
#include "support/manual_timer_source.h"
#include "support/recording_player.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

namespace qv::test {

/// The contact-book controller's loaded states, raised by the test.
class FakeContactBookStates : public QObject, public VoIPContactBookStates
{
    Q_OBJECT

public:
    QMetaObject::Connection subscribeLoaded(QObject *receiver, std::function<void()> onLoaded) override
    {
        return connect(this, &FakeContactBookStates::loaded, receiver, std::move(onLoaded));
    }

Q_SIGNALS:
    void loaded();
};

/**
 * @brief The application's telephony controller, made by the main page's provider over the
 * application's repositories, with the scriptable user agent behind the line, a clock the
 * test moves and a player that writes down the call sounds.
 *
 *   VoipHarness voip(*env.context);   // a signed-in user is stored
 *   voip.start();
 *   FakeSipCall *call = voip.incoming("A", "201");
 *   voip.timers.advance(1s);
 */
class VoipHarness : public QObject
{
    Q_OBJECT

public:
    explicit VoipHarness(AppContext &context);
    ~VoipHarness() override;

    /// Makes the controller through voipBlocProvider(); `environment` may add a power dialer
    /// or a contact book (the clock and the player are the harness's).
    void start(VoIPEnvironment environment = {});
    /// Closes the controller (and its route scope) and waits for it.
    void close();

    VoIPBloc *bloc() const { return m_bloc; }
    /// The user agent made last (null before the first).
    FakeSipUserAgent *agent() const { return agents.isEmpty() ? nullptr : agents.last().data(); }
    SIPUARepository *sipUa() const;
    const VoIPState &state() const { return m_bloc->state(); }

    /// The line comes up: transport connected and registered.
    void lineUp();
    /// An incoming INVITE with that Call-ID from `user`.
    FakeSipCall *incoming(const QString &callId, const QString &user, SipHeaderList headers = {},
        const QString &displayName = {});
    /// The placed call the agent made last.
    FakeSipCall *lastPlaced() const;
    /// The stored settings with changes to their VoIP, power-dialer and sound groups.
    void setSettings(std::function<Settings(const Settings &)> change);
    /// Lets queued work run (D-Bus answers, coroutine resumptions).
    static void settle(int ms = 50);
    /// Lets the controller's work run out: waits (bounded by `timeoutMs`) until none of its
    /// handlers and none of its detached tasks (notifications, the call history's refresh)
    /// is running, whatever the machine's load. False when it is still busy at the bound.
    bool settleIdle(int timeoutMs = 30000);

    ManualTimerSource timers;
    /// Set before start(): the controller plays its sounds on the application's own player
    /// (on the sound server this process is pointed at) instead of a RecordingPlayer.
    bool applicationPlayer = false;
    /// Made by the controller's player factory; owned by the controller (null with the
    /// application's player).
    QPointer<RecordingPlayer> player;
    QList<QPointer<FakeSipUserAgent>> agents;
    /// How the next agent is made (a plain FakeSipUserAgent by default).
    std::function<std::unique_ptr<FakeSipUserAgent>()> makeAgent;
    QList<VoIPError> errors;
    int stateChanges = 0;

private:
    AppContext &m_context;
    std::unique_ptr<RouteScope> m_scope;
    QPointer<VoIPBloc> m_bloc;
};

} // namespace qv::test
