/*
 * Maps SIP Call-IDs to live calls and, on request, returns a copy of a telephony state in which
 * one record carries the hold and mute flags of its live call.
 */
#include "bloc/voip/voip_live_calls.h"

#include "sip/sip_user_agent.h"

namespace qv {

void VoIPLiveCalls::insert(SipCall *call)
{
    m_calls.insert(call->callId(), call);
}

std::optional<VoIPState> VoIPLiveCalls::withFlagsOf(const VoIPState &state, const QString &callId) const
{
    const ExtendedCall *call = state.calls.find(callId);
    if (!call)
        return std::nullopt;
    SipCall *sipCall = of(*call);
    if (!sipCall)
        return std::nullopt;
    const ExtendedCall copy = call->copyWith({ .onHold = sipCall->isOnHold(),
        .remoteHold = sipCall->isRemoteHold(),
        .muted = sipCall->isMuted() });
    if (copy == *call)
        return std::nullopt;
    VoIPState next = state;
    next.calls = next.calls.with(copy);
    // The same record may also stand among the calling calls and as the active call; both are
    // replaced too, or the state would hold different flags for one call.
    if (next.callingCalls.contains(callId))
        next.callingCalls = next.callingCalls.with(copy);
    if (next.activeCall && next.activeCall->callId() == callId)
        next.activeCall = copy;
    return next;
}

} // namespace qv
