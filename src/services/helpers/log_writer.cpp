/*
 * Carries log lines from the calling threads to the console and the file through one job queue
 * served by a single thread. Lines gather in two buffers under m_bufferMutex and leave them as
 * jobs; post takes m_queueMutex while the buffer lock may be held, so the locks nest in that
 * order. Opening, rotating, reopening and closing the file are jobs in the same queue, which is
 * why FileState needs no lock and takes effect in queue order. Batches handed over before the file
 * is open wait in its pending list.
 */
#include "services/helpers/log_writer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <future>

namespace qv {

struct LogWriter::FileState
{
    QFile file;
    QList<QByteArray> pending; // lines that arrived while the file was not open
};

namespace {

void printProblem(std::FILE *console, const QString &text)
{
    std::FILE *out = console ? console : stderr;
    std::fprintf(out, "LogWriter: %s\n", text.toLocal8Bit().constData());
}

} // namespace

LogWriter::LogWriter(std::FILE *console, QString folderPath, Options options)
    : m_console(console)
    , m_folderPath(std::move(folderPath))
    , m_options(options)
    , m_file(std::make_unique<FileState>())
{
    // The timer needs an event loop, so without an application object there is none, and write
    // then posts console lines at once.
    if (m_console && QCoreApplication::instance()) {
        m_consoleTimer = std::make_unique<QTimer>();
        m_consoleTimer->setSingleShot(true);
        m_consoleTimer->setInterval(std::chrono::milliseconds(50));
        m_consoleTimer->callOnTimeout([this] {
            std::lock_guard lock(m_bufferMutex);
            postConsoleLocked();
        });
    }
    // Started in the body, when the queue, its lock and m_stop are constructed, because runThread
    // uses them immediately.
    m_thread = std::thread([this] { runThread(); });
}

LogWriter::~LogWriter()
{
    // close queues the last batch and the closing of the file before m_stop is set. The thread
    // leaves only on an empty queue, so both jobs still run before the join returns.
    close();
    {
        std::lock_guard lock(m_queueMutex);
        m_stop = true;
    }
    m_queueReady.notify_one();
    m_thread.join();
}

QString LogWriter::rotatedFileName(const QDateTime &time)
{
    return QString::number(time.date().year()) + time.toString(QStringLiteral("-MM-dd-HH-mm-ss-zzz"))
        + QStringLiteral(".log");
}

void LogWriter::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(job));
    }
    m_queueReady.notify_one();
}

void LogWriter::runThread()
{
    for (;;) {
        std::deque<std::function<void()>> jobs;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueReady.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty() && m_stop)
                return;
            // Takes the whole queue in one swap and runs the jobs without the lock, so a thread
            // calling post does not wait for disk or console output.
            jobs.swap(m_queue);
        }
        for (auto &job : jobs)
            job();
        if (m_console)
            std::fflush(m_console);
    }
}

void LogWriter::start()
{
    if (!hasFile())
        return;
    // Jobs get copies and the bare FileState pointer instead of this. The pointer stays valid
    // because the destructor joins the thread before the members go.
    const QString folder = m_folderPath;
    FileState *state = m_file.get();
    std::FILE *console = m_console;
    post([folder, state, console] {
        QDir().mkpath(folder);
        state->file.setFileName(folder + u'/' + QLatin1String(currentFileName));
        if (!state->file.open(QIODevice::WriteOnly | QIODevice::Append))
            printProblem(console,
                QStringLiteral("cannot open %1: %2").arg(state->file.fileName(), state->file.errorString()));
    });
    // Queued behind the opening job, so a file left too large by an earlier run is rotated right
    // at the start.
    checkSize();
    m_flushTimer = std::make_unique<QTimer>();
    m_flushTimer->setInterval(m_options.flushInterval);
    m_flushTimer->callOnTimeout([this] { flush(); });
    m_flushTimer->start();
    m_sizeTimer = std::make_unique<QTimer>();
    m_sizeTimer->setInterval(m_options.sizeCheckInterval);
    m_sizeTimer->callOnTimeout([this] { checkSize(); });
    m_sizeTimer->start();
}

void LogWriter::write(const QByteArray &line, bool urgent)
{
    bool startConsoleTimer = false;
    {
        std::lock_guard lock(m_bufferMutex);
        if (m_console) {
            // Console lines gather for a moment and go out in one job, so that a burst of
            // lines does not wake the writing thread once per line.
            const bool wasEmpty = m_consolePending.isEmpty();
            m_consolePending.append(line);
            m_consolePending.append('\n');
            // A QTimer may be started only from the thread it lives in. Lines from other threads
            // therefore go out at once, taking along what already waits, which keeps the order.
            const bool ownThread = m_consoleTimer && m_consoleTimer->thread() == QThread::currentThread();
            if (urgent || !ownThread || m_consolePending.size() > 65536)
                postConsoleLocked();
            else if (wasEmpty)
                startConsoleTimer = true;
        }
        // m_closed stops only the file side. Console lines still go out after close, without
        // delay, since the console timer is gone by then.
        if (hasFile() && !m_closed) {
            m_buffer.append(line);
            // With the default limit of 1000, the 1001st waiting line triggers the hand-over.
            if (urgent || m_buffer.size() > m_options.maxBufferedLines)
                flushLocked();
        }
    }
    if (startConsoleTimer && !m_consoleTimer->isActive())
        m_consoleTimer->start();
}

