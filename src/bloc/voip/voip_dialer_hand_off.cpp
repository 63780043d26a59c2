#include "bloc/voip/voip_dialer_hand_off.h"

#include "app/app_logs.h"
#include "bloc/voip/voip_environment.h"
#include "services/helpers/timer_source.h"

#include <stdexcept>

namespace qv {

VoIPDialerHandOff::VoIPDialerHandOff(
    VoIPPowerDialer *dialer, TimerSource *timers, VoIPBloc *controller, Host host)
    : m_dialer(dialer)
    , m_timers(timers)
    , m_controller(controller)
    , m_host(std::move(host))
{
    if (!m_timers || !m_controller || !m_host.isComplete())
        throw std::invalid_argument("VoIPDialerHandOff: the timers and the controller are required");
}

VoIPDialerHandOff::~VoIPDialerHandOff() = default;

void VoIPDialerHandOff::callEnded(const std::optional<ExtendedCall> &call, SipSessionState sipState)
{
    log.d(m_host.owner,
        QStringLiteral("_powerDialerCallEndedEvent call: %1, %2")
            .arg(call ? call->toString() : QStringLiteral("null"), toLogString(sipState)));
    if (!call || call->type() != ExtendedCallTypes::powerDialer || !m_dialer)
        return;
    try {
        const VoIPPowerDialer::Snapshot dialer = m_dialer->snapshot();
        if (dialer.hasAccess && dialer.hasNumbers && dialer.isStarted && !dialer.isPaused) {
            if (sipState == SipSessionState::failed) {
                const std::weak_ptr<int> alive = m_alive;
                m_restart = m_timers->singleShot(restartDelay, [this, alive] {
                    if (!alive.expired() && !m_host.isClosed())
                        restart();
                });
            } else {
                m_dialer->callEnded(m_controller);
            }
        }
        m_dialer->sendCallStatus(sipState == SipSessionState::ended ? PowerDialerCallCompletionStatus::ok
                                                                    : PowerDialerCallCompletionStatus::fail);
    } catch (...) {
        log.e(m_host.owner, QStringLiteral("_powerDialerCallEndedEvent: id:") + call->callId(),
            LogError::withStack(std::current_exception()));
    }
}

void VoIPDialerHandOff::restart()
{
    m_restart.reset();
    // The agent may have paused the dialer (or taken a call) meanwhile: the pause holds, and
    // the call page closes as after any last call.
    if (!m_dialer->isPowerDialerStarted()) {
        log.d(m_host.owner, QStringLiteral("_powerDialerCallEndedEvent: paused, no restart"));
        return;
    }
    // The row that was just called decides, read before the start drops it: after the last
    // row the campaign is over and the page closes now, otherwise it stays for the next row.
    bool last = false;
    try {
        const auto row = m_dialer->snapshot().row;
        last = row && row->isLastNumber();
    } catch (...) {
        // a dialer still loading a row has no last row
    }
    m_dialer->start(m_controller);
    m_host.raise(CloseCallViewVoIPEvent { last });
}

void VoIPDialerHandOff::stop()
{
    m_restart.reset();
}

} // namespace qv
