#pragma once

#include "data_providers/store_data_providers/store_data_provider.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace qv {

/// One text reply of the agent's that the service did not take (or whose send the program's
/// end cut short), as it is kept between runs.
struct StoredReply
{
    QString id; ///< the chat's local id of the reply
    QString dialogId;
    QString text;
    QString dialogSessionId; ///< the chat page that sent it
    QDateTime at;

    bool operator==(const StoredReply &other) const = default;
};

/**
 * @brief The agent's unsent replies, stored under "unsent_replies" with the id of the agent
 * they belong to, so that they outlive a quit or a restart. Sealed like every entry of the
 * encrypted store. The entry goes at sign-out with the user's (UserDataProvider::clear).
 *
 * Reads never fail: an unreadable entry, or one of another agent's, reads as none.
 */
class UnsentRepliesDataProvider : public StoreDataProvider
{
public:
    static inline const QString key = QStringLiteral("unsent_replies");

    using StoreDataProvider::StoreDataProvider;

    /// The replies kept for the agent `owner` (the stored user's id), newest first.
    QList<StoredReply> getReplies(const QString &owner) const;
    /// Keeps `replies` for `owner` in place of what was kept; none removes the entry.
    QCoro::Task<> setReplies(const QString &owner, const QList<StoredReply> &replies);
    QCoro::Task<> clear();
};

} // namespace qv
