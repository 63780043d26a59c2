/*
 * Runs the transfer jobs on their thread and limits how many hold a slot at once. Each job gets
 * hooks back into the worker: it claims a slot before it runs, is queued by id when none is free,
 * and gives the slot back later, which starts the next in line. The worker owns the jobs in a map
 * by task id until they report their end. setUp() has to come before the first enqueue(), and
 * shutDown() silences the reports before it ends the jobs.
 */
#include "data_providers/media_data_providers/transfer/transfer_worker.h"

#include <QNetworkAccessManager>

#include <algorithm>

namespace qv {

// The limit is raised to at least 1: with 0, claimSlot() would refuse each job and nothing would
// ever run.
TransferWorker::TransferWorker(
    QString journalFolder, int maxRunning, TransferTimings timings, Reports reports)
    : m_journal(std::move(journalFolder))
    , m_maxRunning(std::max(1, maxRunning))
    , m_timings(timings)
    , m_reports(std::move(reports))
{ }

TransferWorker::~TransferWorker() = default;

void TransferWorker::setUp()
{
    // Made here and not in the constructor, because the object belongs to the thread that creates
    // it. enqueue() dereferences this pointer.
    m_network = new QNetworkAccessManager(this);
    m_journal.sweep();
}

void TransferWorker::enqueue(TransferTask task)
{
    // Copied first, since the hooks and the map need the id after the task has been moved into the
    // job.
    const QString taskId = task.taskId;
    TransferJob::Hooks hooks;
    hooks.status = [this, taskId](TransferStatus status) {
        if (!m_shuttingDown)
            m_reports.status(taskId, status);
    };
    hooks.progress = [this, taskId](double progress) {
        if (!m_shuttingDown)
            m_reports.progress(taskId, progress);
    };
    hooks.finished = [this](const TransferUpdate &update) { onFinished(update); };
    hooks.claimSlot = [this](TransferJob *job) { return claimSlot(job); };
    hooks.releaseSlot = [this](TransferJob *job) { releaseSlot(job); };
    auto job
        = std::make_unique<TransferJob>(std::move(task), *m_network, m_journal, m_timings, std::move(hooks));
    // The job is in the map before it starts, so that one which ends inside start() is found and
    // removed by onFinished().
    TransferJob *started = job.get();
    m_jobs[taskId] = std::move(job);
    started->start();
}

bool TransferWorker::claimSlot(TransferJob *job)
{
    // With a limit of 2 and two jobs running, a third is refused and its id queued. A second
    // refusal of the same job does not queue it twice.
    if (m_running >= m_maxRunning) {
        const QString taskId = job->task().taskId;
        if (std::find(m_waiting.begin(), m_waiting.end(), taskId) == m_waiting.end())
            m_waiting.push_back(taskId);
        return false;
    }
    ++m_running;
    return true;
}

void TransferWorker::releaseSlot(TransferJob *)
{
    --m_running;
    // The next waiting job starts once the caller has finished with the one that ended.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Ids whose job has gone or finished are dropped from the queue without using up a
            // slot.
            while (m_running < m_maxRunning && !m_waiting.empty()) {
                const QString next = m_waiting.front();
                m_waiting.pop_front();
                auto it = m_jobs.find(next);
                if (it != m_jobs.end() && !it->second->isFinished())
                    it->second->start();
            }
        },
        Qt::QueuedConnection);
}

void TransferWorker::onFinished(const TransferUpdate &update)
{
    // A job that ends while still waiting, for example by a cancel, must not be started later from
    // the queue.
    m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), update.taskId), m_waiting.end());
    auto it = m_jobs.find(update.taskId);
    if (it != m_jobs.end()) {
        // The job may be calling this from its own code, so it is taken out of the map now but
        // deleted only from the event loop.
        it->second.release()->deleteLater();
        m_jobs.erase(it);
    }
    if (!m_shuttingDown)
        m_reports.finished(update);
}

void TransferWorker::cancel(const QString &taskId)
{
    auto it = m_jobs.find(taskId);
    if (it != m_jobs.end())
        it->second->cancel();
}

bool TransferWorker::pause(const QString &taskId)
{
    auto it = m_jobs.find(taskId);
    return it != m_jobs.end() && it->second->pause();
}

bool TransferWorker::resume(const QString &taskId)
{
    auto it = m_jobs.find(taskId);
    return it != m_jobs.end() && it->second->resume();
}

void TransferWorker::setTimings(TransferTimings timings)
{
    m_timings = timings;
    for (auto &[id, job] : m_jobs)
        job->setTimings(timings);
}

void TransferWorker::shutDown()
{
    m_shuttingDown = true;
    // Cancelling can lead to onFinished(), which erases from m_jobs, so the loop goes over a copy
    // of the pointers and not over the map.
    std::vector<TransferJob *> jobs;
    for (auto &[id, job] : m_jobs)
        jobs.push_back(job.get());
    for (TransferJob *job : jobs)
        job->cancel();
    // The jobs still owned here go before the network access they were given by reference.
    m_jobs.clear();
    delete m_network;
    m_network = nullptr;
}

} // namespace qv
