#pragma once

#include <QString>

#include <cstdio>

namespace qv::test {

/**
 * The log's console output of a test program, caught in a temporary file: start() points
 * the log's console at the file, read() gives everything written so far, stop() (also done by
 * the destructor) points the console back at stdout.
 */
class ConsoleCapture
{
public:
    ConsoleCapture() = default;
    ~ConsoleCapture() { stop(); }
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    bool start();
    void stop();
    /// What reached the file; the log's queue is not flushed first.
    QString read() const;

private:
    std::FILE *m_file = nullptr;
};

} // namespace qv::test
