#pragma once

#include "models/calls/power_dialer.h"

#include <QPointer>

namespace qv {

class VoIPBloc;

/// Read the campaign flags of the stored user again.
struct PowerDialerLoadEvent
{ };
/// Fetch the next row and dial it through the telephony controller.
struct PowerDialerStartEvent
{
    QPointer<VoIPBloc> voip;
};
struct PowerDialerHasNewNumbersEvent
{
    bool hasNumbers = true;
};
struct PowerDialerStaffWasAddedToPowerDialerEvent
{ };
struct PowerDialerStaffWasRemovedFromPowerDialerEvent
{ };
struct PowerDialerClearDataEvent
{ };
/// A dialer call ended normally: count down to the next row.
struct PowerDialerCallEndedEvent
{
    QPointer<VoIPBloc> voip;
};
struct PowerDialerSetTimeForTimerEvent
{
    int seconds = 0;
};
struct PowerDialerSetTimerValueEvent
{
    bool isTimer = false;
};
struct PowerDialerSetPauseEvent
{
    bool pause = true;
};
struct PowerDialerSendCallStatusEvent
{
    PowerDialerCallCompletionStatus status = PowerDialerCallCompletionStatus::ok;
};

} // namespace qv
