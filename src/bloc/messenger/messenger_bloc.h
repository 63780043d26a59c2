#pragma once

#include "bloc/bloc/abstract_events_bloc.h"
#include "bloc/core/core_events.h"
#include "bloc/messenger/messenger_events.h"
#include "bloc/messenger/messenger_state.h"
#include "models/user.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QtQmlIntegration>

#include <chrono>
#include <functional>
#include <optional>
#include <typeindex>
#include <unordered_map>

namespace qv {

class CoreBloc;
class MediaRepository;
class MessengerAPIRepository;
class UserRepository;

/**
 * @brief The messenger tab's controller: the agent's open dialogues and the queue size,
 * taking a queued dialogue, closing and transferring, dialogue links ("qvdialog"), and the
 * open dialogue and unread total that the main page's controller shows.
 *
 * Made by the "/core" route after the main page's controller; all messenger news reaches it
 * through that controller's coreEventStream. Loads are droppable, but news that arrives while
 * a load runs is kept and loaded right after it, and a link that arrives before the list is
 * loaded is opened once it is. A failed load asks for its alert (SnackBarRequest) once each
 * time the state enters the error state.
 */
class MessengerBloc : public QV_BLOC(AbstractEventsBloc<MessengerState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main page's route provides the dialogue list's controller.")
    Q_PROPERTY(qv::MessengerState state READ state NOTIFY stateChanged)

public:
    MessengerBloc(UserRepository *users, MessengerAPIRepository *messenger, MediaRepository *media,
        EventsRepository *events, CoreBloc *core, QObject *parent = nullptr);
    ~MessengerBloc() override;

    // Actions of the views (each adds one event).
    /// How long a take waits for the service to tell of the dialogue it gave the agent
    /// ("dialog_taken_vesk") before the list stops waiting, says so and reads the list.
    static constexpr std::chrono::milliseconds takeDialogBound { 10000 };

    Q_INVOKABLE void load() { requestLoad(MessengerLoadEvent {}); }
    Q_INVOKABLE void getFreeDialog() { add(MessengerGetFreeDialogEvent {}); }
    Q_INVOKABLE void openDialogChat(const QString &dialogId)
    {
        add(MessengerOpenDialogChatEvent { dialogId });
    }
    Q_INVOKABLE void closeDialog(const QString &dialogId) { add(MessengerCloseDialogEvent { dialogId }); }
    /// Hands the dialogue to a colleague: the chat page's answer when it closes (chatClosed).
    void transferDialog(const QString &dialogId, const QString &toManagerId, const QString &message)
    {
        add(MessengerTransferDialogEvent { dialogId, toManagerId, message });
    }
    Q_INVOKABLE void createDialogFromDeepLinkWithText(
        const QString &dialogId, const QString &externalClientId, const QString &text)
    {
        add(MessengerCreateDialogFromDeepLinkWithTextEvent { dialogId, externalClientId, text.trimmed() });
    }

    /// The chat page of `dialogId` has closed with `result` (see messengerPopActionToVariant):
    /// the dialogue is no longer the open one, then it is closed or transferred as decided.
    Q_INVOKABLE void chatClosed(const QString &dialogId, const QVariant &result);
    /// The listed dialogue a link's open request names; when the list does not hold it (or is
    /// not loaded) the list is loaded again and an empty item comes back.
    Q_INVOKABLE qv::MessengerDialogItem linkedDialog(const QString &dialogId);
    /// The address that sets up a messenger integration ("telegram", "viber", "messenger")
    /// for this project.
    Q_INVOKABLE QString integrationLink(const QString &channel) const;

    /// Adds a load, or keeps it for right after the running one (news is never dropped).
    void requestLoad(MessengerLoadEvent event);

    QCoro::Task<> close() override;
    void onInternetOnline() override;

    static std::optional<MessengerDialog> findDialogById(
        const QList<MessengerDialog> &dialogs, const QString &id);
    static std::optional<MessengerDialog> findDialogByExternalChatId(
        const QList<MessengerDialog> &dialogs, const QString &externalChatId);

Q_SIGNALS:
    /// A snack bar of the given kind.
    void notification(const QString &message, qv::MessengerState::SnackBarType type);
    /// The open dialogue was closed for want of an answer: close its page and say so.
    void dialogAutoClosed(const QString &message);
    /// Open this dialogue when it is in the list, else load the list.
    void openDialogFromDeepLink(const QString &dialogId);
    void deepLinkProjectMismatch();
    /// Ask for the first message of a new dialogue with this client.
    void showDeepLinkTextInputDialog(const QString &dialogId, const QString &externalClientId);
    /// The service did not take the agent's reply in a dialogue whose chat is not in front (its
    /// page was left, or another one opened): the agent is told wherever they are, and the
    /// reply waits in that dialogue's chat with "Resend".
    void replyNotSent(const QString &dialogId, const QString &dialogName);

private:
    using Out = Emitter<MessengerState>;

    void registerHandlers();
    /// Registers the handler of a forwarded event and forwards its main-page event to it.
    template<class E, class Handler>
    void onRelayed(Handler handler, EventTransformer transformer = EventTransformer::concurrent)
    {
        on<E>(std::move(handler), transformer);
        using From = typename E::From;
        m_relays.emplace(std::type_index(typeid(From)),
            [this](const CoreEvent &event) { add(E::from(std::get<From>(event))); });
    }
    /// Hands a main-page event on as the forwarded event registered for it (none: dropped).
    void followCore(const CoreEvent &event);

    QCoro::Task<> onLoad(MessengerLoadEvent event, Out out);
    QCoro::Task<> onGetFreeDialog(MessengerGetFreeDialogEvent event, Out out);
    QCoro::Task<> onOpenDialogChat(MessengerOpenDialogChatEvent event, Out out);
    QCoro::Task<> onExitDialogChat(MessengerExitDialogChatEvent event, Out out);
    QCoro::Task<> onRemoveDialogHandler(MessengerRemoveDialogHandlerEvent event, Out out);
    QCoro::Task<> onTransferDialog(MessengerTransferDialogEvent event, Out out);
    QCoro::Task<> onCloseDialog(MessengerCloseDialogEvent event, Out out);
    QCoro::Task<> onOpenDialogFromDeepLink(MessengerOpenDialogFromDeepLinkEvent event, Out out);
    QCoro::Task<> onCreateDialogFromDeepLinkWithText(
        MessengerCreateDialogFromDeepLinkWithTextEvent event, Out out);
    QCoro::Task<> onDialogAutoClosedWSS(MessengerDialogAutoClosedWSSEvent event, Out out);
    QCoro::Task<> onDialogCounterClearedWSS(MessengerDialogCounterClearedWSSEvent event, Out out);
    QCoro::Task<> onTakeDialogTimedOut(MessengerTakeDialogTimedOutEvent event, Out out);

    void offerToCache(const QList<MessengerDialog> &dialogs);
    void removeClosedDialogsMedia(QList<MessengerDialog> dialogs);
    void setOpenDialogId(const QString &id);
    void openFromLink(const QString &dialogId);
    QCoro::Task<> findAndOpenExistingDialog(QString dialogId);
    bool handleInitiateDialogError(std::exception_ptr failure);
    void setDataLoading(bool loading, Out &out);
    void onReplyFailed(const QString &dialogId);

    MessengerAPIRepository *m_messenger;
    MediaRepository *m_media;
    QPointer<CoreBloc> m_core;
    std::optional<User> m_user;
    bool m_isVeskActivated = false;
    QMetaObject::Connection m_coreSubscription;
    /// The forwarded events by the type of the main-page event they are made of.
    std::unordered_map<std::type_index, std::function<void(const CoreEvent &)>> m_relays;

    /// The take waiting for its news (0: none), and whether the service answered it.
    quint64 m_take = 0;
    quint64 m_takes = 0;
    bool m_takeAnswered = false;
    QTimer *m_takeBound = nullptr;

    /// The open dialogue in which a customer's message arrived while its chat was open: seen
    /// by the agent, still unread for the service until the chat is left.
    QString m_seenInOpenChat;
    bool m_loadRunning = false;
    std::optional<MessengerLoadEvent> m_pendingLoad;
    std::optional<MessengerOpenDialogFromDeepLinkEvent> m_pendingLink;
};

} // namespace qv
