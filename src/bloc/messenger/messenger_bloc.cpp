/*
 * Keeps the agent's dialogue list and the number of waiting dialogues in step with the service.
 * Page actions, deep links and core events become events of this class; news from the core mostly
 * goes through requestLoad into onLoad, which fills in what the news lacks from the repository.
 * The id of the open chat is held by the core and decides which unread counters show as zero.
 * Handlers that change the list also offer it to the repository's cache. After a co_await the
 * object may be gone, so the code checks a QPointer before it touches members.
 */
#include "bloc/messenger/messenger_bloc.h"

#include "api/api_exception.h"
#include "bloc/bloc/snack_bar_request.h"
#include "bloc/bloc/state_follow.h"
#include "bloc/core/core_bloc.h"
#include "bloc/core/core_channels.h"
#include "data_providers/api_data_providers/messenger_api_data_provider.h"
#include "env/env.h"
#include "models/messenger/messenger_pop_action.h"
#include "repositories/media_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/outgoing_replies.h"
#include "repositories/user_repository.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>

#include <stdexcept>

namespace qv {

namespace {

// Rethrows to learn the type. ApiException is tested first to get its own message, and the last
// branch covers throws that are not std::exception.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Returns the list with the unread counter of the given dialogue at zero; order and length stay
// the same, and an unknown id changes nothing.
QList<MessengerDialog> withoutUnread(QList<MessengerDialog> dialogs, const QString &dialogId)
{
    // Looked up first: writing through the list would copy all of it even when the dialogue
    // is not there.
    for (qsizetype i = 0; i < dialogs.size(); ++i) {
        if (dialogs.at(i).id() == dialogId)
            dialogs[i] = dialogs.at(i).copyWith(0);
    }
    return dialogs;
}

} // namespace

MessengerBloc::MessengerBloc(UserRepository *users, MessengerAPIRepository *messenger, MediaRepository *media,
    EventsRepository *events, CoreBloc *core, QObject *parent)
    : AbstractEventsBloc<MessengerState>(events, MessengerState::loading(), parent)
    , m_messenger(messenger)
    , m_media(media)
    , m_core(core)
{
    // These two are required. The media repository and the core may be null, and the code that
    // uses them checks for that.
    if (!users || !messenger)
        throw std::invalid_argument("MessengerBloc: the user and messenger repositories are required");
    m_user = users->getUser();
    // Handlers read m_user without a check later on, so construction must fail when nobody is
    // signed in.
    if (!m_user)
        throw std::invalid_argument("MessengerBloc: no user is signed in");
    // A missing id and an empty one count the same: onLoad then publishes the noVeskId state
    // instead of fetching.
    m_isVeskActivated = m_user->veskId() && !m_user->veskId()->isEmpty();
    startListeners();
    registerHandlers();
    // Runs on entering the error state. The request carries a check that turns false once this
    // object is gone or has left that state, so an outdated alert can be recognised.
    onEntering(
        this, [](const MessengerState &s) { return s.status == MessengerState::Status::error; },
        [this](const MessengerState &s) {
            SnackBarRequest request = SnackBarRequest::alert(s.message);
            request.stillWanted = [self = QPointer<MessengerBloc>(this)] {
                return self && self->state().status == MessengerState::Status::error;
            };
            present(QVariant::fromValue(request));
        });
    // One timer serves all takes: onGetFreeDialog starts it, and a successful load, a failed take
    // or close() stops it.
    m_takeBound = new QTimer(this);
    m_takeBound->setSingleShot(true);
    m_takeBound->setInterval(takeDialogBound);
    connect(m_takeBound, &QTimer::timeout, this, [this] {
        // Zero means that no take is waiting. The take's number travels with the event so that the
        // handler can recognise an outdated one.
        if (!isClosed() && m_take != 0)
            add(MessengerTakeDialogTimedOutEvent { m_take, m_takeAnswered });
    });
    // The connection is stored so that close() can cut it before the object is destroyed.
    if (m_core && m_core->coreEventStream()) {
        m_coreSubscription = connect(m_core->coreEventStream(), &CoreEventStream::message, this,
            [this](const CoreEvent &event) { followCore(event); });
    }
    if (OutgoingReplies *replies = m_messenger->replies()) {
        connect(replies, &OutgoingReplies::failed, this,
            [this](const QString &dialogId) { onReplyFailed(dialogId); });
    }
}

void MessengerBloc::onReplyFailed(const QString &dialogId)
{
    if (isClosed())
        return;
    // The chat in front says so itself.
    if (m_core && m_core->openedDialogId() == dialogId)
        return;
    // The dialogue's name is known just while the list is loaded and contains it; otherwise the
    // signal carries an empty name.
    const std::optional<MessengerDialog> dialog
        = state().isLoaded() ? findDialogById(state().openedDialogs, dialogId) : std::nullopt;
    log.w(this, QStringLiteral("a reply was not sent: dialogId:") + dialogId);
    Q_EMIT replyNotSent(dialogId, dialog ? dialog->dialogName() : QString());
}

MessengerBloc::~MessengerBloc()
{
    QObject::disconnect(m_coreSubscription);
}

// Binds the events to their handlers. With droppable, an event that arrives while its handler
// still runs is discarded, which suits repeated clicks; loads that must not get lost go through
// requestLoad instead of a plain add.
void MessengerBloc::registerHandlers()
{
    using T = EventTransformer;
    on<MessengerLoadEvent>(&MessengerBloc::onLoad, T::droppable);
    on<MessengerGetFreeDialogEvent>(&MessengerBloc::onGetFreeDialog, T::droppable);
    on<MessengerOpenDialogChatEvent>(&MessengerBloc::onOpenDialogChat, T::droppable);
    on<MessengerRemoveDialogHandlerEvent>(&MessengerBloc::onRemoveDialogHandler, T::droppable);
    on<MessengerTransferDialogEvent>(&MessengerBloc::onTransferDialog, T::droppable);
    on<MessengerCloseDialogEvent>(&MessengerBloc::onCloseDialog, T::droppable);
    on<MessengerNoVeskIdEvent>(
        [this](MessengerNoVeskIdEvent event, Out out) {
            log.d(this, QStringLiteral("_onMessengerNoVeskIdEvent"));
            out(MessengerState::noVeskId(event.projectId));
        },
        T::droppable);
    onRelayed<MessengerOpenDialogFromDeepLinkEvent>(&MessengerBloc::onOpenDialogFromDeepLink, T::droppable);
    on<MessengerCreateDialogFromDeepLinkWithTextEvent>(
        &MessengerBloc::onCreateDialogFromDeepLinkWithText, T::droppable);
    on<MessengerDeferredUpdateDialogsWithoutManager>(
        [this](MessengerDeferredUpdateDialogsWithoutManager event, Out out) {
            log.d(this, QStringLiteral("_onMessengerDeferredUpdateDialogsWithoutManager"));
            // A late value from the repository refreshes a loaded list; it must not turn a loading
            // or error state into something else.
            if (state().isLoaded())
                out(state().copyWith(event.dialogsWithoutManager));
        });
    on<MessengerDeferredUpdateOpenedDialogs>([this](MessengerDeferredUpdateOpenedDialogs event, Out out) {
        log.d(this, QStringLiteral("_onMessengerDeferredUpdateOpenedDialogs"));
        if (state().isLoaded())
            out(state().copyWith({}, event.openedDialogs));
    });
    on<MessengerExitDialogChatEvent>(&MessengerBloc::onExitDialogChat);
    onRelayed<MessengerUpdateDialogsWithoutManagerEvent>(
        [this](MessengerUpdateDialogsWithoutManagerEvent event, Out out) {
            log.d(this, QStringLiteral("_onMessengerUpdateDialogsWithoutManagerEvent"));
            if (!state().isLoaded()) {
                log.d(this, QStringLiteral("onIf: skip due to state need:loaded"));
                return;
            }
            out(state().copyWith(event.dialogsWithoutManager));
        },
        T::droppable);
    onRelayed<MessengerGetFreeDialogWSSEvent>([this](MessengerGetFreeDialogWSSEvent event, Out) {
        log.d(this, QStringLiteral("_onMessengerGetFreeDialogWSSEvent"));
        // The lists that came with the news go along in the load event, so onLoad does not fetch
        // them again.
        requestLoad(MessengerLoadEvent { event.openedDialogs, event.dialogsWithoutManager });
    });
    onRelayed<MessengerCloseDialogWSSEvent>([this](MessengerCloseDialogWSSEvent event, Out) {
        log.d(this, QStringLiteral("_onMessengerCloseDialogWSSEvent"));
        requestLoad(MessengerLoadEvent { event.openedDialogs, event.dialogsWithoutManager });
    });
    onRelayed<MessengerDialogAutoClosedWSSEvent>(&MessengerBloc::onDialogAutoClosedWSS);
    onRelayed<MessengerChatMessageWSSEvent>([this](MessengerChatMessageWSSEvent event, Out) {
        log.d(this, QStringLiteral("_onMessengerChatMessageWSSEvent"));
        const QString open = m_core ? m_core->openedDialogId() : QString();
        // Remembers that a customer's message arrived in the chat on screen. onExitDialogChat uses
        // this to decide whether the service still has to learn that it was read.
        if (!open.isEmpty() && event.chatDialogId == open && event.fromClient)
            m_seenInOpenChat = open;
        // The service counts the message as unread even when the agent is looking at the chat, so
        // the open dialogue is set to zero before the list is shown.
        QList<MessengerDialog> dialogs
            = open.isEmpty() ? event.openedDialogs : withoutUnread(event.openedDialogs, open);
        requestLoad(MessengerLoadEvent { std::move(dialogs), event.dialogsWithoutManager });
    });
    onRelayed<MessengerDialogCounterClearedWSSEvent>(&MessengerBloc::onDialogCounterClearedWSS);
    on<MessengerTakeDialogTimedOutEvent>(&MessengerBloc::onTakeDialogTimedOut);
}

// Finds the relay by the type of the value that the variant holds at the moment. Core events
// without an entry are ignored.
void MessengerBloc::followCore(const CoreEvent &event)
{
    if (isClosed())
        return;
    const auto relay
        = m_relays.find(std::visit([](const auto &e) { return std::type_index(typeid(e)); }, event));
    if (relay != m_relays.end())
        relay->second(event);
}

// Leaving the chat is reported first, whatever the result. A result without an action ends there;
// otherwise the dialogue is transferred if the action says so, and closed if not.
void MessengerBloc::chatClosed(const QString &dialogId, const QVariant &result)
{
    add(MessengerExitDialogChatEvent {});
    const std::optional<MessengerPopAction> action = messengerPopActionFromVariant(result);
    if (!action)
        return;
    if (const auto *transfer = std::get_if<TransferDialog>(&*action))
        transferDialog(dialogId, transfer->toManagerId, transfer->message);
    else
        closeDialog(dialogId);
}

// Answers at once from the loaded list. When the list is not loaded or lacks the dialogue, a load
// is started and an empty item returned, without waiting for that load.
MessengerDialogItem MessengerBloc::linkedDialog(const QString &dialogId)
{
    log.d(this, QStringLiteral("_handleOpenDialogFromDeepLink: dialogId=") + dialogId);
    if (!state().isLoaded()) {
        log.d(this,
            QStringLiteral(
                "_handleOpenDialogFromDeepLink: State is not MessengerLoadedState, loading messenger"));
        requestLoad(MessengerLoadEvent {});
        return {};
    }
    if (auto dialog = findDialogById(state().openedDialogs, dialogId)) {
        log.d(this, QStringLiteral("_handleOpenDialogFromDeepLink: Opening dialog ") + dialogId);
        return MessengerDialogItem { *dialog };
    }
    log.w(this, QStringLiteral("_handleOpenDialogFromDeepLink: Dialog not found, reloading messenger"));
    requestLoad(MessengerLoadEvent {});
    return {};
}

// Appends the project id to the configured start of the link, so project 42 ends in "42". The
// channel name must match exactly; an unknown one gives an empty string.
QString MessengerBloc::integrationLink(const QString &channel) const
{
    const QString project = QString::number(m_user ? m_user->id() : 0);
    if (channel == u"telegram")
        return Env::telegramIntegration() + project;
    if (channel == u"viber")
        return Env::viberIntegration() + project;
    if (channel == u"messenger")
        return Env::messengerIntegration() + project;
    return {};
}

// Entry point for loads that must not be dropped. If news A, a plain reload and news B arrive
// during one load, A is kept, the reload is ignored and B then replaces A, so one further load
// with B follows.
void MessengerBloc::requestLoad(MessengerLoadEvent event)
{
    if (isClosed())
        return;
    if (m_loadRunning) {
        // The running load may have read the service before this news: load again after it.
        // Newer news replaces older news; a plain reload is kept only when nothing newer waits.
        if (event.carriesNews() || !m_pendingLoad)
            m_pendingLoad = std::move(event);
        log.d(this, QStringLiteral("requestLoad: kept for after the running load"));
        return;
    }
    add(std::move(event));
}

// Fetches the parts that the event did not bring, publishes the loaded list and then starts what
// had to wait. Other code should ask for a load through requestLoad, since an event added during a
// run is dropped.
QCoro::Task<> MessengerBloc::onLoad(MessengerLoadEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerLoadEvent"));
    if (!m_isVeskActivated) {
        add(MessengerNoVeskIdEvent { m_user->id() });
        co_return;
    }
    m_loadRunning = true;
    QPointer<MessengerBloc> self(this);
    // However the handler ends, the next load may start.
    auto running = qScopeGuard([self] {
        if (self)
            self->m_loadRunning = false;
    });
    // A list already on screen stays there during a reload; other states change to loading first.
    if (!state().isLoaded())
        out(MessengerState::loading());
    bool loaded = false;
    try {
        std::optional<QCoro::Task<int>> countTask;
        std::optional<QCoro::Task<QList<MessengerDialog>>> dialogsTask;
        if (!event.dialogsWithoutManager) {
            // The repository may call this after the handler has ended, when its emitter can no
            // longer be used. The value is therefore added as an event of its own, and the pointer
            // check covers an object deleted by then.
            MessengerAPIRepository::CountCallback late = [self](const int &count) {
                if (self && !self->isClosed())
                    self->add(MessengerDeferredUpdateDialogsWithoutManager { count });
            };
            countTask.emplace(m_messenger->getCachedDialogsWithoutManager(late));
        }
        if (!event.openedDialogs) {
            MessengerAPIRepository::DialogsCallback late = [self](const QList<MessengerDialog> &dialogs) {
                if (self && !self->isClosed())
                    self->add(MessengerDeferredUpdateOpenedDialogs { dialogs });
            };
            dialogsTask.emplace(m_messenger->getCachedOpenedDialogsByManager(late));
        }
        // These defaults stand until the fetch below replaces them; a value that came with the
        // event has no fetch.
        int count = event.dialogsWithoutManager.value_or(0);
        QList<MessengerDialog> dialogs = event.openedDialogs.value_or(QList<MessengerDialog>());
        std::exception_ptr failure;
        // Both fetches run at once; each is awaited so that neither is left running unobserved.
        if (countTask) {
            try {
                count = co_await std::move(*countTask);
            } catch (...) {
                // Kept instead of thrown on, so that the second fetch is still awaited. If both
                // fail, the first failure is the one reported.
                failure = std::current_exception();
            }
        }
        if (dialogsTask) {
            try {
                dialogs = co_await std::move(*dialogsTask);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        // Must come before any use of members, because the object can have been deleted during the
        // waits.
        if (!self || out.isDone())
            co_return;
        if (failure)
            std::rethrow_exception(failure);
        // Placed after the rethrow on purpose: a failed fetch leaves the list empty, and cleaning
        // up against it would remove the stored media of dialogues that are still open.
        removeClosedDialogsMedia(dialogs);
        out(MessengerState::loaded(count, dialogs, false));
        loaded = true;
        // A take waiting for its news is over: the list is read afresh.
        m_take = 0;
        m_takeBound->stop();
        // Loads caused by news skip this part. Example for a plain load: 2 waiting, dialogues with
        // 3 and 1 unread, and the one with 3 open gives 2 + 1 = 3.
        if (!event.carriesNews() && m_core) {
            // The badge is counted as the main page counts it from the same answers: the queue
            // and the unread messages outside the chat the agent has open. A plain unread sum
            // made the badge switch between two numbers, whichever count came last.
            qint64 badge = count;
            const QString openDialogId = m_core->openedDialogId();
            for (const MessengerDialog &dialog : std::as_const(dialogs)) {
                if (dialog.id() != openDialogId)
                    badge += dialog.unreadCount();
            }
            m_core->add(DialogsWSSCoreEvent { int(badge) });
            m_core->add(MessengerReadyCoreEvent {});
        }
    } catch (...) {
        log.e(this, QStringLiteral("_onMessengerLoadEvent"), LogError::withStack(std::current_exception()));
        // When the object is gone or the emitter has finished, there is no state left to publish
        // to.
        if (self && !out.isDone())
            out(MessengerState::error(failureText(std::current_exception())));
    }
    if (!self)
        co_return;
    // The guard does this too on the early returns above.
    m_loadRunning = false;
    if (isClosed())
        co_return;
    // News that came in meanwhile goes first; a waiting link follows the load it causes. Both
    // are added once this run has ended: a load added while it runs would be dropped.
    if (m_pendingLoad || (loaded && m_pendingLink)) {
        // A zero timer runs from the event loop after this handler has returned. Having this
        // object as its context, it does not fire once the object is deleted.
        QTimer::singleShot(0, this, [this, loaded] {
            if (isClosed())
                return;
            // Checked again because things may have changed before the timer fired. If a load goes
            // first, the link stays stored and is picked up at the end of a load that succeeds.
            if (m_pendingLoad) {
                MessengerLoadEvent next = std::move(*m_pendingLoad);
                // Emptied before the call, since requestLoad may store a new pending load in the
                // same member.
                m_pendingLoad.reset();
                requestLoad(std::move(next));
            } else if (loaded && m_pendingLink) {
                MessengerOpenDialogFromDeepLinkEvent link = std::move(*m_pendingLink);
                m_pendingLink.reset();
                add(std::move(link));
            }
        });
    }
}

// Deletes stored media of dialogues that are no longer in the given list. It runs detached, so the
// list is shown without waiting for the clean-up.
void MessengerBloc::removeClosedDialogsMedia(QList<MessengerDialog> dialogs)
{
    if (!m_media)
        return;
    QPointer<MediaRepository> media(m_media);
    // The lambda captures nothing and takes its data as parameters by value: those live in the
    // coroutine's frame, whereas captures would vanish with the local lambda at the first
    // suspension.
    auto removal = [](QPointer<MediaRepository> media, QList<MessengerDialog> dialogs) -> QCoro::Task<> {
        if (!media)
            co_return;
        const QStringList stored = co_await media->getUsersAllDialogIds();
        if (stored.isEmpty())
            co_return;
        // One set of the open ids: a long list and many stored dialogues would otherwise cost
        // their product on every news of the event channel.
        QSet<QString> open;
        open.reserve(dialogs.size());
        for (const MessengerDialog &dialog : std::as_const(dialogs))
            open.insert(dialog.id());
        for (const QString &id : stored) {
            // Also tests the repository in each round, because it may be destroyed while a removal
            // is awaited.
            if (open.contains(id) || !media)
                continue;
            co_await media->removeMedia(id);
        }
    };
    runDetached(removal(media, std::move(dialogs)), QStringLiteral("_removeClosedDialogsMedia"));
}

// Hands a changed list to the cache that onLoad reads from. It is detached, so handlers can
// publish their state without waiting for it.
void MessengerBloc::offerToCache(const QList<MessengerDialog> &dialogs)
{
    runDetached(m_messenger->updateCachedOpenedDialogs(dialogs), QStringLiteral("updateCachedOpenedDialogs"));
}

QCoro::Task<> MessengerBloc::onExitDialogChat(MessengerExitDialogChatEvent, Out out)
{
    log.d(this, QStringLiteral("_onMessengerExitDialogChatEvent"));
    // Read before the next line clears it; afterwards the core no longer knows which chat was
    // left.
    const QString left = m_core ? m_core->openedDialogId() : QString();
    setOpenDialogId(QString());
    // Nothing more to do when no chat was open or no customer message arrived while it was.
    if (left.isEmpty() || left != m_seenInOpenChat)
        co_return;
    m_seenInOpenChat.clear();
    // The customer's messages that came while the chat was open were seen there; the service
    // counts them unread until the dialogue's newest messages are read from it, which the
    // chat, given them live, did not do. Until its answer the list shows them read.
    if (state().isLoaded()) {
        const QList<MessengerDialog> dialogs = withoutUnread(state().openedDialogs, left);
        offerToCache(dialogs);
        out(state().copyWith({}, dialogs));
    }
    QPointer<MessengerBloc> self(this);
    try {
        // The messages themselves are not used; the request is made for its effect on the counter,
        // and so it has to finish before the list is read again.
        co_await m_messenger->getMessages(left);
        if (!self || out.isDone())
            co_return;
        QList<MessengerDialog> dialogs = co_await m_messenger->getOpenedDialogsByManager();
        if (!self || out.isDone())
            co_return;
        // Opened again meanwhile: it stays read.
        const QString open = m_core ? m_core->openedDialogId() : QString();
        if (!open.isEmpty())
            dialogs = withoutUnread(std::move(dialogs), open);
        offerToCache(dialogs);
        if (state().isLoaded())
            out(state().copyWith({}, dialogs));
        // The main page counts its badge from the service's answer afresh.
        if (m_core)
            m_core->add(DialogsWSSCoreEvent {});
    } catch (...) {
        // A failure is just logged, so the list keeps the zero counter set above.
        if (self)
            log.e(this, QStringLiteral("_onMessengerExitDialogChatEvent"),
                LogError::withStack(std::current_exception()));
    }
}

// The id lives in the core; without a core, the readers in this class treat it as no chat being
// open.
void MessengerBloc::setOpenDialogId(const QString &id)
{
    if (m_core)
        m_core->setOpenedDialogId(id);
}

// Raises the loading flag and asks the service for a waiting dialogue. A successful answer
// publishes nothing here: the load that follows the news lowers the flag and ends the wait.
QCoro::Task<> MessengerBloc::onGetFreeDialog(MessengerGetFreeDialogEvent, Out out)
{
    log.d(this, QStringLiteral("_onMessengerGetFreeDialogEvent"));
    if (!state().isLoaded()) {
        log.d(this, QStringLiteral("onIf: skip due to state need:loaded"));
        co_return;
    }
    out(state().copyWith({}, {}, true));
    // The list shows the taken dialogue when the service's news of it comes; the wait for
    // both the answer and the news is bounded (onTakeDialogTimedOut).
    const quint64 take = ++m_takes;
    // m_takes counts upwards while m_take names the take still waiting, so that a late result can
    // be matched to its own request.
    m_take = take;
    m_takeAnswered = false;
    m_takeBound->start();
    QPointer<MessengerBloc> self(this);
    try {
        co_await m_messenger->assignFreeDialogToManager();
        // Lets the timeout message tell a missing answer from missing news.
        if (self && m_take == take)
            m_takeAnswered = true;
    } catch (...) {
        if (!self)
            co_return;
        log.e(this, QStringLiteral("_onMessengerGetFreeDialogEvent"),
            LogError::withStack(std::current_exception()));
        // A take already given up reports nothing more.
        if (m_take != take || out.isDone())
            co_return;
        m_take = 0;
        m_takeBound->stop();
        out(MessengerState::error(failureText(std::current_exception())));
    }
}

QCoro::Task<> MessengerBloc::onTakeDialogTimedOut(MessengerTakeDialogTimedOutEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerTakeDialogTimedOutEvent"));
    // An event already queued can be outdated: if take 1 has ended and take 2 is waiting, the
    // timeout of take 1 must not end take 2.
    if (event.take != m_take)
        co_return;
    m_take = 0;
    log.w(this,
        QStringLiteral("_onMessengerTakeDialogTimedOutEvent: no news of the taken dialogue (answered: %1)")
            .arg(event.answered ? QStringLiteral("yes") : QStringLiteral("no")));
    if (state().isLoaded())
        out(state().copyWith({}, {}, false));
    Q_EMIT notification(
        event.answered ? tr(
            "The dialogue was taken, but the list did not hear of it in time. The list has been read again.")
                       : tr("The service did not answer in time. Please try to take a dialogue again."),
        MessengerState::SnackBarType::alert);
    // What the service did meanwhile (a dialogue given to the agent after all) shows at once.
    requestLoad(MessengerLoadEvent {});
}

// Marks the chat as open even before the list is loaded, so that news arriving later already
// treats it as being read.
QCoro::Task<> MessengerBloc::onOpenDialogChat(MessengerOpenDialogChatEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerOpenDialogChatEvent"));
    setOpenDialogId(event.dialogId);
    if (!state().isLoaded())
        co_return;
    const QList<MessengerDialog> dialogs = withoutUnread(state().openedDialogs, event.dialogId);
    offerToCache(dialogs);
    out(state().copyWith({}, dialogs));
}

// Common last step of closing and transferring. The open chat is cleared in both outcomes once the
// list is loaded, but the dialogue leaves the list just when the service confirmed success.
QCoro::Task<> MessengerBloc::onRemoveDialogHandler(MessengerRemoveDialogHandlerEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerRemoveDialogHandlerEvent"));
    if (!state().isLoaded())
        co_return;
    setOpenDialogId(QString());
    if (!event.success)
        co_return;
    // Works on a copy; the published state changes with the out call below.
    QList<MessengerDialog> dialogs = state().openedDialogs;
    dialogs.removeIf([&](const MessengerDialog &d) { return d.id() == event.dialogId; });
    offerToCache(dialogs);
    out(state().copyWith({}, dialogs));
}

// Asks the service to close the dialogue and passes the outcome to
// MessengerRemoveDialogHandlerEvent, which changes the list. An exception counts as no success, so
// the dialogue stays listed.
QCoro::Task<> MessengerBloc::onCloseDialog(MessengerCloseDialogEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerCloseDialogEvent"));
    QPointer<MessengerBloc> self(this);
    bool result = false;
    bool unknown = false;
    try {
        result = co_await m_messenger->closeDialog(event.dialogId);
    } catch (...) {
        unknown = isDeliveryUnknown(std::current_exception());
        if (self)
            log.e(this, QStringLiteral("_onMessengerCloseDialogEvent"),
                LogError::withStack(std::current_exception()));
    }
    if (!self || out.isDone())
        co_return;
    add(MessengerRemoveDialogHandlerEvent { event.dialogId, result });
    // Sent once: whether the service closed it, the list's next reading tells.
    if (unknown)
        Q_EMIT notification(DeliveryUnknown().message(), MessengerState::SnackBarType::alert);
}

// Same course as closing, with the current user as the sender and a notice for each outcome.
QCoro::Task<> MessengerBloc::onTransferDialog(MessengerTransferDialogEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerTransferDialogEvent"));
    QPointer<MessengerBloc> self(this);
    bool result = false;
    bool unknown = false;
    try {
        result = co_await m_messenger->transferDialog(
            event.dialogId, event.message, m_user->id(), event.toManagerId);
    } catch (const DialogTransferError &failure) {
        // This error type itself says whether the request may have reached the service. Other
        // exceptions leave the flag false and lead to the plain error notice.
        unknown = failure.isDeliveryUnknown();
        if (self)
            log.e(this, QStringLiteral("_onMessengerTransferDialogEvent"),
                LogError::withStack(std::current_exception()));
    } catch (...) {
        if (self)
            log.e(this, QStringLiteral("_onMessengerTransferDialogEvent"),
                LogError::withStack(std::current_exception()));
    }
    if (!self || out.isDone())
        co_return;
    add(MessengerRemoveDialogHandlerEvent { event.dialogId, result });
    if (result)
        Q_EMIT notification(tr("Dialogue transferred successfully"), MessengerState::SnackBarType::info);
    else if (unknown)
        Q_EMIT notification(DeliveryUnknown().message(), MessengerState::SnackBarType::alert);
    else
        Q_EMIT notification(tr("Error while transferring dialogue"), MessengerState::SnackBarType::alert);
}

QCoro::Task<> MessengerBloc::onDialogAutoClosedWSS(MessengerDialogAutoClosedWSSEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogAutoClosedWSSEvent"));
    if (!state().isLoaded())
        co_return;
    // The chat on screen has just ended: it is cleared as the open one and the agent is told why.
    if (m_core && m_core->openedDialogId() == event.dialogId) {
        setOpenDialogId(QString());
        QList<MessengerDialog> dialogs = state().openedDialogs;
        dialogs.removeIf([&](const MessengerDialog &d) { return d.id() == event.dialogId; });
        offerToCache(dialogs);
        Q_EMIT dialogAutoClosed(
            tr("This dialog was automatically closed due to no response from the client"));
        out(state().copyWith({}, dialogs));
    }
    // The list that came with the event is published last, whichever dialogue was closed.
    out(state().copyWith({}, event.openedDialogs));
}

QCoro::Task<> MessengerBloc::onDialogCounterClearedWSS(MessengerDialogCounterClearedWSSEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogCounterClearedWSSEvent"));
    if (!state().isLoaded())
        co_return;
    // Changes the one counter locally, without a new load.
    const QList<MessengerDialog> dialogs = withoutUnread(state().openedDialogs, event.dialogId);
    offerToCache(dialogs);
    out(state().copyWith({}, dialogs));
}

// Changes nothing outside the loaded state, so a flag change cannot replace a loading or error
// state.
void MessengerBloc::setDataLoading(bool loading, Out &out)
{
    if (state().isLoaded())
        out(state().copyWith({}, {}, loading));
}

// Just announces the dialogue to open. The closed check matters for callers such as
// findAndOpenExistingDialog, which runs detached.
void MessengerBloc::openFromLink(const QString &dialogId)
{
    if (isClosed())
        return;
    Q_EMIT openDialogFromDeepLink(dialogId);
}

// Follows a link in steps: check the project, wait for the list if needed, look for the dialogue
// by id, then by the customer's external id, and finally ask for a text to start a new one.
QCoro::Task<> MessengerBloc::onOpenDialogFromDeepLink(MessengerOpenDialogFromDeepLinkEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerOpenDialogFromDeepLinkEvent"));
    // Compared as text: for user id 42 the link must say "42", and "042" does not match.
    if (QString::number(m_user->id()) != event.projectId) {
        log.w(this,
            QStringLiteral("_onMessengerOpenDialogFromDeepLinkEvent: project mismatch: %1 != %2")
                .arg(m_user->id())
                .arg(event.projectId));
        Q_EMIT deepLinkProjectMismatch();
        co_return;
    }
    // This event takes the place of a stored link to the same dialogue, which would otherwise open
    // it a second time; a link to another dialogue stays.
    if (m_pendingLink && m_pendingLink->dialogId == event.dialogId)
        m_pendingLink.reset();
    // Without the activated id no load would complete, so such a link is not kept.
    if (state().status == MessengerState::Status::loading && m_isVeskActivated) {
        // The list is on its way: the link is followed once it is there.
        log.d(this, QStringLiteral("_onMessengerOpenDialogFromDeepLinkEvent: kept until the list is loaded"));
        m_pendingLink = event;
        co_return;
    }
    if (state().isLoaded() && findDialogById(state().openedDialogs, event.dialogId)) {
        openFromLink(event.dialogId);
        co_return;
    }
    // Raised for the request below; each way out that still has a live emitter lowers it again.
    setDataLoading(true, out);
    QPointer<MessengerBloc> self(this);
    try {
        const QString externalClientId = co_await m_messenger->getExternalClientIdByDialogId(event.dialogId);
        if (!self || out.isDone())
            co_return;
        // Looked at again because the list may have changed during the wait. The customer may have
        // an open dialogue under a different id than the link names, so this search uses the
        // external id.
        if (state().isLoaded()) {
            if (auto existing = findDialogByExternalChatId(state().openedDialogs, externalClientId)) {
                setDataLoading(false, out);
                openFromLink(existing->id());
                co_return;
            }
        }
        setDataLoading(false, out);
        Q_EMIT showDeepLinkTextInputDialog(event.dialogId, externalClientId);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self || out.isDone())
            co_return;
        log.e(this, QStringLiteral("_onMessengerOpenDialogFromDeepLinkEvent"), LogError::withStack(failure));
        setDataLoading(false, out);
        // A known error code has already produced its notice. For other failures a detached search
        // makes one more attempt to find the dialogue.
        if (handleInitiateDialogError(failure))
            co_return;
        runDetached(findAndOpenExistingDialog(event.dialogId), QStringLiteral("findAndOpenExistingDialog"));
    }
}

// Sends the first message to the customer, then opens the dialogue that results. The service's
// list is read afterwards to find it by the customer's external id.
QCoro::Task<> MessengerBloc::onCreateDialogFromDeepLinkWithText(
    MessengerCreateDialogFromDeepLinkWithTextEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerCreateDialogFromDeepLinkWithTextEvent"));
    setDataLoading(true, out);
    QPointer<MessengerBloc> self(this);
    try {
        co_await m_messenger->initiateNewDialogByManager(event.externalClientId, event.text);
        if (!self || out.isDone())
            co_return;
        const QList<MessengerDialog> dialogs = co_await m_messenger->getOpenedDialogsByManager();
        if (!self || out.isDone())
            co_return;
        offerToCache(dialogs);
        const auto created = findDialogByExternalChatId(dialogs, event.externalClientId);
        if (!created) {
            log.w(this,
                QStringLiteral(
                    "_onMessengerCreateDialogFromDeepLinkWithTextEvent: Created dialog not found in list"));
            setDataLoading(false, out);
            co_return;
        }
        // List and loading flag change in one state, so the page does not show the new list as
        // still loading.
        if (state().isLoaded())
            out(state().copyWith({}, dialogs, false));
        openFromLink(created->id());
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self || out.isDone())
            co_return;
        log.e(this, QStringLiteral("_onMessengerCreateDialogFromDeepLinkWithTextEvent"),
            LogError::withStack(failure));
        setDataLoading(false, out);
        if (handleInitiateDialogError(failure))
            co_return;
        // Sent once: the dialogue may have been started, and is then opened like one that was.
        if (isDeliveryUnknown(failure))
            Q_EMIT notification(exceptionText(failure), MessengerState::SnackBarType::alert);
        runDetached(findAndOpenExistingDialog(event.dialogId), QStringLiteral("findAndOpenExistingDialog"));
    }
}

// Last attempt to follow a link after an error. It takes the id by value because it runs detached
// and can outlive the event it came from; its own failures are logged without a notice.
QCoro::Task<> MessengerBloc::findAndOpenExistingDialog(QString dialogId)
{
    QPointer<MessengerBloc> self(this);
    try {
        // Reads from the service instead of the state, since a dialogue just started may be
        // missing from the list shown.
        const QList<MessengerDialog> dialogs = co_await m_messenger->getOpenedDialogsByManager();
        if (!self || isClosed())
            co_return;
        const QString externalClientId = co_await m_messenger->getExternalClientIdByDialogId(dialogId);
        if (!self || isClosed())
            co_return;
        if (auto existing = findDialogByExternalChatId(dialogs, externalClientId))
            openFromLink(existing->id());
    } catch (...) {
        if (self)
            log.e(this, QStringLiteral("_findAndOpenExistingDialog"),
                LogError::withStack(std::current_exception()));
    }
}

// Returns true when the failure had a known code and the agent was told. False leaves the failure
// to the caller: another exception type, no code, or a code not listed here.
bool MessengerBloc::handleInitiateDialogError(std::exception_ptr failure)
{
    std::optional<qint64> code;
    try {
        std::rethrow_exception(failure);
    } catch (const ErrorResponse &error) {
        code = error.code();
    } catch (...) {
        return false;
    }
    if (!code)
        return false;
    const char *reason = nullptr;
    const char *text = nullptr;
    // Each case sets both the log text and the notice, which the code after the switch relies on;
    // a new case has to do the same.
    switch (*code) {
    case -1013:
        reason = "_handleInitiateDialogError: Dialog already exists (code: ";
        text = "Failed to initiate dialog. The client already has an open dialog with a manager from your "
               "project";
        break;
    case -1018:
        reason = "_handleInitiateDialogError: Cannot send message to client (code: ";
        text = "Message not delivered, the client may have deleted the dialog";
        break;
    case 403:
        reason = "_handleInitiateDialogError: Bot was blocked (code: ";
        text = "Bot was blocked";
        break;
    case -11:
        reason = "_handleInitiateDialogError: Closed dialog not found (code: ";
        text = "The dialog has been closed and is no longer available";
        break;
    case -1012:
    case -32602:
        reason = "_handleInitiateDialogError: Validation or staff error (code: ";
        text = "Please try again. If the error persists, contact our support service";
        break;
    default:
        return false;
    }
    log.w(this, QString::fromLatin1(reason) + QString::number(*code) + QStringLiteral(")"));
    Q_EMIT notification(tr(text), MessengerState::SnackBarType::alert);
    return true;
}

// News may have been missed while offline, so the list is read again. If a load is running,
// requestLoad keeps this one for afterwards.
void MessengerBloc::onInternetOnline()
{
    AbstractEventsBloc<MessengerState>::onInternetOnline();
    requestLoad(MessengerLoadEvent {});
}

// Stops the sources of new work before waiting for the base class: core events, the take timer,
// and the stored load and link. With m_take at zero, a take that fails later stays silent.
QCoro::Task<> MessengerBloc::close()
{
    QObject::disconnect(m_coreSubscription);
    m_take = 0;
    m_takeBound->stop();
    m_pendingLoad.reset();
    m_pendingLink.reset();
    co_await AbstractEventsBloc<MessengerState>::close();
}

// Gives back a copy of the first match, which stays valid when the list is replaced.
std::optional<MessengerDialog> MessengerBloc::findDialogById(
    const QList<MessengerDialog> &dialogs, const QString &id)
{
    for (const MessengerDialog &dialog : dialogs) {
        if (dialog.id() == id)
            return dialog;
    }
    return std::nullopt;
}

// If several dialogues share the external id, the first in the list's order is taken.
std::optional<MessengerDialog> MessengerBloc::findDialogByExternalChatId(
    const QList<MessengerDialog> &dialogs, const QString &externalChatId)
{
    for (const MessengerDialog &dialog : dialogs) {
        if (dialog.externalChatId() == externalChatId)
            return dialog;
    }
    return std::nullopt;
}

} // namespace qv
