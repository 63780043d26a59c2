// The dialogue chat's construction, loading, paging and live updates.

#include "bloc/messenger_dialog/messenger_dialog_chat_bloc.h"

#include "api/api_exception.h"
#include "models/crm/crm_call_data.h"
#include "repositories/media_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/outgoing_replies.h"
#include "repositories/user_repository.h"
#include "services/helpers/check_helper.h"
#include "services/helpers/str_helper.h"

#include <QScopeGuard>
#include <QSet>

#include <algorithm>

#include <stdexcept>

namespace qv {

// Throws std::invalid_argument when the user repository, the messenger repository or a signed-in
// user is missing, so the handlers use m_r.messenger and m_user unchecked; m_r.media may be null
// and is tested at each use here. The base reads `repositories.events` before the struct is moved
// into m_r, because bases are initialised before members.
MessengerDialogChatBloc::MessengerDialogChatBloc(QString dialogId, QString phone,
    MessengerIntegrations integration, MessengerDialogChatRepositories repositories, QObject *parent)
    : AbstractEventsBloc<MessengerDialogState>(repositories.events, MessengerDialogState::loading(), parent)
    , m_r(std::move(repositories))
    , m_id(std::move(dialogId))
    , m_phone(std::move(phone))
    , m_integration(integration)
{
    if (!m_r.users || !m_r.messenger)
        throw std::invalid_argument(
            "MessengerDialogChatBloc: the user and messenger repositories are required");
    const std::optional<User> user = m_r.users->getUser();
    if (!user)
        throw std::invalid_argument("MessengerDialogChatBloc: no user is signed in");
    // A copy taken once: the manager id and the CRM checks below keep using these values for as
    // long as the controller lives.
    m_user = *user;
    startListeners();
    registerHandlers();
    if (OutgoingReplies *replies = m_r.messenger->replies()) {
        // A reply of this dialogue that the service did not take, whichever page sent it.
        connect(replies, &OutgoingReplies::failed, this,
            [this](const QString &dialogId, const QString &, const QString &, const QString &reason) {
                if (dialogId == m_id)
                    handleMessageError(reason);
            });
        // A reply the service took changes what a reopened chat should show, so the dialogue as it
        // now stands is written back to the cache.
        connect(replies, &OutgoingReplies::delivered, this, [this](const QString &dialogId) {
            if (dialogId == m_id)
                keepInCache();
        });
    }
}

MessengerDialogChatBloc::~MessengerDialogChatBloc() = default;

void MessengerDialogChatBloc::registerHandlers()
{
    using B = MessengerDialogChatBloc;
    on<MessengerDialogStartEvent>(&B::onStart);
    on<MessengerDialogLoadEvent>(&B::onLoad);
    on<MessengerDialogUpdate>(&B::onUpdate);
    on<MessengerDialogLoadMoreEvent>(&B::onLoadMore);
    on<MessengerDialogOnDefferedDoneEvent>(&B::onDeferredDone);
    on<MessengerDialogChatServiceEvent>(&B::onChatService);
    on<MessengerDialogMediaUploadedEvent>(&B::onMediaUploaded);
    on<MessengerDialogNewMessageEvent>(&B::onNewMessage);
    on<MessengerDialogCrmDataEvent>(&B::onCrmDataEvent);
    on<MessengerDialogUpdateCrmDataEvent>(&B::onUpdateCrmData);
    on<MessengerDialogSendTextMessageEvent>(&B::onSendText);
    on<MessengerDialogSendMediaMessageEvent>(&B::onSendMedia);
    on<MessengerDialogRequestPhoneNumberEvent>(&B::onRequestPhoneNumber);
    on<MessengerDialogCreateEntityInCRMEvent>(&B::onCreateEntityInCrm);
    on<MessengerDialogRequestContactDetailsEvent>(&B::onRequestContactDetails);
    on<MessengerDialogDownloadFileEvent>(&B::onDownloadFile);
    on<MessengerDialogCancelDownloadEvent>(&B::onCancelDownload);
    on<MessengerDialogCancelUploadEvent>([](MessengerDialogCancelUploadEvent, Out) {});
    on<MessengerDialogFilesAddedEvent>(&B::onFilesAdded);
    on<MessengerDialogMediaPopupClosedEvent>(&B::onMediaPopupClosed);
    on<MessengerDialogFileRemovedEvent>(&B::onFileRemoved);
    on<MessengerDialogEnableCellularDownloadEvent>(&B::onEnableCellularDownload);
    on<MessengerDialogLoadTemplatesEvent>(&B::onLoadTemplates);
    on<MessengerDialogUseTemplatesEvent>(&B::onUseTemplates);
}

// Throws when the signed-in user has no manager id or an empty one. Callers run it inside their
// try blocks: starting and loading turn the failure into the error state, while a late copy only
// logs it.
ChatUser MessengerDialogChatBloc::managerUser() const
{
    if (!m_user.veskId() || m_user.veskId()->isEmpty())
        throw std::runtime_error("The user has no messenger manager id");
    return ChatUser { *m_user.veskId(), {}, {}, {} };
}

// The client is identified by the dialogue's id, not by an id of their own. The chat list gets
// this record once, at the start, with the name the first reading had.
ChatUser MessengerDialogChatBloc::clientUser(const MessengerDialogChat &chat) const
{
    return ChatUser { m_id, chat.clientName(), {}, {} };
}

// Replaces the whole state with the error and also raises it as an alert. The alert is left out
// once the controller is closed.
void MessengerDialogChatBloc::reportFailure(std::exception_ptr failure, Out &out)
{
    const QString text = exceptionText(failure);
    out(MessengerDialogState::error(text));
    if (!isClosed())
        Q_EMIT snackBar(text, MessengerDialogState::SnackBarType::alert);
}

namespace {

/// Whether `message` is a chat page's copy of a text of the agent's (its token is its own id)
/// that `messages` hold in the service's copy (which carries that token).
bool isSentCopyIn(
    const MessengerDialogChatMessage &message, const QList<MessengerDialogChatMessage> &messages)
{
    // A page's own copy carries its id as its token: id "t1", token "t1". The service's copy has
    // an id of its own and the same token: id "900", token "t1". An empty token ends the test
    // here, so messages without one are not taken for sent copies.
    if (message.direction() != MessengerDialogChatMessageDirection::fromManager
        || message.dialogSessionId().isEmpty() || message.dialogSessionId() != message.id())
        return false;
    return std::any_of(messages.cbegin(), messages.cend(), [&](const MessengerDialogChatMessage &m) {
        // The ids must differ, or a page's copy that is itself in `messages` would count as its
        // own counterpart.
        return m.direction() == MessengerDialogChatMessageDirection::fromManager && m.id() != message.id()
            && m.dialogSessionId() == message.id();
    });
}

} // namespace

// Joins a fresh reading with what the chat already shows, so that a message which arrived while
// the reading was under way stays. With [n2, n1, a, b] shown and [a, b, c] read, the first shown
// id the reading knows is `a` at index 2, so n2 and n1 go in front and the result is [n2, n1, a,
// b, c]. Everything from `a` on comes from the reading.
MessengerDialogChat MessengerDialogChatBloc::withShown(const MessengerDialogChat &read) const
{
    QList<MessengerDialogChatMessage> messages = read.messages();
    if (state().isLoaded() && !messages.isEmpty()) {
        const QList<MessengerDialogChatMessage> &current = state().dialog.messages();
        QSet<QString> ids;
        ids.reserve(messages.size());
        for (const MessengerDialogChatMessage &m : std::as_const(messages))
            ids.insert(m.id());
        qsizetype known = 0;
        while (known < current.size() && !ids.contains(current.at(known).id()))
            ++known;
        // Shown messages in front of the newest one the read knows are newer than the read,
        // except the agent's texts that the read holds in the service's copy.
        if (known > 0 && known < current.size()) {
            QList<MessengerDialogChatMessage> newer;
            for (qsizetype i = 0; i < known; ++i) {
                const MessengerDialogChatMessage &shown = current.at(i);
                // This page's own texts are skipped because withOwnTexts() below puts back those
                // still waiting; keeping them here as well would show them twice. The second test
                // covers copies another page made, which can reach this one through the cache that
                // keepInCache() writes.
                if ((m_chatListService && m_chatListService->isOwnCopy(shown.id()))
                    || isSentCopyIn(shown, messages))
                    continue;
                newer.append(shown);
            }
            messages = newer + messages;
        }
    }
    // Also runs when nothing was loaded or the reading is empty, so a text on its way stays in the
    // chat in those cases too.
    if (m_chatListService)
        messages = m_chatListService->withOwnTexts(std::move(messages));
    return read.copyWith({}, {}, messages);
}

// Does nothing unless a dialogue is loaded, so a loading or error state does not overwrite the
// cached messages.
void MessengerDialogChatBloc::keepInCache()
{
    if (isClosed() || !state().isLoaded())
        return;
    m_r.messenger->updateCachedMessages(state().dialog);
}

// The repository may call back with a later copy of the dialogue after the handler that asked for
// it has ended. The copy is queued as an event, so it gets an `Out` of its own to publish through;
// after closing it is dropped.
void MessengerDialogChatBloc::deferredDone(const MessengerDialogChat &chat)
{
    if (!isClosed())
        add(MessengerDialogOnDefferedDoneEvent { chat });
}

QCoro::Task<> MessengerDialogChatBloc::onStart(MessengerDialogStartEvent, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogStartEvent"));
    // The controller can be destroyed while the reading is awaited. `self` then becomes null, and
    // it has to be tested before any member is touched, in the catch block too, since the await
    // may also end by throwing. The other handlers that await follow the same rule.
    QPointer<MessengerDialogChatBloc> self(this);
    try {
        MessengerAPIRepository::ChatCallback late = [self](const MessengerDialogChat &chat) {
            if (self)
                self->deferredDone(chat);
        };
        const MessengerDialogChat chat = co_await m_r.messenger->getCachedMessages(m_id, late);
        if (!self || out.isDone())
            co_return;
        const ChatUser manager = managerUser();
        // The loaded state goes out before the list is followed: the listener set up in
        // onChatService() ignores lists that come while the state is not loaded.
        out(MessengerDialogState::loaded(chat, manager));
        if (m_chatListService) {
            log.w(this, QStringLiteral("_onMessengerDialogStartEvent: the chat list already exists"));
        } else {
            // The list is made only here, after a first successful reading, because it needs the
            // client's name from it. A load event handled before that finds no list and ends in
            // the error state.
            m_chatListService = std::make_unique<ChatListService>(
                clientUser(chat), m_id, manager, m_r.media, m_r.messenger, m_r.mediaStorage);
        }
        m_chatListService->requestChat(chat.messages());
        add(MessengerDialogUpdateCrmDataEvent { chat, std::nullopt });
        // Queued after requestChat(); if a list has been published by then, the new listener
        // receives it at once, so the order loses nothing.
        add(MessengerDialogChatServiceEvent {});
    } catch (...) {
        if (!self || out.isDone())
            co_return;
        log.e(this, QStringLiteral("_onMessengerDialogStartEvent"),
            LogError::withStack(std::current_exception()));
        reportFailure(std::current_exception(), out);
    }
}

QCoro::Task<> MessengerDialogChatBloc::onChatService(MessengerDialogChatServiceEvent, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogChatServiceEvent"));
    // A second listener would set the state twice for each published list, so the flag lets only
    // one be connected.
    if (m_chatServiceFollowed || !m_chatListService) {
        log.w(this, QStringLiteral("!!! _onMessengerDialogStartEvent: Unexpected second call"));
        co_return;
    }
    m_chatServiceFollowed = true;
    // Follows the list for the controller's life, after this handler's run has ended: the
    // states are published directly.
    QPointer<MessengerDialogChatBloc> self(this);
    m_chatListService->listen(this, [self](const ChatMessageList &messages) {
        if (!self || self->isClosed() || !self->state().isLoaded())
            return;
        // Only the shown list is replaced in a copy of the current state; the dialogue and the
        // other fields stay as the handlers left them.
        MessengerDialogState next = self->state();
        next.chatMessages = messages;
        self->setState(std::move(next));
    });
    if (out.isDone())
        co_return;
}

QCoro::Task<> MessengerDialogChatBloc::onLoad(MessengerDialogLoadEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogLoadEvent"));
    // Showing the loading state drops the loaded one, so withShown() has no shown messages to join
    // and adds only the page's own waiting texts. Without `isLoading` the chat stays on screen
    // during the reading and its newer messages are kept.
    if (event.isLoading)
        out(MessengerDialogState::loading());
    QPointer<MessengerDialogChatBloc> self(this);
    try {
        MessengerAPIRepository::ChatCallback late = [self](const MessengerDialogChat &chat) {
            if (self)
                self->deferredDone(chat);
        };
        MessengerDialogChat chat = co_await m_r.messenger->getCachedMessages(m_id, late);
        if (!self || out.isDone())
            co_return;
        // Thrown inside the try block on purpose: the catch below logs it and shows it as the
        // error state.
        if (!m_chatListService)
            throw std::runtime_error("The chat is not started");
        chat = withShown(chat);
        if (state().isLoaded()) {
            // Changing a copy of the state keeps what else it holds, such as whether templates are
            // in use; MessengerDialogState::loaded() would start afresh.
            MessengerDialogState next = state();
            next.dialog = chat;
            out(std::move(next));
        } else {
            out(MessengerDialogState::loaded(chat, managerUser()));
        }
        m_chatListService->requestChat(chat.messages());
        // A phone number that came with the event travels on to the CRM step; the start and the
        // late copy pass none.
        add(MessengerDialogUpdateCrmDataEvent { chat, event.phone });
    } catch (...) {
        if (!self || out.isDone())
            co_return;
        log.e(this, QStringLiteral("_onMessengerDialogLoadEvent"),
            LogError::withStack(std::current_exception()));
        reportFailure(std::current_exception(), out);
    }
}

// Applies the later copy from the repository. Messages may have arrived since the first one was
// shown, so it goes through withShown() too. Nothing is awaited, so `self` is not needed. A
// failure is only logged and the chat keeps what it shows.
QCoro::Task<> MessengerDialogChatBloc::onDeferredDone(MessengerDialogOnDefferedDoneEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogOnDefferedDoneEvent"));
    try {
        const MessengerDialogChat chat = withShown(event.chat);
        if (state().isLoaded()) {
            MessengerDialogState next = state();
            next.dialog = chat;
            out(std::move(next));
        } else {
            out(MessengerDialogState::loaded(chat, managerUser()));
        }
        if (m_chatListService)
            m_chatListService->requestChat(chat.messages());
        add(MessengerDialogUpdateCrmDataEvent { chat, std::nullopt });
    } catch (...) {
        log.e(this, QStringLiteral("_onMessengerDialogOnDefferedDoneEvent"),
            LogError::withStack(std::current_exception()));
    }
    co_return;
}

// Reads the dialogue again and publishes only when its newest message differs from the one shown.
// It does nothing before the chat is loaded, and checks that again after the await, since the
// state may have changed meanwhile.
QCoro::Task<> MessengerDialogChatBloc::onUpdate(MessengerDialogUpdate, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogUpdate"));
    if (!state().isLoaded())
        co_return;
    QPointer<MessengerDialogChatBloc> self(this);
    try {
        MessengerAPIRepository::ChatCallback late = [self](const MessengerDialogChat &chat) {
            if (self)
                self->deferredDone(chat);
        };
        const MessengerDialogChat fetched = co_await m_r.messenger->getCachedMessages(m_id, late);
        if (!self || out.isDone() || !state().isLoaded())
            co_return;
        const QList<MessengerDialogChatMessage> current = state().dialog.messages();
        // The waiting texts are put in front before the comparison; otherwise a text just sent,
        // shown first but not yet in the reading, would look like a difference.
        const QList<MessengerDialogChatMessage> incoming
            = m_chatListService ? m_chatListService->withOwnTexts(fetched.messages()) : fetched.messages();
        // Only the newest messages are compared, by value and not by id alone, so a changed newest
        // message counts as new. Two empty lists count as the same.
        const bool same = (current.isEmpty() && incoming.isEmpty())
            || (!current.isEmpty() && !incoming.isEmpty() && current.first() == incoming.first());
        if (same) {
            log.d(this, QStringLiteral("_onMessengerDialogUpdate: No new messages"));
            co_return;
        }
        log.d(this, QStringLiteral("_onMessengerDialogUpdate: New messages"));
        qsizetype k = -1;
        if (!current.isEmpty()) {
            for (qsizetype i = 0; i < incoming.size(); ++i) {
                if (incoming[i].id() == current.first().id()) {
                    k = i;
                    break;
                }
            }
        }
        MessengerDialogState next = state();
        // -1 means the newest shown message is not in the reading, or nothing was shown; 0 means
        // it is still the newest but its content changed. In both cases the reading replaces the
        // list.
        if (k <= 0) {
            next.dialog = fetched.copyWith({}, {}, incoming);
            out(std::move(next));
            if (m_chatListService)
                m_chatListService->requestChat(incoming);
        } else {
            // Only the messages in front of the newest shown one are added, which keeps the older
            // pages already loaded. With [c, b, a] shown and [e, d, c, b] read, k is 2 and the
            // result is [e, d, c, b, a].
            QList<MessengerDialogChatMessage> merged = incoming.mid(0, k);
            merged.append(current);
            next.dialog = fetched.copyWith({}, {}, merged);
            out(std::move(next));
            if (m_chatListService)
                m_chatListService->requestChat(merged);
        }
    } catch (...) {
        if (!self || out.isDone())
            co_return;
        log.e(
            this, QStringLiteral("_onMessengerDialogUpdate"), LogError::withStack(std::current_exception()));
        out(MessengerDialogState::error(exceptionText(std::current_exception())));
    }
}

QCoro::Task<> MessengerDialogChatBloc::onLoadMore(MessengerDialogLoadMoreEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogLoadMoreEvent"));
    QPointer<MessengerDialogChatBloc> self(this);
    // Runs the completer on each way out: not loaded, finished, failed, or the controller gone.
    // Without it loadOlder() would stay blocked by its flag. It uses only the event, which lives
    // in the coroutine's frame, so it works after the controller is destroyed.
    auto complete = qScopeGuard([&event] {
        if (event.completer)
            event.completer();
    });
    if (!state().isLoaded())
        co_return;
    try {
        const MessengerDialogChat page = co_await m_r.messenger->getMessages(m_id, event.id);
        if (!self || out.isDone())
            co_return;
        if (state().isLoaded()) {
            // Taken from the state after the await, so messages that arrived while the page was
            // loading are kept in front.
            QList<MessengerDialogChatMessage> messages = state().dialog.messages();
            messages.append(page.messages());
            MessengerDialogState next = state();
            next.dialog = page.copyWith({}, {}, messages);
            out(std::move(next));
            // Only the new page is handed over; the list adds it behind what it has already
            // converted.
            if (m_chatListService)
                m_chatListService->addHistoryChatMessages(page.messages());
        }
    } catch (...) {
        if (!self || out.isDone())
            co_return;
        log.e(this, QStringLiteral("_onMessengerDialogLoadMoreEvent"),
            LogError::withStack(std::current_exception()));
        reportFailure(std::current_exception(), out);
    }
}

// Asks for one page at a time: the flag stops a second request for the same messages while the
// first runs. Nothing is asked when the state says the last messages are reached, or when there is
// no message to page from.
void MessengerDialogChatBloc::loadOlder()
{
    const MessengerDialogState &s = state();
    if (m_loadingOlder || !s.isLoaded() || s.isLastMessages() || s.dialog.messages().isEmpty())
        return;
    // Set before the event is added, so that a run which ends quickly clears the flag after it was
    // set and not before.
    m_loadingOlder = true;
    Q_EMIT isLoadingOlderChanged();
    QPointer<MessengerDialogChatBloc> self(this);
    // The list is newest first, so its last message is the oldest, and its id tells the repository
    // where the next page begins.
    add(MessengerDialogLoadMoreEvent { s.dialog.messages().last().id(), [self] {
                                          if (!self)
                                              return;
                                          self->m_loadingOlder = false;
                                          Q_EMIT self->isLoadingOlderChanged();
                                      } });
}

// Adds one live message in front of the chat, unless it is the page's own text, an id already
// shown, or a message whose last media item is already stored. A failure is only logged, so the
// chat stays as it was.
QCoro::Task<> MessengerDialogChatBloc::onNewMessage(MessengerDialogNewMessageEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogNewMessageEvent"));
    if (!state().isLoaded() || event.chat.lastMessages().isEmpty())
        co_return;
    const MessengerDialogChatMessage message = event.chat.lastMessages().last();
    if (m_chatListService && m_chatListService->isOwnReply(message)) {
        // Shown already: the list keeps its copy until a reading of the dialogue shows the
        // service's. One thought not sent (its connection lost after it went out) had arrived
        // after all: the service's copy takes the place of its failed row.
        OutgoingReplies *replies = m_r.messenger->replies();
        // Without replies, or when no unsent reply matched, the shown copy is enough and the
        // message is dropped. Otherwise it goes on below and is added like any other.
        if (!replies || !replies->reconcile(m_id, { message })) {
            log.d(this, QStringLiteral("_onMessengerDialogNewMessageEvent: the page's own message"));
            co_return;
        }
    }
    // A message the chat already shows (the same id, delivered twice) is not added again.
    for (const MessengerDialogChatMessage &shown : state().dialog.messages()) {
        if (shown.id() == message.id())
            co_return;
    }
    QPointer<MessengerDialogChatBloc> self(this);
    try {
        if (message.media() && !message.media()->isEmpty() && m_r.media) {
            // A stored entity for the last media item ends the handling here, and the message is
            // not added.
            const auto stored = co_await m_r.media->getMediaEntityById(message.media()->last().id());
            if (!self || out.isDone())
                co_return;
            if (stored)
                co_return;
        }
        // The media lookup may have suspended the handler, and a load may have replaced the state
        // since the first check.
        if (!state().isLoaded())
            co_return;
        // One list of the dialogue's messages, held by the state and by the chat list alike,
        // and one state with the message in both forms.
        QList<MessengerDialogChatMessage> messages = state().dialog.messages();
        messages.prepend(message);
        MessengerDialogState next = state();
        next.dialog = next.dialog.copyWith({}, {}, messages);
        // onReceiveNewMessage() returns the list without publishing it, so it has to be put into
        // this state; otherwise the message would be in the dialogue but not on screen.
        if (m_chatListService)
            next.chatMessages = m_chatListService->onReceiveNewMessage(std::move(messages));
        out(std::move(next));
        // The chat opened again shows what it showed when it was left, before the service's
        // fresh copy comes.
        keepInCache();
    } catch (...) {
        if (self)
            log.e(this, QStringLiteral("_onMessengerDialogNewMessageEvent"),
                LogError::withStack(std::current_exception()));
    }
}

// Messages may have been missed while offline, so the dialogue is compared with a new reading once
// the connection is back.
void MessengerDialogChatBloc::onInternetOnline()
{
    AbstractEventsBloc<MessengerDialogState>::onInternetOnline();
    add(MessengerDialogUpdate {});
}

void MessengerDialogChatBloc::onResumedLifecycle()
{
    AbstractEventsBloc<MessengerDialogState>::onResumedLifecycle();
}

void MessengerDialogChatBloc::onChatMessage(MessengerWSSDialogChat chat)
{
    if (!state().isLoaded())
        return;
    if (state().isUsingTemplates)
        add(MessengerDialogUseTemplatesEvent { false });
    if (chat.dialogId() == m_id)
        add(MessengerDialogNewMessageEvent { chat });
}

// Used only with a CRM integration and a loaded chat. The data names a caller and no dialogue, so
// it is matched by phone number. Data without entities adds no event, and data that cannot be
// parsed is only logged.
void MessengerDialogChatBloc::onCrmData(QString caller, Json data)
{
    if (!m_user.crmIntegrationExists() || !state().isLoaded())
        return;
    if (!StrHelper::comparePhoneNumbers(state().dialog.phone(), caller)) {
        log.d(this,
            QStringLiteral("onCrmData: number don't match: %1 != %2").arg(state().dialog.phone(), caller));
        return;
    }
    try {
        const CRMCallData crm = CRMCallData::fromJson(data);
        const auto entities = CRMEntity::listFromCRMCallData(crm);
        if (entities && !entities->isEmpty())
            add(MessengerDialogCrmDataEvent { *entities, crm.getClientName() });
    } catch (...) {
        log.e(this, QStringLiteral("onCrmData"), LogError::withStack(std::current_exception()));
    }
}

void MessengerDialogChatBloc::onReceivedPhoneNumber(QString dialogId, QString phone)
{
    if (dialogId != m_id) {
        log.d(this, QStringLiteral("onReceivedPhoneNumber dialogId don't match"));
        return;
    }
    // Only a loaded chat without a CRM integration gets the number passed along, in a load that
    // leaves the chat on screen; in the other cases the dialogue is loaded with the event's
    // defaults.
    if (!state().isLoaded() || m_user.crmIntegrationExists())
        add(MessengerDialogLoadEvent {});
    else
        add(MessengerDialogLoadEvent { false, phone });
}

// Follows the same choice as onReceivedPhoneNumber(), but the number is optional here and must
// also pass the validity check; a missing or invalid one leads to the load with the event's
// defaults.
void MessengerDialogChatBloc::onReceivedClientData(QString dialogId, std::optional<QString> clientPhoneNumber)
{
    if (dialogId != m_id)
        return;
    if (state().isLoaded() && !m_user.crmIntegrationExists() && clientPhoneNumber
        && checkNumberIsValid(*clientPhoneNumber))
        add(MessengerDialogLoadEvent { false, clientPhoneNumber });
    else
        add(MessengerDialogLoadEvent {});
}

void MessengerDialogChatBloc::onChatMediaUploaded(MessengerWSSMediaUploaded uploaded)
{
    log.d(this, QStringLiteral("onChatMediaUploaded"));
    add(MessengerDialogMediaUploadedEvent { uploaded });
}

void MessengerDialogChatBloc::onChatMediaMessageError(MessengerWSSMediaError error)
{
    log.d(this, QStringLiteral("onChatMediaMessageError"));
    // The event carries no message to mark here; the dialogue is read again instead. Errors of
    // other dialogues are ignored.
    if (error.dialogId() == m_id)
        add(MessengerDialogLoadEvent {});
}

QCoro::Task<> MessengerDialogChatBloc::close()
{
    log.d(this, QStringLiteral("close"));
    // The list is disposed first, which ends its listener, so it does not publish into the state
    // while the base class is closing.
    if (m_chatListService)
        m_chatListService->dispose();
    if (m_r.media)
        m_r.media->clearMediaCache();
    co_await AbstractEventsBloc<MessengerDialogState>::close();
}

} // namespace qv
