// The dialogue chat's actions on the agent's behalf: sending, requests to the client, the
// hand-off to the CRM, and the client data from the mini-CRM, the CRM and the event channel.

#include "bloc/messenger_dialog/messenger_dialog_chat_bloc.h"

#include "api/api_exception.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "repositories/inside_info_repository.h"
#include "repositories/media_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/mini_crm_repository.h"

#include <QCoreApplication>
#include <QUrl>

#include <stdexcept>
#include <vector>

namespace qv {

namespace {

// Gives the word that onSendMedia() stores as fileType in the page's own copy of a sent file. Any
// type other than the three named becomes "file", so every value has an answer.
QString mediaTypeName(MediaType type)
{
    switch (type) {
    case MediaType::image:
        return QStringLiteral("image");
    case MediaType::audio:
        return QStringLiteral("audio");
    case MediaType::video:
        return QStringLiteral("video");
    default:
        return QStringLiteral("file");
    }
}

} // namespace

void MessengerDialogChatBloc::handleMessageError(const QString &reason)
{
    // Callers can get here after a wait, and onRequestPhoneNumber() does not test out.isDone()
    // first, so a page closed meanwhile must neither show a notice nor queue a load.
    if (isClosed())
        return;
    // An empty reason stands for an ordinary failure and gets the general text.
    const QString text = reason.isEmpty() ? tr("Failed to send message") : reason;
    log.w(this, QStringLiteral("_onMessengerDialogChatSendMessageEvent. ") + text);
    Q_EMIT snackBar(text, MessengerDialogState::SnackBarType::alert);
    add(MessengerDialogLoadEvent {});
}

void MessengerDialogChatBloc::resend(const QString &messageId)
{
    if (!m_chatListService)
        return;
    // When the service has no unsent text under this id, nothing is sent. A text it does return
    // goes through onSendText() as a new event, with the same checks as one just typed, and
    // outside template mode it gets a new token.
    if (const std::optional<QString> text = m_chatListService->takeUnsent(messageId))
        add(MessengerDialogSendTextMessageEvent { *text });
}

QCoro::Task<> MessengerDialogChatBloc::onSendText(MessengerDialogSendTextMessageEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogSendTextMessageEvent"));
    if (!state().isLoaded())
        co_return;
    const QString text = event.text.trimmed();
    // A text of spaces alone ends here, before anything is shown or sent.
    if (text.isEmpty())
        co_return;
    // The send runs on its own, owned by the dialogue's replies rather than by this page: the
    // handler is free for the next text at once, and a text the service does not take is kept
    // with its dialogue, marked failed with "Resend", and reported (replyFailed) wherever the
    // agent is by then.
    if (state().isUsingTemplates) {
        // In template mode the service words the text: the chat shows it once the service
        // reports it back (the mode then ends and the dialogue is read again).
        if (!m_chatListService) {
            handleMessageError();
            co_return;
        }
        m_chatListService->onSendUnshownTextMessage(text);
        co_return;
    }
    QPointer<MessengerDialogChatBloc> self(this);
    try {
        // Throwing takes a missing service down the same path as a failing send: it is logged, the
        // error state goes out and the dialogue is read again.
        if (!m_chatListService)
            throw std::runtime_error("The chat is not started");
        // The text goes out with a token of its own, the page copy's id, which the service keeps
        // with its copy and names it by: a chat opened later tells the two apart from another
        // text of the same words.
        MessengerDialogChatMessage::Fields fields
            = MessengerDialogChatMessage::templateMessage().copyWith({}, event.text).fields();
        fields.dialogSessionId = fields.id;
        const MessengerDialogChatMessage message(std::move(fields));
        QList<MessengerDialogChatMessage> messages = state().dialog.messages();
        // The new message goes to the front of the list, which is where this page puts its newest
        // message; onSendMedia() does the same.
        messages.prepend(message);
        MessengerDialogState next = state();
        next.dialog = next.dialog.copyWith({}, {}, messages);
        // The service receives the list that already holds the new message, and the chat messages
        // it returns go out in the same state as the dialogue, so the views do not see one without
        // the other.
        next.chatMessages = m_chatListService->onSendTextMessage(messages, text);
        out(std::move(next));
    } catch (...) {
        if (!self || out.isDone())
            co_return;
        log.e(this, QStringLiteral("_onMessengerDialogSendTextMessageEvent"),
            LogError::withStack(std::current_exception()));
        // The error state replaces the loaded one, so handlers that test isLoaded() do nothing
        // until a loaded state is published again. The load for that is queued by
        // handleMessageError(), which is why it comes second.
        out(MessengerDialogState::error(exceptionText(std::current_exception())));
        handleMessageError();
    }
}

QCoro::Task<> MessengerDialogChatBloc::onSendMedia(MessengerDialogSendMediaMessageEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogSendMediaMessageEvent"));
    if (!state().isLoaded() || event.files.isEmpty())
        co_return;
    QPointer<MessengerDialogChatBloc> self(this);
    try {
        // The copies and the upload addresses are asked for at once.
        std::vector<QCoro::Task<QString>> copies;
        std::vector<QCoro::Task<QString>> urls;
        // Each file adds one copy task and one address task in the order of event.files. Index i
        // therefore means the same file in event.files, paths and uploadUrls, provided no task
        // fails.
        for (const PickedFile &file : event.files) {
            // A file with a path is copied from disk; one without a path has only its bytes, which
            // are written out under its name.
            if (file.path())
                copies.push_back(m_r.media->copyFileToAppMemory(m_id, *file.path()));
            else
                copies.push_back(m_r.media->copyVirtualFileToAppMemory(file.bytes(), m_id, file.name()));
            urls.push_back(m_r.messenger->getMediaUploadUrl(m_id));
        }
        QStringList paths;
        QStringList uploadUrls;
        // Each task is awaited even after one has failed, and only the first exception is kept.
        // Rethrowing at once would destroy the two vectors while other copies or address requests
        // might still be running.
        std::exception_ptr failure;
        for (auto &copy : copies) {
            try {
                paths << co_await std::move(copy);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        for (auto &url : urls) {
            try {
                uploadUrls << co_await std::move(url);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (!self || out.isDone())
            co_return;
        // A failed task appends nothing, so the lists would be shorter than event.files and out of
        // step with it. Leaving here on a failure is what makes uploadUrls[i] valid in the loop
        // below.
        if (failure)
            std::rethrow_exception(failure);
        // Read after the waits, so messages that arrived while the files were being copied are
        // kept.
        QList<MessengerDialogChatMessage> messages = state().dialog.messages();
        for (qsizetype i = 0; i < event.files.size(); ++i) {
            const PickedFile &file = event.files[i];
            // The media id is the last part of the address's path, without the query: a path of
            // /up/d1/abc gives "abc". A path ending in a slash gives an empty id, which stops the
            // batch before the service is given any file.
            const QString mediaId = QUrl(uploadUrls[i]).path().section(u'/', -1);
            if (mediaId.isEmpty())
                throw std::runtime_error("The upload address names no media");
            // The MIME subtype is taken from the name, after its last dot: "notes.tar.gz" has that
            // dot at 9, and mid(10) gives "gz". A name without a dot, such as "README", gives -1
            // and is used whole.
            const qsizetype dot = file.name().lastIndexOf(u'.');
            MessengerDialogMedia::Fields media;
            media.id = mediaId;
            media.fileName = file.name();
            media.fileType = mediaTypeName(file.mediaType());
            media.mimeType = MimeType { file.mediaType(), dot >= 0 ? file.name().mid(dot + 1) : file.name() };
            media.size = file.size();
            media.status = 1;
            media.thumbnail = false;
            // Each file becomes a message of its own. Because each is put in front, files A, B and
            // C end up as C, B, A, with the last one picked foremost.
            messages.prepend(MessengerDialogChatMessage::templateMessage().copyWith(
                QList<MessengerDialogMedia> { MessengerDialogMedia(media) }));
        }
        if (m_chatListService)
            m_chatListService->onSendMediaMessages(event.files, paths, messages, uploadUrls);
        // The state may have changed during the waits, so it is tested again. The picked files are
        // cleared in the same state that shows their messages, so no view sees a file in both
        // places.
        if (state().isLoaded()) {
            MessengerDialogState next = state();
            next.dialog = next.dialog.copyWith({}, {}, messages);
            next.files.clear();
            next.attachmentsType.reset();
            out(std::move(next));
        }
    } catch (...) {
        if (!self || out.isDone())
            co_return;
        log.e(this, QStringLiteral("_onMessengerDialogSendMediaMessageEvent"),
            LogError::withStack(std::current_exception()));
        // One failed copy, address or media id ends the whole batch here, before any of its
        // messages has reached the state. As in onSendText(), the error state goes out before the
        // load is queued.
        out(MessengerDialogState::error(exceptionText(std::current_exception())));
        handleMessageError();
    }
}

QCoro::Task<> MessengerDialogChatBloc::onRequestPhoneNumber(MessengerDialogRequestPhoneNumberEvent event, Out)
{
    log.d(this, QStringLiteral("_onMessengerDialogRequestPhoneNumberEvent"));
    if (!state().isLoaded() || event.text.trimmed().isEmpty() || !m_chatListService)
        co_return;
    QPointer<MessengerDialogChatBloc> self(this);
    // Starts as false so that a refusal and an exception both lead to handleMessageError(). The
    // reason stays empty unless the delivery is unknown, and the agent then sees the general
    // failure text. An accepted request ends without a notice.
    bool accepted = false;
    QString reason;
    try {
        accepted = co_await m_chatListService->onRequestPhoneNumber(event.text);
    } catch (...) {
        if (self)
            log.e(this, QStringLiteral("_onMessengerDialogRequestPhoneNumberEvent"),
                LogError::withStack(std::current_exception()));
        // The request went to the client once: the agent is told it may have arrived.
        if (isDeliveryUnknown(std::current_exception()))
            reason = exceptionText(std::current_exception());
    }
    if (self && !accepted)
        handleMessageError(reason);
}

QCoro::Task<> MessengerDialogChatBloc::onRequestContactDetails(
    MessengerDialogRequestContactDetailsEvent, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogRequestContactDetailsEvent"));
    QPointer<MessengerDialogChatBloc> self(this);
    try {
        // The request does not need a loaded dialogue; only showing its result does, so isLoaded()
        // is tested after the wait.
        const bool accepted = co_await m_r.messenger->requestContactDetails(m_id);
        if (!self || out.isDone())
            co_return;
        // The notice appears only while the dialogue has neither fio nor phone. Both are read
        // after the wait, so details that came in while the request ran keep it from showing.
        if (accepted && state().isLoaded() && state().dialog.fio().isEmpty()
            && state().dialog.phone().isEmpty())
            Q_EMIT snackBar(tr("The contact request has been successfully sent"),
                MessengerDialogState::SnackBarType::info);
        if (state().isLoaded()) {
            MessengerDialogState next = state();
            // Holds the service's answer either way, so a refusal also clears a success left from
            // an earlier request.
            next.isSuccessRequestContactDetails = accepted;
            out(std::move(next));
        }
    } catch (...) {
        if (!self || out.isDone())
            co_return;
        log.e(this, QStringLiteral("_onMessengerDialogRequestContactDetailsEvent"),
            LogError::withStack(std::current_exception()));
        reportFailure(std::current_exception(), out);
    }
}

QCoro::Task<> MessengerDialogChatBloc::onCreateEntityInCrm(
    MessengerDialogCreateEntityInCRMEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogCreateEntityInCRMEvent"));
    if (!state().isLoaded())
        co_return;
    MessengerDialogState before = state();
    // Reset before the request, so a repeated hand-off goes from false to true again and a failed
    // one does not keep the success of the one before.
    before.isSuccessCreateEntityInCrm = false;
    out(std::move(before));
    QPointer<MessengerDialogChatBloc> self(this);
    try {
        co_await m_r.messenger->fillUpMessengerData(event.dialog, event.phone, state().dialog.clientName());
        if (!self || out.isDone())
            co_return;
        if (state().isLoaded()) {
            MessengerDialogState next = state();
            next.isSuccessCreateEntityInCrm = true;
            out(std::move(next));
        }
        Q_EMIT snackBar(tr("Data successfully sent"), MessengerDialogState::SnackBarType::info);
    } catch (...) {
        if (!self || out.isDone())
            co_return;
        log.e(this, QStringLiteral("_onMessengerDialogCreateEntityInCRMEvent"),
            LogError::withStack(std::current_exception()));
        reportFailure(std::current_exception(), out);
    }
}

QCoro::Task<> MessengerDialogChatBloc::onUpdateCrmData(MessengerDialogUpdateCrmDataEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogUpdateCrmDataEvent"));
    if (!state().isLoaded())
        co_return;
    QPointer<MessengerDialogChatBloc> self(this);
    // The number the page was opened with comes before the one in the chat. If both are empty the
    // lookup is skipped, but the rest still runs, so a phone brought by the event is stored.
    const QString number = m_phone.isEmpty() ? event.chat.phone() : m_phone;
    std::optional<Client> client;
    std::optional<QList<CRMEntity>> entities;
    std::optional<QString> clientName;
    if (!number.isEmpty()) {
        try {
            // The user's CRM integration decides the source. Without one, the mini-CRM's first
            // match gives the client and the name; with one, the call data gives the entities and
            // the name. At most one of client and entities is therefore set.
            if (!m_user.crmIntegrationExists()) {
                if (m_r.miniCrm && m_r.miniCrm->provider()) {
                    const ClientsData found
                        = co_await m_r.miniCrm->provider()->getClientsList(1, number, m_user);
                    if (!found.clients().isEmpty()) {
                        client = found.clients().first();
                        clientName = client->fullName();
                    }
                }
            } else if (m_r.insideInfo) {
                const CRMCallData crm = co_await m_r.insideInfo->getCallerDataFromCRM(number);
                entities = CRMEntity::listFromCRMCallData(crm);
                clientName = crm.getClientName();
            }
        } catch (...) {
            // A failed lookup does not end the handler: the agent is told, the results not yet
            // filled stay empty, and the event's phone is still applied below.
            if (!self || out.isDone())
                co_return;
            log.e(this, QStringLiteral("_onMessengerDialogUpdateCrmDataEvent: CRM request failed"),
                LogError::withStack(std::current_exception()));
            Q_EMIT snackBar(tr("Failed to load CRM data"), MessengerDialogState::SnackBarType::alert);
        }
    }
    if (!self || out.isDone() || !state().isLoaded())
        co_return;
    // The lookup brings the client's name and phone only: messages sent, received or paged in
    // while it ran stay (the event's chat is the one read before it started).
    MessengerDialogChat chat
        = event.chat.copyWith({}, state().dialog.isLastMessages(), state().dialog.messages());
    // An empty name from the lookup is passed over, so it does not blank the one the chat already
    // has; the phone below is treated the same way.
    if (clientName && !clientName->isEmpty())
        chat = chat.copyWith(*clientName);
    if (event.phone && !event.phone->isEmpty())
        chat = chat.copyWith({}, {}, {}, *event.phone);
    MessengerDialogState next = state();
    next.dialog = chat;
    // Only what this lookup found is replaced. A lookup with no match or a failed one leaves the
    // client and entities of an earlier one in place.
    if (client)
        next.clientMiniCrm = client;
    if (entities)
        next.crmEntity = entities;
    out(std::move(next));
}

QCoro::Task<> MessengerDialogChatBloc::onCrmDataEvent(MessengerDialogCrmDataEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogCrmDataEvent"));
    if (!state().isLoaded())
        co_return;
    MessengerDialogState next = state();
    // Entities from the event are merged into those already held, with an empty list standing in
    // when there are none yet, whereas onUpdateCrmData() replaces the list with its own result.
    next.crmEntity = CRMEntity::mergeEntities(next.crmEntity.value_or(QList<CRMEntity>()), event.entities);
    if (event.clientName)
        next.dialog = next.dialog.copyWith(*event.clientName);
    out(std::move(next));
}

QCoro::Task<> MessengerDialogChatBloc::onMediaUploaded(MessengerDialogMediaUploadedEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogMediaUploadedEvent"));
    // Uploads reported for other dialogues are ignored, as are those that come before this one is
    // loaded.
    if (event.uploaded.dialogId() != m_id || !state().isLoaded())
        co_return;
    const MessengerDialogMedia media = MessengerDialogMedia::fromMediaEvent(event.uploaded);
    // The result carries both the dialogue after the update and the message that changed, if there
    // was one. The first goes into the state; the second decides whether the chat view's service
    // is told.
    const DialogUpdateResult result = state().dialog.updateMessageMediaIfNeeded(media);
    MessengerDialogState next = state();
    next.dialog = result.chat();
    out(std::move(next));
    // An upload that matches no message of this dialogue leaves updatedMessage() empty, and the
    // service is not called. It is called after the new state is out.
    if (result.updatedMessage() && m_chatListService)
        m_chatListService->onMediaUploaded(result);
}

} // namespace qv
