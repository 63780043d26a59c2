#pragma once

#include "bloc/bloc/abstract_events_bloc.h"
#include "bloc/messenger_dialog/chat_list_service.h"
#include "bloc/messenger_dialog/messenger_dialog_events.h"
#include "bloc/messenger_dialog/messenger_dialog_state.h"
#include "models/messenger/messenger_integrations.h"
#include "models/user.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQmlIntegration>

#include <memory>

namespace qv {

class InsideInfoRepository;
class MediaRepository;
class MessengerAPIRepository;
class MiniCrmRepository;
class SettingsRepository;
class UserRepository;

/// What one dialogue chat's controller works with.
struct MessengerDialogChatRepositories
{
    UserRepository *users = nullptr;
    MessengerAPIRepository *messenger = nullptr;
    MediaRepository *media = nullptr;
    EventsRepository *events = nullptr;
    MiniCrmRepository *miniCrm = nullptr;
    InsideInfoRepository *insideInfo = nullptr;
    SettingsRepository *settings = nullptr;
    /// The service's media storage: pictures named by an address there are shown at once.
    QUrl mediaStorage;
};

/**
 * @brief The controller of one open messenger dialogue (one chat page).
 *
 * It loads the dialogue's newest messages (at once from the per-dialogue cache, the fresh
 * copy following), pages back, adds the messages the event channel brings for this dialogue
 * (not the page's own, which it recognises by the token each of its texts carries as its
 * `dialogSessionId`), sends texts and files, asks the client for a phone number or contact
 * details, hands the client to the CRM, keeps the picked files and the reply templates, and
 * feeds the chat view through its
 * ChatListService. Every handler runs as its event arrives; handlers that wait read the
 * state again afterwards. A signed-in user must be stored.
 */
class MessengerDialogChatBloc : public QV_BLOC(AbstractEventsBloc<MessengerDialogState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The chat page's route provides the dialogue chat's controller.")
    Q_PROPERTY(qv::MessengerDialogState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString dialogId READ dialogId CONSTANT)
    /// True while a page of older messages asked for by loadOlder() is on its way.
    Q_PROPERTY(bool isLoadingOlder READ isLoadingOlder NOTIFY isLoadingOlderChanged)

public:
    static constexpr int maxFiles = 10;

    MessengerDialogChatBloc(QString dialogId, QString phone, MessengerIntegrations integration,
        MessengerDialogChatRepositories repositories, QObject *parent = nullptr);
    ~MessengerDialogChatBloc() override;

    const QString &dialogId() const { return m_id; }
    ChatListService *chatListService() const { return m_chatListService.get(); }
    bool isLoadingOlder() const { return m_loadingOlder; }

    // Actions of the views (each adds one event).
    Q_INVOKABLE void start() { add(MessengerDialogStartEvent {}); }
    Q_INVOKABLE void reload() { add(MessengerDialogLoadEvent {}); }
    /// Pages back from the oldest message shown, once at a time, until the dialogue's first.
    Q_INVOKABLE void loadOlder();
    Q_INVOKABLE void sendText(const QString &text) { add(MessengerDialogSendTextMessageEvent { text }); }
    /// Sends again a text the service did not take (named by the chat view's message id).
    Q_INVOKABLE void resend(const QString &messageId);
    Q_INVOKABLE void requestPhoneNumber(const QString &text)
    {
        add(MessengerDialogRequestPhoneNumberEvent { text });
    }
    Q_INVOKABLE void requestContactDetails() { add(MessengerDialogRequestContactDetailsEvent {}); }
    Q_INVOKABLE void loadTemplates() { add(MessengerDialogLoadTemplatesEvent {}); }
    Q_INVOKABLE void useTemplates(bool on) { add(MessengerDialogUseTemplatesEvent { on }); }
    Q_INVOKABLE void removeFile(int index) { add(MessengerDialogFileRemovedEvent { index }); }
    Q_INVOKABLE void closeMediaPopup() { add(MessengerDialogMediaPopupClosedEvent {}); }

    QCoro::Task<> close() override;

    // Connectivity and the event channels.
    void onInternetOnline() override;
    void onResumedLifecycle() override;
    void onChatMessage(MessengerWSSDialogChat chat) override;
    void onCrmData(QString caller, Json data) override;
    void onReceivedPhoneNumber(QString dialogId, QString phone) override;
    void onReceivedClientData(QString dialogId, std::optional<QString> clientPhoneNumber) override;
    void onChatMediaUploaded(MessengerWSSMediaUploaded uploaded) override;
    void onChatMediaMessageError(MessengerWSSMediaError error) override;

Q_SIGNALS:
    void snackBar(const QString &message, qv::MessengerDialogState::SnackBarType type);
    void showMediaPopup();
    void isLoadingOlderChanged();

private:
    using Out = Emitter<MessengerDialogState>;

    void registerHandlers();
    ChatUser managerUser() const;
    ChatUser clientUser(const MessengerDialogChat &chat) const;
    void reportFailure(std::exception_ptr failure, Out &out);
    /// "Failed to send message" (or `reason`, when there is one: a send not known to have
    /// arrived says so), and the dialogue read again.
    void handleMessageError(const QString &reason = QString());
    void deferredDone(const MessengerDialogChat &chat);
    /// The dialogue as read, with what the chat shows that the read does not know yet (a live
    /// message that came while the read was on its way, the page's texts on their way).
    MessengerDialogChat withShown(const MessengerDialogChat &read) const;
    /// Offers the dialogue as the chat shows it to the repository's cache of its messages.
    void keepInCache();

    // Loading and live updates (messenger_dialog_chat_bloc.cpp).
    QCoro::Task<> onStart(MessengerDialogStartEvent event, Out out);
    QCoro::Task<> onLoad(MessengerDialogLoadEvent event, Out out);
    QCoro::Task<> onUpdate(MessengerDialogUpdate event, Out out);
    QCoro::Task<> onLoadMore(MessengerDialogLoadMoreEvent event, Out out);
    QCoro::Task<> onDeferredDone(MessengerDialogOnDefferedDoneEvent event, Out out);
    QCoro::Task<> onChatService(MessengerDialogChatServiceEvent event, Out out);
    QCoro::Task<> onNewMessage(MessengerDialogNewMessageEvent event, Out out);

    // Sending, requests and CRM (messenger_dialog_chat_bloc_send.cpp).
    QCoro::Task<> onMediaUploaded(MessengerDialogMediaUploadedEvent event, Out out);
    QCoro::Task<> onCrmDataEvent(MessengerDialogCrmDataEvent event, Out out);
    QCoro::Task<> onUpdateCrmData(MessengerDialogUpdateCrmDataEvent event, Out out);
    QCoro::Task<> onSendText(MessengerDialogSendTextMessageEvent event, Out out);
    QCoro::Task<> onSendMedia(MessengerDialogSendMediaMessageEvent event, Out out);
    QCoro::Task<> onRequestPhoneNumber(MessengerDialogRequestPhoneNumberEvent event, Out out);
    QCoro::Task<> onCreateEntityInCrm(MessengerDialogCreateEntityInCRMEvent event, Out out);
    QCoro::Task<> onRequestContactDetails(MessengerDialogRequestContactDetailsEvent event, Out out);

    // Files, downloads and templates (messenger_dialog_chat_bloc_files.cpp).
    QCoro::Task<> onDownloadFile(MessengerDialogDownloadFileEvent event, Out out);
    QCoro::Task<> onCancelDownload(MessengerDialogCancelDownloadEvent event, Out out);
    QCoro::Task<> onFilesAdded(MessengerDialogFilesAddedEvent event, Out out);
    QCoro::Task<> onMediaPopupClosed(MessengerDialogMediaPopupClosedEvent event, Out out);
    QCoro::Task<> onFileRemoved(MessengerDialogFileRemovedEvent event, Out out);
    QCoro::Task<> onEnableCellularDownload(MessengerDialogEnableCellularDownloadEvent event, Out out);
    QCoro::Task<> onLoadTemplates(MessengerDialogLoadTemplatesEvent event, Out out);
    QCoro::Task<> onUseTemplates(MessengerDialogUseTemplatesEvent event, Out out);

    MessengerDialogChatRepositories m_r;
    QString m_id;
    QString m_phone;
    MessengerIntegrations m_integration;
    User m_user;
    std::unique_ptr<ChatListService> m_chatListService;
    bool m_chatServiceFollowed = false;
    bool m_loadingOlder = false;
    QStringList m_cancellingMediaIds;
};

} // namespace qv
