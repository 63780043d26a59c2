/*
 * Stands between a test and the controller a route makes: start() puts a factory for scripted
 * agents into the repository, then builds the route scope with the harness's clock and, by
 * default, its recording player. Agents, the player, errors and state changes are noted on the
 * harness as they arise. A test calls start() before state() or the call helpers, and turns the
 * event loop with settle() or settleIdle() to see results.
 */
#include "support/voip_harness.h"

#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_routes.h"
#include "repositories/settings_repository.h"
#include "repositories/sip_ua_repository.h"
#include "support/local_service_fixture.h"
#include "support/test_support.h"

#include <QTest>

#include <stdexcept>

namespace qv::test {

VoipHarness::VoipHarness(AppContext &context)
    : m_context(context)
{
    makeAgent = [] { return std::make_unique<FakeSipUserAgent>(); };
}

VoipHarness::~VoipHarness()
{
    // The controller is closed while the factory still stands. The factory is then cleared because
    // it captures this, and the repository is held by the context, not by the harness.
    close();
    if (SIPUARepository *repository = sipUa())
        repository->setUserAgentFactory({});
}

SIPUARepository *VoipHarness::sipUa() const
{
    return m_context.repository<SIPUARepository>();
}

void VoipHarness::start(VoIPEnvironment environment)
{
    sipUa()->setUserAgentFactory([this]() -> std::unique_ptr<SipUserAgent> {
        // makeAgent is read at every call, so a test can change what the next agent is. An emptied
        // one gives null, which is passed on but not listed.
        std::unique_ptr<FakeSipUserAgent> agent = makeAgent ? makeAgent() : nullptr;
        if (agent)
            agents << agent.get();
        return agent;
    });
    environment.timers = &timers;
    environment.showWindow = [] {};
    if (!applicationPlayer) {
        environment.makePlayer = [this](int volume) -> std::unique_ptr<AppPlayer> {
            auto made = std::make_unique<RecordingPlayer>(volume);
            player = made.get();
            return made;
        };
    }
    m_scope
        = std::make_unique<RouteScope>(&m_context, std::vector<Provider> { voipBlocProvider(environment) });
    m_bloc = m_scope->get<VoIPBloc>();
    if (!m_bloc)
        throw std::runtime_error("the route made no telephony controller");
    connect(m_bloc, &VoIPBloc::voipError, this, [this](VoIPError error) { errors << error; });
    connect(m_bloc, &VoIPBloc::stateChanged, this, [this] { ++stateChanges; });
}

void VoipHarness::close()
{
    if (!m_scope)
        return;
    // The scope is destroyed only after its asynchronous close has run to the end.
    runTask(m_scope->close());
    m_scope.reset();
    settle(10);
}

void VoipHarness::lineUp()
{
    agent()->simulateLineUp();
    settle(0);
}

FakeSipCall *VoipHarness::incoming(
    const QString &callId, const QString &user, SipHeaderList headers, const QString &displayName)
{
    FakeSipCall::Data data;
    data.callId = callId;
    data.remoteUser = user;
    data.remoteUri = QStringLiteral("sip:%1@127.0.0.1").arg(user);
    data.remoteDisplayName = displayName;
    data.headers = std::move(headers);
    return agent()->simulateIncomingCall(std::move(data));
}

FakeSipCall *VoipHarness::lastPlaced() const
{
    const auto &placed = agent()->placedCalls;
    return placed.empty() ? nullptr : placed.back().call.data();
}

void VoipHarness::setSettings(std::function<Settings(const Settings &)> change)
{
    SettingsRepository *settings = m_context.repository<SettingsRepository>();
    settings->setSettings(change(settings->getSettings()));
}

bool VoipHarness::settleIdle(int timeoutMs)
{
    QCoreApplication::processEvents();
    const auto idle
        = [this] { return !m_bloc || (m_bloc->runningHandlers() == 0 && m_bloc->runningDetached() == 0); };
    // Twice: the last handler's end may add an event whose handler starts on the next pass.
    for (int round = 0; round < 2; ++round) {
        // The bound holds for each round: 30000 ms at a slowdown of 1 allows 60 s in all. A
        // controller already gone counts as idle.
        if (!QTest::qWaitFor(idle, timeoutMs * buildSlowdown))
            return false;
        QTest::qWait(1);
    }
    return idle();
}

void VoipHarness::settle(int ms)
{
    QCoreApplication::processEvents();
    // The controller's handlers, the scripted agent's reports and their answers go through the
    // loop in turns; an instrumented build takes several times as long over them.
    QTest::qWait(ms * buildSlowdown);
}

} // namespace qv::test
