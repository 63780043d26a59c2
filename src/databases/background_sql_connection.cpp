#include "databases/background_sql_connection.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QSqlError>

namespace qv {

/// Lives on the connection's thread and owns the QSqlDatabase there.
class SqlConnectionWorker : public QObject
{
public:
    SqlConnectionWorker(QString filePath, BackgroundSqlConnection::OpenHook onOpen)
        : m_filePath(std::move(filePath))
        , m_onOpen(std::move(onOpen))
        , m_name(QStringLiteral("qv-sql-%1").arg(nextNumber()))
    { }

    /// The open connection; opens it first when needed (throws SqlError).
    QSqlDatabase *database()
    {
        if (m_open)
            return &m_database;
        if (!m_database.isValid())
            m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        const QString folder = QFileInfo(m_filePath).absolutePath();
        if (!QDir().mkpath(folder))
            throw SqlError("cannot make the folder of the database: " + folder.toStdString());
        m_database.setDatabaseName(m_filePath);
        if (!m_database.open())
            throw SqlError("cannot open " + m_filePath.toStdString() + ": "
                + m_database.lastError().text().toStdString());
        try {
            m_onOpen(m_database);
        } catch (...) {
            m_database.close();
            throw;
        }
        m_open = true;
        return &m_database;
    }

    /// Closes and forgets the connection (on the connection's thread).
    void shutdown()
    {
        if (m_database.isValid())
            m_database.close();
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        m_open = false;
    }

private:
    static int nextNumber()
    {
        static QAtomicInteger<int> counter;
        return counter.fetchAndAddRelaxed(1);
    }

    QString m_filePath;
    BackgroundSqlConnection::OpenHook m_onOpen;
    QString m_name;
    QSqlDatabase m_database;
    bool m_open = false;
};

BackgroundSqlConnection::BackgroundSqlConnection(QString filePath, OpenHook onOpen)
    : m_filePath(std::move(filePath))
    , m_thread(std::make_unique<QThread>())
    , m_worker(new SqlConnectionWorker(m_filePath, std::move(onOpen)))
{
    m_thread->setObjectName(QStringLiteral("media-sql"));
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
}

BackgroundSqlConnection::~BackgroundSqlConnection()
{
    close();
}

void BackgroundSqlConnection::enqueue(Job job)
{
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
            job(database, failure);
        },
        Qt::QueuedConnection);
}

void BackgroundSqlConnection::close()
{
    if (!m_worker)
        return;
    SqlConnectionWorker *worker = m_worker;
    m_worker = nullptr;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete worker;
    m_thread.reset();
}

} // namespace qv
