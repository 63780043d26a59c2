/*
 * Turns the messages of one dialogue into the rows its chat page shows, newest first. Three
 * sources meet in a row list: the service's messages, the live states of their attachments and the
 * replies that could not be sent. A full rebuild joins all three, while a new message, a sent text
 * or an older page changes just its own end of the list. Attachments are asked for from the media
 * repository, whose states come back later and cause a rebuild. Once disposed, the object
 * publishes no more lists.
 */
#include "bloc/messenger_dialog/chat_list_service.h"

#include "app/app_logs.h"
#include "models/messenger/message_time.h"
#include "repositories/media_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/outgoing_replies.h"
#include "services/helpers/check_helper.h"
#include "services/helpers/size_helper.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace qv {

namespace {

// The free functions below belong to no QObject class, so the translation context is named here.
QString tr(const char *text)
{
    return QCoreApplication::translate("qv", text);
}

// The switch has no default, so a compiler can warn when a new enumerator is not handled; unknown
// and unlisted values end at the last return.
QString errorText(MessengerMessageError error)
{
    switch (error) {
    case MessengerMessageError::unsupportedFileExtension:
        return tr("Unsupported file format");
    case MessengerMessageError::tooBigFile:
        return tr("File is too big");
    case MessengerMessageError::cantOpen:
        return tr("Error opening file");
    case MessengerMessageError::expiredUrl:
        return tr("File already loaded or timed out");
    case MessengerMessageError::unknown:
        break;
    }
    return tr("Unknown error");
}

/// What the tile of an attachment whose own transfer failed says.
QString transferErrorText(const std::optional<MediaErrorType> &error)
{
    // An empty optional equals none of these values, so a failure without a known cause falls
    // through to "Failed".
    if (error == MediaErrorType::noSpace)
        return tr("Not enough disk space");
    if (error == MediaErrorType::tooBigFile)
        return tr("File is too big");
    if (error == MediaErrorType::timedOut)
        return tr("Too slow, stopped");
    // The file may have reached the service: it was not sent again, as a text is not.
    if (error == MediaErrorType::deliveryUnknown)
        return tr("Not sent");
    return tr("Failed");
}

} // namespace

ChatListService::ChatListService(ChatUser clientUser, QString dialogId, ChatUser managerUser,
    MediaRepository *media, MessengerAPIRepository *messenger, QUrl mediaStorage, QObject *parent)
    : QObject(parent)
    , m_clientUser(std::move(clientUser))
    , m_dialogId(std::move(dialogId))
    , m_managerUser(std::move(managerUser))
    , m_media(media)
    , m_messenger(messenger)
    , m_mediaStorage(std::move(mediaStorage))
    , m_replies(messenger ? messenger->replies() : nullptr)
{
    // Both repositories may be null: without replies there are no unsent rows, and without media
    // no states come in and attachments get no tiles.
    if (m_replies) {
        connect(m_replies, &OutgoingReplies::unsentChanged, this,
            [this](const QString &dialogId) { onUnsentChanged(dialogId); });
    }
    if (m_media) {
        m_subscription = m_media->dialogMediaStream(m_dialogId);
        if (m_subscription) {
            connect(m_subscription.get(), &MediaStatesSubscription::statesChanged, this,
                [this](const MediaStateMap &states) { onMediaStates(states); });
        }
    }
}

ChatListService::~ChatListService() = default;

// A late listener is called at once with the latest list, if there is one, and then on each
// change. The connection ends with the context object; after dispose the listener is not called
// and the returned connection is empty.
QMetaObject::Connection ChatListService::listen(QObject *context, Listener listener)
{
    if (m_disposed)
        return {};
    if (m_latest)
        listener(*m_latest);
    return connect(this, &ChatListService::chatListChanged, context,
        [listener](const ChatMessageList &messages) { listener(messages); });
}

void ChatListService::publish()
{
    if (m_disposed)
        return;
    // Stored before the signal goes out, so that a listener added during the signal starts from
    // this list and not from the one before.
    m_latest = m_display;
    Q_EMIT chatListChanged(m_display);
}

void ChatListService::reconcile(QList<MessengerDialogChatMessage> messages)
{
    if (m_media && !messages.isEmpty())
        m_media->requestMediaFiles(m_dialogId, std::move(messages));
}

void ChatListService::onMediaStates(const MediaStateMap &states)
{
    if (m_disposed)
        return;
    // The map replaces the old one as a whole, and convert reads it for each attachment, so all
    // rows have to be made again.
    m_states = states;
    rebuild();
}

