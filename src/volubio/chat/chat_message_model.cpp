/*
 * Keeps a newest-first conversation as list rows and works out what each row shows from the
 * message and its older neighbour. setMessages compares a new list with the current one, keeps the
 * matching rows at both ends and replaces only the stretch between them. It then refreshes rows
 * whose content or neighbours changed. The static tile functions turn attachments into the records
 * a row shows, leaving out those offered as links.
 */
#include "volubio/chat/chat_message_model.h"

#include "volubio/messages/chat_dates.h"
#include "volubio/messages/message_status.h"
#include "volubio/messages/message_text.h"

#include <QVariant>

#include <utility>

namespace qv {

namespace {

QString typeName(ChatMedia::Type type)
{
    switch (type) {
    case ChatMedia::Type::image:
        return QStringLiteral("image");
    case ChatMedia::Type::video:
        return QStringLiteral("video");
    case ChatMedia::Type::audio:
        return QStringLiteral("audio");
    case ChatMedia::Type::text:
        return QStringLiteral("text");
    case ChatMedia::Type::file:
        break;
    }
    // Reached for `file` and for a value outside the enum. Without a default case the compiler can
    // warn when a new enumerator is not handled.
    return QStringLiteral("file");
}

QString remoteUrlOf(const ChatMessage &message)
{
    if (!message.medias)
        return {};
    // The first attachment with a remote address wins; with none the result is empty.
    for (const ChatMedia &media : *message.medias) {
        if (media.remoteUrl)
            return *media.remoteUrl;
    }
    return {};
}

} // namespace

ChatMessageListModel::ChatMessageListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int ChatMessageListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant ChatMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_messages.size())
        return {};
    const int row = index.row();
    const ChatMessage &message = m_messages[row];
    // Newest first: the message above this one on the screen is the next row.
    const ChatMessage *older = row + 1 < m_messages.size() ? &m_messages[row + 1] : nullptr;
    // Without the check for an empty id, a message whose user id is empty would count as own
    // before the current user is known.
    const bool own = !m_currentUserId.isEmpty() && message.user.id == m_currentUserId;
    switch (role) {
    case TextRole:
        // A picture that is not fetched is shown as its link, opened by the agent's choice.
        if (message.text.isEmpty())
            return remoteUrlOf(message);
        return MessageText::preview(message.text);
    case TimeRole:
        return message.createdAt;
    case IsOwnRole:
        return own;
    case StatusRole:
        // The service reports no delivery or read state; what is known is whether it took the text.
        if (!own)
            return int(MessageStatus::None);
        return int(message.isFailed() ? MessageStatus::Failed : MessageStatus::Sent);
    case MediasRole: {
        QVariantList tiles;
        for (const ChatMediaItem &tile : tilesOf(message))
            tiles.append(QVariant::fromValue(tile));
        return tiles;
    }
    // The oldest row has no older neighbour, so an invalid date is passed in its place.
    case StartsNewDayRole:
        return ChatDates::startsNewDay(older ? older->createdAt : QDateTime(), message.createdAt);
    // False for the oldest row, below an autoclosed message and across a day boundary, even when
    // the author is the same.
    case SameAuthorAboveRole:
        return older && !older->isAutoclosed() && older->user.id == message.user.id
            && !ChatDates::startsNewDay(older->createdAt, message.createdAt);
    case AutoclosedRole:
        return message.isAutoclosed();
    case MessageIdRole:
        return message.messageId();
    case FailedRole:
        return message.isFailed();
    case RemoteUrlRole:
        return remoteUrlOf(message);
    case TruncatedRole:
        return MessageText::isLong(message.text);
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageListModel::roleNames() const
{
    // A role added to the enum needs a name here as well as a case in data().
    return { { TextRole, "text" }, { TimeRole, "time" }, { IsOwnRole, "isOwn" }, { StatusRole, "status" },
        { MediasRole, "medias" }, { StartsNewDayRole, "startsNewDay" },
        { SameAuthorAboveRole, "sameAuthorAbove" }, { AutoclosedRole, "autoclosed" },
        { MessageIdRole, "messageId" }, { FailedRole, "failed" }, { RemoteUrlRole, "remoteUrl" },
        { TruncatedRole, "truncated" } };
}

bool ChatMessageListModel::sameRow(const ChatMessage &a, const ChatMessage &b) const
{
    // A message kept from the last list shares its properties with it: the same id, without
    // looking it up.
    if (a.customProperties && b.customProperties && a.customProperties->isSharedWith(*b.customProperties))
        return true;
    // Only identity is compared, not content: an edited message stays the same row and is
    // refreshed later by setMessages.
    return a.messageId() == b.messageId();
}

void ChatMessageListModel::setMessages(const QList<ChatMessage> &messages)
{
    // Example: from [C, B, A] to [D, C, B, A], head is 0 and tail is 3, so removedLast is -1
    // (nothing removed) and insertedLast is 0 (row 0 inserted). From [C, B] to [C, B, A], head is
    // 2 and tail is 0, so only row 2 is inserted.
    const qsizetype oldSize = m_messages.size();
    const qsizetype newSize = messages.size();
    // Rows kept at the newest end (row 0 up) and at the oldest end.
    qsizetype head = 0;
    // Reading through a const reference keeps operator[] from detaching a shared list.
    const QList<ChatMessage> &shown = m_messages;
    while (head < oldSize && head < newSize && sameRow(shown[head], messages[head]))
        ++head;
    qsizetype tail = 0;
    // The limits leave out the rows already counted in head, so no row is counted at both ends.
    while (tail < oldSize - head && tail < newSize - head
        && sameRow(shown[oldSize - 1 - tail], messages[newSize - 1 - tail]))
        ++tail;

    const int removedFirst = int(head);
    const int removedLast = int(oldSize - tail) - 1;
    const int insertedLast = int(newSize - tail) - 1;
    // Removal comes first, leaving just the head and tail rows; the new ones then go in between
    // them at the same position.
    if (removedLast >= removedFirst) {
        beginRemoveRows({}, removedFirst, removedLast);
        m_messages.remove(head, removedLast - removedFirst + 1);
        endRemoveRows();
    }
    if (insertedLast >= removedFirst) {
        beginInsertRows({}, removedFirst, insertedLast);
        // Empty rows are inserted in one step, so the tail shifts once. They must be filled before
        // endInsertRows, when views may start reading them.
        m_messages.insert(head, insertedLast - removedFirst + 1, ChatMessage {});
        for (int i = removedFirst; i <= insertedLast; ++i)
            m_messages[i] = messages[i];
        endInsertRows();
    }
    // Kept rows may carry new content, and the rows beside a change have new neighbours.
    int firstChanged = -1;
    int lastChanged = -1;
    // The list now has newSize rows in the new order, so both lists can be compared index by
    // index.
    for (qsizetype i = 0; i < newSize; ++i) {
        // Compared through a const view: the list may be shared with a copy handed to the
        // view, and writing access would copy all of it.
        if (std::as_const(m_messages)[i] == messages[i])
            continue;
        m_messages[i] = messages[i];
        firstChanged = firstChanged < 0 ? int(i) : firstChanged;
        lastChanged = int(i);
    }
    const bool spliced = removedLast >= removedFirst || insertedLast >= removedFirst;
    if (spliced && newSize > 0) {
        // Example: a message inserted at row 0 of what is now 4 rows gives before 0 and after 1,
        // so the previous newest row is refreshed too. An older page inserted from row 2 gives
        // before 1, and the row that used to be oldest works out its day separator again.
        const int before = std::max(0, removedFirst - 1);
        const int after = std::min(int(newSize) - 1, insertedLast + 1);
        firstChanged = firstChanged < 0 ? before : std::min(firstChanged, before);
        lastChanged = std::max(lastChanged, after);
    }
    // One range spans the first to the last changed row, possibly with unchanged rows between. No
    // roles are named, so views treat all of them as changed.
    if (firstChanged >= 0 && lastChanged >= firstChanged)
        Q_EMIT dataChanged(index(firstChanged), index(lastChanged));
    // Also the notification for `count` and `oldestId`. An identical list emits nothing.
    if (spliced || firstChanged >= 0)
        Q_EMIT messagesChanged();
}

void ChatMessageListModel::setCurrentUserId(const QString &id)
{
    if (id == m_currentUserId)
        return;
    m_currentUserId = id;
    // Just these two roles depend on the user id. An empty list is skipped because it has no first
    // or last row to name.
    if (!m_messages.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_messages.size()) - 1), { IsOwnRole, StatusRole });
    Q_EMIT currentUserIdChanged();
}

