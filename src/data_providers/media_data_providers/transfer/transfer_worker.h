#pragma once

#include "data_providers/media_data_providers/transfer/transfer_job.h"
#include "data_providers/media_data_providers/transfer/transfer_journal.h"

#include <QObject>

#include <deque>
#include <functional>
#include <map>
#include <memory>

class QNetworkAccessManager;

namespace qv {

/**
 * @brief The transfer thread's side of the transfer service: its network access, its jobs and
 * how many run at once. Every member runs on the transfer thread; reports go out through
 * the given functions (the service carries them to its own thread).
 */
class TransferWorker : public QObject
{
    Q_OBJECT

public:
    struct Reports
    {
        std::function<void(QString taskId, TransferStatus status)> status;
        std::function<void(QString taskId, double progress)> progress;
        std::function<void(TransferUpdate update)> finished;
    };

    TransferWorker(QString journalFolder, int maxRunning, TransferTimings timings, Reports reports);
    ~TransferWorker() override;

    /// Makes the network access and deletes what an earlier run left (on the thread).
    void setUp();
    void enqueue(TransferTask task);
    void cancel(const QString &taskId);
    bool pause(const QString &taskId);
    bool resume(const QString &taskId);
    void setTimings(TransferTimings timings);
    /// Ends every job without reports (the service is going away).
    void shutDown();

private:
    bool claimSlot(TransferJob *job);
    void releaseSlot(TransferJob *job);
    void onFinished(const TransferUpdate &update);

    TransferJournal m_journal;
    int m_maxRunning;
    TransferTimings m_timings;
    Reports m_reports;
    QNetworkAccessManager *m_network = nullptr;
    std::map<QString, std::unique_ptr<TransferJob>> m_jobs;
    std::deque<QString> m_waiting;
    int m_running = 0;
    bool m_shuttingDown = false;
};

} // namespace qv
