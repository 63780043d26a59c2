/*
 * Connects coroutine callers on the service's thread with a TransferWorker on a second thread.
 * Requests cross as queued calls, and reports come back the same way to the handle methods.
 * m_pending holds one entry per task in flight: enqueueAndWait() adds it, handleFinished()
 * completes and removes it, and shutDown() settles whatever is left as canceled. The map has no
 * lock, so the methods must be called on the service's thread.
 */
#include "data_providers/media_data_providers/transfer/file_transfer_service.h"

#include "data_providers/media_data_providers/transfer/transfer_worker.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QStandardPaths>

namespace qv {

namespace {

// Returns the pointer by reference, so instance() can fill it and the exit routine, a plain
// function without captures, can reach and clear it.
FileTransferService *&processInstance()
{
    static FileTransferService *service = nullptr;
    return service;
}

// Shared because a QPromise can only be moved, while the map entry or queued call and the waiting
// coroutine need the same one.
template<class R> std::shared_ptr<QPromise<R>> startedPromise()
{
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    return promise;
}

} // namespace

FileTransferService &FileTransferService::instance()
{
    auto &service = processInstance();
    if (!service) {
        // The folder is worked out at this first call and depends on the application's name, which
        // must be set by then.
        service = new FileTransferService(
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/transfers"));
        // The transfer thread ends with the application, not after it.
        qAddPostRoutine([] {
            delete processInstance();
            processInstance() = nullptr;
        });
    }
    return *service;
}

FileTransferService::FileTransferService(QString journalFolder, TransferTimings timings, QObject *parent)
    : QObject(parent)
    , m_thread(std::make_unique<QThread>())
{
    QPointer<FileTransferService> self(this);
    // Reports travel from the transfer thread to this object's thread as queued calls.
    TransferWorker::Reports reports;
    reports.status = [self](QString taskId, TransferStatus status) {
        QMetaObject::invokeMethod(
            self, [self, taskId, status] { self->handleStatus(taskId, status); }, Qt::QueuedConnection);
    };
    reports.progress = [self](QString taskId, double progress) {
        QMetaObject::invokeMethod(
            self, [self, taskId, progress] { self->handleProgress(taskId, progress); }, Qt::QueuedConnection);
    };
    reports.finished = [self](TransferUpdate update) {
        QMetaObject::invokeMethod(
            self, [self, update] { self->handleFinished(update); }, Qt::QueuedConnection);
    };
    // Made without a parent, since Qt does not move an object that has one to another thread.
    m_worker = new TransferWorker(std::move(journalFolder), maxRunning, timings, std::move(reports));
    m_thread->setObjectName(QStringLiteral("media-transfers"));
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
    // Queued before any other request, so setUp() runs first and on the transfer thread.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->setUp(); }, Qt::QueuedConnection);
}

FileTransferService::~FileTransferService()
{
    shutDown();
}

// Clearing m_worker first makes later requests be refused. The blocking call lets the worker stop
// on its own thread and would deadlock if made from there. Only after wait() is no code running on
// the worker, so it can be deleted here.
void FileTransferService::shutDown()
{
    if (!m_worker)
        return;
    TransferWorker *worker = m_worker;
    m_worker = nullptr;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->shutDown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete worker;
    // Tasks whose final update was not handled are completed as canceled, so no caller is left
    // waiting on an unfinished promise.
    for (auto &[taskId, pending] : m_pending) {
        TransferUpdate update;
        update.taskId = taskId;
        update.status = TransferStatus::canceled;
        pending.done->addResult(update);
        pending.done->finish();
        for (auto &waiter : pending.cancelWaiters) {
            waiter->addResult(true);
            waiter->finish();
        }
    }
    m_pending.clear();
}

QCoro::Task<TransferUpdate> FileTransferService::enqueueAndWait(
    TransferTask task, StatusCallback onStatus, ProgressCallback onProgress)
{
    const QString taskId = task.taskId;
    // A repeated id is refused because the map has one entry per id: a second task "a" could not
    // be told from the first when reports arrive. The refusal is an ordinary failed update, not an
    // exception.
    if (!m_worker || taskId.isEmpty() || m_pending.count(taskId)) {
        TransferUpdate refused;
        refused.taskId = taskId;
        refused.status = TransferStatus::failed;
        refused.exception = TransferException(
            TransferException::Kind::url, QStringLiteral("The task cannot be enqueued: ") + taskId);
        co_return refused;
    }
    Pending pending;
    pending.onStatus = std::move(onStatus);
    pending.onProgress = std::move(onProgress);
    pending.done = startedPromise<TransferUpdate>();
    // Taken before the entry is moved into the map, so the wait below does not depend on the
    // entry, which is erased when the task finishes.
    QFuture<TransferUpdate> done = pending.done->future();
    m_pending.emplace(taskId, std::move(pending));
    // Called directly, after the entry exists and before the worker gets the task, so enqueued
    // comes ahead of the worker's reports.
    handleStatus(taskId, TransferStatus::enqueued);
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, task = std::move(task)] { worker->enqueue(task); },
        Qt::QueuedConnection);
    co_return co_await done;
}

