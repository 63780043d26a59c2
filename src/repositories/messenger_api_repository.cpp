#include "repositories/messenger_api_repository.h"

#include "data_providers/api_data_providers/messenger_api_data_provider.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

namespace qv {

MessengerAPIRepository::MessengerAPIRepository(std::shared_ptr<UserDataProvider> userDataProvider,
    std::unique_ptr<MessengerAPIDataProvider> messenger, std::unique_ptr<MiniCrmAPIDataProvider> miniCrm)
    : m_userDataProvider(std::move(userDataProvider))
    , m_messenger(std::move(messenger))
    , m_miniCrm(std::move(miniCrm))
{ }

MessengerAPIRepository::~MessengerAPIRepository() = default;

CallbackCache<MessengerDialogChat> &MessengerAPIRepository::chatCache(const QString &dialogId)
{
    auto &cache = m_chats[dialogId];
    if (!cache)
        cache = std::make_unique<CallbackCache<MessengerDialogChat>>(std::chrono::seconds(0));
    return *cache;
}

QCoro::Task<> MessengerAPIRepository::updateCachedOpenedDialogs(QList<MessengerDialog> dialogs)
{
    // Named first: g++ 12 destroys the temporaries of a co_await expression twice.
    CallbackCache<QList<MessengerDialog>>::Fetch fetch
        = [dialogs]() -> QCoro::Task<QList<MessengerDialog>> { co_return dialogs; };
    co_await m_openedDialogs.get(std::move(fetch));
}

QCoro::Task<> MessengerAPIRepository::dispose()
{
    co_await m_dialogsWithoutManager.dispose();
    co_await m_openedDialogs.dispose();
    // The map is emptied first so that a cache disposed here is not reached again.
    auto chats = std::move(m_chats);
    m_chats.clear();
    for (auto &[id, cache] : chats)
        co_await cache->dispose();
}

} // namespace qv
