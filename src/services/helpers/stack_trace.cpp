/*
 * Captures up to 64 return addresses of the current thread and renders them as text lines.
 */
#include "services/helpers/stack_trace.h"

#include <cstdlib>
#include <execinfo.h>

namespace qv {

QString currentStackTrace()
{
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    char **symbols = ::backtrace_symbols(frames, count);
    QString out;
    for (int n = 1; symbols && n < count; ++n)
        out += QString::fromLocal8Bit(symbols[n]) + u'\n';
    // One free covers the strings too.
    std::free(symbols);
    return out;
}

} // namespace qv
