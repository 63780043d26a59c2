#pragma once

#include <QtGlobal>

namespace qv::test {

/**
 * @brief What this process holds now, read from /proc/self: threads (task entries),
 * open file descriptors and resident memory.
 */
struct ProcessResources
{
    int threads = 0;
    int fileDescriptors = 0;
    qint64 residentKiB = 0;

    static ProcessResources now();
    /// CPU time (user and system) that the process has used so far, in seconds.
    static double cpuSeconds();
};

} // namespace qv::test
