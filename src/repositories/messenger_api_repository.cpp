/*
 * Answers messenger requests by looking up the stored user, passing that identity to the messenger
 * provider, and returning the provider's answer or letting its failure through. Awaited calls are
 * wrapped in m_scope, whose coroutines end before the members they use. The queue size and open
 * dialogues go through timed caches. A chat read goes through a ChatCache per dialogue, where
 * numbered reads and page updates compete and the latest started wins. dispose() raises
 * m_chatGeneration before emptying the caches, so chat refreshes already on their way can neither
 * store nor deliver their result.
 */
#include "repositories/messenger_api_repository.h"

#include "app/app_logs.h"
#include "data_providers/api_data_providers/messenger_api_data_provider.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "models/user.h"
#include "repositories/outgoing_replies.h"

#include <stdexcept>

namespace qv {

namespace {

// Builds the log text for a dialogue list: each dialogue's JSON goes into one array, which stays
// an array when the list is empty.
QString dialogsText(const QList<MessengerDialog> &dialogs)
{
    Json list = Json::array();
    for (const MessengerDialog &dialog : dialogs)
        list.push_back(dialog.toJson());
    return jsonTextForm(list);
}

} // namespace

// Both timed caches and the later per-dialogue caches share the clock `now`. m_replies is built
// from the member m_userDataProvider, because the parameter of nearly the same name has already
// been moved from; this relies on that member being declared before m_replies.
MessengerAPIRepository::MessengerAPIRepository(std::shared_ptr<UserDataProvider> userDataProvider,
    std::unique_ptr<MessengerAPIDataProvider> messenger, std::unique_ptr<MiniCrmAPIDataProvider> miniCrm,
    CacheClock::Now now, std::shared_ptr<UnsentRepliesDataProvider> unsentReplies)
    : m_userDataProvider(std::move(userDataProvider))
    , m_messenger(std::move(messenger))
    , m_miniCrm(std::move(miniCrm))
    , m_now(now)
    , m_dialogsWithoutManager(std::chrono::seconds(1), now)
    , m_openedDialogs(std::chrono::seconds(1), now)
    , m_replies(std::make_unique<OutgoingReplies>(
          [this](QString dialogId, QString text, QString dialogSessionId) {
              // Replies take the same path as a direct sendMessage() call, so the manager id is
              // read when a reply is sent, not when this object is built.
              return sendMessage(std::move(dialogId), std::move(text), std::move(dialogSessionId));
          },
          OutgoingReplies::Keeping { std::move(unsentReplies), [users = m_userDataProvider]() {
                                        // The user is looked up at each call, so the key follows
                                        // whoever is stored at that moment. With no provider or no
                                        // user the key is an empty string. The closure shares
                                        // ownership of the provider and does not depend on this
                                        // repository.
                                        const auto user = users ? users->getUser() : std::nullopt;
                                        return user ? QString::number(user->id()) : QString();
                                    } }))
{ }

MessengerAPIRepository::~MessengerAPIRepository() = default;

// Returns a copy of the stored user. A missing provider counts as no user, so both cases throw the
// same error.
User MessengerAPIRepository::requireUser() const
{
    std::optional<User> user = m_userDataProvider ? m_userDataProvider->getUser() : std::nullopt;
    if (!user)
        throw std::runtime_error("User not found");
    return *user;
}

// Reads the id afresh for each operation, so a change of user takes effect on the next call. A
// missing id and an empty one are both refused. The callers are coroutines that call this before
// the provider, so a failure reaches whoever awaits them and no request goes out.
QString MessengerAPIRepository::managerId() const
{
    const User user = requireUser();
    if (!user.veskId() || user.veskId()->isEmpty())
        throw std::runtime_error("The user has no messenger manager id");
    return *user.veskId();
}

/// One dialogue's newest messages: the first read is shared by the callers that wait for it;
/// later, what is stored is the newest of the reads and of what the chat page showed, in the
/// order they were started.
class MessengerAPIRepository::ChatCache : public CallbackCache<MessengerDialogChat>
{
public:
    using CallbackCache::CallbackCache;

