/*
 * Takes a snapshot of what the process holds from Linux's /proc/self and reads its CPU clock, so
 * that a test can compare two moments.
 */
#include "support/process_resources.h"

#include <QDir>
#include <QFile>

#include <ctime>

#include <unistd.h>

namespace qv::test {

namespace {

int entriesOf(const QString &folder)
{
    return int(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

} // namespace

ProcessResources ProcessResources::now()
{
    ProcessResources resources;
    resources.threads = entriesOf(QStringLiteral("/proc/self/task"));
    // listing the folder opens one descriptor of its own
    resources.fileDescriptors = entriesOf(QStringLiteral("/proc/self/fd")) - 1;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
        // The second field of statm is the resident size in pages: with pages of 4096 bytes, 2560
        // of them make 2560 * 4 = 10240 KiB.
        resources.residentKiB = fields.value(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
    }
    return resources;
}

double ProcessResources::cpuSeconds()
{
    timespec used {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

} // namespace qv::test
