#pragma once

#include "data_providers/media_data_providers/media_states.h"
#include "models/messenger/chat_message_list.h"
#include "models/messenger/chat_records.h"
#include "models/messenger/messenger_dialog_chat.h"
#include "models/messenger/picked_file.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class MediaRepository;
class MessengerAPIRepository;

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
    void onRecieveNewMessage(MessengerDialogChatMessage message);
    /// Shows the text at once and sends it; the service's answer. A text the service did not
    /// take stays in front of the list, marked failed, until it is resent.
    QCoro::Task<bool> onSendTextMessage(
        QList<MessengerDialogChatMessage> messages, QString dialogSessionId, QString text);
    /// Sends a text without showing it first (the service words template texts itself, and
    /// the chat shows the text as the service reports it back); the service's answer. A text
    /// the service did not take shows in front of the list, marked failed, until it is resent.
    QCoro::Task<bool> onSendUnshownTextMessage(QString dialogSessionId, QString text);
    void onSendMediaMessages(QList<PickedFile> files, QStringList localPaths,
        QList<MessengerDialogChatMessage> messages, QStringList uploadUrls);
    QCoro::Task<bool> onRequestPhoneNumber(QString text);
    void onMediaUploaded(const DialogUpdateResult &result);
    /// Takes a failed text out of the list to send it again; its text (none when unknown).
    std::optional<QString> takeUnsent(const QString &localId);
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
    void markUnsent(const QString &localId);
    /// The agent's text as the list shows it.
    ChatMessage ownText(const QString &localId, const QString &text) const;
    /// A text sent unshown that the service did not take: in front, marked failed.
    void addUnsent(const QString &text);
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
    /// Texts the service did not take, newest first; shown in front of every list.
    QList<ChatMessage> m_unsent;
    bool m_disposed = false;
};

} // namespace qv
