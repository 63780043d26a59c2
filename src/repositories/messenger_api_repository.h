#pragma once

#include "models/messenger/dialog_template.h"
#include "models/messenger/messenger_dialog.h"
#include "models/messenger/messenger_dialog_chat.h"
#include "services/cache/callback_cache.h"
#include "services/helpers/task_scope.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qv {

class MessengerAPIDataProvider;
class MiniCrmAPIDataProvider;
class OutgoingReplies;
class UnsentRepliesDataProvider;
class User;
class UserDataProvider;

/**
 * @brief The messenger controllers' one gateway to the messenger back end, for the
 * signed-in agent (the back end's "manager", named by the stored user's `veskId`).
 *
 * Three kinds of short-lived caches let the list and the chat answer at once and refresh in
 * the background: the queue size (1 s), the agent's open dialogues (1 s) and each dialogue's
 * newest messages (one cache per dialogue, lifetime 0: every read after the first answers
 * with the stored chat and reads the dialogue afresh for that caller, whatever other read is
 * on its way, handing the fresh chat to the caller's late callback). A dialogue's cache keeps
 * the newest of what was read and what its chat page showed (updateCachedMessages): a read
 * that was on its way before the page showed a message does not replace it. Back-end
 * failures reach the caller unchanged (a JSON-RPC error as ErrorResponse with its code);
 * operations that need the manager id throw std::runtime_error when no user or id is stored.
 *
 * The agent's text replies go out through replies(), which keeps the outcome of each with its
 * dialogue beyond the chat page that sent it, and, given `unsentReplies`, the unsent ones
 * beyond the process, for the stored user.
 *
 * One instance serves the whole process; dispose() (at sign-out and at the program's end)
 * empties every cache and forgets the unsent replies held in memory.
 */
class MessengerAPIRepository
{
public:
    using DialogsCallback = std::function<void(const QList<MessengerDialog> &)>;
    using CountCallback = std::function<void(const int &)>;
    using ChatCallback = std::function<void(const MessengerDialogChat &)>;

    MessengerAPIRepository(std::shared_ptr<UserDataProvider> userDataProvider,
        std::unique_ptr<MessengerAPIDataProvider> messenger, std::unique_ptr<MiniCrmAPIDataProvider> miniCrm,
        CacheClock::Now now = &CacheClock::systemNow,
        std::shared_ptr<UnsentRepliesDataProvider> unsentReplies = {});
    ~MessengerAPIRepository();

    MessengerAPIDataProvider *messengerProvider() const { return m_messenger.get(); }
    MiniCrmAPIDataProvider *miniCrmProvider() const { return m_miniCrm.get(); }
    /// The agent's replies on their way and those the service did not take.
    OutgoingReplies *replies() const { return m_replies.get(); }

    // The queue and the agent's dialogues.
    QCoro::Task<int> getCachedDialogsWithoutManager(CountCallback deferred = {});
    QCoro::Task<int> getDialogsWithoutManager();
    QCoro::Task<QList<MessengerDialog>> getCachedOpenedDialogsByManager(DialogsCallback deferred = {});
    /// The open dialogues, newest activity first (the reverse of the service's order).
    QCoro::Task<QList<MessengerDialog>> getOpenedDialogsByManager();
    /// Offers `dialogs` to the open-dialogues cache: taken only when the cache is empty, or
    /// expired with no fetch running.
    QCoro::Task<> updateCachedOpenedDialogs(QList<MessengerDialog> dialogs);
    /// The id of the dialogue now assigned to the agent.
    QCoro::Task<QString> assignFreeDialogToManager();
    QCoro::Task<bool> closeDialog(QString dialogId);
    QCoro::Task<bool> transferDialog(
        QString dialogId, QString message, qint64 projectId, QString toManagerId);

    // Dialogue links.
    QCoro::Task<QString> getExternalClientIdByDialogId(QString dialogId);
    /// Completes when the service accepted; otherwise throws "Failed to initiate dialog".
    QCoro::Task<> initiateNewDialogByManager(QString externalClientId, QString text);

    // One dialogue.
    QCoro::Task<MessengerDialogChat> getCachedMessages(
        QString dialogId, ChatCallback deferred = {}, std::optional<QString> messageId = {});
    /// One page of at most 25 messages before `messageId` (the newest page without it).
    QCoro::Task<MessengerDialogChat> getMessages(QString dialogId, std::optional<QString> messageId = {});
    /// Keeps `chat` as the dialogue's newest messages (what its chat page shows now: live
    /// messages and the agent's replies), so that the chat opened again shows them at once;
    /// taken unless a read of the dialogue is running. The next read refreshes it as usual.
    void updateCachedMessages(const MessengerDialogChat &chat);
    QCoro::Task<bool> sendMessage(QString dialogId, QString text, QString dialogSessionId);
    QCoro::Task<QString> getMediaUploadUrl(QString dialogId);
    QCoro::Task<bool> requestPhoneNumber(QString dialogId, QString text);
    QCoro::Task<bool> requestContactDetails(QString dialogId);
    QCoro::Task<std::optional<QString>> fillUpMessengerData(
        MessengerDialog dialog, QString phone, QString clientName);
    QCoro::Task<DialogTemplateResponse> getTemplates(qint64 projectId);

    // SMS.
    QCoro::Task<QString> initiateSmsDialog(
        qint64 projectId, QString from, QString to, QString text, QString transport);
    QCoro::Task<QList<SMSMessengerNumber>> getNumbersForSms(qint64 projectId);
    QCoro::Task<QList<SMSMessengerIntegration>> getActiveSMSIntegrations(qint64 projectId);

    /// Cancels every running fetch, forgets every cached value and every dialogue's cache.
    QCoro::Task<> dispose();

private:
    User requireUser() const;
    QString managerId() const;
    class ChatCache;
    ChatCache &chatCache(const QString &dialogId);
    /// Reads the dialogue afresh for one caller; the answer goes to the cache (unless it holds
    /// something newer) and to `deferred`.
    void refreshChat(const QString &dialogId, std::function<QCoro::Task<MessengerDialogChat>()> fetch,
        ChatCallback deferred);
    QCoro::Task<> readChat(QString dialogId, std::function<QCoro::Task<MessengerDialogChat>()> fetch,
        ChatCallback deferred, quint64 order, quint64 generation);

    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::unique_ptr<MessengerAPIDataProvider> m_messenger;
    std::unique_ptr<MiniCrmAPIDataProvider> m_miniCrm;
    CacheClock::Now m_now;
    CallbackCache<int> m_dialogsWithoutManager;
    CallbackCache<QList<MessengerDialog>> m_openedDialogs;
    std::map<QString, std::unique_ptr<ChatCache>> m_chats;
    /// Raised by dispose(): reads started before it neither store nor deliver.
    quint64 m_chatGeneration = 0;
    std::unique_ptr<OutgoingReplies> m_replies;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