QString ChatMessageListModel::fullText(const QString &messageId) const
{
    for (const ChatMessage &message : m_messages) {
        if (message.messageId() == messageId)
            return message.text;
    }
    return {};
}

QString ChatMessageListModel::oldestId() const
{
    return m_messages.isEmpty() ? QString() : m_messages.last().messageId();
}

ChatMediaItem ChatMessageListModel::tileOf(const ChatMedia &media)
{
    ChatMediaItem item;
    item.url = media.urlText();
    item.fileName = media.fileName;
    item.type = typeName(media.type);
    item.isUploading = media.isUploading;
    item.isDownloadable = media.isDownloadable;
    item.sizeText = media.fileSize;
    item.statusText = media.statusText;
    // -1 marks progress that is not known.
    item.progress = media.progress.value_or(-1);
    const QString mime = media.mimeTypeText();
    const qsizetype slash = mime.indexOf(u'/');
    // "image/png" gives the kind "image" and the extension "png". Without a slash, or with nothing
    // before it, both fields keep their defaults.
    if (slash > 0) {
        item.mimeKind = mime.left(slash);
        item.mimeExtension = mime.mid(slash + 1);
    }
    item.error = media.error.value_or(QString());
    item.isProcessing = media.isProcessing;
    item.isLottie = media.isLottie;
    return item;
}

// Skipped attachments leave no gap, so a tile's number can be lower than its attachment's
// position. mediaOfTile in the dialogue adapter repeats this skip test to find a tapped tile's
// attachment, so the two must change together.
QList<ChatMediaItem> ChatMessageListModel::tilesOf(const ChatMessage &message)
{
    QList<ChatMediaItem> tiles;
    if (!message.medias)
        return tiles;
    tiles.reserve(message.medias->size());
    for (const ChatMedia &media : *message.medias) {
        // A picture the chat will not fetch is offered as a link instead.
        if (!media.url && media.remoteUrl)
            continue;
        tiles.append(tileOf(media));
    }
    return tiles;
}

} // namespace qv