    /// The place of a read or an update that starts now.
    quint64 next() { return ++m_started; }
    /// Stores `chat` unless what is stored was started later.
    void put(const MessengerDialogChat &chat, quint64 order)
    {
        // Suppose a read takes place 1 and the page then stores its chat with place 2. When the
        // read comes back, 1 < 2 and its older chat is dropped. If the read had place 3 it would
        // replace the page's chat.
        if (order < m_stored)
            return;
        m_stored = order;
        _updateCache(chat);
    }

private:
    // The last place handed out. Places start at 1, because next() increments before returning.
    quint64 m_started = 0;
    // The place of the chat stored last through put(); 0 until then, so the first put() is
    // accepted.
    quint64 m_stored = 0;
};

// Finds the dialogue's cache or creates it on first use. The reference holds until dispose()
// empties the map, so code that resumes after a wait should call this again and not keep the old
// reference.
MessengerAPIRepository::ChatCache &MessengerAPIRepository::chatCache(const QString &dialogId)
{
    // For an unknown dialogue the map's operator[] inserts a null pointer, which the next step
    // replaces with a new cache.
    auto &cache = m_chats[dialogId];
    if (!cache)
        cache = std::make_unique<ChatCache>(std::chrono::seconds(0), m_now);
    return *cache;
}

void MessengerAPIRepository::refreshChat(
    const QString &dialogId, std::function<QCoro::Task<MessengerDialogChat>()> fetch, ChatCallback deferred)
{
    // The place is taken before the read starts, so it ranks by when it was asked for and not by
    // when the answer arrives. The generation is likewise captured now and compared in readChat()
    // after the wait.
    const quint64 order = chatCache(dialogId).next();
    m_scope.start(readChat(dialogId, std::move(fetch), std::move(deferred), order, m_chatGeneration),
        [this](std::exception_ptr failure) {
            // The caller already has its stored chat, so a failed refresh is only logged: the
            // cache keeps its value and `deferred` is not called.
            log.e(this, QStringLiteral("CancelableOperation:onError"), LogError::withStack(failure));
        });
}

// The parameters are taken by value because this coroutine outlives the refreshChat() call that
// starts it.
QCoro::Task<> MessengerAPIRepository::readChat(QString dialogId,
    std::function<QCoro::Task<MessengerDialogChat>()> fetch, ChatCallback deferred, quint64 order,
    quint64 generation)
{
    const MessengerDialogChat chat = co_await m_scope(fetch());
    // A read started in generation 0 that returns after dispose() has raised it to 1 stops here.
    // The check must come before chatCache(), which would otherwise create a new cache for the
    // dialogue and put the old session's chat in it.
    if (generation != m_chatGeneration)
        co_return;
    chatCache(dialogId).put(chat, order);
    // The callback receives what this read returned, even when put() kept a chat that was started
    // later.
    if (deferred)
        deferred(chat);
}

QCoro::Task<int> MessengerAPIRepository::getCachedDialogsWithoutManager(CountCallback deferred)
{
    log.d(this, QStringLiteral("getCachedDialogsWithoutManager"));
    auto fetch = [this]() { return getDialogsWithoutManager(); };
    co_return co_await m_scope(m_dialogsWithoutManager.get(fetch, std::move(deferred)));
}

// Asks the service directly, past the cache; it also serves as the cache's fetch in
// getCachedDialogsWithoutManager().
QCoro::Task<int> MessengerAPIRepository::getDialogsWithoutManager()
{
    log.d(this, QStringLiteral("getDialogsWithoutManager"));
    const QString manager = managerId();
    co_return int(co_await m_scope(m_messenger->getDialogsWithoutManager(manager)));
}

QCoro::Task<QList<MessengerDialog>> MessengerAPIRepository::getCachedOpenedDialogsByManager(
    DialogsCallback deferred)
{
    log.d(this, QStringLiteral("getCachedOpenedDialogsByManager"));
    auto fetch = [this]() -> QCoro::Task<QList<MessengerDialog>> {
        co_return co_await m_scope(getOpenedDialogsByManager());
    };
    co_return co_await m_scope(m_openedDialogs.get(fetch, std::move(deferred)));
}

QCoro::Task<QList<MessengerDialog>> MessengerAPIRepository::getOpenedDialogsByManager()
{
    log.d(this, QStringLiteral("getOpenedDialogsByManager"));
    const QString manager = managerId();
    co_return co_await m_scope(m_messenger->getOpenedDialogsByManager(manager));
}

QCoro::Task<> MessengerAPIRepository::updateCachedOpenedDialogs(QList<MessengerDialog> dialogs)
{
    log.d(this, QStringLiteral("updateCachedOpenedDialogs: openedDialogs:") + dialogsText(dialogs));
    // The list goes into the coroutine as an argument: a capture would live in the closure,
    // which the cache may drop before the coroutine has run.
    auto produce = [dialogs]() {
        return [](QList<MessengerDialog> offered) -> QCoro::Task<QList<MessengerDialog>> {
            co_return offered;
        }(dialogs);
    };
    co_await m_scope(m_openedDialogs.get(produce));
}

QCoro::Task<QString> MessengerAPIRepository::assignFreeDialogToManager()
{
    log.d(this, QStringLiteral("assignFreeDialogToManager"));
    const QString manager = managerId();
    co_return co_await m_scope(m_messenger->assignFreeDialogToManager(manager));
}

QCoro::Task<bool> MessengerAPIRepository::closeDialog(QString dialogId)
{
    log.d(this, QStringLiteral("closeDialog: dialogId:") + dialogId);
    const QString manager = managerId();
    // The argument order differs between provider calls: here the manager comes first, while
    // transferDialog() takes the dialogue first. Both are strings, so a swap would still compile.
    co_return co_await m_scope(m_messenger->closeDialog(manager, dialogId));
}

QCoro::Task<bool> MessengerAPIRepository::transferDialog(
    QString dialogId, QString message, qint64 projectId, QString toManagerId)
{
    log.d(this,
        QStringLiteral("transferDialog: dialogId:%1 projectId:%2 toManagerId:%3")
            .arg(dialogId)
            .arg(projectId)
            .arg(toManagerId));
    const QString manager = managerId();
    co_return co_await m_scope(
        m_messenger->transferDialog(dialogId, manager, message, projectId, toManagerId));
}

QCoro::Task<QString> MessengerAPIRepository::getExternalClientIdByDialogId(QString dialogId)
{
    log.d(this, QStringLiteral("getExternalClientIdByDialogId: dialogId:") + dialogId);
    // No manager id is needed here, so this works without a stored user.
    co_return co_await m_scope(m_messenger->getExternalClientIdByDialogId(dialogId));
}

QCoro::Task<> MessengerAPIRepository::initiateNewDialogByManager(QString externalClientId, QString text)
{
    log.d(this, QStringLiteral("initiateNewDialogByManager: externalClientId:") + externalClientId);
    const QString manager = managerId();
    const bool accepted
        = co_await m_scope(m_messenger->initiateNewDialogByManager(externalClientId, manager, text));
    // A refusal becomes an exception because the task carries no result, whereas closeDialog() or
    // sendMessage() hand their bool to the caller.
    if (!accepted)
        throw std::runtime_error("Failed to initiate dialog");
}

QCoro::Task<MessengerDialogChat> MessengerAPIRepository::getCachedMessages(
    QString dialogId, ChatCallback deferred, std::optional<QString> messageId)
{
    log.d(this, QStringLiteral("getCachedMessages: dialogId:") + dialogId);
    std::function<QCoro::Task<MessengerDialogChat>()> fetch
        = [this, dialogId, messageId]() { return getMessages(dialogId, messageId); };
    ChatCache &cache = chatCache(dialogId);
    // With nothing stored yet, the caller waits for the read and gets its result directly;
    // `deferred` is not called on this path.
    if (!cache.hasValue())
        co_return co_await m_scope(cache.get(fetch));
    // The stored chat at once; this caller's own read goes out now, also when another caller's
    // is still on its way (which may have left before what this caller expects to see).
    const MessengerDialogChat stored = *cache.cachedValue();
    // `stored` is a copy made before the refresh starts, so this caller gets the earlier chat even
    // if the refresh replaces the cached one right away.
    refreshChat(dialogId, std::move(fetch), std::move(deferred));
    co_return stored;
}

QCoro::Task<MessengerDialogChat> MessengerAPIRepository::getMessages(
    QString dialogId, std::optional<QString> messageId)
{
    log.d(this,
        QStringLiteral("getMessages: dialogId:%1 messageId:%2").arg(dialogId, messageId.value_or("null")));
    co_return co_await m_scope(m_messenger->getMessages(dialogId, messageId));
}

void MessengerAPIRepository::updateCachedMessages(const MessengerDialogChat &chat)
{
    log.d(this, QStringLiteral("updateCachedMessages: dialogId:") + chat.dialogId());
    ChatCache &cache = chatCache(chat.dialogId());
    // A new place is higher than any given out before, so put() accepts the page's chat, and
    // refreshes that are still running with lower places can no longer overwrite it.
    cache.put(chat, cache.next());
}

QCoro::Task<bool> MessengerAPIRepository::sendMessage(QString dialogId, QString text, QString dialogSessionId)
{
    // The log names the dialogue and session but leaves out the text of the message.
    log.d(this, QStringLiteral("sendMessage: dialogId:%1 dialogSessionId:%2").arg(dialogId, dialogSessionId));
    const QString manager = managerId();
    co_return co_await m_scope(m_messenger->sendMessage(manager, dialogId, text, dialogSessionId));
}

QCoro::Task<QString> MessengerAPIRepository::getMediaUploadUrl(QString dialogId)
{
    log.d(this, QStringLiteral("getMediaUploadUrl: dialogId:") + dialogId);
    const QString manager = managerId();
    co_return co_await m_scope(m_messenger->getMediaUploadUrl(manager, dialogId));
}

QCoro::Task<bool> MessengerAPIRepository::requestPhoneNumber(QString dialogId, QString text)
{
    log.d(this, QStringLiteral("requestPhoneNumber: dialogId:") + dialogId);
    const QString manager = managerId();
    co_return co_await m_scope(m_messenger->requestPhoneNumber(manager, dialogId, text));
}

QCoro::Task<bool> MessengerAPIRepository::requestContactDetails(QString dialogId)
{
    log.d(this, QStringLiteral("requestContactDetails: dialogId:") + dialogId);
    const QString manager = managerId();
    co_return co_await m_scope(m_messenger->requestContactDetails(manager, dialogId));
}

QCoro::Task<std::optional<QString>> MessengerAPIRepository::fillUpMessengerData(
    MessengerDialog dialog, QString phone, QString clientName)
{
    log.d(this, QStringLiteral("fillUpMessengerData: dialogId:") + dialog.id());
    // The whole user is needed here for its own id and staff id; a user without a manager id is
    // accepted.
    const User user = requireUser();
    // The dialogue's own name wins. If it is empty and clientName is "Anna", "Anna" is sent; if
    // both are empty, an empty name goes out.
    const QString fio = dialog.fio().isEmpty() ? clientName : dialog.fio();
    co_return co_await m_scope(m_messenger->fillUpMessengerData(fio, dialog.userName(), phone,
        dialog.integrationName(), user.id(), user.staffId(), dialog.googleClientId()));
}

QCoro::Task<DialogTemplateResponse> MessengerAPIRepository::getTemplates(qint64 projectId)
{
    log.d(this, QStringLiteral("getTemplates: projectId:%1").arg(projectId));
    const User user = requireUser();
    // A user without departments sends an empty list.
    QList<qint64> departments;
    for (const AccountDepartment &department : user.departments())
        departments << department.id();
    co_return co_await m_scope(m_messenger->getTemplates(projectId, user.userId(), departments));
}

QCoro::Task<QString> MessengerAPIRepository::initiateSmsDialog(
    qint64 projectId, QString from, QString to, QString text, QString transport)
{
    // The last three values are filled in by one arg() call, so a "%3" inside `from` is not taken
    // for a placeholder.
    log.d(this,
        QStringLiteral("initiateSmsDialog: projectId:%1 from:%2 to:%3 transport:%4")
            .arg(projectId)
            .arg(from, to, transport));
    const QString manager = managerId();
    co_return co_await m_scope(m_messenger->initiateSmsDialog(projectId, manager, from, to, text, transport));
}

QCoro::Task<QList<SMSMessengerNumber>> MessengerAPIRepository::getNumbersForSms(qint64 projectId)
{
    log.d(this, QStringLiteral("getNumbersForSms: projectId:%1").arg(projectId));
    const QString manager = managerId();
    co_return co_await m_scope(m_messenger->getNumbersForSms(projectId, manager));
}

QCoro::Task<QList<SMSMessengerIntegration>> MessengerAPIRepository::getActiveSMSIntegrations(qint64 projectId)
{
    log.d(this, QStringLiteral("getActiveSMSIntegrations: projectId:%1").arg(projectId));
    co_return co_await m_scope(m_messenger->getActiveSMSIntegrations(projectId));
}

QCoro::Task<> MessengerAPIRepository::dispose()
{
    log.d(this, QStringLiteral("dispose"));
    m_replies->clear();
    // Raised before the first wait below, so a chat read that finishes while the caches are being
    // disposed already sees the new generation.
    ++m_chatGeneration;
    co_await m_scope(m_dialogsWithoutManager.dispose());
    co_await m_scope(m_openedDialogs.dispose());
    // The map is emptied first so that a cache disposed here is not reached again.
    auto chats = std::move(m_chats);
    // A moved-from map has no guaranteed content, so it is cleared explicitly. The local `chats`
    // keeps the old caches alive through the waits below, while a call arriving meanwhile gets a
    // fresh cache in m_chats.
    m_chats.clear();
    for (auto &[id, cache] : chats)
        co_await m_scope(cache->dispose());
}

} // namespace qv
