#pragma once

#include "bloc/voip/voip_events.h"
#include "bloc/voip/voip_unit_host.h"
#include "sip/sip_user_agent.h"

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace qv {

class TimerHandle;
class TimerSource;
class VoIPBloc;
class VoIPPowerDialer;

/**
 * @brief Hands the end of a power-dialer call back to the power dialer: a call that ended
 * counts down to the next row, one that failed dials the next row `restartDelay` later
 * (unless the agent paused the dialer meanwhile), and the row's outcome goes to the service.
 */
class VoIPDialerHandOff
{
public:
    using Request = std::variant<CloseCallViewVoIPEvent>;
    using Host = VoIPUnitHost<Request>;

    static constexpr std::chrono::milliseconds restartDelay { 1500 };

    /// `dialer` is optional (nothing is handed off without one); `controller` is what the
    /// dialer dials through.
    VoIPDialerHandOff(VoIPPowerDialer *dialer, TimerSource *timers, VoIPBloc *controller, Host host);
    ~VoIPDialerHandOff();

    /// The end of a call (`sipState` ended or failed); calls of other types are ignored.
    void callEnded(const std::optional<ExtendedCall> &call, SipSessionState sipState);
    /// Drops a pending restart (the controller closes).
    void stop();

private:
    void restart();

    VoIPPowerDialer *m_dialer;
    TimerSource *m_timers;
    VoIPBloc *m_controller;
    Host m_host;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::unique_ptr<TimerHandle> m_restart;
};

} // namespace qv
