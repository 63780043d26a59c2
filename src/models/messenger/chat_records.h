#pragma once

// The records of the chat view: who wrote a message, the message as drawn and each of its
// attachments. Plain immutable values; the chat view's components bind to their properties.

#include "models/messenger/media_type.h"
#include "models/messenger/messenger_dialog_media.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace qv {

/// A participant of a chat: the agent (id = messenger manager id) or the client (id = dialogue id).
struct ChatUser
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString firstName MEMBER firstName CONSTANT)
    Q_PROPERTY(QString lastName MEMBER lastName CONSTANT)
    Q_PROPERTY(QString profileImage MEMBER profileImage CONSTANT)

public:
    QString id;
    QString firstName;
    QString lastName;
    QString profileImage;
    bool operator==(const ChatUser &) const = default;
};

/**
 * @brief One attachment as the chat view draws it: the file to show, what the agent can do
 * with it and the state of its transfer. Equality leaves out the service's media record.
 */
struct ChatMedia
{
    Q_GADGET
    Q_PROPERTY(QString url READ urlText CONSTANT)
    Q_PROPERTY(bool hasUrl READ hasUrl CONSTANT)
    Q_PROPERTY(QString fileName MEMBER fileName CONSTANT)
    Q_PROPERTY(qv::ChatMedia::Type type MEMBER type CONSTANT)
    Q_PROPERTY(bool isUploading MEMBER isUploading CONSTANT)
    Q_PROPERTY(bool isDownloadable MEMBER isDownloadable CONSTANT)
    Q_PROPERTY(QString fileSize MEMBER fileSize CONSTANT)
    Q_PROPERTY(QString statusText MEMBER statusText CONSTANT)
    Q_PROPERTY(double progress READ progressValue CONSTANT)
    Q_PROPERTY(bool hasProgress READ hasProgress CONSTANT)
    Q_PROPERTY(QString mimeType READ mimeTypeText CONSTANT)
    Q_PROPERTY(bool failed READ failed CONSTANT)
    Q_PROPERTY(bool isProcessing MEMBER isProcessing CONSTANT)
    Q_PROPERTY(bool isLottie MEMBER isLottie CONSTANT)
    Q_PROPERTY(QString mediaId READ mediaId CONSTANT)
    Q_PROPERTY(QString remoteUrl READ remoteUrlText CONSTANT)

public:
    enum class Type {
        image,
        video,
        audio,
        file,
        text,
        Image = image,
        Video = video,
        Audio = audio,
        File = file,
        Text = text
    };
    Q_ENUM(Type)

    static Type typeOf(MediaType type);
    /// A picture named by an address (a GIF link in a message's text).
    static ChatMedia gif(const QString &url);

    std::optional<QString> url;
    QString fileName;
    Type type = Type::image;
    bool isUploading = false;
    bool isDownloadable = false;
    QString fileSize;
    QString statusText;
    std::optional<double> progress;
    std::optional<QString> mimeType;
    std::optional<QString> error;
    bool isProcessing = false;
    bool isLottie = false;
    /// An outside picture address that is not fetched until the agent opens it.
    std::optional<QString> remoteUrl;
    /// The service's record of the attachment (none for a GIF link).
    std::optional<MessengerDialogMedia> media;

    QString urlText() const { return url.value_or(QString()); }
    bool hasUrl() const { return url.has_value(); }
    double progressValue() const { return progress.value_or(0.0); }
    bool hasProgress() const { return progress.has_value(); }
    QString mimeTypeText() const { return mimeType.value_or(QString()); }
    bool failed() const { return error.has_value(); }
    QString remoteUrlText() const { return remoteUrl.value_or(QString()); }
    QString mediaId() const { return media ? media->id() : QString(); }

    bool operator==(const ChatMedia &other) const;
};

/**
 * @brief One message as the chat view draws it, newest first in a list.
 *
 * `customProperties` holds "id" (the service's message id, with which the view pages back)
 * and "isAutoclosed", and "failed" for a text that was not sent. Equality: user, createdAt, text, medias and
 * customProperties.
 */
struct ChatMessage
{
    Q_GADGET
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(qv::ChatUser user MEMBER user CONSTANT)
    Q_PROPERTY(QList<qv::ChatMedia> medias READ mediaList CONSTANT)
    Q_PROPERTY(QVariantMap customProperties READ customPropertyMap CONSTANT)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt CONSTANT)
    Q_PROPERTY(QString messageId READ messageId CONSTANT)
    Q_PROPERTY(bool isAutoclosed READ isAutoclosed CONSTANT)
    Q_PROPERTY(bool isFailed READ isFailed CONSTANT)

public:
    QString text;
    ChatUser user;
    std::optional<QList<ChatMedia>> medias;
    std::optional<QVariantMap> customProperties;
    /// Local time.
    QDateTime createdAt;

    QList<ChatMedia> mediaList() const { return medias.value_or(QList<ChatMedia>()); }
    QVariantMap customPropertyMap() const { return customProperties.value_or(QVariantMap()); }
    QString messageId() const;
    bool isAutoclosed() const;
    /// A text of the agent's that the service did not take (it can be resent).
    bool isFailed() const;

    bool operator==(const ChatMessage &other) const;
};

} // namespace qv
