#include "data_providers/media_data_providers/transfer/transfer_job.h"

#include "api/api_client.h"
#include "data_providers/media_data_providers/media_file_names.h"
#include "data_providers/media_data_providers/transfer/transfer_journal.h"

#include <QDir>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>

namespace qv {

namespace {

// How much Qt Network may hold for a reply before it stops reading the socket. Each refill
// waits for a round trip between its thread and ours: with 1 MB a 100 MB download on loopback
// ran at 60 % of curl's rate, with 4 MB at 70 % (no limit at all was no faster); memory stays
// a few MB whatever the file's size.
constexpr qint64 kReadBuffer = 4 << 20;
constexpr qint64 kReadChunk = 256LL * 1024;
constexpr qsizetype kMaxErrorBody = 64LL * 1024;
constexpr int kMaxNumbered = 9999;

bool retryableStatus(int status)
{
    return status == 408 || status == 429 || status >= 500;
}

/// The "error" object of a service's JSON answer, or null.
Json serverErrorOf(const QByteArray &body)
{
    try {
        const Json json = Json::parse(body.toStdString());
        if (json.is_object() && json.contains("error"))
            return json["error"];
    } catch (const std::exception &) { }
    return nullptr;
}

/// A file name in a form field as browsers write it: UTF-8 with '"', CR and LF escaped.
QByteArray formFileName(const QString &name)
{
    QByteArray out = name.toUtf8();
    out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return out;
}

/// The failure of a write that did not take all its bytes. The file was opened unbuffered, so
/// the write's own error is still in errno (Qt reports a short write without a reason).
TransferException writeFailure(const QFile &file, int error)
{
    if (error == ENOSPC || error == EFBIG
#ifdef EDQUOT
        || error == EDQUOT
#endif
    )
        return TransferException(
            TransferException::Kind::noSpace, QStringLiteral("There is not enough space on the disk"));
    const QString reason = error != 0 ? qt_error_string(error) : file.errorString();
    return TransferException(TransferException::Kind::fileSystem,
        QStringLiteral("Cannot write ") + file.fileName() + QStringLiteral(": ") + reason);
}

TransferException tooLarge(qint64 bytes, qint64 bound)
{
    return TransferException(TransferException::Kind::tooLarge,
        QStringLiteral("The download is larger than allowed: %1 bytes of at most %2").arg(bytes).arg(bound));
}

/// An upload's file as the form's body reads it: it cannot be rewound once read, so Qt Network
/// cannot send the request again by itself when the connection closes before the answer (it
/// does so for a request it takes as safe to repeat); the attempt fails instead.
class OnceReadFile : public QFile
{
public:
    using QFile::QFile;
    bool reset() override { return pos() == 0 && QFile::reset(); }
};

/// "bytes 100-199/1000" -> (100, 1000); -1 where a part is unknown.
std::pair<qint64, qint64> parseContentRange(const QByteArray &header)
{
    static const QRegularExpression range(QStringLiteral("^bytes (\\d+)-\\d+/(\\d+|\\*)$"));
    const auto match = range.match(QString::fromLatin1(header.trimmed()));
    if (!match.hasMatch())
        return { -1, -1 };
    const qint64 total = match.captured(2) == u"*" ? -1 : match.captured(2).toLongLong();
    return { match.captured(1).toLongLong(), total };
}

} // namespace

qint64 largestSendBacklog()
{
    // Qt keeps up to 48 KB of a request body for the socket; a TLS socket a record more.
    constexpr qint64 qtBuffers = qint64(64) * 1024;
    qint64 largest = qint64(4) << 20; // Linux's own default
    QFile limits(QStringLiteral("/proc/sys/net/ipv4/tcp_wmem"));
    if (limits.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> values = limits.readAll().simplified().split(' ');
        bool ok = false;
        const qint64 configured = values.size() == 3 ? values.last().toLongLong(&ok) : 0;
        if (ok && configured > 0)
            largest = configured;
    }
    return largest + qtBuffers;
}

TransferJob::TransferJob(TransferTask task, QNetworkAccessManager &network, TransferJournal &journal,
    TransferTimings timings, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_task(std::move(task))
    , m_network(network)
    , m_journal(journal)
    , m_timings(timings)
    , m_hooks(std::move(hooks))
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &TransferJob::start);
    connect(&m_stallTimer, &QTimer::timeout, this, &TransferJob::onStallCheck);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &TransferJob::onDeadline);
}

