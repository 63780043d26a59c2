#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QSqlDatabase>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <stdexcept>

namespace qv {

/// A failure of the SQL layer: the file cannot be opened, a statement fails, a required
/// row is missing or a single-row read finds several.
class SqlError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// A database file that cannot be read as one (not a database, malformed, a table of other
/// columns, a folder in its place): thrown by an open hook or a statement.
class DamagedDatabase : public SqlError
{
public:
    using SqlError::SqlError;
};

class SqlConnectionWorker;

/**
 * @brief One SQLite file (Qt SQL, driver QSQLITE) on a connection of its own thread.
 *
 * Every statement runs on that thread, never on the caller's: a job is a function of the
 * open connection; run() gives it to the thread and the awaiting coroutine resumes on its
 * own thread with the job's result or the exception it threw. Jobs run one at a time in the
 * order they were issued, also those nobody awaits. The file (and its folder) is made and
 * opened by the first job, not by the constructor; `onOpen` runs right after each opening
 * (pragmas, schema), and a failed opening fails that job and is tried again by the next.
 *
 * With `replaceDamaged`, a file found damaged at the opening (`onOpen` or SQLite says so with
 * DamagedDatabase, or something other than a file stands at the path) is moved aside with its
 * journal files, as "<name>.damaged-<time>", with a warning in the log, and a new file is made
 * in its place.
 *
 * close() ends the thread once the jobs already issued have run; later jobs fail.
 */
class BackgroundSqlConnection
{
public:
    using OpenHook = std::function<void(QSqlDatabase &database)>;

    BackgroundSqlConnection(QString filePath, OpenHook onOpen, bool replaceDamaged = false);
    ~BackgroundSqlConnection();

    BackgroundSqlConnection(const BackgroundSqlConnection &) = delete;
    BackgroundSqlConnection &operator=(const BackgroundSqlConnection &) = delete;

    template<class R> QFuture<R> post(std::function<R(QSqlDatabase &)> job)
    {
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        enqueue([promise, job = std::move(job)](QSqlDatabase *database, std::exception_ptr openFailure) {
            try {
                if (openFailure)
                    std::rethrow_exception(openFailure);
                if constexpr (std::is_void_v<R>)
                    job(*database);
                else
                    promise->addResult(job(*database));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    template<class R> QCoro::Task<R> run(std::function<R(QSqlDatabase &)> job)
    {
        co_return co_await post<R>(std::move(job));
    }

    /// Ends the connection after the jobs already issued (waits for them).
    void close();

    const QString &filePath() const { return m_filePath; }
    /// The thread that runs the statements (none after close()).
    QThread *thread() const { return m_thread.get(); }

private:
    using Job = std::function<void(QSqlDatabase *database, std::exception_ptr openFailure)>;
    void enqueue(Job job);

    QString m_filePath;
    std::unique_ptr<QThread> m_thread;
    SqlConnectionWorker *m_worker = nullptr;
};

} // namespace qv