void LogWriter::postConsoleLocked()
{
    if (m_consolePending.isEmpty())
        return;
    QByteArray text;
    text.swap(m_consolePending);
    post([console = m_console, text = std::move(text)] {
        std::fwrite(text.constData(), 1, std::size_t(text.size()), console);
    });
}

void LogWriter::flush()
{
    std::lock_guard lock(m_bufferMutex);
    flushLocked();
}

void LogWriter::flushLocked()
{
    postConsoleLocked();
    if (m_buffer.isEmpty())
        return;
    QList<QByteArray> lines;
    lines.swap(m_buffer);
    FileState *state = m_file.get();
    // Queue under the buffer lock so that batches keep their order.
    post([state, lines = std::move(lines)] {
        // Appending to pending first puts lines from before the file was opened ahead of this
        // batch. While the file is closed they stay there, and the next batch after a successful
        // opening writes them all in one block.
        state->pending.append(lines);
        if (!state->file.isOpen())
            return;
        QByteArray block;
        for (const QByteArray &line : std::as_const(state->pending)) {
            block.append(line);
            block.append('\n');
        }
        state->pending.clear();
        state->file.write(block);
        state->file.flush();
    });
}

void LogWriter::sync()
{
    flush();
    drain();
}

void LogWriter::drain()
{
    // Shared because std::function requires a copyable callable and std::promise can only be
    // moved.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    // Jobs run in queue order, so the promise is fulfilled only after everything queued earlier
    // has run. Calling this from inside a job would wait for itself forever.
    post([done] { done->set_value(); });
    finished.wait();
}

void LogWriter::checkSize()
{
    if (!hasFile())
        return;
    const QString folder = m_folderPath;
    const qint64 limit = m_options.maxFileSize;
    FileState *state = m_file.get();
    std::FILE *console = m_console;
    post([folder, limit, state, console] {
        const QString current = folder + u'/' + QLatin1String(currentFileName);
        auto reopenCurrent = [&] {
            state->file.close();
            QDir().mkpath(folder);
            state->file.setFileName(current);
            if (!state->file.open(QIODevice::WriteOnly | QIODevice::Append))
                printProblem(
                    console, QStringLiteral("cannot open %1: %2").arg(current, state->file.errorString()));
        };
        const QFileInfo info(current);
        if (!info.exists()) {
            // The folder was removed under us: start a fresh file rather than write
            // into a file that no longer has a name.
            if (state->file.isOpen())
                reopenCurrent();
            return;
        }
        // A file of exactly the limit stays; with the default, 25,600,000 bytes are kept and
        // 25,600,001 are rotated.
        if (info.size() <= limit)
            return;
        // Closed before the rename because Windows can refuse to rename an open file, and
        // elsewhere the open handle would go on writing into the renamed one.
        state->file.close();
        const QString rotated = folder + u'/' + rotatedFileName(QDateTime::currentDateTime());
        if (!QFile::rename(current, rotated)) {
            printProblem(console, QStringLiteral("cannot rename %1 to %2").arg(current, rotated));
            // After a failed rename, logging goes on in the same file, and the next size check
            // tries again.
            reopenCurrent();
            return;
        }
        QFileInfoList others;
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo &entry : entries) {
            // Every file but the current one counts as rotated, whatever its name, so the folder
            // has to be the log's own.
            if (entry.fileName() != QLatin1String(currentFileName))
                others.append(entry);
        }
        if (others.size() > 1) {
            std::sort(others.begin(), others.end(),
                [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
            // The list runs from oldest to newest, so this takes the newest out of the files to
            // delete. Of three files changed on days 1, 2 and 3, those of days 1 and 2 are
            // removed.
            others.removeLast();
            for (const QFileInfo &old : std::as_const(others)) {
                if (!QFile::remove(old.absoluteFilePath()))
                    printProblem(console, QStringLiteral("cannot delete %1").arg(old.absoluteFilePath()));
            }
        }
        reopenCurrent();
    });
}

void LogWriter::reopen()
{
    if (!hasFile())
        return;
    const QString folder = m_folderPath;
    FileState *state = m_file.get();
    std::FILE *console = m_console;
    post([folder, state, console] {
        state->file.close();
        QDir().mkpath(folder);
        state->file.setFileName(folder + u'/' + QLatin1String(currentFileName));
        if (!state->file.open(QIODevice::WriteOnly | QIODevice::Append))
            printProblem(console, QStringLiteral("cannot open %1").arg(state->file.fileName()));
    });
}

void LogWriter::close()
{
    m_flushTimer.reset();
    m_sizeTimer.reset();
    m_consoleTimer.reset();
    {
        std::lock_guard lock(m_bufferMutex);
        if (m_closed)
            return;
        flushLocked();
        // Set under the same lock as the last flush, so no line can slip into the buffer between
        // the two. A second close returns at the test above.
        m_closed = true;
    }
    FileState *state = m_file.get();
    post([state] {
        if (state->file.isOpen()) {
            state->file.flush();
            state->file.close();
        }
    });
}

} // namespace qv
