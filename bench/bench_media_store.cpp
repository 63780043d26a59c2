// The messenger media store: the media database with 10,000 media rows (inserting them, and a
// dialogue's media query among them), and the download of a 100 MB attachment on loopback
// through the background transfer service, next to curl fetching the same file with the same
// headers. The download reports the growth of the process's peak memory: the file is
// streamed to disk, never held whole.
#include "api/api_tls.h"
#include "bench_local_service.h"
#include "data_providers/media_data_providers/transfer/file_transfer_service.h"
#include "databases/media_database.h"
#include "services/helpers/crypto_helper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace qv;

namespace {

constexpr int kRows = 10000;
constexpr int kDialogues = 100; // 100 media per dialogue
constexpr qint64 kDownloadBytes = 100LL * 1024 * 1024;

/// Runs a task to its end in an event loop that sleeps between events (a loop that spins
/// would take a core from the transfer it measures); its value or its failure.
template<class T> T await(QCoro::Task<T> task, int timeoutMs = 120000)
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                value = true;
            } else {
                value = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    runner();
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        throw std::runtime_error("the call did not finish in time");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

QString dialogueOf(int row)
{
    return QStringLiteral("d-%1").arg(2000 + row % kDialogues);
}

/// Inserts the rows (media, then one file row each) into a fresh database.
void fill(MediaDatabase &database, int rows)
{
    for (int i = 0; i < rows; ++i) {
        MessengerMediaCompanion media;
        media.mediaId = QStringLiteral("bench-media-%1").arg(i);
        media.userId = QStringLiteral("vesk-agent-7");
        media.dialogId = dialogueOf(i);
        media.messageId = QStringLiteral("msg-%1").arg(i);
        media.type = QStringLiteral("image");
        media.downloadStatus = QStringLiteral("complete");
        media.createdAt = QDateTime::currentDateTime();
        const qint64 id = await(database.insertMedia(media));
        MediaFileCompanion file;
        file.messengerMediaId = id;
        file.name = QStringLiteral("photo-%1.jpg").arg(i);
        file.filePath = QStringLiteral("/tmp/media/%1/photo-%2.jpg").arg(dialogueOf(i)).arg(i);
        file.taskId = QStringLiteral("task-%1").arg(i);
        file.createdAt = QDateTime::currentDateTime();
        await(database.insertMediaFile(file));
    }
}

void BM_MediaStoreInsert10000(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto database = std::make_unique<MediaDatabase>(dir.filePath(QStringLiteral("media.sqlite")));
        state.ResumeTiming();
        fill(*database, kRows);
        state.PauseTiming();
        database->close();
        database.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}
BENCHMARK(BM_MediaStoreInsert10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_MediaStoreDialogueQuery(benchmark::State &state)
{
    // A dialogue's media (100 rows with their file rows) among 10,000, as a chat asks for
    // its live states.
    QTemporaryDir dir;
    MediaDatabase database(dir.filePath(QStringLiteral("media.sqlite")));
    fill(database, kRows);
    int n = 0;
    for (auto _ : state) {
        const MediaEntries entries = await(database.getMediaForDialog(dialogueOf(n++)));
        if (entries.size() != std::size_t(kRows / kDialogues))
            state.SkipWithError("the dialogue's media are not complete");
    }
    database.close();
}
BENCHMARK(BM_MediaStoreDialogueQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MediaStoreLookUpOneMedia(benchmark::State &state)
{
    QTemporaryDir dir;
    MediaDatabase database(dir.filePath(QStringLiteral("media.sqlite")));
    fill(database, kRows);
    int n = 0;
    for (auto _ : state) {
        const auto row = await(database.getMedia(QStringLiteral("bench-media-%1").arg((n++ * 7919) % kRows)));
        if (!row)
            state.SkipWithError("the media is missing");
    }
    database.close();
}
BENCHMARK(BM_MediaStoreLookUpOneMedia)->Unit(benchmark::kMicrosecond)->UseRealTime();

using bench::BenchLocalService;

/// Registers the service's media of `size` bytes, served in 256 KiB pieces.
bool registerMedia(BenchLocalService &service, const QString &id, const QString &messageId, qint64 size)
{
    return service.control(QStringLiteral("/control/media/register"),
        Json { { "id", id.toStdString() }, { "messageId", messageId.toStdString() }, { "size", size },
            { "chunkBytes", 256 * 1024 } });
}

long peakRssKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QList<QPair<QByteArray, QByteArray>> signedHeaders(const QString &mediaId, const QString &messageId)
{
    return { { QByteArrayLiteral("qv-media-hash"), getMediaFileHash(mediaId, messageId).toUtf8() },
        { QByteArrayLiteral("qv-timestamp"), getTimestamp().toUtf8() } };
}

BenchLocalService *downloadService(benchmark::State &state)
{
    BenchLocalService *service = BenchLocalService::instance();
    if (!service
        || !registerMedia(
            *service, QStringLiteral("bench-100mb"), QStringLiteral("msg-bench"), kDownloadBytes)) {
        state.SkipWithError("the local service is not available");
        return nullptr;
    }
    return service;
}

/// Fetches the attachment with curl (the same headers) into `target`; the seconds it took, or
/// a negative value on failure.
double curlSeconds(BenchLocalService &service, const QString &target)
{
    QStringList arguments { QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("--cacert"),
        service.certificate(), QStringLiteral("-o"), target };
    for (const auto &[name, value] :
        signedHeaders(QStringLiteral("bench-100mb"), QStringLiteral("msg-bench")))
        arguments << QStringLiteral("-H") << QString::fromLatin1(name + ": " + value);
    arguments << service.origin() + QStringLiteral("/storage/file/bench-100mb");
    QElapsedTimer timer;
    timer.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), arguments);
    if (!curl.waitForFinished(120000) || curl.exitCode() != 0 || QFileInfo(target).size() != kDownloadBytes)
        return -1;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QFile::remove(target);
    return seconds;
}

void BM_MediaStoreDownload100MB(benchmark::State &state)
{
    // Each iteration times our download, then curl's of the same file (untimed by the
    // benchmark, reported as counters): the machine's load changes from minute to minute, so
    // only downloads made side by side compare.
    BenchLocalService *service = downloadService(state);
    if (!service)
        return;
    const QString folder = service->folder(QStringLiteral("transfer"));
    FileTransferService transfers(QString {});
    const long before = peakRssKb();
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        TransferTask task
            = TransferTask::download(QUrl(service->origin() + QStringLiteral("/storage/file/bench-100mb")),
                signedHeaders(QStringLiteral("bench-100mb"), QStringLiteral("msg-bench")), folder,
                QStringLiteral("bench.bin"), 0, false);
        const TransferUpdate update = await(transfers.enqueueAndWait(std::move(task)));
        ours += double(timer.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        if (update.status != TransferStatus::complete || QFileInfo(update.filePath).size() != kDownloadBytes)
            state.SkipWithError("the download did not complete");
        QFile::remove(update.filePath);
        const double curl = curlSeconds(*service, service->folder(QStringLiteral("curl.bin")));
        if (curl < 0)
            state.SkipWithError("curl did not fetch the file");
        theirs += curl;
        state.ResumeTiming();
    }
    const double megabytes = double(kDownloadBytes) / (1024.0 * 1024.0) * double(state.iterations());
    state.counters["MB_per_s"] = megabytes / ours;
    state.counters["curl_MB_per_s"] = megabytes / theirs;
    state.counters["vs_curl"] = theirs / ours;
    state.counters["peak_rss_growth_MB"] = double(peakRssKb() - before) / 1024.0;
}
BENCHMARK(BM_MediaStoreDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