// Puts the agent's texts that the given list does not show yet in front of it, so a history read
// before the service stored them does not make them vanish. For example, with own text A waiting,
// a list [M2, M1] becomes [A, M2, M1]; once a manager's message carries A as its session id, A is
// dropped from m_own and the list stays as it came.
QList<MessengerDialogChatMessage> ChatListService::withOwnTexts(QList<MessengerDialogChatMessage> messages)
{
    if (m_ownIds.isEmpty())
        return messages;
    // A copy of a text the service did not take: its unsent row stands for it.
    const QList<OutgoingReplies::Reply> unsent
        = m_replies ? m_replies->unsent(m_dialogId) : QList<OutgoingReplies::Reply>();
    messages.removeIf([&unsent](const MessengerDialogChatMessage &m) {
        return std::any_of(
            unsent.cbegin(), unsent.cend(), [&m](const OutgoingReplies::Reply &r) { return r.id == m.id(); });
    });
    // Known by its token (its copy's id), not by its words: the same words may have been sent
    // before.
    const auto seen = [&messages](const MessengerDialogChatMessage &own) {
        // The list may hold the page's own copy too; comparing the ids keeps that copy from
        // counting as its own arrival.
        return std::any_of(messages.cbegin(), messages.cend(), [&own](const MessengerDialogChatMessage &m) {
            return m.direction() == MessengerDialogChatMessageDirection::fromManager && m.id() != own.id()
                && m.dialogSessionId() == own.id();
        });
    };
    // What the service shows now stands for the page's copy.
    m_own.removeIf(seen);
    QList<MessengerDialogChatMessage> missing;
    for (const MessengerDialogChatMessage &own : std::as_const(m_own)) {
        // A copy that the caller's list still holds is not added a second time.
        const bool listed = std::any_of(messages.cbegin(), messages.cend(),
            [&own](const MessengerDialogChatMessage &m) { return m.id() == own.id(); });
        if (!listed)
            missing.append(own);
    }
    return missing.isEmpty() ? messages : missing + messages;
}

void ChatListService::requestChat(QList<MessengerDialogChatMessage> messages)
{
    // The order matters: the replies are compared with the complete m_server, and the rebuild
    // after that reads what is still unsent. Media files are requested last, as their states lead
    // to another rebuild.
    m_server = withOwnTexts(std::move(messages));
    // A reply thought unsent that the history shows had arrived after all is not offered again.
    if (m_replies)
        m_replies->reconcile(m_dialogId, m_server);
    rebuild();
    reconcile(m_server);
}

void ChatListService::addHistoryChatMessages(QList<MessengerDialogChatMessage> older)
{
    // Older messages belong at the end of both lists, so the rows already there stay as they are
    // and just the added page is converted and has its media requested.
    m_server.append(older);
    m_display = m_display.appended(convertAll(older));
    publish();
    reconcile(std::move(older));
}

// Expects the new message at the front of the list and makes a row for that one alone. The result
// is returned and kept for late listeners, but not signalled: the caller has to show it.
ChatMessageList ChatListService::onReceiveNewMessage(QList<MessengerDialogChatMessage> messages)
{
    m_server = withOwnTexts(std::move(messages));
    if (m_server.isEmpty() || m_disposed)
        return m_display;
    // Read through a const view: the list is the state's, and writing access would copy it.
    const MessengerDialogChatMessage &message = m_server.constFirst();
    // Unsent replies stay in front of everything, the new message right behind them.
    const qsizetype unsent = m_replies ? m_replies->unsent(m_dialogId).size() : 0;
    if (unsent == 0) {
        m_display = m_display.prepended(convert(message));
    } else {
        QList<ChatMessage> shown = m_display.toList();
        // With two unsent rows, [U1, U2, M5] becomes [U1, U2, M6, M5]. The bound keeps the index
        // inside the list when fewer rows are shown than there are unsent replies.
        shown.insert(std::min(unsent, shown.size()), convert(message));
        m_display = ChatMessageList(std::move(shown));
    }
    m_latest = m_display;
    if (message.media() && !message.media()->isEmpty())
        reconcile({ message });
    return m_display;
}

