// The background transfer service against the local service's media storage: multipart
// uploads, downloads with headers into a folder, retries, pause and resume, cancel, stalls,
// names already taken, and names that would leave their folder.

#include "data_providers/media_data_providers/base_media_data_provider.h"
#include "data_providers/media_data_providers/transfer/file_transfer_service.h"
#include "data_providers/media_data_providers/transfer/transfer_journal.h"
#include "services/helpers/crypto_helper.h"
#include "support/local_service_fixture.h"
#include "support/paced_http_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Test slots are plain functions that cannot await, so a transfer's coroutine is driven to its end
// here and its result handed back. The default limit is 30 s, and a test that needs longer passes
// its own.
template<class T> T run(QCoro::Task<T> task, int timeoutMs = 30000)
{
    return test::runTask(std::move(task), timeoutMs);
}

// Hashes the file's contents as lower-case hex, the form in which the service's digests are
// compared. A file that cannot be opened gives an empty array instead of failing here, so the
// caller's comparison has to catch it.
QByteArray sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

/// Waits (bounded) until the condition holds.
template<class F> bool waitFor(F condition, int timeoutMs = 15000)
{
    // The condition is tested before the deadline, so one that already holds returns at once
    // without waiting.
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // qWait keeps processing events during its 10 ms. Coroutines and callbacks that depend on
        // this thread's event loop would stand still in a plain sleep, and the condition could
        // never come true.
        QTest::qWait(10);
    }
    return true;
}

/// What a task's callbacks saw.
struct Seen
{
    // Kept in order of arrival with repeats, so tests can compare the whole sequence or count how
    // often waitingToRetry came.
    QList<TransferStatus> statuses;
    // Fractions of the whole, with 1.0 as the last one of a finished transfer.
    QList<double> progress;
};

} // namespace

// Each test registers a file with the local service, runs a transfer through start() and run(),
// then checks three things against each other: the final TransferUpdate, the callbacks collected
// in Seen, and the service's own log of requests. The service process is shared by the whole
// class, while the folder and the transfer service are made anew for each test. How the service
// behaves (delays, cut-offs, error codes) is set per media id, and registering the same id again
// changes it for later requests.
class TstMediaStoreTransfers : public QObject
{
    Q_OBJECT

private:
    test::LocalServiceFixture m_service;
    // Holds the journal as well as the downloads folder, so nothing of one test's transfers
    // carries over to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Built by init() with short timings. Tests about deadlines and stalls replace it with one of
    // their own before they start a transfer.
    std::unique_ptr<FileTransferService> m_transfers;

    // Not created by init(). A download makes it when needed, but a test that puts a file there
    // first must call mkpath itself.
    QString folder() const { return m_dir->filePath(QStringLiteral("downloads")); }

    QUrl fileUrl(const QString &mediaId) const
    {
        return QUrl(m_service.url(QStringLiteral("/storage/file/") + mediaId));
    }

    /// Registers an attachment of the storage; `extra` adds the slow and failure settings.
    void registerMedia(const QString &id, qint64 size, Json extra = Json::object())
    {
        // The id, message id and size are written over whatever `extra` holds. The "msg-" prefix
        // has to match the one in downloadTask(), because the hash sent with a download is
        // computed from both ids.
        extra["id"] = id.toStdString();
        extra["messageId"] = "msg-" + id.toStdString();
        extra["size"] = size;
        QVERIFY(
            m_service.control("POST", QStringLiteral("/control/media/register"), extra).value("ok", false));
    }

    // Builds a signed download that has not started yet. `retries` counts the attempts after the
    // first, so 0 means a single request and 2 means up to three.
    TransferTask downloadTask(const QString &id, const QString &name, int retries = 0)
    {
        // The order matters: aWrongSignatureIsRefused() replaces the hash by its index, 0.
        const QList<QPair<QByteArray, QByteArray>> headers {
            { "qv-media-hash", getMediaFileHash(id, QStringLiteral("msg-") + id).toUtf8() },
            { "qv-timestamp", getTimestamp().toUtf8() },
        };
        return TransferTask::download(fileUrl(id), headers, folder(), name, retries, true);
    }

