#pragma once

#include "models/json.h"
#include "models/messenger/messenger_media_with_files.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace qv {

/**
 * @brief Why a transfer failed, as its final update carries it.
 *
 * The JSON form holds "type" (the kind: "TaskHttpException", "TaskConnectionException",
 * "TaskFileSystemException", "TaskUrlException", "TaskResumeException",
 * "TaskTooLargeException" for a download larger than its task allows,
 * "TaskNoSpaceException" when the disk holds no more, "TaskTimeoutException" for an attempt
 * that stalled or outlasted its deadline, "TaskDeliveryUnknownException" for an upload whose
 * whole body went out and whose connection was lost before any answer), "description",
 * "httpResponseCode" (-1 without an answer) and, when the service's answer was a JSON object
 * holding "error", that "error" object (the service names its refusals there, e.g.
 * {"description": "Uploaded file is too big"}).
 */
class TransferException
{
public:
    enum class Kind {
        http,
        connection,
        fileSystem,
        url,
        resume,
        tooLarge,
        noSpace,
        timedOut,
        deliveryUnknown
    };

    TransferException() = default;
    TransferException(Kind kind, QString description, int httpResponseCode = -1, Json serverError = nullptr)
        : m_kind(kind)
        , m_description(std::move(description))
        , m_httpResponseCode(httpResponseCode)
        , m_serverError(std::move(serverError))
    { }

    Kind kind() const { return m_kind; }
    const QString &description() const { return m_description; }
    int httpResponseCode() const { return m_httpResponseCode; }
    Json toJson() const;

private:
    Kind m_kind = Kind::connection;
    QString m_description;
    int m_httpResponseCode = -1;
    Json m_serverError = nullptr;
};

/**
 * @brief One transfer for the background transfer service: a multipart upload (HTTP POST) or
 * a download (HTTP GET into a folder under a name). The task id is made with the task.
 */
struct TransferTask
{
    enum class Kind { upload, download };

    QString taskId;
    Kind kind = Kind::download;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    /// Upload: the file sent. Download: unused.
    QString filePath;
    /// Upload: the file name the form part carries. Download: the name in `directory` (one
    /// path component; numbered " (1)" when taken).
    QString fileName;
    /// Upload: the name of the form's file field.
    QString fileField = QStringLiteral("file");
    /// Upload: the content type of the file part.
    QString mimeType = QStringLiteral("application/octet-stream");
    /// Download: the absolute folder the file goes to.
    QString directory;
    /// How many times a failed attempt is repeated (connection failures, 408, 429, 5xx). An
    /// upload whose whole body went out without an answer is never repeated: the server may
    /// have taken it.
    int retries = 0;
    /// Download: the most bytes the file may hold (-1: no bound). An answer that announces more
    /// fails before its body is read, one that sends more fails when it passes the bound, and
    /// neither is repeated.
    qint64 maxBytes = -1;
    bool allowPause = false;

    /// A multipart upload of `filePath` in the field "file" under `fileName`, its content type
    /// from the name's extension.
    static TransferTask upload(QUrl url, QString filePath, QString fileName);
    /// A download into `directory` under `fileName`.
    static TransferTask download(QUrl url, QList<QPair<QByteArray, QByteArray>> headers, QString directory,
        QString fileName, int retries, bool allowPause);
};

/// The final update of a transfer.
struct TransferUpdate
{
    QString taskId;
    TransferStatus status = TransferStatus::failed;
    std::optional<TransferException> exception;
    /// Download complete: where the file is.
    QString filePath;
    /// The last answer's HTTP status (0 without one) and, for an upload, its body (cut to 64 KB).
    int responseStatusCode = 0;
    QByteArray responseBody;
};

} // namespace qv