// Completes when the task's final update is handled, not when the worker receives the request.
// True means that the task has ended, even if it finished by itself before the cancel reached the
// worker.
QCoro::Task<bool> FileTransferService::cancelTaskWithId(QString taskId)
{
    auto it = m_pending.find(taskId);
    if (!m_worker || it == m_pending.end())
        co_return false;
    auto waiter = startedPromise<bool>();
    it->second.cancelWaiters.push_back(waiter);
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, taskId] { worker->cancel(taskId); }, Qt::QueuedConnection);
    co_return co_await waiter->future();
}

QCoro::Task<bool> FileTransferService::pause(QString taskId)
{
    return askWorker(std::move(taskId), &TransferWorker::pause);
}

QCoro::Task<bool> FileTransferService::resume(QString taskId)
{
    return askWorker(std::move(taskId), &TransferWorker::resume);
}

// Completes with what the action returns on the transfer thread, without waiting for a status
// report. An id not in flight gives false without asking the worker.
QCoro::Task<bool> FileTransferService::askWorker(
    QString taskId, bool (TransferWorker::*action)(const QString &))
{
    if (!m_worker || !m_pending.count(taskId))
        co_return false;
    auto answer = startedPromise<bool>();
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, taskId, answer, action] {
            answer->addResult((worker->*action)(taskId));
            answer->finish();
        },
        Qt::QueuedConnection);
    co_return co_await answer->future();
}

// A finished task gives none instead of its final status, because its entry is already erased.
std::optional<TransferStatus> FileTransferService::taskStatus(const QString &taskId) const
{
    auto it = m_pending.find(taskId);
    return it == m_pending.end() ? std::nullopt : std::optional(it->second.status);
}

QStringList FileTransferService::taskIds() const
{
    QStringList ids;
    for (const auto &[taskId, pending] : m_pending)
        ids << taskId;
    return ids;
}

void FileTransferService::setTimings(TransferTimings timings)
{
    if (m_worker) {
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, timings] { worker->setTimings(timings); }, Qt::QueuedConnection);
    }
}

void FileTransferService::handleStatus(const QString &taskId, TransferStatus status)
{
    auto it = m_pending.find(taskId);
    if (it == m_pending.end())
        return;
    // Stored before the callback runs, so taskStatus() called from inside it gives the new status.
    it->second.status = status;
    // Copied: the callback may start other work on this service.
    const StatusCallback callback = it->second.onStatus;
    if (callback)
        callback(status);
    Q_EMIT statusChanged(taskId, status);
}

void FileTransferService::handleProgress(const QString &taskId, double progress)
{
    auto it = m_pending.find(taskId);
    if (it == m_pending.end())
        return;
    const ProgressCallback callback = it->second.onProgress;
    if (callback)
        callback(progress);
    Q_EMIT progressChanged(taskId, progress);
}

void FileTransferService::handleFinished(const TransferUpdate &update)
{
    auto it = m_pending.find(update.taskId);
    if (it == m_pending.end())
        return;
    // Taken out of the map before the promises are completed, so code that continues from them no
    // longer finds the task in flight and may enqueue the id again.
    Pending pending = std::move(it->second);
    m_pending.erase(it);
    pending.done->addResult(update);
    pending.done->finish();
    for (auto &waiter : pending.cancelWaiters) {
        waiter->addResult(true);
        waiter->finish();
    }
}

} // namespace qv