    // Asks the service for the digest of the content it serves, so the tests need no copy of the
    // file themselves.
    QByteArray expectedSha(const QString &id)
    {
        const Json item = m_service.control("GET", QStringLiteral("/control/media/item?id=") + id);
        return QByteArray::fromStdString(item.value("sha256", std::string()));
    }

    // Picks this id's entries from the service's download log. There is one entry per request, in
    // order, so the size is the number of attempts and entry 1 is the first retry or the resumed
    // part.
    Json downloadsOf(const QString &id)
    {
        // Starts as an array so that an id without requests gives size 0 and empty() holds.
        Json out = Json::array();
        for (const Json &entry : m_service.control("GET", QStringLiteral("/control/media/downloads"))) {
            if (entry.value("mediaId", std::string()) == id.toStdString())
                out.push_back(entry);
        }
        return out;
    }

    // The callbacks write into `seen` by reference, so it must outlive the task. The tests declare
    // it before the task for that reason. A QCoro task begins running when it is created, which
    // lets a test start a transfer, act on it by its id, and only later wait for the result.
    QCoro::Task<TransferUpdate> start(TransferTask task, Seen &seen)
    {
        return m_transfers->enqueueAndWait(
            std::move(task), [&seen](TransferStatus status) { seen.statuses << status; },
            [&seen](double progress) { seen.progress << progress; });
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip all the tests, since none can run without the service.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.errorText())); }

    void init()
    {
        // Tests count entries in the service's logs, for example exactly one upload, so what an
        // earlier test left there must go first.
        QVERIFY(m_service.reset());
        m_dir = std::make_unique<QTemporaryDir>();
        // The second value is the stall limit of 2 s that the slow downloads below are measured
        // against.
        m_transfers = std::make_unique<FileTransferService>(
            m_dir->filePath(QStringLiteral("journal")), TransferTimings { 20ms, 2000ms });
    }

    void cleanup()
    {
        // The transfer service goes first because its journal and partial files lie in the
        // directory that is deleted next.
        m_transfers.reset();
        m_dir.reset();
    }

    void uploadSendsTheFileAsTheFormsFilePart()
    {
        // The name on disk differs from the name given to the task, so the check of fileName below
        // shows which of the two was sent.
        const QString path = m_dir->filePath(QStringLiteral("copy-of-report.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Nine bytes repeated 5000 times make 45,000 bytes.
        const QByteArray content = QByteArray("%PDF-1.4 ").repeated(5000);
        file.write(content);
        // Closing writes out what QFile still buffers. Without it the upload could read a shorter
        // file than `content`.
        file.close();
        Seen seen;
        const QUrl url(m_service.url(QStringLiteral("/storage/upload/d-1001/up-1")));
        // The quotes in the name would end the quoted file name in the form part's header if they
        // were sent unescaped. The service must read them back unchanged.
        const TransferUpdate update
            = run(start(TransferTask::upload(url, path, QStringLiteral("report \"final\".pdf")), seen));
        QCOMPARE(update.status, TransferStatus::complete);
        QCOMPARE(update.responseStatusCode, 200);
        QCOMPARE(seen.statuses.first(), TransferStatus::enqueued);
        QCOMPARE(seen.statuses.last(), TransferStatus::complete);
        QVERIFY(seen.statuses.contains(TransferStatus::running));
        QVERIFY(!seen.progress.isEmpty());
        QCOMPARE(seen.progress.last(), 1.0);

        const Json uploads = m_service.control("GET", QStringLiteral("/control/media/uploads"));
        QCOMPARE(uploads.size(), std::size_t(1));
        QCOMPARE(uploads[0]["mediaId"].get<std::string>(), std::string("up-1"));
        QCOMPARE(uploads[0]["dialogId"].get<std::string>(), std::string("d-1001"));
        QCOMPARE(uploads[0]["fileName"].get<std::string>(), std::string("report \"final\".pdf"));
        QCOMPARE(uploads[0]["contentType"].get<std::string>(), std::string("application/pdf"));
        QCOMPARE(uploads[0]["sha256"].get<std::string>(),
            QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex().toStdString());
    }

    void aRefusedUploadCarriesTheServicesError()
    {
        // Registered without an id, this sets the service's upload limit. The 1000-byte file below
        // is over the limit of 100.
        QVERIFY(m_service
                    .control(
                        "POST", QStringLiteral("/control/media/register"), Json { { "maxUploadBytes", 100 } })
                    .value("ok", false));
        const QString path = m_dir->filePath(QStringLiteral("big.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'x'));
        file.close();
        Seen seen;
        const TransferUpdate update = run(
            start(TransferTask::upload(QUrl(m_service.url(QStringLiteral("/storage/upload/d-1001/up-2"))),
                      path, QStringLiteral("big.bin")),
                seen));
        QCOMPARE(update.status, TransferStatus::failed);
        QVERIFY(update.exception);
        // The exception's JSON has to carry both the HTTP status and the service's own
        // description, not just a general failure.
        const Json json = update.exception->toJson();
        QCOMPARE(json["httpResponseCode"].get<qint64>(), qint64(413));
        QCOMPARE(json["type"].get<std::string>(), std::string("TaskHttpException"));
        QCOMPARE(json["error"]["description"].get<std::string>(), std::string("Uploaded file is too big"));
        QCOMPARE(seen.statuses.last(), TransferStatus::failed);
    }

    void downloadWithHeadersIntoTheFolder()
    {
        // 3 MiB and 17 bytes, so the download ends in a short piece instead of on a round block
        // boundary.
        registerMedia(QStringLiteral("dl-1"), 3 * 1024 * 1024 + 17);
        Seen seen;
        const TransferUpdate update
            = run(start(downloadTask(QStringLiteral("dl-1"), QStringLiteral("scan.pdf")), seen));
        QCOMPARE(update.status, TransferStatus::complete);
        QCOMPARE(update.filePath, folder() + QStringLiteral("/scan.pdf"));
        QCOMPARE(sha256OfFile(update.filePath), expectedSha(QStringLiteral("dl-1")));
        // The whole sequence is compared, so an extra retry or a repeated running status would
        // fail the test too.
        QCOMPARE(seen.statuses,
            QList<TransferStatus>(
                { TransferStatus::enqueued, TransferStatus::running, TransferStatus::complete }));
        QVERIFY(seen.progress.size() >= 2);
        QCOMPARE(seen.progress.last(), 1.0);
        // Progress may stand still but must not go back.
        QVERIFY(std::is_sorted(seen.progress.begin(), seen.progress.end()));
        // Only the file is left: no partial file.
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList({ "scan.pdf" }));
        const Json downloads = downloadsOf(QStringLiteral("dl-1"));
        QCOMPARE(downloads.size(), std::size_t(1));
        QCOMPARE(downloads[0]["signed"].get<bool>(), true);
    }

    void aWrongSignatureIsRefused()
    {
        registerMedia(QStringLiteral("dl-2"), 1000);
        TransferTask task = downloadTask(QStringLiteral("dl-2"), QStringLiteral("x.bin"));
        // Only the hash is spoiled; the timestamp stays as it was, so the refusal comes from the
        // signature.
        task.headers[0].second = "0000";
        Seen seen;
        const TransferUpdate update = run(start(task, seen));
        QCOMPARE(update.status, TransferStatus::failed);
        QCOMPARE(update.exception->httpResponseCode(), 403);
        QVERIFY(!QFileInfo::exists(folder() + QStringLiteral("/x.bin")));
    }

    void anUnknownFileIsNotFound()
    {
        Seen seen;
        // Three retries are allowed, yet none may be used: a missing file gets its own final
        // status at once instead of being asked for again.
        const TransferUpdate update
            = run(start(downloadTask(QStringLiteral("nothing-here"), QStringLiteral("x.bin"), 3), seen));
        QCOMPARE(update.status, TransferStatus::notFound);
        QVERIFY(!seen.statuses.contains(TransferStatus::waitingToRetry));
        // Listing a folder that does not exist also gives an empty list, so this holds whether or
        // not the download had already created it.
        QVERIFY(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void aCutOffDownloadIsRetriedFromWhereItStopped()
    {
        // Each of the first two attempts is cut after 700,000 bytes of its own. Of 2,097,152
        // bytes, the first brings 0 to 700,000, the second goes on to 1,400,000, and the third
        // fetches the remaining 697,152.
        registerMedia(QStringLiteral("dl-3"), 2LL * 1024 * 1024,
            Json { { "failAfterBytes", 700000 }, { "failTimes", 2 }, { "chunkBytes", 65536 } });
        Seen seen;
        const TransferUpdate update
            = run(start(downloadTask(QStringLiteral("dl-3"), QStringLiteral("a.bin"), 3), seen));
        QCOMPARE(update.status, TransferStatus::complete);
        // The digest of the whole file shows that the three parts were joined without a gap or an
        // overlap.
        QCOMPARE(sha256OfFile(update.filePath), expectedSha(QStringLiteral("dl-3")));
        QCOMPARE(seen.statuses.count(TransferStatus::waitingToRetry), 2);
        const Json downloads = downloadsOf(QStringLiteral("dl-3"));
        QCOMPARE(downloads.size(), std::size_t(3));
        // The repeated attempts asked for the rest only.
        QCOMPARE(downloads[1]["status"].get<qint64>(), qint64(206));
        QCOMPARE(downloads[1]["from"].get<qint64>(), qint64(700000));
        QCOMPARE(downloads[2]["from"].get<qint64>(), qint64(1400000));
    }

    void retriesRunOut()
    {
        // Ten failures are more than the three attempts this task may make, so the service never
        // recovers in time.
        registerMedia(QStringLiteral("dl-4"), 100000, Json { { "httpStatus", 503 }, { "statusTimes", 10 } });
        Seen seen;
        const TransferUpdate update
            = run(start(downloadTask(QStringLiteral("dl-4"), QStringLiteral("b.bin"), 2), seen));
        QCOMPARE(update.status, TransferStatus::failed);
        QCOMPARE(update.exception->httpResponseCode(), 503);
        // Two retries mean two waits and three requests. The last failure ends the task with the
        // service's 503 instead of another wait.
        QCOMPARE(seen.statuses.count(TransferStatus::waitingToRetry), 2);
        QCOMPARE(downloadsOf(QStringLiteral("dl-4")).size(), std::size_t(3));
        QVERIFY(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void aStalledAttemptFailsAndIsRetried()
    {
        // One piece every 3 s against a stall limit of 2 s: the first attempt stalls; the
        // retry finds the storage fast again.
        registerMedia(
            QStringLiteral("dl-5"), 200000, Json { { "chunkDelayMs", 3000 }, { "chunkBytes", 1000 } });
        Seen seen;
        auto task = start(downloadTask(QStringLiteral("dl-5"), QStringLiteral("c.bin"), 1), seen);
        // The first request must be under way before the settings change. If the id were
        // registered as fast too early, the first attempt would succeed and no retry would be
        // seen.
        QVERIFY(waitFor([&] { return seen.statuses.contains(TransferStatus::running); }));
        registerMedia(QStringLiteral("dl-5"), 200000);
        const TransferUpdate update = run(std::move(task));
        QCOMPARE(update.status, TransferStatus::complete);
        QVERIFY(seen.statuses.contains(TransferStatus::waitingToRetry));
        QCOMPARE(sha256OfFile(update.filePath), expectedSha(QStringLiteral("dl-5")));
    }

    // A download too slow to finish fails as such, and the tile says so: one that trickles (10
    // bytes every 100 ms against at least 500 in 2 s) stalls although every piece comes well
    // within the stall time, on each try; one that comes steadily but slower than the floor
    // rate ends at its deadline, and is not tried again.
    void aTooSlowDownloadFails_data()
    {
        QTest::addColumn<int>("pieceBytes");
        QTest::addColumn<int>("pieceMs");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<int>("tries"); // how many attempts the download makes
        // Ten bytes every 100 ms bring about 200 bytes in 2 s, below the 500 needed, so the
        // attempt stalls. The deadline of 600 s is far out of reach, and the one retry stalls in
        // the same way, which makes two tries.
        QTest::newRow("trickling") << 10 << 100 << 600000 << 2;
        // About 40,000 bytes in 2 s pass the stall check easily, so only the deadline can end this
        // one. After t seconds it stands at 1.5 + 20,000t / 40,000, which t reaches at 3 s.
        QTest::newRow("steady, below the floor rate") << 1000 << 50 << 1500 << 1;
    }

    void aTooSlowDownloadFails()
    {
        QFETCH(int, pieceBytes);
        QFETCH(int, pieceMs);
        QFETCH(int, deadlineMs);
        QFETCH(int, tries);
        // 20 KB/s against a floor of 40 KB/s: cut at twice the base deadline.
        m_transfers = std::make_unique<FileTransferService>(m_dir->filePath(QStringLiteral("journal")),
            TransferTimings { 20ms, 2000ms, 500, std::chrono::milliseconds(deadlineMs), 40000 });
        // The pace is part of the id, so each row has its own entries in the download log.
        const QString id = QStringLiteral("dl-slow-") + QString::number(pieceMs);
        registerMedia(id, 400000, Json { { "chunkDelayMs", pieceMs }, { "chunkBytes", pieceBytes } });
        Seen seen;
        QElapsedTimer clock;
        clock.start();
        // Both rows allow one retry. That the steady download makes a single request therefore
        // shows that a passed deadline is final.
        const TransferUpdate update = run(start(downloadTask(id, QStringLiteral("slow.bin"), 1), seen));
        QCOMPARE(update.status, TransferStatus::failed);
        QVERIFY(update.exception);
        QCOMPARE(update.exception->kind(), TransferException::Kind::timedOut);
        // The kind must also survive the mapping to the error type that the media provider
        // reports, or the tile would show another reason.
        QCOMPARE(BaseMediaDataProvider::parseErrorType(update.exception), MediaErrorType::timedOut);
        QCOMPARE(seen.statuses.count(TransferStatus::waitingToRetry), tries - 1);
        QCOMPARE(downloadsOf(id).size(), std::size_t(tries));
        // Left alone, the steady download would take 400 pieces of 50 ms, or 20 s, so ending
        // within 10 s shows that it was cut.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // However long it takes, a transfer that keeps moving faster than the floor rate finishes;
    // one that moves steadily below it (above the stall limit) is cut, both ways. Scaled: a
    // base deadline of 1 s, a floor of 80,000 bytes/s, 400,000 bytes at 160,000 or 20,000
    // bytes/s (an uploaded file read by a server on that pace).
    void theDeadlineGrowsWithTheBytesMoved_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<int>("pieceBytes"); // every 50 ms
        QTest::addColumn<bool>("finishes");
        // 400,000 bytes in 50 pieces take 2.5 s. Each second brings 160,000 bytes and moves the
        // deadline on by 2 s, so the transfer never catches up with it.
        QTest::newRow("download above the floor") << false << 8000 << true;
        // Each second brings 20,000 bytes and moves the deadline on by only 0.25 s. Starting from
        // 1 s, it is reached after about 1.33 s.
        QTest::newRow("download below the floor") << false << 1000 << false;
        QTest::newRow("upload above the floor") << true << 8000 << true;
        QTest::newRow("upload below the floor") << true << 1000 << false;
    }

    void theDeadlineGrowsWithTheBytesMoved()
    {
        QFETCH(bool, upload);
        QFETCH(int, pieceBytes);
        QFETCH(bool, finishes);
        constexpr qint64 size = 400000;
        m_transfers = std::make_unique<FileTransferService>(
            m_dir->filePath(QStringLiteral("journal")), TransferTimings { 20ms, 2000ms, 500, 1000ms, 80000 });
        // Declared outside the branch because the server has to live until the upload has ended,
        // and its request count is read after that.
        std::unique_ptr<test::PacedHttpServer> reader;
        TransferTask task;
        if (upload) {
            reader = std::make_unique<test::PacedHttpServer>(
                test::PacedHttpServer::Mode::readPaced, test::PacedHttpServer::Pace { 0, pieceBytes, 50 });
            QVERIFY(reader->isListening());
            const QString path = m_dir->filePath(QStringLiteral("recording.ogg"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(size, 'v'));
            file.close();
            task = TransferTask::upload(QUrl(reader->url(QStringLiteral("/storage/upload/d-1001/up-slow"))),
                path, QStringLiteral("recording.ogg"));
        } else {
            const QString id = QStringLiteral("dl-pace-") + QString::number(pieceBytes);
            registerMedia(id, size, Json { { "chunkDelayMs", 50 }, { "chunkBytes", pieceBytes } });
            // One retry is allowed so that the check for waitingToRetry below means something: the
            // cut download had a try left and did not use it.
            task = downloadTask(id, QStringLiteral("paced.bin"), 1);
        }
        Seen seen;
        QElapsedTimer clock;
        clock.start();
        const TransferUpdate update = run(start(task, seen));
        if (finishes) {
            QCOMPARE(update.status, TransferStatus::complete);
            // Well past the base deadline.
            QVERIFY2(clock.elapsed() > 2000, qPrintable(QString::number(clock.elapsed())));
            if (upload)
                QCOMPARE(reader->completeRequests(), 1);
            else
                QCOMPARE(QFileInfo(update.filePath).size(), size);
        } else {
            QCOMPARE(update.status, TransferStatus::failed);
            QCOMPARE(update.exception->kind(), TransferException::Kind::timedOut);
            QVERIFY(!seen.statuses.contains(TransferStatus::waitingToRetry));
            // The whole 400,000 bytes would need 20 s at this pace, so a finish within 8 s can
            // only be the cut.
            QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
            if (upload)
                QCOMPARE(reader->completeRequests(), 0);
        }
    }

    // An upload whose far end reads it at a steady 20 KB/s, above the 16 KB/s floor, finishes
    // however much of it the connection holds meanwhile: the system takes what it is handed in
    // large pieces (here some 300 KB in the first 2 s, with the reader's socket buffers small),
    // then nothing while the far end reads them, for far longer than the stall check waits.
    // One whose far end stops reading is still cut as stalled, once what it handed over would
    // have been read at the floor rate. Scaled: a stall check of 1 s; 400 KB read to the end in
    // 20 s, and 120 KB whose reader stops after 40 KB.
    void anUploadReadSteadilyIsNotStalled_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("stopAfter"); // -1: read to the end
        // Reading takes 400 pieces of 50 ms, or 20 s. At the floor of 16,384 bytes/s the same
        // bytes would be allowed about 24 s.
        QTest::newRow("read at 20 KB/s") << qint64(400000) << qint64(-1);
        // The reader stops after about 2 s. At the floor rate 120,000 bytes would be read in about
        // 7.3 s, and only after that may the silence count as a stall.
        QTest::newRow("not read after its first 40 KB") << qint64(120000) << qint64(40000);
    }

    void anUploadReadSteadilyIsNotStalled()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, stopAfter);
        // The base deadline of 600 s cannot be reached here, so a timedOut result can only come
        // from the stall check.
        m_transfers = std::make_unique<FileTransferService>(m_dir->filePath(QStringLiteral("journal")),
            TransferTimings { 20ms, 1000ms, 500, 600000ms, qint64(16) * 1024 });
        test::PacedHttpServer reader(test::PacedHttpServer::Mode::readPaced,
            test::PacedHttpServer::Pace { .pieceBytes = 1000, .pieceMs = 50, .stopAfterBytes = stopAfter });
        QVERIFY(reader.isListening());
        const QString path = m_dir->filePath(QStringLiteral("recording.ogg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'v'));
        file.close();
        const TransferTask task
            = TransferTask::upload(QUrl(reader.url(QStringLiteral("/storage/upload/d-1001/up-steady"))), path,
                QStringLiteral("recording.ogg"));
        QElapsedTimer clock;
        clock.start();
        // Collected only for the failure messages, where it shows when the progress moved and when
        // it stood still.
        QString progress; // "ms:fraction" as it was reported
        Seen seen;
        // Does not go through start(), because the progress callback here also notes the time. It
        // refers to `clock`, `progress` and `seen`, which must all outlive the transfer.
        auto running = m_transfers->enqueueAndWait(
            task, [&seen](TransferStatus status) { seen.statuses << status; },
            [&](double fraction) {
                progress += QStringLiteral(" %1:%2").arg(clock.elapsed()).arg(fraction, 0, 'f', 2);
            });
        // The full read alone takes about 20 s, too close to the default limit of 30 s.
        const TransferUpdate update = run(std::move(running), 120000);
        // The last two texts are filled in by one arg() call, so a percent sign in the error's
        // description is not taken for a placeholder.
        const QString trace
            = QStringLiteral("after %1 ms (%2), progress%3")
                  .arg(clock.elapsed())
                  .arg(update.exception ? update.exception->description() : QString(), progress);
        if (stopAfter < 0) {
            // QVERIFY2 is used instead of QCOMPARE so that a failure prints the trace.
            QVERIFY2(update.status == TransferStatus::complete, qPrintable(trace));
            QCOMPARE(reader.completeRequests(), 1);
        } else {
            QVERIFY2(update.status == TransferStatus::failed, qPrintable(trace));
            QCOMPARE(update.exception->kind(), TransferException::Kind::timedOut);
            QCOMPARE(reader.completeRequests(), 0);
        }
    }

    void pauseKeepsThePartialFileAndResumeFinishesIt()
    {
        registerMedia(
            QStringLiteral("dl-6"), 400000, Json { { "chunkDelayMs", 20 }, { "chunkBytes", 8192 } });
        Seen seen;
        TransferTask download = downloadTask(QStringLiteral("dl-6"), QStringLiteral("slow.bin"));
        // The id is set when the task is built, so pause() and resume() can name the transfer
        // while its result is still awaited.
        const QString taskId = download.taskId;
        auto task = start(download, seen);
        // The file comes in 49 pieces of 20 ms, about 1 s in all. A tenth of it is enough for a
        // partial file, with plenty left to pause. The emptiness check comes first because last()
        // needs an element.
        QVERIFY(waitFor([&] { return !seen.progress.isEmpty() && seen.progress.last() > 0.1; }));
        QVERIFY(run(m_transfers->pause(taskId)));
        // The size of the partial file is read only once the paused status has come, so that it no
        // longer grows. It is compared below with the offset the resumed request asks for.
        QVERIFY(waitFor([&] { return seen.statuses.last() == TransferStatus::paused; }));
        const QString part = TransferJournal::partFilePath(folder(), taskId);
        QVERIFY(QFileInfo(part).size() > 0);
        QVERIFY(!QFileInfo::exists(folder() + QStringLiteral("/slow.bin")));
        const qint64 kept = QFileInfo(part).size();

        registerMedia(QStringLiteral("dl-6"), 400000); // fast from now on
        QVERIFY(run(m_transfers->resume(taskId)));
        // This is the task started before the pause. Pausing does not complete it, and after
        // resume() it delivers the final result.
        const TransferUpdate update = run(std::move(task));
        QCOMPARE(update.status, TransferStatus::complete);
        QCOMPARE(sha256OfFile(update.filePath), expectedSha(QStringLiteral("dl-6")));
        QVERIFY(!QFileInfo::exists(part));
        const Json downloads = downloadsOf(QStringLiteral("dl-6"));
        QCOMPARE(downloads.size(), std::size_t(2));
        QCOMPARE(downloads[1]["from"].get<qint64>(), kept);
        // A finished task is no longer known to the service, and pause() reports that by returning
        // false.
        QVERIFY(!run(m_transfers->pause(taskId))); // gone
    }

    void cancelDeletesOnlyItsOwnPartialFile()
    {
        // QFile does not create missing folders, so this must come before the file is opened.
        QDir().mkpath(folder());
        // It has the very name the download asks for, so a cancel that deleted by target name and
        // not by partial file would destroy it.
        QFile other(folder() + QStringLiteral("/slow.bin"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("an earlier download of the same name");
        other.close();
        registerMedia(
            QStringLiteral("dl-7"), 400000, Json { { "chunkDelayMs", 20 }, { "chunkBytes", 4096 } });
        Seen seen;
        TransferTask download = downloadTask(QStringLiteral("dl-7"), QStringLiteral("slow.bin"));
        const QString taskId = download.taskId;
        auto task = start(download, seen);
        // Progress means that bytes have arrived, so the partial file must be there before the
        // cancel is tried. At 4096 bytes every 20 ms the whole file takes about 2 s, which leaves
        // time to cancel it.
        QVERIFY(waitFor([&] { return !seen.progress.isEmpty(); }));
        QVERIFY(QFileInfo::exists(TransferJournal::partFilePath(folder(), taskId)));
        QVERIFY(run(m_transfers->cancelTaskWithId(taskId)));
        // A cancelled transfer still completes the awaited task, with a status of its own and not
        // as a failure.
        const TransferUpdate update = run(std::move(task));
        QCOMPARE(update.status, TransferStatus::canceled);
        QCOMPARE(seen.statuses.last(), TransferStatus::canceled);
        QVERIFY(!QFileInfo::exists(TransferJournal::partFilePath(folder(), taskId)));
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList({ "slow.bin" }));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("an earlier download of the same name"));
        QVERIFY(!run(m_transfers->cancelTaskWithId(taskId)));
    }

    void aNameAlreadyTakenIsNumbered()
    {
        registerMedia(QStringLiteral("dl-8"), 5000);
        QDir().mkpath(folder());
        QFile existing(folder() + QStringLiteral("/report.pdf"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("mine");
        existing.close();
        Seen seen;
        const TransferUpdate first
            = run(start(downloadTask(QStringLiteral("dl-8"), QStringLiteral("report.pdf")), seen));
        QCOMPARE(first.filePath, folder() + QStringLiteral("/report (1).pdf"));
        // Now both report.pdf and "report (1).pdf" are taken, so the number has to go up to 2
        // rather than replace the earlier download.
        const TransferUpdate second
            = run(start(downloadTask(QStringLiteral("dl-8"), QStringLiteral("report.pdf")), seen));
        QCOMPARE(second.filePath, folder() + QStringLiteral("/report (2).pdf"));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("mine"));
    }

    void aNameThatLeavesItsFolderIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        // Seen from the downloads folder this would land directly in the test's own directory, the
        // place checked below for escape.bin.
        QTest::newRow("parent") << QStringLiteral("../escape.bin");
        QTest::newRow("absolute") << QStringLiteral("/etc/escape.bin");
        // A backslash separates folders on Windows only, but the row expects a refusal on every
        // platform.
        QTest::newRow("backslash") << QStringLiteral("..\\escape.bin");
        QTest::newRow("dot-dot") << QStringLiteral("..");
        // An empty name would leave just the folder itself as the target.
        QTest::newRow("empty") << QString();
    }

    void aNameThatLeavesItsFolderIsRefused()
    {
        QFETCH(QString, name);
        registerMedia(QStringLiteral("dl-9"), 100);
        Seen seen;
        const TransferUpdate update = run(start(downloadTask(QStringLiteral("dl-9"), name), seen));
        QCOMPARE(update.status, TransferStatus::failed);
        QCOMPARE(update.exception->kind(), TransferException::Kind::fileSystem);
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("escape.bin"))));
        // The id is registered and could be served, so an empty log shows that the name was
        // refused before any request was sent.
        QVERIFY(downloadsOf(QStringLiteral("dl-9")).empty());
    }

    void partialFilesOfAKilledRunAreDeletedAtTheNextStart()
    {
        // What a killed process leaves: the journal's entry and its partial file.
        const QString journal = m_dir->filePath(QStringLiteral("journal"));
        // Writes to the same journal folder as the service, standing in for the run that was
        // killed.
        TransferJournal left(journal);
        const QString taskId = QStringLiteral("0b8f2f1e-1111-4222-8333-944455556666");
        // The path is derived from the folder and the task id, so the entry matches what a real
        // transfer would have recorded.
        const QString part = TransferJournal::partFilePath(folder(), taskId);
        QDir().mkpath(folder());
        QFile half(part);
        QVERIFY(half.open(QIODevice::WriteOnly));
        half.write("half");
        half.close();
        left.add(taskId, part);
        // An entry that names a file of another kind is not believed.
        const QString foreign = folder() + QStringLiteral("/keep.txt");
        QFile keep(foreign);
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        // This entry must go from the journal like the other, but the file it names must stay.
        left.add(QStringLiteral("0b8f2f1e-1111-4222-8333-944455557777"), foreign);

        // The service made by init() is ended first, so the one built next plays the part of the
        // following start and is alone in the journal.
        m_transfers.reset();
        m_transfers = std::make_unique<FileTransferService>(journal, TransferTimings { 20ms, 2000ms });
        // The journal's entries go after the files they name.
        QVERIFY(waitFor(
            [&] { return !QFileInfo::exists(part) && QDir(journal).entryList(QDir::Files).isEmpty(); }));
        // Checked only once the journal is empty. By then the foreign entry has been dealt with,
        // so the file cannot merely be waiting for its turn.
        QVERIFY(QFileInfo::exists(foreign));
    }
};

// The tests show no windows, so an application object without a GUI is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TstMediaStoreTransfers)
#include "tst_media_store_transfers.moc"