TransferJob::~TransferJob()
{
    dropReply();
    closePart();
}

QString TransferJob::partPath() const
{
    return TransferJournal::partFilePath(m_task.directory, m_task.taskId);
}

void TransferJob::start()
{
    if (m_finished || m_holdsSlot)
        return;
    if (m_hooks.claimSlot && !m_hooks.claimSlot(this))
        return; // started again when a slot frees
    m_holdsSlot = true;
    runAttempt();
}

void TransferJob::releaseSlot()
{
    if (!m_holdsSlot)
        return;
    m_holdsSlot = false;
    if (m_hooks.releaseSlot)
        m_hooks.releaseSlot(this);
}

void TransferJob::runAttempt()
{
    m_answerChecked = false;
    m_answerOk = false;
    m_httpStatus = 0;
    m_errorBody.clear();
    m_received = 0;
    ++m_attempt;
    setStatus(TransferStatus::running);

    QNetworkReply *reply = nullptr;
    if (m_task.kind == TransferTask::Kind::download) {
        const QString name = m_task.fileName;
        if (name.isEmpty() || name == u"." || name == u".." || MediaFileNames::lastComponent(name) != name
            || name.contains(QChar(0)) || !QDir::isAbsolutePath(m_task.directory)) {
            finish(TransferStatus::failed,
                TransferException(TransferException::Kind::fileSystem,
                    QStringLiteral("The file name does not stay in its folder: ") + name));
            return;
        }
        if (!QDir().mkpath(m_task.directory)) {
            finish(TransferStatus::failed,
                TransferException(
                    TransferException::Kind::fileSystem, QStringLiteral("Cannot make ") + m_task.directory));
            return;
        }
        m_journal.add(m_task.taskId, partPath());
        m_part = std::make_unique<QFile>(partPath());
        m_offset = m_part->exists() ? m_part->size() : 0;
        // Unbuffered: a write that fails (a full disk) says so at once, with its reason.
        const QIODevice::OpenMode mode = QIODevice::Unbuffered
            | (m_offset > 0 ? QIODevice::WriteOnly | QIODevice::Append
                            : QIODevice::WriteOnly | QIODevice::Truncate);
        if (!m_part->open(mode)) {
            finish(TransferStatus::failed,
                TransferException(TransferException::Kind::fileSystem, m_part->errorString()));
            return;
        }
        reply = sendDownload();
    } else {
        QString error;
        reply = sendUpload(&error);
        if (!reply) {
            finish(TransferStatus::failed, TransferException(TransferException::Kind::fileSystem, error));
            return;
        }
    }
    m_reply = reply;
    startClocks();
    connect(reply, &QNetworkReply::metaDataChanged, this, &TransferJob::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &TransferJob::onReadyRead);
    connect(reply, &QNetworkReply::uploadProgress, this, &TransferJob::onUploadProgress);
    connect(reply, &QNetworkReply::finished, this, &TransferJob::onReplyFinished);
}

QNetworkReply *TransferJob::sendDownload()
{
    QNetworkRequest request(m_task.url);
    request.setHeader(QNetworkRequest::UserAgentHeader, ApiClient::userAgent());
    for (const auto &[name, value] : std::as_const(m_task.headers))
        request.setRawHeader(name, value);
    // The file as it is: with a compressed answer the length and the ranges would not match.
    request.setRawHeader("Accept-Encoding", "identity");
    if (m_offset > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(m_offset) + '-');
        if (!m_etag.isEmpty())
            request.setRawHeader("If-Range", m_etag);
    }
    // Qt's HTTP/2 receive window is small; HTTP/1.1 moves large files much faster.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    reply->setReadBufferSize(kReadBuffer);
    return reply;
}

QNetworkReply *TransferJob::sendUpload(QString *error)
{
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto *file = new OnceReadFile(m_task.filePath, multiPart);
    if (!file->open(QIODevice::ReadOnly)) {
        *error
            = QStringLiteral("Cannot read ") + m_task.filePath + QStringLiteral(": ") + file->errorString();
        delete multiPart;
        return nullptr;
    }
    QHttpPart part;
    part.setRawHeader("Content-Disposition",
        "form-data; name=\"" + formFileName(m_task.fileField) + "\"; filename=\""
            + formFileName(m_task.fileName) + '"');
    part.setRawHeader("Content-Type", m_task.mimeType.toLatin1());
    part.setBodyDevice(file);
    multiPart->append(part);

    QNetworkRequest request(m_task.url);
    request.setHeader(QNetworkRequest::UserAgentHeader, ApiClient::userAgent());
    for (const auto &[name, value] : std::as_const(m_task.headers))
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network.post(request, multiPart);
    multiPart->setParent(reply);
    return reply;
}

