#pragma once

#include "models/calls/extended_call.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace qv {

/**
 * @brief The calls of the telephony state by id, in the order the user agent reported them.
 *
 * An immutable value: with() and without() answer a new list. A handful of calls at most,
 * so lookups walk the list.
 */
class CallList
{
public:
    CallList() = default;

    int size() const { return int(m_calls.size()); }
    bool isEmpty() const { return m_calls.isEmpty(); }
    bool contains(const QString &id) const { return find(id) != nullptr; }
    /// The call listed under the id, or null.
    const ExtendedCall *find(const QString &id) const;
    std::optional<ExtendedCall> value(const QString &id) const;
    /// The first call whose number is exactly `number`, or none.
    std::optional<ExtendedCall> byNumber(const QString &number) const;
    /// The first call whose user-agent call is `sipCallId`, or none.
    std::optional<ExtendedCall> bySipCallId(const QString &sipCallId) const;

    /// The list with `call` in place of the call of its id, or appended when it is new.
    CallList with(const ExtendedCall &call) const;
    /// The list without the call of that id.
    CallList without(const QString &id) const;

    const QList<ExtendedCall> &items() const { return m_calls; }
    QStringList ids() const;
    const ExtendedCall &first() const { return m_calls.first(); }
    const ExtendedCall &last() const { return m_calls.last(); }
    QList<ExtendedCall>::const_iterator begin() const { return m_calls.cbegin(); }
    QList<ExtendedCall>::const_iterator end() const { return m_calls.cend(); }

    bool operator==(const CallList &other) const { return m_calls == other.m_calls; }

private:
    QList<ExtendedCall> m_calls;
};

} // namespace qv
