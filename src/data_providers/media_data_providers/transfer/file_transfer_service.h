#pragma once

#include "data_providers/media_data_providers/transfer/transfer_job.h"
#include "data_providers/media_data_providers/transfer/transfer_task.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThread>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qv {

class TransferWorker;

/**
 * @brief The background file-transfer service: multipart uploads and downloads over Qt
 * Network on a thread of its own, one instance per process (instance()).
 *
 * enqueueAndWait() hands a task over and completes with its final update (complete, failed,
 * notFound or canceled); each change of status (enqueued, running, waitingToRetry, paused
 * and the final one) and each progress report (a fraction, at most every 1 % or 100 ms)
 * reaches the task's callbacks, and every callback and the final update arrive on the thread
 * that owns the service (the user-interface thread). Failed attempts of a download are
 * repeated up to the task's `retries`, after a growing delay; a stalled attempt counts as
 * failed. A download can be paused and resumed; cancelling ends any task and deletes a
 * download's partial file. Partial files left by a killed process are deleted when the
 * service starts again.
 */
class FileTransferService : public QObject
{
    Q_OBJECT

public:
    using StatusCallback = std::function<void(TransferStatus)>;
    using ProgressCallback = std::function<void(double)>;

    /// How many transfers run at once; the others wait, enqueued.
    static constexpr int maxRunning = 4;

    /// The process-wide service, made at the first call (its record of partial files is kept
    /// in the application-support folder).
    static FileTransferService &instance();

    /// A service of its own (tests); `journalFolder` empty: partial files are not recorded.
    explicit FileTransferService(
        QString journalFolder, TransferTimings timings = {}, QObject *parent = nullptr);
    ~FileTransferService() override;

    /// Hands the task over and completes with its final update.
    QCoro::Task<TransferUpdate> enqueueAndWait(
        TransferTask task, StatusCallback onStatus = {}, ProgressCallback onProgress = {});
    /// Ends the task as canceled; completes once it has ended (its partial file deleted). False
    /// when no such task is in flight.
    QCoro::Task<bool> cancelTaskWithId(QString taskId);
    /// Pauses a running download that allows it (the answer is given by the transfer thread).
    QCoro::Task<bool> pause(QString taskId);
    QCoro::Task<bool> resume(QString taskId);

    /// The last status of a task in flight, or none.
    std::optional<TransferStatus> taskStatus(const QString &taskId) const;
    /// The ids of the tasks in flight.
    QStringList taskIds() const;

    void setTimings(TransferTimings timings);

Q_SIGNALS:
    void statusChanged(const QString &taskId, qv::TransferStatus status);
    void progressChanged(const QString &taskId, double progress);

private:
    /// Runs a pause or resume on the worker's thread and gives its answer.
    QCoro::Task<bool> askWorker(QString taskId, bool (TransferWorker::*action)(const QString &));
    struct Pending
    {
        StatusCallback onStatus;
        ProgressCallback onProgress;
        TransferStatus status = TransferStatus::enqueued;
        std::shared_ptr<QPromise<TransferUpdate>> done;
        std::vector<std::shared_ptr<QPromise<bool>>> cancelWaiters;
    };

    void handleStatus(const QString &taskId, TransferStatus status);
    void handleProgress(const QString &taskId, double progress);
    void handleFinished(const TransferUpdate &update);
    void shutDown();

    std::unique_ptr<QThread> m_thread;
    TransferWorker *m_worker = nullptr;
    std::map<QString, Pending> m_pending;
};

} // namespace qv
