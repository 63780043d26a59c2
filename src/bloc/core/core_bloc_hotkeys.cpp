// The two system-wide call hotkeys: answer the ringing call, or reject it or end the call.

#include "bloc/core/core_bloc.h"
#include "bloc/voip/voip_bloc.h"

#include <QCoreApplication>

namespace qv {

namespace {

// A status not named here, including one added later, falls to the default and counts as not being
// set up, so the hotkeys pass over such a call.
bool isBeingSetUp(const ExtendedCall &call)
{
    switch (call.extendedStatus()) {
    case ExtendedCallStatuses::init:
    case ExtendedCallStatuses::connecting:
    case ExtendedCallStatuses::progress:
        return true;
    default:
        return false;
    }
}

/// The first incoming call still ringing, in the order the calls were reported.
std::optional<ExtendedCall> ringingIncomingCall(const CallList &calls)
{
    // Both tests must hold. For an outgoing call in progress, an incoming one past its set-up and
    // an incoming one in init, the third is returned. The result is a copy, so its id does not
    // depend on the list afterwards.
    for (const ExtendedCall &call : calls) {
        if (call.type() == ExtendedCallTypes::incoming && isBeingSetUp(call))
            return call;
    }
    return std::nullopt;
}

} // namespace

void CoreBloc::handleCallPickupHotkey()
{
    log.i(this, QStringLiteral("_handleCallPickupHotkey"));
    // The bloc pointer may be null or the bloc already closed, so both are checked before its
    // state is read.
    if (!m_c.voip || m_c.voip->isClosed()) {
        log.w(this, QStringLiteral("_handleCallPickupHotkey: VoIPBloc is closed"));
        return;
    }
    const VoIPState &voip = m_c.voip->state();
    if (voip.callingCalls.isEmpty()) {
        log.i(this, QStringLiteral("_handleCallPickupHotkey: no incoming calls"));
        return;
    }
    const std::optional<ExtendedCall> call = ringingIncomingCall(voip.callingCalls);
    if (!call) {
        log.i(this, QStringLiteral("_handleCallPickupHotkey: no active incoming call found in callingCalls"));
        return;
    }
    log.i(this, QStringLiteral("_handleCallPickupHotkey: accepting call ") + call->callId());
    // The event is only queued here, and the signal below follows at once without waiting for the
    // call to be answered.
    m_c.voip->add(AcceptCallControlVoIPEvent { call->callId(), true });
    Q_EMIT hotkeyAction(QCoreApplication::translate("qv", "Call answered"));
}

void CoreBloc::handleCallDeclineEndHotkey()
{
    log.i(this, QStringLiteral("_handleCallDeclineEndHotkey"));
    if (!m_c.voip || m_c.voip->isClosed()) {
        log.w(this, QStringLiteral("_handleCallDeclineEndHotkey: VoIPBloc is closed"));
        return;
    }
    const VoIPState &voip = m_c.voip->state();
    // A ringing call goes before the active one. With call A connecting as the active call and
    // call B ringing, the first press declines B and leaves A; a later press ends A if it is still
    // being set up and nothing else rings.
    if (const std::optional<ExtendedCall> ringing = ringingIncomingCall(voip.callingCalls)) {
        log.i(this, QStringLiteral("_handleCallDeclineEndHotkey: declining call ") + ringing->callId());
        m_c.voip->add(DeclineCallControlVoIPEvent { ringing->callId(), true });
        Q_EMIT hotkeyAction(QCoreApplication::translate("qv", "Call ended"));
        return;
    }
    if (voip.activeCall && isBeingSetUp(*voip.activeCall)) {
        log.i(this, QStringLiteral("_handleCallDeclineEndHotkey: ending call ") + voip.activeCall->callId());
        m_c.voip->add(EndCallControlVoIPEvent { voip.activeCall->callId(), false });
        Q_EMIT hotkeyAction(QCoreApplication::translate("qv", "Call ended"));
        return;
    }
    log.i(this, QStringLiteral("_handleCallDeclineEndHotkey: no incoming or active calls"));
}

} // namespace qv
