/*
 * Keeps the tag order for a dialog the agent started and swaps it for a received one.
 */
#include "models/calls/call_tag_replaces.h"

namespace qv {

CallTagReplaces CallTagReplaces::fromDialog(
    const QString &callId, const QString &dialogFromTag, const QString &dialogToTag, bool startedByAgent)
{
    if (startedByAgent)
        return CallTagReplaces { callId, dialogFromTag, dialogToTag };
    return CallTagReplaces { callId, dialogToTag, dialogFromTag };
}

} // namespace qv