// Expects the caller to have put its copy of the new text at the front of the messages. The new
// rows are returned without a signal, as in onReceiveNewMessage. After dispose the rows stay
// unchanged, but the text is still sent.
ChatMessageList ChatListService::onSendTextMessage(QList<MessengerDialogChatMessage> messages, QString text)
{
    m_server = std::move(messages);
    // The list's own copy of the new message (in front) shows the text as sent, so a rebuild
    // from the server messages does not bring back the blanks the agent typed around it.
    if (!m_server.isEmpty() && m_server.constFirst().text() != text)
        m_server.first() = m_server.constFirst().copyWith({}, text);
    // The row carries the id of the list's copy, and so does the reply: a rebuild of the rows
    // while the text is on its way (media states coming in) makes the same row again, and a
    // failure still finds it.
    const QString localId = m_server.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                               : m_server.constFirst().id();
    if (!m_server.isEmpty()) {
        // Remembered apart from m_server, which the next list from the service replaces;
        // withOwnTexts brings the copy back from here.
        m_own.prepend(m_server.constFirst());
        m_ownIds.insert(localId);
    }
    if (!m_disposed) {
        m_display = m_display.prepended(ownText(localId, text, QDateTime::currentDateTime()));
        m_latest = m_display;
    }
    // Noted before sending, so isOwnReply knows the message however soon it comes back.
    m_sentTokens.insert(localId);
    if (m_replies)
        m_replies->send(localId, m_dialogId, text, localId);
    return m_display;
}

// Sends without making a row or a copy. Should the reply end up among the unsent ones,
// onUnsentChanged still gives it a row.
void ChatListService::onSendUnshownTextMessage(QString text)
{
    const QString localId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_sentTokens.insert(localId);
    if (m_replies)
        m_replies->send(localId, m_dialogId, text, localId);
}

// The service's message carries the token of the reply in its session id. Tokens are kept per
// object, so a manager's message that was not sent through this one gives false.
bool ChatListService::isOwnReply(const MessengerDialogChatMessage &message) const
{
    return message.direction() == MessengerDialogChatMessageDirection::fromManager
        && m_sentTokens.contains(message.dialogSessionId());
}

ChatMessage ChatListService::ownText(const QString &localId, const QString &text, const QDateTime &at) const
{
    ChatMessage shown;
    shown.user = m_managerUser;
    shown.createdAt = at;
    shown.text = text;
    // The same two keys that convert sets, so a row reads alike whether it was made here or from a
    // service message.
    shown.customProperties
        = QVariantMap { { QStringLiteral("id"), localId }, { QStringLiteral("isAutoclosed"), false } };
    return shown;
}

QList<ChatMessage> ChatListService::unsentRows() const
{
    QList<ChatMessage> rows;
    if (!m_replies)
        return rows;
    for (const OutgoingReplies::Reply &reply : m_replies->unsent(m_dialogId)) {
        ChatMessage failed = ownText(reply.id, reply.text, reply.at);
        QVariantMap properties = failed.customPropertyMap();
        // The mark that tells an unsent row from a sent one; its id is what takeUnsent expects
        // back.
        properties.insert(QStringLiteral("failed"), true);
        failed.customProperties = properties;
        rows.append(failed);
    }
    return rows;
}

void ChatListService::onUnsentChanged(const QString &dialogId)
{
    // The signal names a dialogue, and news of other dialogues must not touch these rows.
    if (m_disposed || dialogId != m_dialogId)
        return;
    // From now on an unsent row stands for the list's copy of a failed text.
    const QList<OutgoingReplies::Reply> unsent = m_replies->unsent(m_dialogId);
    const auto isUnsent = [&unsent](const QString &id) {
        return std::any_of(
            unsent.cbegin(), unsent.cend(), [&id](const OutgoingReplies::Reply &r) { return r.id == id; });
    };
    // The copies have to go before the rebuild, or the text would show twice, as a sent row and as
    // a failed one. Its id stays in m_ownIds, so withOwnTexts goes on filtering the copy out of
    // later lists.
    m_server.removeIf([&isUnsent](const MessengerDialogChatMessage &m) { return isUnsent(m.id()); });
    m_own.removeIf([&isUnsent](const MessengerDialogChatMessage &own) { return isUnsent(own.id()); });
    rebuild();
}

std::optional<QString> ChatListService::takeUnsent(const QString &localId)
{
    if (!m_replies)
        return std::nullopt;
    // The reply is taken by its id alone, so it is first looked up among this dialogue's unsent
    // ones. An id not found there gives no text and leaves the replies untouched.
    const QList<OutgoingReplies::Reply> unsent = m_replies->unsent(m_dialogId);
    if (std::none_of(unsent.cbegin(), unsent.cend(),
            [&localId](const OutgoingReplies::Reply &r) { return r.id == localId; }))
        return std::nullopt;
    const std::optional<OutgoingReplies::Reply> reply = m_replies->take(localId);
    return reply ? std::optional<QString>(reply->text) : std::nullopt;
}

