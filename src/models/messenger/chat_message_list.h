#pragma once

#include "models/messenger/chat_records.h"

#include <QList>

#include <deque>
#include <iterator>
#include <memory>
#include <optional>

namespace qv {

/**
 * @brief The chat view's messages, newest first, as an immutable value that shares its
 * records with the lists it was made from.
 *
 * A list with a message more in front (`prepended`) or a page more behind (`appended`) keeps
 * every record of the list it came from where it is: a live message costs one record, not a
 * copy of the list, and the lists of older states stay as they were. Records live in one
 * store that only grows at its two ends; a list is a range of it. Growing a list whose end
 * another list has already grown past copies the list's range into a new store first.
 * Values are used on one thread (the one the controllers run on).
 *
 * It reads like a QList (size, at, first, last, iteration, mid); `toList()` gives a QList,
 * built once per list value and then shared, for the views.
 */
class ChatMessageList
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ChatMessage;
        using difference_type = qsizetype;
        using pointer = const ChatMessage *;
        using reference = const ChatMessage &;

        const_iterator() = default;
        const_iterator(const ChatMessageList *list, qsizetype index)
            : m_list(list)
            , m_index(index)
        { }
        reference operator*() const { return m_list->at(m_index); }
        pointer operator->() const { return &m_list->at(m_index); }
        reference operator[](difference_type n) const { return m_list->at(m_index + n); }
        const_iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++m_index;
            return was;
        }
        const_iterator &operator--()
        {
            --m_index;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator was = *this;
            --m_index;
            return was;
        }
        const_iterator &operator+=(difference_type n)
        {
            m_index += n;
            return *this;
        }
        const_iterator &operator-=(difference_type n)
        {
            m_index -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b)
        {
            return a.m_index - b.m_index;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b)
        {
            return a.m_index == b.m_index;
        }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b)
        {
            return a.m_index <=> b.m_index;
        }

    private:
        const ChatMessageList *m_list = nullptr;
        qsizetype m_index = 0;
    };
    using value_type = ChatMessage;
    using size_type = qsizetype;
    using iterator = const_iterator;

    ChatMessageList() = default;
    /// A list of these messages (newest first), in a store of its own.
    explicit ChatMessageList(QList<ChatMessage> messages);

    qsizetype size() const { return m_end - m_begin; }
    bool isEmpty() const { return m_end == m_begin; }
    const ChatMessage &at(qsizetype i) const;
    const ChatMessage &operator[](qsizetype i) const { return at(i); }
    const ChatMessage &first() const { return at(0); }
    const ChatMessage &last() const { return at(size() - 1); }
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, size() }; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    /// This list with `message` in front (as the newest).
    ChatMessageList prepended(ChatMessage message) const;
    /// This list with `older` behind it (each older than the last one here).
    ChatMessageList appended(const QList<ChatMessage> &older) const;

    /// The messages from `pos` on (`length` of them, or all), as a QList.
    QList<ChatMessage> mid(qsizetype pos, qsizetype length = -1) const;
    /// All the messages as a QList; built at the first call and shared by later ones.
    QList<ChatMessage> toList() const;

    /// Equal messages in equal order; lists of one range of one store compare at once.
    bool operator==(const ChatMessageList &other) const;
    bool operator==(const QList<ChatMessage> &other) const;

private:
    struct Store;

    ChatMessageList(std::shared_ptr<Store> store, qsizetype begin, qsizetype end);

    std::shared_ptr<Store> m_store;
    /// The range of the store's positions this list covers; positions grow towards the oldest.
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
    /// The QList form, made at the first toList() and shared by every copy of this value.
    std::shared_ptr<std::optional<QList<ChatMessage>>> m_asList;
};

} // namespace qv