void TransferJob::startClocks()
{
    // Counted by the stretch, not by the byte: Qt's own transfer time-out starts afresh with
    // every byte, so a trickle would never end.
    m_stretchBytes = 0;
    m_uploadSent = 0;
    m_uploadTotal = -1;
    m_attemptBytes = 0;
    m_backlog = 0;
    m_backlogAtCheck = 0;
    m_backlogClock.start();
    m_attemptClock.start();
    m_stallTimer.start(m_timings.stallTimeout);
    m_deadlineTimer.start(m_timings.attemptDeadline);
}

void TransferJob::onDeadline()
{
    if (!m_reply)
        return;
    // Looked at only when the deadline so far has come: the bytes moved meanwhile may have
    // earned the attempt more time.
    auto allowed = m_timings.attemptDeadline;
    if (m_timings.deadlineFloorRate > 0)
        allowed += std::chrono::milliseconds(m_attemptBytes * 1000 / m_timings.deadlineFloorRate);
    const auto left = allowed - std::chrono::milliseconds(m_attemptClock.elapsed());
    if (left > std::chrono::milliseconds(0)) {
        m_deadlineTimer.start(left);
        return;
    }
    afterFailure(
        TransferException(TransferException::Kind::timedOut,
            QStringLiteral("Not done within %1 ms (%2 bytes moved)").arg(allowed.count()).arg(m_attemptBytes),
            m_httpStatus),
        false);
}

bool TransferJob::uploadBodyWentOut() const
{
    return m_task.kind == TransferTask::Kind::upload && m_uploadTotal > 0 && m_uploadSent >= m_uploadTotal;
}

void TransferJob::drainBacklog()
{
    const qint64 elapsedMs = m_backlogClock.restart();
    if (m_timings.deadlineFloorRate > 0)
        m_backlog = std::max<qint64>(0, m_backlog - m_timings.deadlineFloorRate * elapsedMs / 1000);
}

void TransferJob::onStallCheck()
{
    if (!m_reply)
        return;
    if (m_stretchBytes >= m_timings.stallBytes) {
        m_stretchBytes = 0;
        m_backlogAtCheck = 0;
        return;
    }
    if (m_task.kind == TransferTask::Kind::upload && m_timings.deadlineFloorRate > 0) {
        // Nothing handed over lately: the connection may still hold what was, for a far end
        // that reads it no faster than the floor rate. Waited for, and for one stretch more (a
        // far end at the floor rate empties it just as the next bytes are handed over).
        drainBacklog();
        const bool waiting = m_backlog > 0 || m_backlogAtCheck > 0;
        m_backlogAtCheck = m_backlog;
        if (waiting) {
            m_stretchBytes = 0;
            return;
        }
    }
    afterFailure(
        TransferException(TransferException::Kind::timedOut,
            QStringLiteral("%1 bytes in %2 ms").arg(m_stretchBytes).arg(m_timings.stallTimeout.count()),
            m_httpStatus),
        true);
}

