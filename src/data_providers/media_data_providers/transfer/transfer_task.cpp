/*
 * Makes the two kinds of transfer task and gives a transfer's failure its JSON form. Both
 * factories start from a default TransferTask, give it a fresh random id and move their arguments
 * in, so a member they do not set keeps the default declared in the struct. The type names in the
 * JSON come from a switch over the failure's kind.
 */
#include "data_providers/media_data_providers/transfer/transfer_task.h"

#include <QMimeDatabase>
#include <QUuid>

namespace qv {

namespace {

QString newTaskId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

const char *kindName(TransferException::Kind kind)
{
    switch (kind) {
    case TransferException::Kind::http:
        return "TaskHttpException";
    case TransferException::Kind::connection:
        return "TaskConnectionException";
    case TransferException::Kind::fileSystem:
        return "TaskFileSystemException";
    case TransferException::Kind::url:
        return "TaskUrlException";
    case TransferException::Kind::resume:
        return "TaskResumeException";
    case TransferException::Kind::tooLarge:
        return "TaskTooLargeException";
    case TransferException::Kind::noSpace:
        return "TaskNoSpaceException";
    case TransferException::Kind::timedOut:
        return "TaskTimeoutException";
    case TransferException::Kind::deliveryUnknown:
        return "TaskDeliveryUnknownException";
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler can warn when a new kind is left out of it.
    return "TaskException";
}

} // namespace

Json TransferException::toJson() const
{
    Json json = Json::object();
    json["type"] = kindName(m_kind);
    json["description"] = toStdString(m_description);
    json["httpResponseCode"] = m_httpResponseCode;
    // The key is left out rather than written as null, so its presence alone tells that the
    // service gave an error.
    if (!m_serverError.is_null())
        json["error"] = m_serverError;
    return json;
}

TransferTask TransferTask::upload(QUrl url, QString filePath, QString fileName)
{
    TransferTask task;
    task.taskId = newTaskId();
    task.kind = Kind::upload;
    task.url = std::move(url);
    task.filePath = std::move(filePath);
    // MatchExtension goes by the name alone and does not open the file: "photo.png" gives
    // "image/png". An unknown extension gives the default type, and the member then keeps its own
    // default. This has to run before fileName is moved from below.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (mime.isValid() && !mime.isDefault())
        task.mimeType = mime.name();
    task.fileName = std::move(fileName);
    return task;
}

TransferTask TransferTask::download(QUrl url, QList<QPair<QByteArray, QByteArray>> headers, QString directory,
    QString fileName, int retries, bool allowPause)
{
    TransferTask task;
    task.taskId = newTaskId();
    task.kind = Kind::download;
    task.url = std::move(url);
    task.headers = std::move(headers);
    task.directory = std::move(directory);
    task.fileName = std::move(fileName);
    task.retries = retries;
    task.allowPause = allowPause;
    return task;
}

} // namespace qv
