/*
 * Derives from the dialer's plain fields whether it runs, whether its panel shows and what its
 * countdown reads.
 */
#include "power_dialer_state.h"

namespace qv {

bool PowerDialerState::isRunning() const
{
    switch (status) {
    case Status::loading:
        return true;
    case Status::error:
        return false;
    case Status::loaded:
        return hasAccessToPowerDialer && campaignsHasNumbersForPowerDialer && isStarted && !isPaused;
    }
    return false;
}

bool PowerDialerState::isVisible() const
{
    return status != Status::loaded || (hasAccessToPowerDialer && campaignsHasNumbersForPowerDialer);
}

QString PowerDialerState::countdownText() const
{
    // A negative time reads as zero. 125 seconds gives "02:05"; 6000 gives "100:00", since two
    // digits are only the minimum width.
    const int seconds = qMax(0, timeToCall);
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace qv