void TransferJob::onMetaData()
{
    if (m_answerChecked || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return; // no answer yet (a connection failure comes with finished)
    m_answerChecked = true;
    m_httpStatus = status.toInt();
    if (m_task.kind == TransferTask::Kind::upload) {
        m_answerOk = m_httpStatus >= 200 && m_httpStatus < 300;
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (m_httpStatus == 206) {
        const auto [start, total] = parseContentRange(m_reply->rawHeader("Content-Range"));
        if (start != m_offset) {
            // Not the rest of our file: start over with the whole file on the next attempt.
            m_part->resize(0);
            m_offset = 0;
            m_answerOk = false;
            return;
        }
        m_total = total >= 0 ? total : (length.isValid() ? m_offset + length.toLongLong() : -1);
        m_answerOk = true;
    } else if (m_httpStatus == 200) {
        if (m_offset > 0) {
            // The server sends the whole file again.
            m_part->resize(0);
            m_part->seek(0);
            m_offset = 0;
        }
        m_total = length.isValid() ? length.toLongLong() : -1;
        m_answerOk = true;
    }
    if (m_answerOk) {
        const QByteArray etag = m_reply->rawHeader("ETag");
        if (!etag.isEmpty())
            m_etag = etag;
        if (m_task.maxBytes >= 0 && m_total > m_task.maxBytes) {
            // Refused before a byte of it is written.
            afterFailure(tooLarge(m_total, m_task.maxBytes), false);
            return;
        }
    }
}

void TransferJob::onReadyRead()
{
    if (!m_reply)
        return;
    if (!m_answerChecked)
        onMetaData();
    if (!m_reply)
        return; // refused by its headers
    if (m_task.kind == TransferTask::Kind::download && m_answerOk) {
        while (m_reply->bytesAvailable() > 0) {
            const QByteArray chunk = m_reply->read(kReadChunk);
            if (chunk.isEmpty())
                break;
            // An answer without a length (or one that sends more than it said) stops at the
            // bound, not at the end of the disk.
            const qint64 written = m_offset + m_received + chunk.size();
            if (m_task.maxBytes >= 0 && written > m_task.maxBytes) {
                afterFailure(tooLarge(written, m_task.maxBytes), false);
                return;
            }
            errno = 0;
            if (m_part->write(chunk) != chunk.size()) {
                afterFailure(writeFailure(*m_part, errno), false);
                return;
            }
            m_received += chunk.size();
            m_stretchBytes += chunk.size();
            m_attemptBytes += chunk.size();
        }
        reportProgress(m_offset + m_received, m_total);
        return;
    }
    const QByteArray chunk = m_reply->readAll();
    m_stretchBytes += chunk.size();
    m_attemptBytes += chunk.size();
    if (m_errorBody.size() < kMaxErrorBody)
        m_errorBody += chunk.left(kMaxErrorBody - m_errorBody.size());
}

void TransferJob::onUploadProgress(qint64 sent, qint64 total)
{
    if (sent > m_uploadSent) {
        m_stretchBytes += sent - m_uploadSent;
        m_attemptBytes += sent - m_uploadSent;
        drainBacklog();
        m_backlog = std::min(m_backlog + (sent - m_uploadSent), m_timings.sendBacklog);
        m_uploadSent = sent;
    }
    if (total > 0)
        m_uploadTotal = total;
    if (m_task.kind == TransferTask::Kind::upload && total > 0)
        reportProgress(sent, total);
}

void TransferJob::onReplyFinished()
{
    if (!m_reply)
        return;
    if (!m_answerChecked)
        onMetaData();
    onReadyRead();
    if (!m_reply)
        return; // ended by its headers, a bound or a write failure
    const QNetworkReply::NetworkError error = m_reply->error();
    const QString errorText = m_reply->errorString();

    if (m_answerOk && error == QNetworkReply::NoError) {
        if (m_task.kind == TransferTask::Kind::upload) {
            finish(TransferStatus::complete);
            return;
        }
        if (m_total >= 0 && m_offset + m_received != m_total) {
            afterFailure(TransferException(
                             TransferException::Kind::connection, QStringLiteral("The download ended early")),
                true);
            return;
        }
        completeDownload();
        return;
    }
    if (m_httpStatus == 404 && m_task.kind == TransferTask::Kind::download) {
        const QByteArray body = m_errorBody;
        dropReply();
        finish(TransferStatus::notFound,
            TransferException(
                TransferException::Kind::http, QStringLiteral("Not Found"), 404, serverErrorOf(body)));
        return;
    }
    if (m_httpStatus >= 300 && m_httpStatus != 206) {
        const QString description = m_errorBody.isEmpty() ? errorText : QString::fromUtf8(m_errorBody);
        afterFailure(TransferException(TransferException::Kind::http, description, m_httpStatus,
                         serverErrorOf(m_errorBody)),
            retryableStatus(m_httpStatus));
        return;
    }
    if (m_httpStatus == 206 && !m_answerOk) {
        afterFailure(TransferException(TransferException::Kind::resume,
                         QStringLiteral("The server sent another part of the file")),
            true);
        return;
    }
    // The connection was lost before any answer, after the upload had gone out: Qt wanted to
    // send it again (and could not read the file twice), or its last byte was written. The
    // server may have the file; sending it again could give the customer two, so it is the
    // agent's to decide.
    if (m_task.kind == TransferTask::Kind::upload && m_httpStatus == 0
        && (error == QNetworkReply::ContentReSendError || uploadBodyWentOut())) {
        afterFailure(TransferException(TransferException::Kind::deliveryUnknown,
                         QStringLiteral("The connection was lost after the file went out: it is not known "
                                        "whether it arrived (%1)")
                             .arg(errorText)),
            false);
        return;
    }
    // No answer, or the connection broke off.
    afterFailure(TransferException(TransferException::Kind::connection, errorText, m_httpStatus), true);
}

void TransferJob::afterFailure(const TransferException &failure, bool retryable)
{
    // An upload that may have arrived is never sent again by the job itself either.
    if (uploadBodyWentOut() && m_httpStatus == 0)
        retryable = false;
    dropReply();
    closePart();
    releaseSlot();
    if (retryable && m_attempt <= m_task.retries) {
        setStatus(TransferStatus::waitingToRetry);
        const auto delay = m_timings.retryDelay * (1 << std::min(m_attempt - 1, 8));
        m_retryTimer.start(delay);
        return;
    }
    finish(TransferStatus::failed, failure);
}

void TransferJob::completeDownload()
{
    dropReply();
    if (m_part && !m_part->flush()) {
        afterFailure(TransferException(TransferException::Kind::fileSystem, m_part->errorString()), false);
        return;
    }
    closePart();
    for (int n = 0; n <= kMaxNumbered; ++n) {
        const QString candidate = m_task.directory + u'/'
            + (n == 0 ? m_task.fileName : MediaFileNames::numbered(m_task.fileName, n));
        if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink())
            continue;
        // rename() never replaces an existing file.
        if (QFile::rename(partPath(), candidate)) {
            m_finalPath = candidate;
            m_journal.remove(m_task.taskId);
            reportProgress(1, 1, true);
            finish(TransferStatus::complete);
            return;
        }
        if (!QFileInfo::exists(candidate))
            break;
    }
    finish(TransferStatus::failed,
        TransferException(TransferException::Kind::fileSystem,
            QStringLiteral("Cannot move the download to ") + m_task.directory + u'/' + m_task.fileName));
}

bool TransferJob::pause()
{
    if (m_finished || m_task.kind != TransferTask::Kind::download || !m_task.allowPause
        || m_status != TransferStatus::running || !m_reply)
        return false;
    dropReply();
    closePart();
    releaseSlot();
    setStatus(TransferStatus::paused);
    return true;
}

bool TransferJob::resume()
{
    if (m_finished || m_status != TransferStatus::paused)
        return false;
    setStatus(TransferStatus::enqueued);
    start();
    return true;
}

void TransferJob::cancel()
{
    if (m_finished)
        return;
    finish(TransferStatus::canceled);
}

void TransferJob::finish(TransferStatus status, std::optional<TransferException> failure)
{
    if (m_finished)
        return;
    m_finished = true;
    m_retryTimer.stop();
    dropReply();
    closePart();
    if (m_task.kind == TransferTask::Kind::download && status != TransferStatus::complete) {
        QFile::remove(partPath());
        m_journal.remove(m_task.taskId);
    }
    releaseSlot();
    setStatus(status);
    TransferUpdate update;
    update.taskId = m_task.taskId;
    update.status = status;
    update.exception = std::move(failure);
    update.filePath = m_finalPath;
    update.responseStatusCode = m_httpStatus;
    if (m_task.kind == TransferTask::Kind::upload)
        update.responseBody = m_errorBody;
    if (m_hooks.finished)
        m_hooks.finished(update);
}

void TransferJob::setStatus(TransferStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    if (m_hooks.status)
        m_hooks.status(status);
}

void TransferJob::reportProgress(qint64 done, qint64 total, bool force)
{
    if (total <= 0)
        return;
    const double fraction = std::min(1.0, double(done) / double(total));
    if (fraction == m_lastProgress)
        return;
    // Every 1 % or 100 ms at most: the chat redraws on each report.
    if (!force && m_sinceProgress.isValid() && fraction < 1.0 && fraction - m_lastProgress < 0.01
        && m_sinceProgress.elapsed() < 100)
        return;
    m_lastProgress = fraction;
    m_sinceProgress.start();
    if (m_hooks.progress)
        m_hooks.progress(fraction);
}

void TransferJob::dropReply()
{
    m_stallTimer.stop();
    m_deadlineTimer.stop();
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

void TransferJob::closePart()
{
    if (m_part) {
        m_part->close();
        m_part.reset();
    }
}

} // namespace qv
