/*
 * Samples the current process's memory from the kernel's smaps_rollup file and converts its kB
 * rows to megabytes.
 */
#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>

namespace qv::bench {

/// Resident (RSS), proportional (PSS) and private (USS) memory of this process, in MB.
struct Memory
{
    double rss = 0;
    double pss = 0;
    double uss = 0;

    static Memory now()
    {
        Memory memory;
        QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
        // Where the file cannot be opened, all three figures stay 0.
        if (!rollup.open(QIODevice::ReadOnly))
            return memory;
        // MultilineOption lets ^ and $ match at each row instead of only at the ends of the text.
        static const QRegularExpression row(
            QStringLiteral("^(\\w+):\\s+(\\d+) kB$"), QRegularExpression::MultilineOption);
        double privateKiB = 0;
        for (auto it = row.globalMatch(QString::fromLatin1(rollup.readAll())); it.hasNext();) {
            const auto match = it.next();
            const double kib = match.captured(2).toDouble();
            if (match.captured(1) == QLatin1String("Rss"))
                memory.rss = kib / 1024;
            else if (match.captured(1) == QLatin1String("Pss"))
                memory.pss = kib / 1024;
            else if (match.captured(1).startsWith(QLatin1String("Private_")))
                privateKiB += kib;
        }
        // Private_Clean 1024 kB and Private_Dirty 3072 kB add up to 4096, so uss is 4.
        memory.uss = privateKiB / 1024;
        return memory;
    }
};

} // namespace qv::bench
