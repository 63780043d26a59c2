#include "models/calls/call_tag_replaces.h"

#include "sip/sip_user_agent.h"

namespace qv {

CallTagReplaces CallTagReplaces::fromDialog(
    const QString &callId, const QString &dialogFromTag, const QString &dialogToTag, bool startedByAgent)
{
    if (startedByAgent)
        return CallTagReplaces { callId, dialogFromTag, dialogToTag };
    return CallTagReplaces { callId, dialogToTag, dialogFromTag };
}

SipReplaces CallTagReplaces::toSipReplaces() const
{
    return SipReplaces { call_id, from_tag, to_tag };
}

} // namespace qv
