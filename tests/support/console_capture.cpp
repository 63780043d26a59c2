/*
 * Catches the log's console output by pointing its console stream at an anonymous temporary file,
 * which can be read back while the log goes on writing to it.
 */
#include "support/console_capture.h"

#include "app/app_logs.h"

#include <QByteArray>

namespace qv::test {

bool ConsoleCapture::start()
{
    if (!m_file)
        m_file = std::tmpfile();
    if (m_file)
        qv::log.setConsoleStream(m_file);
    return m_file != nullptr;
}

void ConsoleCapture::stop()
{
    if (!m_file)
        return;
    // Lines still queued must reach the file before the stream is switched and closed.
    qv::log.flush();
    qv::log.setConsoleStream(stdout);
    std::fclose(m_file);
    m_file = nullptr;
}

QString ConsoleCapture::read() const
{
    if (!m_file)
        return {};
    std::fflush(m_file);
    std::rewind(m_file);
    QByteArray bytes;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, m_file)) > 0)
        bytes.append(chunk, qsizetype(n));
    std::fseek(m_file, 0, SEEK_END);
    return QString::fromUtf8(bytes);
}

} // namespace qv::test