void ChatListService::rebuild()
{
    // Starts from m_server and not from the rows on show, so the provisional upload rows of
    // onSendMediaMessages give way here to what the messages say.
    QList<ChatMessage> shown = convertAll(m_server);
    const QList<ChatMessage> unsent = unsentRows();
    if (!unsent.isEmpty())
        shown = unsent + shown;
    m_display = ChatMessageList(std::move(shown));
    publish();
}

void ChatListService::onSendMediaMessages(QList<PickedFile> files, QStringList localPaths,
    QList<MessengerDialogChatMessage> messages, QStringList uploadUrls)
{
    m_server = std::move(messages);
    const QDateTime now = QDateTime::currentDateTime();
    QList<PlatformMediaFile> queued;
    QList<ChatMessage> shown;
    // The three lists are matched by index and the shortest one sets the count: three files with
    // two upload addresses give two uploads and two rows.
    for (int i = 0; i < files.size() && i < localPaths.size() && i < uploadUrls.size(); ++i) {
        queued.append(PlatformMediaFile(uploadUrls[i], localPaths[i], files[i]));
        ChatMedia media;
        // The local path lets the tile show the file while its upload is still to come.
        media.url = localPaths[i];
        media.fileName = files[i].name();
        media.type = ChatMedia::typeOf(files[i].mediaType());
        media.isUploading = true;
        ChatMessage message;
        message.user = m_managerUser;
        message.createdAt = now;
        message.medias = QList<ChatMedia> { media };
        shown.append(message);
    }
    // Walked backwards because each row goes to the front: for [a, b], first b and then a is
    // prepended, which leaves a, b ahead of the older rows.
    for (auto it = shown.crbegin(); it != shown.crend(); ++it)
        m_display = m_display.prepended(*it);
    publish();
    if (m_media) {
        // The rows are published before the transfer starts. An exception from the upload is
        // logged and goes no further.
        m_scope.start(
            m_media->uploadMediaFiles(m_dialogId, std::move(queued)), [this](std::exception_ptr failure) {
                log.e(this, QStringLiteral("uploadMediaFiles"), LogError::withStack(failure));
            });
    }
}

// The text is taken by value so that it lives in the coroutine's frame while the request is
// awaited.
QCoro::Task<bool> ChatListService::onRequestPhoneNumber(QString text)
{
    co_return co_await m_scope(m_messenger->requestPhoneNumber(m_dialogId, text));
}

void ChatListService::onMediaUploaded(const DialogUpdateResult &result)
{
    // A result without an updated message leaves m_server as it was.
    if (!result.updatedMessage())
        return;
    m_server = result.chat().messages();
    // No rows are made here: they change when the next media states arrive and onMediaStates
    // rebuilds them from the new m_server.
    reconcile({ *result.updatedMessage() });
}

void ChatListService::dispose()
{
    // Set first, so that whatever the following steps set off is already ignored. The connection
    // to the replies stays, and onUnsentChanged checks this flag.
    m_disposed = true;
    m_subscription.reset();
    disconnect(this, &ChatListService::chatListChanged, nullptr, nullptr);
}

QList<ChatMessage> ChatListService::convertAll(const QList<MessengerDialogChatMessage> &messages) const
{
    QList<ChatMessage> converted;
    converted.reserve(messages.size());
    for (const MessengerDialogChatMessage &message : messages)
        converted.append(convert(message));
    return converted;
}

// Compares scheme, host and port. A port counts as written: an address without one does not match
// a storage address that spells out the default port. Without a storage host nothing matches, not
// even an address that has no host itself.
bool ChatListService::isTrustedPicture(const QString &url) const
{
    if (!m_mediaStorage.isValid() || m_mediaStorage.host().isEmpty())
        return false;
    const QUrl picture(url);
    return picture.scheme() == m_mediaStorage.scheme() && picture.host() == m_mediaStorage.host()
        && picture.port() == m_mediaStorage.port();
}

ChatMessage ChatListService::convert(const MessengerDialogChatMessage &message) const
{
    // The address check is a regular expression: most texts are ruled out by their end.
    const bool isGif
        = message.text().endsWith(QLatin1String(".gif"), Qt::CaseInsensitive) && isGifUrl(message.text());
    ChatMessage chat;
    // Until the first states arrive, a message with attachments is shown by its text alone; a GIF
    // address needs no state.
    if (isGif || (!m_states.isEmpty() && message.media() && !message.media()->isEmpty()))
        chat.medias = buildMedias(message, isGif);
    // The notice takes the place of the message's own text, and a GIF's address is left out
    // because the picture stands for it.
    if (message.autoClosed())
        chat.text = tr("Dialog was automatically closed due to no response from the client");
    else if (isGif)
        chat.text = QString();
    else
        chat.text = message.text();
    chat.createdAt = messageLocalTime(message.timestamp());
    chat.user = message.direction() == MessengerDialogChatMessageDirection::fromManager ? m_managerUser
                                                                                        : m_clientUser;
    chat.customProperties = QVariantMap { { QStringLiteral("id"), message.id() },
        { QStringLiteral("isAutoclosed"), message.autoClosed() } };
    // None of the attachments may have a state yet; such a row is treated as having no attachments
    // instead of an empty set of them.
    if (chat.medias && chat.medias->isEmpty())
        chat.medias.reset();
    return chat;
}

