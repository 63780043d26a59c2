#pragma once

#include "models/messenger/chat_records.h"
#include "volubio/messages/chat_media_item.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief A conversation as the chat's message list draws it: newest first (row 0 sits at
 * the bottom of the list), each row with what its neighbours decide (a date separator above
 * the first message of a day, a tight gap under a message of the same author) and its
 * attachments as tiles.
 *
 * A long text's row carries its start only (MessageText::preview) and says it is `truncated`;
 * fullText() gives the whole text.
 *
 * A new list is applied as the rows that changed: messages kept at either end stay the same
 * rows, so the list keeps its place while older pages arrive at the top or a new message
 * arrives at the bottom. Rows are matched by the message's id.
 */
class ChatMessageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    /// The conversation as a controller's state holds it, newest first.
    Q_PROPERTY(QList<qv::ChatMessage> messages READ messages WRITE setMessages NOTIFY messagesChanged)
    /// A message whose user has this id is the agent's own.
    Q_PROPERTY(QString currentUserId READ currentUserId WRITE setCurrentUserId NOTIFY currentUserIdChanged)
    Q_PROPERTY(int count READ count NOTIFY messagesChanged)
    /// The service's id of the oldest message shown (what paging back starts from).
    Q_PROPERTY(QString oldestId READ oldestId NOTIFY messagesChanged)

public:
    enum Role {
        TextRole = Qt::UserRole + 1,
        TimeRole,
        IsOwnRole,
        StatusRole,
        MediasRole,
        StartsNewDayRole,
        SameAuthorAboveRole,
        AutoclosedRole,
        MessageIdRole,
        FailedRole,
        RemoteUrlRole,
        TruncatedRole,
    };

    explicit ChatMessageListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ChatMessage> &messages() const { return m_messages; }
    void setMessages(const QList<ChatMessage> &messages);
    const QString &currentUserId() const { return m_currentUserId; }
    void setCurrentUserId(const QString &id);
    int count() const { return int(m_messages.size()); }
    QString oldestId() const;
    /// The whole text of a message whose bubble shows only its start ("" when not found).
    Q_INVOKABLE QString fullText(const QString &messageId) const;

    /// The tile record of one attachment of the conversation.
    static ChatMediaItem tileOf(const ChatMedia &media);
    /// The tile records of a message's attachments.
    static QList<ChatMediaItem> tilesOf(const ChatMessage &message);

Q_SIGNALS:
    void messagesChanged();
    void currentUserIdChanged();

private:
    bool sameRow(const ChatMessage &a, const ChatMessage &b) const;

    QList<ChatMessage> m_messages;
    QString m_currentUserId;
};

} // namespace qv
