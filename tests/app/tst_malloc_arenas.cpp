// The process-wide cap on malloc arenas: set before any thread starts, it holds however many
// threads allocate at once, and a MALLOC_ARENA_MAX given by whoever starts the program wins.
// A trim hands the pages of freed blocks back to the system.
#include "app/malloc_arenas.h"

#include <QFile>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <malloc.h>

using namespace qv;

namespace {

bool g_limited = false;

/// How many arenas the C library has made so far (its own report, one <heap> per arena).
int arenaCount()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *report = open_memstream(&text, &size);
    if (!report)
        return -1;
    malloc_info(0, report);
    std::fclose(report);
    int count = 0;
    for (const char *at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
        ++count;
    std::free(text);
    return count;
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

} // namespace

class TstMallocArenas : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer replaces the C library's allocator: there are no arenas to cap");
#endif
    }

    void manyThreadsShareTheCappedArenas()
    {
        QVERIFY(g_limited);
        // Sixteen threads allocating at the same time would each get an arena of their own.
        std::atomic<int> ready { 0 };
        std::vector<std::thread> threads;
        threads.reserve(16);
        for (int i = 0; i < 16; ++i)
            threads.emplace_back([&ready] {
                ++ready;
                while (ready.load() < 16)
                    std::this_thread::yield();
                std::vector<void *> blocks;
                blocks.reserve(2000);
                for (int n = 0; n < 2000; ++n)
                    blocks.push_back(std::malloc(64 + n % 512));
                for (void *block : blocks)
                    std::free(block);
            });
        for (auto &thread : threads)
            thread.join();
        const int arenas = arenaCount();
        QVERIFY2(arenas >= 1 && arenas <= MallocArenas::count, qPrintable(QString::number(arenas)));
    }

    // What a page's making leaves: freed blocks between live ones stay resident until trimmed.
    void trimHandsFreedPagesBack()
    {
        std::vector<void *> blocks;
        blocks.reserve(10000);
        for (int n = 0; n < 10000; ++n) {
            blocks.push_back(std::malloc(4000));
            std::memset(blocks.back(), 1, 4000);
        }
        for (int n = 0; n < 10000; ++n)
            if (n % 16 != 0)
                std::free(std::exchange(blocks[n], nullptr));
        const double before = residentMiB();
        MallocArenas::trim();
        const double after = residentMiB();
        for (void *block : blocks)
            std::free(block);
        QVERIFY2(before - after > 20, qPrintable(QStringLiteral("%1 -> %2 MiB").arg(before).arg(after)));
    }

    void theStartersChoiceWins()
    {
        qputenv("MALLOC_ARENA_MAX", "4");
        QVERIFY(!MallocArenas::limit());
        qunsetenv("MALLOC_ARENA_MAX");
        QVERIFY(MallocArenas::limit());
    }
};

int main(int argc, char *argv[])
{
    // Before anything else starts a thread, as the application's main() does.
    qunsetenv("MALLOC_ARENA_MAX");
    g_limited = MallocArenas::limit();
    TstMallocArenas test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_malloc_arenas.moc"
