#pragma once

#include "models/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qv {

/**
 * @brief Changes to a store's entries that cannot be written yet (its key is still being
 * kept, or cannot be read): held in call order and read before the file, then written in
 * that order.
 *
 * A change may be awaited: its outcome (written, held, or why it failed) is kept until its
 * waiter takes it. A change whose writer has been answered and that is still held is
 * unsaved: it is in force for the program's readers, yet lost if the program ends first.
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

    /// Why an awaited change is not in the file.
    struct Failure
    {
        QString reason;
        bool held = false; ///< still held (and written later), rather than dropped
    };

    quint64 add(QString key, std::optional<Json> value, bool awaited);
    Lookup lookup(const QString &key) const;
    bool isEmpty() const { return m_changes.empty(); }
    /// Every held change, oldest first; none is held afterwards.
    std::vector<Change> takeAll();
    /// Gives every waiter its answer now (held, for `reason`) while the changes stay held:
    /// they are written later, when the store can write, and nobody waits for that.
    void settleWaiters(const QString &reason);
    /// The keys of the unsaved changes (held, their writers answered), each once, oldest first.
    QStringList unsavedKeys() const;

    /// Records the outcome of an awaited change: none when it was written.
    void settle(quint64 id, const std::optional<Failure> &failure);
    bool isSettled(quint64 id) const { return m_outcomes.contains(id); }
    std::optional<Failure> takeOutcome(quint64 id) { return m_outcomes.take(id); }

private:
    std::vector<Change> m_changes;
    QHash<quint64, std::optional<Failure>> m_outcomes;
    quint64 m_nextId = 1;
};

} // namespace qv
