#pragma once

#include "data_providers/media_data_providers/transfer/transfer_task.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace qv {

class TransferJournal;

/// The most an upload's connection holds of what it was handed and the far end has not read:
/// the system's largest TCP send buffer (what the kernel's own sizing may grow one to) and Qt's
/// buffers in front of it.
qint64 largestSendBacklog();

/// Time limits of the transfer service.
struct TransferTimings
{
    /// The first retry waits this long, each later one twice as long as the one before.
    std::chrono::milliseconds retryDelay { 1000 };
    /// An attempt that moves fewer than `stallBytes` in any stretch of this length fails as
    /// stalled (and may be retried): a trickle of a byte a second is no progress. An upload
    /// counts what it hands to its connection, which the system takes megabytes at a time and
    /// then nothing while the far end reads them: it is not stalled while what it handed over
    /// may still be on its way to a far end reading at `deadlineFloorRate` (at most
    /// `sendBacklog` of it), and one stretch after that.
    std::chrono::milliseconds stallTimeout { 30000 };
    qint64 stallBytes = 1024;
    /// An attempt ends this long after it started, plus the time its bytes moved so far take
    /// at `deadlineFloorRate`, and is not repeated: one that keeps moving at least that fast
    /// always finishes (the largest attachment, about 49 MB, in under an hour at 16 KB/s), a
    /// slower one that still passes the stall check ends.
    std::chrono::milliseconds attemptDeadline { 600000 };
    /// Bytes per second that earn an attempt more time beyond `attemptDeadline` (0: none).
    qint64 deadlineFloorRate = qint64(16) * 1024;
    qint64 sendBacklog = largestSendBacklog();
};

/**
 * @brief One upload or download on the transfer thread, from its first attempt to its final
 * update.
 *
 * A download is written into a partial file in its folder (TransferJournal::partFilePath) and
 * moved to its name only when complete, so an interrupted one never looks complete; the name
 * gets " (1)", " (2)" ... when a file of that name is there. A repeated attempt or a resumed
 * download asks for the rest only (Range), and starts over when the server sends the whole
 * file. The data is streamed to disk: at most one read buffer is held.
 */
class TransferJob : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<void(TransferStatus)> status;
        std::function<void(double)> progress;
        std::function<void(const TransferUpdate &)> finished;
        /// Asked before each attempt; false: wait until a slot is free (start() again then).
        std::function<bool(TransferJob *)> claimSlot;
        std::function<void(TransferJob *)> releaseSlot;
    };

    TransferJob(TransferTask task, QNetworkAccessManager &network, TransferJournal &journal,
        TransferTimings timings, Hooks hooks, QObject *parent = nullptr);
    ~TransferJob() override;

    const TransferTask &task() const { return m_task; }
    TransferStatus status() const { return m_status; }
    bool isFinished() const { return m_finished; }

    /// Starts (or continues) an attempt when a slot is free.
    void start();
    /// A running, pausable download stops and keeps its partial file.
    bool pause();
    /// A paused download continues.
    bool resume();
    /// Ends the transfer as canceled and deletes its partial file.
    void cancel();
    void setTimings(TransferTimings timings) { m_timings = timings; }

private:
    void runAttempt();
    QNetworkReply *sendDownload();
    QNetworkReply *sendUpload(QString *error);
    void onMetaData();
    void onReadyRead();
    void onUploadProgress(qint64 sent, qint64 total);
    void startClocks();
    /// Takes out of the backlog what a far end reading at the floor rate read since last time.
    void drainBacklog();
    void onStallCheck();
    void onDeadline();
    /// The upload's whole body had been written out (the server may have it all).
    bool uploadBodyWentOut() const;
    void onReplyFinished();
    void afterFailure(const TransferException &failure, bool retryable);
    void completeDownload();
    void finish(TransferStatus status, std::optional<TransferException> failure = {});
    void setStatus(TransferStatus status);
    void reportProgress(qint64 done, qint64 total, bool force = false);
    void dropReply();
    void closePart();
    void releaseSlot();
    QString partPath() const;

    TransferTask m_task;
    QNetworkAccessManager &m_network;
    TransferJournal &m_journal;
    TransferTimings m_timings;
    Hooks m_hooks;

    TransferStatus m_status = TransferStatus::enqueued;
    bool m_finished = false;
    bool m_holdsSlot = false;
    int m_attempt = 0;
    QTimer m_retryTimer;

    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_part;
    bool m_answerChecked = false;
    bool m_answerOk = false;
    int m_httpStatus = 0;
    QByteArray m_errorBody;
    QByteArray m_etag;
    qint64 m_offset = 0; ///< bytes of the partial file before this attempt
    qint64 m_received = 0; ///< bytes written in this attempt
    qint64 m_total = -1; ///< whole size when known
    QString m_finalPath;
    double m_lastProgress = -1;
    QElapsedTimer m_sinceProgress;
    /// The stall check of the running attempt and the bytes moved since its last look.
    QTimer m_stallTimer;
    qint64 m_stretchBytes = 0;
    /// What the upload handed over that a far end reading at the floor rate may not have read
    /// yet (at most the send backlog), as of `m_backlogClock`, and at the last stall check.
    qint64 m_backlog = 0;
    qint64 m_backlogAtCheck = 0;
    QElapsedTimer m_backlogClock;
    qint64 m_uploadSent = 0;
    qint64 m_uploadTotal = -1;
    /// Bytes sent and received in the running attempt, which earn it time (deadlineFloorRate).
    qint64 m_attemptBytes = 0;
    QElapsedTimer m_attemptClock;
    QTimer m_deadlineTimer;
};

} // namespace qv
