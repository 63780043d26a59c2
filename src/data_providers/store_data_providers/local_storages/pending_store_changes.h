#pragma once

#include "models/json.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace qv {

/**
 * @brief Changes to a store's entries that cannot be written yet (its key is still being
 * kept, or cannot be read): held in call order and read before the file, then written in
 * that order.
 *
 * A change may be awaited: its outcome (written, or why not) is kept until its waiter
 * takes it.
 */
class PendingStoreChanges
{
public:
    struct Change
    {
        quint64 id = 0;
        QString key;
        std::optional<Json> value; ///< none: the entry is removed
        bool awaited = false;
    };

    /// What the held changes say about one key.
    struct Lookup
    {
        bool held = false;
        std::optional<Json> value; ///< the latest held value; none when removed
    };

    quint64 add(QString key, std::optional<Json> value, bool awaited);
    Lookup lookup(const QString &key) const;
    bool isEmpty() const { return m_changes.empty(); }
    /// Every held change, oldest first; none is held afterwards.
    std::vector<Change> takeAll();
    /// Gives every waiter its answer now (`failure`) while the changes stay held: they are
    /// written later, when the store can write, and nobody waits for that.
    void settleWaiters(const QString &failure);

    /// Records the outcome of an awaited change: none when it was written.
    void settle(quint64 id, std::optional<QString> failure);
    bool isSettled(quint64 id) const { return m_outcomes.contains(id); }
    std::optional<QString> takeOutcome(quint64 id) { return m_outcomes.take(id); }

private:
    std::vector<Change> m_changes;
    QHash<quint64, std::optional<QString>> m_outcomes;
    quint64 m_nextId = 1;
};

} // namespace qv
