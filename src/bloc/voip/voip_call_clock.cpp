/*
 * Runs the one-second clock behind a call, cuts off a dialer call that stays unanswered, and
 * closes the call page once the clock has stopped. start() sets the limit and arms the ticker,
 * each tick compares its count with that limit, and stop() swaps the ticker for a delayed page
 * close. Everything meant for the controller leaves as a request through m_host.raise.
 */
#include "bloc/voip/voip_call_clock.h"

#include "app/app_logs.h"
#include "bloc/voip/voip_environment.h"
#include "repositories/settings_repository.h"
#include "services/helpers/timer_source.h"

#include <stdexcept>

namespace qv {

using namespace voip_internal;

VoIPCallClock::VoIPCallClock(
    SettingsRepository *settings, TimerSource *timers, VoIPPowerDialer *powerDialer, Host host)
    : m_settings(settings)
    , m_timers(timers)
    , m_powerDialer(powerDialer)
    , m_host(std::move(host))
{
    if (!m_settings || !m_timers || !m_host.isComplete())
        throw std::invalid_argument(
            "VoIPCallClock: the settings, the timers and the controller are required");
}

VoIPCallClock::~VoIPCallClock() = default;

int VoIPCallClock::dialingDuration() const
{
    bool ok = false;
    const int duration = m_settings->getSettings().powerDialerSettings().dialingDuration().toInt(&ok);
    return ok ? duration : 30;
}

// Replaces a running ticker, but leaves a page close armed by stop() pending; only
// dropCallPageClose() or halt() cancels that without a new stop().
void VoIPCallClock::start()
{
    log.d(m_host.owner, QStringLiteral("_startTicker"));
    m_ticker.reset();
    m_cutOff = dialingDuration();
    m_tickCount = 0;
    const std::weak_ptr<int> alive = m_alive;
    m_ticker = m_timers->periodic(std::chrono::seconds(1), [this, alive] {
        if (!alive.expired())
            tick();
    });
}

void VoIPCallClock::tick()
{
    // Counts from 0, so with a cut-off of 30 the test below first passes on the 31st tick.
    const int count = m_tickCount++;
    const std::optional<ExtendedCall> active = m_host.state().activeCall;
    const bool dialerRunning = m_powerDialer && m_powerDialer->isPowerDialerStarted();
    // The limit moves ahead of the count: at count 12 with a duration of 30 it becomes 42.
    if (dialerRunning && active && active->type() == ExtendedCallTypes::outgoing) {
        // A call the agent placed by hand is never cut.
        m_cutOff = count + dialingDuration();
    }
    if (dialerRunning && active && active->isSettingUp() && count >= m_cutOff) {
        stop();
        m_host.raise(EndCallControlVoIPEvent { active->callId(), false });
    }
    if (!m_host.isClosed())
        m_host.raise(TickCallVoipEvent {});
}

void VoIPCallClock::stop()
{
    log.d(m_host.owner, QStringLiteral("_stopTicker"));
    m_ticker.reset();
    const std::weak_ptr<int> alive = m_alive;
    // The weak pointer expires with the clock, so a late callback returns before it touches a
    // member.
    m_callPageClose = m_timers->singleShot(callPageCloseDelay, [this, alive] {
        if (alive.expired() || m_host.isClosed())
            return;
        m_callPageClose.reset();
        m_host.raise(CloseCallViewVoIPEvent { true });
    });
}

void VoIPCallClock::dropCallPageClose()
{
    m_callPageClose.reset();
}

void VoIPCallClock::halt()
{
    m_ticker.reset();
    m_callPageClose.reset();
}

bool VoIPCallClock::isRunning() const
{
    return m_ticker && m_ticker->isActive();
}

bool VoIPCallClock::isCallPageClosePending() const
{
    return m_callPageClose && m_callPageClose->isActive();
}

} // namespace qv
