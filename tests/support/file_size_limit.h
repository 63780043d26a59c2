#pragma once

#include <csignal>
#include <sys/resource.h>

namespace qv::test {

/**
 * @brief While it lives, no file of this process can grow past `bytes` (a write beyond
 * fails with EFBIG): a full disk for this process only, without mounting anything.
 */
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        // Without this, a write past the limit kills the process instead of failing.
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isActive() const { return m_ok; }

private:
    struct rlimit m_saved = {};
    void (*m_savedHandler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace qv::test
