#pragma once

#include "bloc/core/core_bloc.h"
#include "bloc/core/core_session.h"
#include "bloc/provider/route_scope.h"
#include "bloc/voip/voip_bloc.h"
#include "support/fake_sip_user_agent.h"
#include "support/manual_timer_source.h"

#include <QList>
#include <QPointer>
#include <QSize>
#include <QVariant>

#include <memory>
#include <optional>

namespace qv::test {

/**
 * @brief The main page's controllers as the "/core" route makes them (telephony, then the
 * main page's own) over the application's repositories, below a root that holds the open
 * signed-in session (as the application root does after sign-in), with the scriptable user agent
 * behind the line, one clock the test moves for both, and the window and connectivity
 * answered by the test.
 *
 *   CoreHarness core(*env.context);   // a signed-in user is stored
 *   core.start();
 *   core.bloc()->setAppStatus(AppStatus::dnd1hStatus());
 *   core.timers.advance(1h);
 */
class CoreHarness : public QObject
{
public:
    explicit CoreHarness(AppContext &context);
    ~CoreHarness() override;

    void start();
    /// Closes the main page's route, then the session (a sign-out).
    void close();
    /// Closes only the route: the session and its channels stay.
    void closeRoute();
    void closeSession();

    CoreBloc *bloc() const { return m_bloc; }
    /// The signed-in session the root opens (the owner of the event channels).
    CoreSession *session() const { return m_session.get(); }
    VoIPBloc *voip() const { return m_voip; }
    const CoreState &state() const { return m_bloc->state(); }
    FakeSipUserAgent *agent() const { return agents.isEmpty() ? nullptr : agents.last().data(); }

    /// A call from `user` taken and talking, then ended by the far end.
    void talkAndHangUp(const QString &callId, const QString &user = QStringLiteral("201"));
    /// Lets queued work run (service answers, coroutine resumptions).
    static void settle(int ms = 50);
    /// Waits (bounded) until `done` holds, letting work run.
    static bool settleUntil(const std::function<bool()> &done, int timeoutMs = 5000);

    ManualTimerSource timers;
    /// What the environment answers and what it was asked.
    bool online = true;
    std::optional<QSize> windowSize { QSize(420, 700) };
    QList<bool> preventClose;
    int windowSetups = 0;
    int applicationCloses = 0;
    QList<QSize> appSizes;
    int powerDialerLoads = 0;
    QList<std::optional<QString>> errorScopeIds;
    /// How the environment is changed before the controller is made.
    std::function<void(CoreEnvironment &)> adjust;
    /// More of the main page's providers, after the two above (the messenger's, say).
    std::vector<Provider> extraProviders;
    /// The route's scope while started.
    RouteScope *scope() const { return m_scope.get(); }

    // What the controller told the main page once.
    QList<AppStatus> statusChanges;
    QList<AppStatus> statusReportFailures;
    int customStatusErrors = 0;
    QList<bool> cloudSaves;
    QStringList hotkeyActions;
    int audioDeviceErrors = 0;
    QList<CoreEvent> coreEvents;

    QList<QPointer<FakeSipUserAgent>> agents;

private:
    AppContext &m_context;
    std::unique_ptr<CoreSession> m_session;
    std::unique_ptr<RouteScope> m_root;
    std::unique_ptr<RouteScope> m_scope;
    QPointer<CoreBloc> m_bloc;
    QPointer<VoIPBloc> m_voip;
};

} // namespace qv::test
