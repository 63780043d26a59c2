#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QTimer;

namespace qv {

/**
 * @brief The outputs of the logger: the console and, optionally, a size-rotated file.
 *
 * All disk and console I/O runs in order on one background thread, so a log call only
 * formats its line and queues it. File lines are buffered on the caller's side and
 * handed over in batches: when the flush timer fires, at once for urgent lines
 * (warnings and errors), or when more than `maxBufferedLines` lines wait.
 *
 * The current file is "appLogs-latest.log" in the log folder. A size check (timer, and
 * once at start) renames it past `maxFileSize` bytes to a file named after the local time
 * of the rotation ("2025-03-07-14-05-09-042.log") and keeps only the newest rotated file.
 */
class LogWriter
{
public:
    struct Options
    {
        std::chrono::milliseconds flushInterval { 2000 };
        std::chrono::milliseconds sizeCheckInterval { 30000 };
        qint64 maxFileSize = 25'600'000;
        int maxBufferedLines = 1000;
    };

    static constexpr const char *currentFileName = "appLogs-latest.log";

    /// `folderPath` empty: console only. `console` null: no console output.
    LogWriter(std::FILE *console, QString folderPath, Options options);
    /// Writes out what waits, closes the file and stops the thread.
    ~LogWriter();

    LogWriter(const LogWriter &) = delete;
    LogWriter &operator=(const LogWriter &) = delete;

    /// Creates the folder, opens the file, runs one size check and starts the timers
    /// (on the calling thread, which must run an event loop for them).
    void start();

    /// Queues one line (without line feed) for the console and the file.
    void write(const QByteArray &line, bool urgent);
    /// Hands the buffered file lines to the writing thread.
    void flush();
    /// Flushes and waits until every queued line is written.
    void sync();
    /// Waits until what was handed to the writing thread is written (no flush).
    void drain();
    /// Runs the size check (rotation) on the writing thread.
    void checkSize();
    /// Closes the file and opens it again (creating the folder when it is gone).
    void reopen();
    /// Writes out what waits and closes the file; later lines go nowhere.
    void close();

    bool hasFile() const { return !m_folderPath.isEmpty(); }
    const QString &folderPath() const { return m_folderPath; }
    /// The name of a rotated file for a local time.
    static QString rotatedFileName(const QDateTime &time);

private:
    struct FileState;
    void post(std::function<void()> job);
    void runThread();
    void flushLocked(); // with m_bufferMutex held
    void postConsoleLocked(); // with m_bufferMutex held

    std::FILE *m_console;
    QString m_folderPath;
    Options m_options;
    std::unique_ptr<FileState> m_file; // touched on the writing thread only
    std::unique_ptr<QTimer> m_flushTimer;
    std::unique_ptr<QTimer> m_sizeTimer;
    std::unique_ptr<QTimer> m_consoleTimer;

    std::mutex m_bufferMutex;
    QList<QByteArray> m_buffer;
    QByteArray m_consolePending;
    bool m_closed = false;

    std::mutex m_queueMutex;
    std::condition_variable m_queueReady;
    std::deque<std::function<void()>> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace qv
