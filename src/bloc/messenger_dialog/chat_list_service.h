#pragma once

#include "data_providers/media_data_providers/media_states.h"
#include "models/messenger/chat_message_list.h"
#include "models/messenger/chat_records.h"
#include "models/messenger/messenger_dialog_chat.h"
#include "models/messenger/picked_file.h"
#include "services/helpers/task_scope.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class MediaRepository;
class MessengerAPIRepository;
class OutgoingReplies;

/**
 * @brief The message list one dialogue's chat view shows: the dialogue's server messages
 * turned into ChatMessage records, with the live state of every attachment merged in.
 *
 * Both lists are newest first: new and sent messages go in front, older pages at the end,
 * each converted alone and added to a list that shares the records of the one before (a live
 * message does not copy the list); every map of media states from the engine rebuilds the
 * whole list. The list goes out on a replayed stream: a new listener gets the latest list at
 * once.
 * A picture named by an address in a message is shown from that address only when it is on
 * the service's media storage; any other address is left for the agent to open.
 *
 * Made by the chat's controller when the chat starts, disposed when it closes.
 */
class ChatListService : public QObject
{
    Q_OBJECT

public:
    using Listener = std::function<void(const ChatMessageList &)>;

    ChatListService(ChatUser clientUser, QString dialogId, ChatUser managerUser, MediaRepository *media,
        MessengerAPIRepository *messenger, QUrl mediaStorage = {}, QObject *parent = nullptr);
    ~ChatListService() override;

    /// Calls `listener` with the latest list at once (when one was published) and with every
    /// later one, while `context` lives and the service is not disposed.
    QMetaObject::Connection listen(QObject *context, Listener listener);
    const std::optional<ChatMessageList> &latest() const { return m_latest; }

    void requestChat(QList<MessengerDialogChatMessage> messages);
    void addHistoryChatMessages(QList<MessengerDialogChatMessage> older);
    /// The dialogue's messages with a new one in front, as the chat's state holds them (the
    /// service keeps that very list): the list shown with the new message converted in front.
    /// Not published: the controller publishes it with its state, once.
    ChatMessageList onReceiveNewMessage(QList<MessengerDialogChatMessage> messages);
    /// The agent's text, the list's own copy of it in front of `messages`: shown at once (the
    /// list returned, for the controller to publish with its state) and handed to the
    /// dialogue's replies to be sent once. A text the service does not take stays in front of
    /// the list, marked failed, until it is resent, also in a chat opened later.
    ///
    /// Each text goes out with a token of its own as its `dialogSessionId`, which the service
    /// keeps with the message and echoes: the id of the list's copy (its `dialogSessionId` is
    /// that id too). The service's copy is known by it, never by its words: the same words
    /// sent twice are two replies.
    ChatMessageList onSendTextMessage(QList<MessengerDialogChatMessage> messages, QString text);
    /// Sends a text without showing it first (the service words template texts itself, and
    /// the chat shows the text as the service reports it back). A text the service does not
    /// take shows in front of the list, marked failed, until it is resent.
    void onSendUnshownTextMessage(QString text);
    /// Whether the message is the service's copy of a text this list sent (its token).
    bool isOwnReply(const MessengerDialogChatMessage &message) const;
    void onSendMediaMessages(QList<PickedFile> files, QStringList localPaths,
        QList<MessengerDialogChatMessage> messages, QStringList uploadUrls);
    QCoro::Task<bool> onRequestPhoneNumber(QString text);
    void onMediaUploaded(const DialogUpdateResult &result);
    /// `messages` (the dialogue as the service told it) with this page's texts in front that the
    /// service has not shown back yet: a reading of the dialogue that overtook a text on its
    /// way does not take the text out of the chat.
    QList<MessengerDialogChatMessage> withOwnTexts(QList<MessengerDialogChatMessage> messages);
    /// Whether the message is this page's own copy of a text it sent (a copy the service's
    /// version of the text, or an unsent row, stands for once it is known).
    bool isOwnCopy(const QString &messageId) const { return m_ownIds.contains(messageId); }
    /// Takes a failed text out of the list to send it again; its text (none when unknown).
    std::optional<QString> takeUnsent(const QString &localId);
    /// The dialogue's replies that the service did not take, as the list shows them.
    QList<ChatMessage> unsentRows() const;
    void dispose();

    /// One server message as the chat view shows it, with the given live media states.
    ChatMessage convert(const MessengerDialogChatMessage &message) const;

Q_SIGNALS:
    void chatListChanged(const qv::ChatMessageList &messages);

private:
    void onMediaStates(const MediaStateMap &states);
    QList<ChatMessage> convertAll(const QList<MessengerDialogChatMessage> &messages) const;
    std::optional<QList<ChatMedia>> buildMedias(const MessengerDialogChatMessage &message, bool isGif) const;
    ChatMedia buildMedia(const MessengerDialogMedia &media, const MediaStreamValue &live,
        const std::optional<MessengerMessageError> &messageError) const;
    void publish();
    void rebuild();
    /// The dialogue's unsent replies changed (one failed, was taken for a resend, or turned
    /// out to have arrived): the list's own copies of failed ones go, the rows follow.
    void onUnsentChanged(const QString &dialogId);
    /// The agent's text as the list shows it.
    ChatMessage ownText(const QString &localId, const QString &text, const QDateTime &at) const;
    void reconcile(QList<MessengerDialogChatMessage> messages);
    bool isTrustedPicture(const QString &url) const;

    ChatUser m_clientUser;
    QString m_dialogId;
    ChatUser m_managerUser;
    MediaRepository *m_media;
    MessengerAPIRepository *m_messenger;
    QUrl m_mediaStorage;
    std::unique_ptr<MediaStatesSubscription> m_subscription;
    ChatMessageList m_display;
    QList<MessengerDialogChatMessage> m_server;
    MediaStateMap m_states;
    std::optional<ChatMessageList> m_latest;
    /// The page's texts (the list's copies, each carrying its token) not yet seen in a
    /// reading of the dialogue or echoed back, newest first.
    QList<MessengerDialogChatMessage> m_own;
    QSet<QString> m_ownIds;
    /// The tokens of every text this list sent, shown or not.
    QSet<QString> m_sentTokens;
    /// The dialogue's replies on their way and those the service did not take (the messenger
    /// repository's; none without one).
    OutgoingReplies *m_replies = nullptr;
    bool m_disposed = false;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
