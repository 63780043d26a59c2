#pragma once

#include "models/messenger/messenger_dialog.h"
#include "models/messenger/messenger_dialog_chat.h"
#include "services/cache/callback_cache.h"

#include <QList>
#include <QString>

#include <map>
#include <memory>

namespace qv {

class MessengerAPIDataProvider;
class MiniCrmAPIDataProvider;
class UserDataProvider;

/**
 * @brief The messenger's calls for the signed-in agent, with short-lived caches of the
 * queue size (1 s), of the agent's open dialogues (1 s) and of each dialogue's newest
 * messages (one cache per dialogue, made on first use).
 */
class MessengerAPIRepository
{
public:
    MessengerAPIRepository(std::shared_ptr<UserDataProvider> userDataProvider,
        std::unique_ptr<MessengerAPIDataProvider> messenger, std::unique_ptr<MiniCrmAPIDataProvider> miniCrm);
    ~MessengerAPIRepository();

    MessengerAPIDataProvider *messengerProvider() const { return m_messenger.get(); }
    MiniCrmAPIDataProvider *miniCrmProvider() const { return m_miniCrm.get(); }

    /// The cache of one dialogue's messages, made on first use.
    CallbackCache<MessengerDialogChat> &chatCache(const QString &dialogId);
    /// Hands `dialogs` to the open-dialogues cache; it counts only when that cache is empty
    /// or expired.
    QCoro::Task<> updateCachedOpenedDialogs(QList<MessengerDialog> dialogs);
    /// Releases every cache and forgets the dialogues' caches.
    QCoro::Task<> dispose();

private:
    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::unique_ptr<MessengerAPIDataProvider> m_messenger;
    std::unique_ptr<MiniCrmAPIDataProvider> m_miniCrm;
    CallbackCache<int> m_dialogsWithoutManager { std::chrono::seconds(1) };
    std::map<QString, std::unique_ptr<CallbackCache<MessengerDialogChat>>> m_chats;
    CallbackCache<QList<MessengerDialog>> m_openedDialogs { std::chrono::seconds(1) };
};

} // namespace qv
