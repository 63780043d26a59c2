#pragma once

#include "bloc/voip/voip_state.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <optional>

namespace qv {

class SipCall;

/**
 * @brief The user agent's live calls behind the telephony state's records, by SIP Call-ID.
 *
 * The call reports add a call when it starts and the call list drops it when it ends; the
 * call control and the transfers act on the live call of a record. A call the user agent
 * has deleted reads as none.
 */
class VoIPLiveCalls
{
public:
    void insert(SipCall *call);
    void remove(const QString &sipCallId) { m_calls.remove(sipCallId); }
    /// The live call behind a record (null once the agent forgot it).
    SipCall *of(const ExtendedCall &call) const { return m_calls.value(call.sipCallId()).data(); }

    /// `state` with the hold and mute flags of `callId`'s record read from its live call;
    /// none when the call is not listed, has no live call or its flags are already true.
    std::optional<VoIPState> withFlagsOf(const VoIPState &state, const QString &callId) const;

private:
    QHash<QString, QPointer<SipCall>> m_calls;
};

} // namespace qv