std::optional<QList<ChatMedia>> ChatListService::buildMedias(
    const MessengerDialogChatMessage &message, bool isGif) const
{
    if (isGif) {
        ChatMedia gif = ChatMedia::gif(message.text());
        if (!isTrustedPicture(message.text())) {
            // Fetching an outside address would tell its owner that the agent read the
            // message: the view offers the link to open instead.
            gif.url.reset();
            gif.remoteUrl = message.text();
        }
        return QList<ChatMedia> { gif };
    }
    QList<ChatMedia> medias;
    for (const MessengerDialogMedia &media : message.media().value_or(QList<MessengerDialogMedia>())) {
        // An attachment without a state is left out for now: of attachments 5 and 7 with a state
        // for 7 alone, one tile is made, and the rebuild after the next states adds the other.
        const MediaStreamValue *live = m_states.find(media.id());
        if (!live)
            continue;
        medias.append(buildMedia(media, *live, message.error()));
    }
    return medias;
}

// Joins two separate progress reports: the status the service gives the attachment and the state
// of its transfer on this device.
ChatMedia ChatListService::buildMedia(const MessengerDialogMedia &media, const MediaStreamValue &live,
    const std::optional<MessengerMessageError> &messageError) const
{
    MediaStatus status = MediaStatus::error;
    switch (media.status()) {
    case 0:
        status = MediaStatus::processing;
        break;
    case 1:
        status = MediaStatus::success;
        break;
    case -3:
        status = MediaStatus::cancelled;
        break;
    // A code not listed above shows as failed and never as ready to open.
    default:
        status = MediaStatus::error;
    }
    const std::optional<TransferStatus> transfer = live.taskStatus();
    // One cause is enough, and an error of the message fails each of its attachments. A cancelled
    // attachment does not count as failed by itself.
    const bool failed = status == MediaStatus::error || messageError.has_value()
        || transfer == TransferStatus::failed || live.errorType().has_value();
    ChatMedia chat;
    chat.type = ChatMedia::typeOf(live.type());
    // Pictures, finished transfers and failed attachments offer no download.
    chat.isDownloadable
        = (chat.type == ChatMedia::Type::image || transfer == TransferStatus::complete) ? false : !failed;
    if (failed) {
        // The message's error is named before the transfer's; with neither, the text is "Failed".
        chat.statusText = messageError ? errorText(*messageError) : transferErrorText(live.errorType());
    } else if (status != MediaStatus::processing) {
        // With status 1 and no transfer, a document reads "Download" and a picture "Open"; once
        // its transfer is complete, the document reads "Open" too.
        if (transfer == TransferStatus::running)
            chat.statusText = tr("Downloading") + QStringLiteral("...");
        else
            chat.statusText = chat.isDownloadable ? tr("Download") : tr("Open");
    } else {
        chat.statusText = tr("Processing") + QStringLiteral("...");
    }
    const auto &fileRow = live.media().file;
    // The name in the stored file row wins; the message's own name serves when there is no row or
    // its name is empty.
    chat.fileName = fileRow && !fileRow->name.isEmpty() ? fileRow->name : media.fileName();
    chat.url = live.url();
    chat.isUploading = transfer == TransferStatus::running;
    chat.fileSize = SizeHelper::readableSize(media.size());
    chat.progress = live.progress();
    chat.mimeType = media.mimeType().toString();
    if (failed)
        chat.error = QStringLiteral("error");
    // A completed transfer ends the processing mark even while the service still reports status 0.
    chat.isProcessing = status == MediaStatus::processing && transfer != TransferStatus::complete;
    // Both halves are needed: an ordinary picture has no gzip type, and a plain gzip archive is
    // not listed as an image.
    chat.isLottie = media.fileType() == u"image" && media.mimeType().kind == MediaType::file
        && media.mimeType().subtype == u"gzip";
    chat.media = media;
    return chat;
}

} // namespace qv
