/*
 * Connects the dialogue page with its chat controller. Getters read the controller's current state
 * through loadedState and fall back to empty or default values while nothing is loaded; actions
 * check that state where they need it and are then sent as events. The controller's stateChanged
 * signal is passed on so that the page reads the properties again. The adapter itself tracks only
 * the request for older messages, with a flag and a running number that tells a late completion
 * from the current one.
 */
#include "volubio/dialog/dialog_chat_adapter.h"

#include "bloc/messenger_dialog/messenger_dialog_chat_bloc.h"
#include "volubio/attachments/downloaded_files.h"

namespace qv {

namespace {

/// The attachment behind a message's `index`-th tile (pictures that are not fetched have no tile).
const ChatMedia *mediaOfTile(const MessengerDialogState &state, const QString &messageId, int index)
{
    for (const ChatMessage &message : state.chatMessages) {
        if (message.messageId() != messageId || !message.medias)
            continue;
        // Counts tiles, not attachments, with the same skip test as ChatMessageListModel::tilesOf.
        // For [link only, A, B], index 0 is A and index 1 is B.
        int tile = 0;
        for (const ChatMedia &media : *message.medias) {
            if (!media.url && media.remoteUrl)
                continue;
            if (tile++ == index)
                return &media;
        }
        // The message was found but has no such tile: the index is negative or too large.
        return nullptr;
    }
    return nullptr;
}

} // namespace

DialogChatAdapter::DialogChatAdapter(QObject *parent)
    : QObject(parent)
{ }

void DialogChatAdapter::setBloc(MessengerDialogChatBloc *chat)
{
    if (chat == m_bloc)
        return;
    // The previous controller must be disconnected first, or its state changes would still be
    // announced as the new one's.
    QObject::disconnect(m_stateConnection);
    m_bloc = chat;
    if (chat)
        m_stateConnection = connect(chat, &MessengerDialogChatBloc::stateChanged, this, [this] {
            // A new state answers a page-back request whose completion was lost with a reload.
            if (m_loadingOlder && !loadedState())
                setLoadingOlder(false);
            Q_EMIT stateChanged();
        });
    // Both signals are needed because the state-based properties now read from another controller.
    Q_EMIT blocChanged();
    Q_EMIT stateChanged();
}

void DialogChatAdapter::setIntegrationName(const QString &name)
{
    if (name == m_integrationName)
        return;
    m_integrationName = name;
    // blocChanged is also the notify signal of `integrationName` and `attachmentsAllowed`.
    Q_EMIT blocChanged();
}

bool DialogChatAdapter::allowsAttachments(const QString &integrationName)
{
    // This is a list of what is permitted: an integration not named here takes no attachments.
    const MessengerIntegrations integration = MessengerIntegrationsRules::fromString(integrationName);
    return integration == MessengerIntegrations::telegram || integration == MessengerIntegrations::viber
        || integration == MessengerIntegrations::messenger || integration == MessengerIntegrations::chat;
}

const MessengerDialogState *DialogChatAdapter::loadedState() const
{
    // Null without a controller, after it was destroyed (QPointer clears itself) or before its
    // state is loaded. The result points into the controller's state, so fetch it anew for each
    // use instead of storing it.
    if (!m_bloc || !m_bloc->state().isLoaded())
        return nullptr;
    return &m_bloc->state();
}

QList<AttachmentFileValue> DialogChatAdapter::files() const
{
    const MessengerDialogState *state = loadedState();
    return state ? AttachmentFileValue::wrap(state->files) : QList<AttachmentFileValue> {};
}

bool DialogChatAdapter::fileSizeExceeded() const
{
    const MessengerDialogState *state = loadedState();
    return state && state->isFileSizeExceeded;
}

TemplateResponseValue DialogChatAdapter::templates() const
{
    const MessengerDialogState *state = loadedState();
    return state ? TemplateResponseValue(state->templates) : TemplateResponseValue {};
}

QList<CrmEntityItem> DialogChatAdapter::crmEntities() const
{
    QList<CrmEntityItem> items;
    const MessengerDialogState *state = loadedState();
    if (!state || !state->crmEntity)
        return items;
    for (const CRMEntity &entity : *state->crmEntity) {
        CrmEntityItem item;
        item.type = entity.type();
        item.url = entity.url();
        items.append(item);
    }
    return items;
}

bool DialogChatAdapter::needIntroduce() const
{
    const MessengerDialogState *state = loadedState();
    return state && state->dialog.needIntroduce();
}

QString DialogChatAdapter::fio() const
{
    const MessengerDialogState *state = loadedState();
    return state ? state->dialog.fio() : QString();
}

int DialogChatAdapter::miniCrmClientId() const
{
    const MessengerDialogState *state = loadedState();
    // -1 covers both no card and a card without an id.
    return state && state->clientMiniCrm ? int(state->clientMiniCrm->id().value_or(-1)) : -1;
}

QString DialogChatAdapter::miniCrmClientName() const
{
    const MessengerDialogState *state = loadedState();
    return state && state->clientMiniCrm ? state->clientMiniCrm->fullName() : QString();
}

QString DialogChatAdapter::currentUserId() const
{
    const MessengerDialogState *state = loadedState();
    return state ? state->user.id : QString();
}

bool DialogChatAdapter::canLoadOlder() const
{
    const MessengerDialogState *state = loadedState();
    // The check for messages matters to loadOlder, which takes the id of the last one.
    return state && !state->dialog.isLastMessages() && !state->chatMessages.isEmpty();
}

void DialogChatAdapter::setLoadingOlder(bool on)
{
    if (on == m_loadingOlder)
        return;
    m_loadingOlder = on;
    Q_EMIT loadingOlderChanged();
}

void DialogChatAdapter::addFiles(const QList<AttachmentFileValue> &files, int source)
{
    if (!m_bloc || files.isEmpty())
        return;
    std::optional<AttachmentsType> type;
    // The range is checked before the cast, so a value such as -1 leaves the type empty and never
    // becomes an invalid enumerator.
    if (source >= int(AttachmentsType::gallery) && source <= int(AttachmentsType::templates))
        type = AttachmentsType(source);
    m_bloc->add(MessengerDialogFilesAddedEvent { AttachmentFileValue::unwrap(files), type });
}

void DialogChatAdapter::sendFiles()
{
    const MessengerDialogState *state = loadedState();
    // A non-null state also means that m_bloc is set, so it is used below without another check.
    if (!state || state->files.isEmpty())
        return;
    m_bloc->add(MessengerDialogSendMediaMessageEvent { state->files });
}

void DialogChatAdapter::loadOlder()
{
    if (m_loadingOlder || !canLoadOlder())
        return;
    // Set before the event is added: if the completion ran during add(), setting the flag
    // afterwards would leave it on for good.
    setLoadingOlder(true);
    // Example: request 1 is given up after a reload and request 2 starts. When the completion of 1
    // arrives late, 2 does not equal 1 and the flag of the running request stays set.
    const int request = ++m_olderRequest;
    // The completion may be called after the adapter is gone, so it holds a guarded pointer rather
    // than `this`.
    QPointer<DialogChatAdapter> self(this);
    m_bloc->add(
        MessengerDialogLoadMoreEvent { loadedState()->chatMessages.last().messageId(), [self, request] {
                                          if (self && self->m_olderRequest == request)
                                              self->setLoadingOlder(false);
                                      } });
}

bool DialogChatAdapter::tapMedia(const QString &messageId, int index)
{
    const MessengerDialogState *state = loadedState();
    const ChatMedia *media = state ? mediaOfTile(*state, messageId, index) : nullptr;
    // True means the page has nothing to report, which includes taps that do nothing; only a
    // failed open below gives false.
    if (!media || !media->media)
        return true;
    // Both flags together mean a running download. This test must come before the plain
    // isDownloadable one, or a second tap would request the download again instead of cancelling
    // it.
    if (media->isUploading && media->isDownloadable) {
        m_bloc->add(MessengerDialogCancelDownloadEvent { *media->media });
        return true;
    }
    // An attachment with an error or still being processed ignores the tap, even when it is marked
    // downloadable.
    if (media->error || media->isProcessing)
        return true;
    if (media->isDownloadable) {
        m_bloc->add(MessengerDialogDownloadFileEvent { *media->media });
        return true;
    }
    // Reached when nothing is left to download. Lottie animations are not handed to the desktop.
    if (media->url && !media->isLottie)
        return DownloadedFiles::open(*media->url);
    return true;
}

QString DialogChatAdapter::mediaFileName(const QString &messageId, int index) const
{
    const MessengerDialogState *state = loadedState();
    // Uses the same lookup as tapMedia, so the name belongs to the tile that was tapped; it is
    // empty when the tile is not found.
    const ChatMedia *media = state ? mediaOfTile(*state, messageId, index) : nullptr;
    return media ? media->fileName : QString();
}

void DialogChatAdapter::createEntityInCrm(const QString &userName, const QString &googleClientId)
{
    const MessengerDialogState *state = loadedState();
    if (!state)
        return;
    // The user name and Google client id come from the caller, the integration name from this
    // adapter, and the full name and phone from the loaded dialogue.
    MessengerDialog::Fields fields;
    fields.id = m_bloc->dialogId();
    fields.userName = userName;
    fields.integrationName = m_integrationName;
    fields.googleClientId = googleClientId;
    fields.fio = state->dialog.fio();
    fields.phone = state->dialog.phone();
    m_bloc->add(MessengerDialogCreateEntityInCRMEvent { MessengerDialog(fields), state->dialog.phone() });
}

} // namespace qv
