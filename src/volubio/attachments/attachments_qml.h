#pragma once

#include "volubio/attachments/attachment_file_value.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace qv {

/// The outcome of adding files, for QML.
class AttachmentCheckValue
{
    Q_GADGET
    QML_VALUE_TYPE(attachmentCheck)
    Q_PROPERTY(QList<qv::AttachmentFileValue> files MEMBER files CONSTANT)
    Q_PROPERTY(bool fileSizeExceeded MEMBER fileSizeExceeded CONSTANT)
    Q_PROPERTY(QStringList alerts MEMBER alerts CONSTANT)

public:
    QList<AttachmentFileValue> files;
    bool fileSizeExceeded = false;
    QStringList alerts;
    bool operator==(const AttachmentCheckValue &) const = default;
};

/**
 * @brief The attachment rules of a dialogue's channel (named by the service's integration
 * name) for the chat's QML: the file dialog's title and filter, the readable limits, and
 * the check of added files.
 */
class Attachments : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int filesCountLimit READ filesCountLimit CONSTANT)

public:
    using QObject::QObject;

    static int filesCountLimit();

    /// The translated title of the file dialog with the channel's limits filled in.
    Q_INVOKABLE static QString pickerTitle(const QString &integrationName);
    /// The file dialog's one filter: the channel's accepted extensions.
    Q_INVOKABLE static QStringList nameFilters(const QString &integrationName);
    /// "Telegram", "Viber", "Messenger", "Chat", "SMS" or "Unknown".
    Q_INVOKABLE static QString integrationTitle(const QString &integrationName);
    /// The readable limit of "image", "video" or "file" ("5 MB").
    Q_INVOKABLE static QString readableLimit(const QString &integrationName, const QString &kind);
    /// Whether the limits notice names the video limit (viber, sms and unknown).
    Q_INVOKABLE static bool listsVideoLimit(const QString &integrationName);
    /// A record of no file (what a view shows before it has one).
    Q_INVOKABLE static qv::AttachmentFileValue emptyFile() { return {}; }
    /// Records of files picked in the file dialog: path, name and size, no bytes.
    Q_INVOKABLE static QList<qv::AttachmentFileValue> fromPickedUrls(const QList<QUrl> &urls);
    /// Adds `added` to `chosen` under the channel's rules.
    Q_INVOKABLE static qv::AttachmentCheckValue check(const QList<qv::AttachmentFileValue> &chosen,
        const QList<qv::AttachmentFileValue> &added, const QString &integrationName);
};

} // namespace qv
