#pragma once

#include "bloc/voip/voip_events.h"
#include "bloc/voip/voip_unit_host.h"

#include <chrono>
#include <memory>
#include <variant>

namespace qv {

class SettingsRepository;
class TimerHandle;
class TimerSource;
class VoIPPowerDialer;

/**
 * @brief The telephony controller's call clock: one tick a second while calls are set up or
 * talk, the power dialer's cut-off of an unanswered dialer call, and the close of the call
 * page `callPageCloseDelay` after the last call.
 */
class VoIPCallClock
{
public:
    using Request
        = std::variant<voip_internal::TickCallVoipEvent, EndCallControlVoIPEvent, CloseCallViewVoIPEvent>;
    using Host = VoIPUnitHost<Request>;

    static constexpr std::chrono::milliseconds callPageCloseDelay { 3000 };

    /// `powerDialer` is optional (no cut-off without one).
    VoIPCallClock(SettingsRepository *settings, TimerSource *timers, VoIPPowerDialer *powerDialer, Host host);
    ~VoIPCallClock();

    /// (Re)starts the clock; the cut-off counts from now.
    void start();
    /// Stops the clock and closes the call page `callPageCloseDelay` later.
    void stop();
    /// The call page closed or opened meanwhile: the pending close is dropped.
    void dropCallPageClose();
    /// Drops every timer (the controller closes).
    void halt();

    bool isRunning() const;
    bool isCallPageClosePending() const;

private:
    void tick();
    /// The seconds a dialer call may ring (the dialer's settings, 30 without a valid one).
    int dialingDuration() const;

    SettingsRepository *m_settings;
    TimerSource *m_timers;
    VoIPPowerDialer *m_powerDialer;
    Host m_host;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::unique_ptr<TimerHandle> m_ticker;
    std::unique_ptr<TimerHandle> m_callPageClose;
    int m_tickCount = 0;
    int m_cutOff = 0;
};

} // namespace qv
