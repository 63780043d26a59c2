/*
 * Implements a list value as a range of positions over a shared, growing store of records. Growing
 * at an end makes a new list over the same store when this range still reaches that end, and
 * otherwise copies the range into a new store. Positions stay fixed as the store grows, so older
 * lists keep reading the same records.
 */
#include "models/messenger/chat_message_list.h"

namespace qv {

/// Records at positions `front` .. `front + items.size()`; only ever grown at either end, so a
/// list's records stay where they are whatever other lists add.
struct ChatMessageList::Store
{
    // A deque keeps references to its elements valid when it grows at either end, which a vector
    // would not.
    std::deque<ChatMessage> items;
    // Drops below zero as messages are put in front.
    qsizetype front = 0;

    qsizetype back() const { return front + qsizetype(items.size()); }
};

ChatMessageList::ChatMessageList(QList<ChatMessage> messages)
    : m_store(std::make_shared<Store>())
    , m_end(messages.size())
    , m_asList(std::make_shared<std::optional<QList<ChatMessage>>>())
{
    // Records are moved only when no other QList shares them; otherwise the non-const begin()
    // would first make a deep copy.
    if (messages.isDetached())
        m_store->items.assign(
            std::make_move_iterator(messages.begin()), std::make_move_iterator(messages.end()));
    else
        m_store->items.assign(messages.cbegin(), messages.cend());
}

ChatMessageList::ChatMessageList(std::shared_ptr<Store> store, qsizetype begin, qsizetype end)
    : m_store(std::move(store))
    , m_begin(begin)
    , m_end(end)
    , m_asList(std::make_shared<std::optional<QList<ChatMessage>>>())
{ }

const ChatMessage &ChatMessageList::at(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < size());
    // Turns a position into a deque index. After one prepend to a list over 0..3, front is -1: the
    // new list's first record is at -1 - (-1) = 0, the old list's at 0 - (-1) = 1.
    return m_store->items[std::size_t(m_begin + i - m_store->front)];
}

ChatMessageList ChatMessageList::prepended(ChatMessage message) const
{
    std::shared_ptr<Store> store = m_store;
    qsizetype begin = m_begin;
    qsizetype end = m_end;
    if (!store || begin != store->front) {
        // Another list already has a newer message in front of this range: a store of our own.
        store = std::make_shared<Store>();
        for (qsizetype i = 0; i < size(); ++i)
            store->items.push_back(at(i));
        begin = 0;
        end = size();
    }
    store->items.push_front(std::move(message));
    // Must accompany push_front: the lower front offsets the shift of every index, so existing
    // ranges still find their records.
    --store->front;
    return ChatMessageList(std::move(store), begin - 1, end);
}

ChatMessageList ChatMessageList::appended(const QList<ChatMessage> &older) const
{
    if (older.isEmpty())
        return *this;
    std::shared_ptr<Store> store = m_store;
    qsizetype begin = m_begin;
    qsizetype end = m_end;
    // If a list over 0..3 was already extended to 5, extending the original again finds 3 != 5 and
    // copies, so the two continuations never mix.
    if (!store || end != store->back()) {
        store = std::make_shared<Store>();
        for (qsizetype i = 0; i < size(); ++i)
            store->items.push_back(at(i));
        begin = 0;
        end = size();
    }
    store->items.insert(store->items.end(), older.cbegin(), older.cend());
    return ChatMessageList(std::move(store), begin, end + older.size());
}

QList<ChatMessage> ChatMessageList::mid(qsizetype pos, qsizetype length) const
{
    pos = qBound(qsizetype(0), pos, size());
    // A negative length means up to the end, and a longer one is cut: with 5 messages, pos 3 and
    // length 4 give the last two.
    const qsizetype last = length < 0 ? size() : qMin(size(), pos + length);
    QList<ChatMessage> list;
    list.reserve(last - pos);
    for (qsizetype i = pos; i < last; ++i)
        list.append(at(i));
    return list;
}

QList<ChatMessage> ChatMessageList::toList() const
{
    // A default-constructed list has no cache, and no messages either.
    if (!m_asList)
        return {};
    // The cache can be filled from a const method because it sits behind a pointer. It never goes
    // stale, since a list's range does not change.
    if (!*m_asList)
        *m_asList = mid(0);
    return **m_asList;
}

bool ChatMessageList::operator==(const ChatMessageList &other) const
{
    if (size() != other.size())
        return false;
    // Sizes already match, so the same store and start mean the same range and no record needs
    // comparing.
    if (m_store == other.m_store && m_begin == other.m_begin)
        return true;
    for (qsizetype i = 0; i < size(); ++i) {
        if (!(at(i) == other.at(i)))
            return false;
    }
    return true;
}

bool ChatMessageList::operator==(const QList<ChatMessage> &other) const
{
    if (size() != other.size())
        return false;
    for (qsizetype i = 0; i < size(); ++i) {
        if (!(at(i) == other.at(i)))
            return false;
    }
    return true;
}

} // namespace qv
