#pragma once

#include <QString>

namespace qv {

/**
 * @brief The dialog that an attended transfer replaces (RFC 3891): its Call-ID, this
 * agent's own tag in it and the other party's tag.
 */
struct CallTagReplaces
{
    QString call_id;
    QString from_tag; ///< this agent's tag in the replaced dialog
    QString to_tag; ///< the other party's tag in the replaced dialog

    /// From a dialog's From and To tags: for a dialog the agent started the From tag is its
    /// own; for one it received the To tag is.
    static CallTagReplaces fromDialog(
        const QString &callId, const QString &dialogFromTag, const QString &dialogToTag, bool startedByAgent);
};

} // namespace qv
