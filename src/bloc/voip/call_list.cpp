/*
 * Looks up calls by walking the list in order and derives changed lists by copying. The receiver
 * is never modified, so a state holding an older list keeps its calls.
 */
#include "bloc/voip/call_list.h"

namespace qv {

// The pointer leads into this list's own storage, so it must not outlive the list; value() answers
// a copy instead.
const ExtendedCall *CallList::find(const QString &id) const
{
    for (const ExtendedCall &call : m_calls) {
        if (call.callId() == id)
            return &call;
    }
    return nullptr;
}

std::optional<ExtendedCall> CallList::value(const QString &id) const
{
    const ExtendedCall *call = find(id);
    return call ? std::optional<ExtendedCall>(*call) : std::nullopt;
}

std::optional<ExtendedCall> CallList::byNumber(const QString &number) const
{
    for (const ExtendedCall &call : m_calls) {
        if (call.number() == number)
            return call;
    }
    return std::nullopt;
}

std::optional<ExtendedCall> CallList::bySipCallId(const QString &sipCallId) const
{
    for (const ExtendedCall &call : m_calls) {
        // An empty id matches nothing, otherwise it would find the first call that has no
        // user-agent id.
        if (!sipCallId.isEmpty() && call.sipCallId() == sipCallId)
            return call;
    }
    return std::nullopt;
}

CallList CallList::with(const ExtendedCall &call) const
{
    CallList next = *this;
    for (ExtendedCall &listed : next.m_calls) {
        if (listed.callId() == call.callId()) {
            // Replacing in place keeps the order: [a, b] with a changed a stays [a, b], while a
            // new c gives [a, b, c].
            listed = call;
            return next;
        }
    }
    next.m_calls.append(call);
    return next;
}

CallList CallList::without(const QString &id) const
{
    CallList next;
    next.m_calls.reserve(m_calls.size());
    for (const ExtendedCall &call : m_calls) {
        if (call.callId() != id)
            next.m_calls.append(call);
    }
    return next;
}

QStringList CallList::ids() const
{
    QStringList ids;
    ids.reserve(m_calls.size());
    for (const ExtendedCall &call : m_calls)
        ids << call.callId();
    return ids;
}

} // namespace qv
