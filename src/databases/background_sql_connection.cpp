/*
 * Runs database jobs one after another on a thread of their own, over a single SQLite connection.
 * Jobs are posted to a worker object living on that thread, which opens the file when the first
 * job arrives and hands each job either the open database or the exception that prevented it. The
 * connection is opened, used and closed on that one thread, as Qt requires. Closing waits for the
 * jobs already posted, and later ones are answered with an error.
 */
#include "databases/background_sql_connection.h"

#include "app/app_logs.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSqlError>

namespace qv {

/// Lives on the connection's thread and owns the QSqlDatabase there.
class SqlConnectionWorker : public QObject
{
public:
    // Runs on the creator's thread, so it only picks a name; the connection itself is added in
    // database(), on the worker's thread.
    SqlConnectionWorker(QString filePath, BackgroundSqlConnection::OpenHook onOpen, bool replaceDamaged)
        : m_filePath(std::move(filePath))
        , m_onOpen(std::move(onOpen))
        , m_replaceDamaged(replaceDamaged)
        , m_name(QStringLiteral("qv-sql-%1").arg(nextNumber()))
    { }

    /// The open connection; opens it first when needed (throws SqlError).
    QSqlDatabase *database()
    {
        if (m_open)
            return &m_database;
        // After a failed opening the handle is still valid and is used again by the next job,
        // which makes a new attempt because m_open is still false.
        if (!m_database.isValid())
            m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        const QString folder = QFileInfo(m_filePath).absolutePath();
        if (!QDir().mkpath(folder))
            throw SqlError("cannot make the folder of the database: " + folder.toStdString());
        try {
            openFile();
        } catch (const DamagedDatabase &damage) {
            if (!m_replaceDamaged)
                throw;
            moveAside(QString::fromStdString(damage.what()));
            // Outside the try, so damage found a second time goes to the job instead of starting
            // another round.
            openFile();
        }
        m_open = true;
        return &m_database;
    }

    /// Closes and forgets the connection (on the connection's thread).
    void shutdown()
    {
        if (m_database.isValid())
            m_database.close();
        // The handle must be let go first: Qt expects no QSqlDatabase to refer to a connection
        // when it is removed.
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        m_open = false;
    }

private:
    void openFile()
    {
        // A folder at this path is reported as damage, not as a plain opening error, so that it
        // too can be moved aside.
        const QFileInfo info(m_filePath);
        if (info.exists() && !info.isFile())
            throw DamagedDatabase("something other than a file stands at " + m_filePath.toStdString());
        m_database.setDatabaseName(m_filePath);
        if (!m_database.open())
            throw SqlError("cannot open " + m_filePath.toStdString() + ": "
                + m_database.lastError().text().toStdString());
        try {
            m_onOpen(m_database);
        } catch (...) {
            // Closes the file so that it can be renamed or opened afresh. The rethrow keeps the
            // exception's type, by which database() recognises damage.
            m_database.close();
            throw;
        }
    }

    /// Moves the damaged file and its journals out of the way ("<name>.damaged-<time>"), so
    /// that the next opening makes a new file and the old one can still be looked at.
    void moveAside(const QString &reason)
    {
        m_database.close();
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = m_filePath + QStringLiteral(".damaged-") + stamp;
        // exists() follows links and misses a dangling one, hence the second test. If
        // ".damaged-<time>" is taken, "-1" is added, then "-2" and so on.
        for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
            aside = m_filePath + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
        if (!QDir().rename(m_filePath, aside))
            throw SqlError("the damaged database " + m_filePath.toStdString() + " cannot be moved aside");
        // A journal left beside the new file would be played into it.
        for (const char *journal : { "-wal", "-shm", "-journal" }) {
            const QString path = m_filePath + QLatin1String(journal);
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
                // The journal takes the moved file's new name plus its own ending, so the two
                // still belong together. If it cannot be renamed it is deleted, and only when both
                // fail is the opening given up.
                if (!QFile::rename(path, aside + QLatin1String(journal)) && !QFile::remove(path))
                    throw SqlError(
                        "the journal " + path.toStdString() + " of a damaged database stays in the way");
            }
        }
        log.w(QStringLiteral("BackgroundSqlConnection"),
            QStringLiteral("The database %1 is damaged (%2): moved aside to %3; a new one is made")
                .arg(m_filePath, reason, aside));
    }

    static int nextNumber()
    {
        // Qt's connection names are shared by the whole process, so each worker needs its own:
        // "qv-sql-0", then "qv-sql-1". Atomic, because connections may be created on different
        // threads.
        static QAtomicInteger<int> counter;
        return counter.fetchAndAddRelaxed(1);
    }

    QString m_filePath;
    BackgroundSqlConnection::OpenHook m_onOpen;
    bool m_replaceDamaged = false;
    QString m_name;
    QSqlDatabase m_database;
    bool m_open = false;
};

BackgroundSqlConnection::BackgroundSqlConnection(QString filePath, OpenHook onOpen, bool replaceDamaged)
    : m_filePath(std::move(filePath))
    , m_thread(std::make_unique<QThread>())
    , m_worker(new SqlConnectionWorker(m_filePath, std::move(onOpen), replaceDamaged))
{
    m_thread->setObjectName(QStringLiteral("media-sql"));
    // The worker has no parent, since Qt does not move an object that has one to another thread.
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
}

BackgroundSqlConnection::~BackgroundSqlConnection()
{
    close();
}

void BackgroundSqlConnection::enqueue(Job job)
{
    // After close() the job runs at once on the caller's thread; otherwise it runs on the database
    // thread. Either way it is called with a null database when there is an exception.
    if (!m_worker) {
        job(nullptr, std::make_exception_ptr(SqlError("the database connection is closed")));
        return;
    }
    SqlConnectionWorker *worker = m_worker;
    // Queued calls to one receiver are delivered in the order they were posted.
    QMetaObject::invokeMethod(
        worker,
        [worker, job = std::move(job)] {
            QSqlDatabase *database = nullptr;
            std::exception_ptr failure;
            try {
                database = worker->database();
            } catch (...) {
                failure = std::current_exception();
            }
            // Called outside the try, so an exception from the job itself is not taken for a
            // failed opening.
            job(database, failure);
        },
        Qt::QueuedConnection);
}

void BackgroundSqlConnection::close()
{
    if (!m_worker)
        return;
    SqlConnectionWorker *worker = m_worker;
    // Cleared first, so that a second close() returns at once and enqueue() refuses new jobs.
    m_worker = nullptr;
    // Waits its turn behind the jobs already posted. It must not be called from a job, as the
    // database thread would then wait for itself.
    QMetaObject::invokeMethod(
        worker, [worker] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    // Deleted only once the thread has ended, when no event can still be running in it.
    delete worker;
    m_thread.reset();
}

} // namespace qv
