// The media engine through the application's MediaRepository against the local service:
// picked files, uploads and their failures, the reconciliation of received media with the
// media database, and the live states with their progress.

#include "data_providers/api_data_providers/messenger_api_data_provider.h"
#include "data_providers/media_data_providers/base_media_data_provider.h"
#include "data_providers/media_data_providers/transfer/file_transfer_service.h"
#include "databases/media_database.h"
#include "repositories/media_repository.h"
#include "support/media_store_support.h"
#include "support/paced_http_server.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace qv;

namespace {

// The tests are plain void slots and cannot co_await, so each coroutine is driven to its end here.
// An exception thrown in the task comes out of this call, which is what the tests expecting
// ApiException or std::invalid_argument rely on. T may be void.
template<class T> T run(QCoro::Task<T> task, int timeoutMs = 30000)
{
    return test::runTask(std::move(task), timeoutMs);
}

using Direction = MessengerDialogChatMessageDirection;

// Folds two absences into one: a media without a live state and a state without a task status both
// give nullopt. Compared with a TransferStatus, nullopt is unequal, so a waiting caller simply
// goes on waiting.
std::optional<TransferStatus> statusOf(MediaRepository *repository, const QString &mediaId)
{
    const auto state = repository->mediaState(mediaId);
    return state ? state->taskStatus() : std::nullopt;
}

} // namespace

// Qt Test runs the private slots one by one, each test and each data row between init() and
// cleanup(). A test acts through the repository and then looks in up to three places that must
// agree: the live state held in memory, the row in the media database, and the service's own
// record of uploads and downloads. Transfers go on after most calls return, so results are waited
// for. Where nothing should happen there is no event to wait for, and a fixed pause stands in.
class TstMediaStoreEngine : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests: started once in initTestCase(), rebuilt before each test and finished
    // after it.
    test::MediaStoreEnvironment m_env;
    // Holds the files a user would have picked. It is made anew for each test, so names such as
    // a.jpg can be used again without meeting an earlier file.
    std::unique_ptr<QTemporaryDir> m_picked;

    // Asks the environment on every call instead of keeping the pointer, because rebuild() may run
    // again inside a test, as it does in the one without a manager.
    MediaRepository *repo() const { return m_env.repository(); }

    /// A picked file outside the media folder.
    QString pick(const QString &relative, const QByteArray &content)
    {
        QString path = m_picked->filePath(relative);
        // A failed write gives an empty path, which copyFileToAppMemory() refuses with
        // std::invalid_argument, so the test stops there instead of sending a file that was not
        // written.
        if (!test::writeFile(path, content))
            return {};
        return path;
    }

    /// Copies the picked files into the dialogue and asks the service for their upload
    /// addresses, as the chat does before sending.
    QList<PlatformMediaFile> prepare(const QString &dialogId, const QStringList &paths)
    {
        // Keeps the order of the paths, so files[n] belongs to the n-th picked file and tests may
        // index both lists alike.
        QList<PlatformMediaFile> files;
        for (const QString &path : paths) {
            // The copy comes first and is what gets uploaded. The name and size in PickedFile are
            // taken from the original, so a copy renamed to "same (1).jpg" would still be sent
            // under the name the user picked.
            const QString copy = run(repo()->copyFileToAppMemory(dialogId, path));
            const QString url = run(
                m_env.messenger()->getMediaUploadUrl(test::MediaStoreEnvironment::managerId(), dialogId));
            files.append(PlatformMediaFile(
                url, copy, PickedFile(path, QFileInfo(path).fileName(), QFileInfo(path).size())));
        }
        return files;
    }

    // Suits a status at which the media comes to rest. One that is passed through quickly may be
    // gone before the condition is next checked. Returns false when the time runs out, so callers
    // wrap it in QVERIFY.
    bool waitForStatus(const QString &mediaId, TransferStatus status)
    {
        return test::waitUntil([&] { return statusOf(repo(), mediaId) == status; });
    }

private Q_SLOTS:
    // When this check fails, Qt Test runs none of the test functions, so a service that did not
    // start is reported once, with its own error text.
    void initTestCase() { QVERIFY2(m_env.start(), qPrintable(m_env.errorText())); }

    void init()
    {
        m_picked = std::make_unique<QTemporaryDir>();
        // True sets the environment up with a manager; the first test rebuilds it with false to go
        // without one.
        m_env.rebuild(true);
    }

    void cleanup()
    {
        // The environment is finished before the picked files are deleted, so their folder
        // outlasts whatever the environment still has to end. Qt Test calls this after a failed
        // test too.
        m_env.finish();
        m_picked.reset();
    }

    void withoutAManagerNothingIsRecordedOrSent()
    {
        // Replaces the environment init() has just built. The three entry points that could record
        // or transfer something are then called in turn: upload, reconciliation and manual
        // download.
        m_env.rebuild(false);
        const QString path = pick(QStringLiteral("a.jpg"), "picture");
        const QString copy = run(repo()->copyFileToAppMemory(QStringLiteral("d-1001"), path));
        // The media id is the last segment of the upload address, here x-1, and that is the id
        // looked up in the database below.
        run(repo()->uploadMediaFiles(QStringLiteral("d-1001"),
            { PlatformMediaFile(m_env.service().url(QStringLiteral("/storage/upload/d-1001/x-1")), copy,
                PickedFile(path, QStringLiteral("a.jpg"), 7)) }));
        repo()->requestMediaFiles(QStringLiteral("d-1001"),
            { test::messageWith(QStringLiteral("100003"),
                { test::mediaOf(QStringLiteral("m-d-1001-3"), QStringLiteral("photo%203.jpg"),
                    QStringLiteral("image")) }) });
        repo()->startManualDownload(QStringLiteral("d-1001"),
            test::mediaOf(
                QStringLiteral("m-d-1001-3"), QStringLiteral("photo%203.jpg"), QStringLiteral("image")));
        // All the checks below are for absence, so the engine gets a fixed time in which a wrong
        // row or request could still turn up.
        QTest::qWait(300);
        QCOMPARE(run(repo()->getMediaEntityById(QStringLiteral("x-1"))), std::nullopt);
        QCOMPARE(run(repo()->getMediaEntityById(QStringLiteral("m-d-1001-3"))), std::nullopt);
        QCOMPARE(run(repo()->getUsersAllDialogIds()), QStringList());
        QVERIFY(m_env.uploads().empty());
        QVERIFY(m_env.downloads().empty());
    }

    void sendingThreeFilesRecordsThemAndUploadsThemInOrder()
    {
        // Three different lengths, 3300, 11 and 950 bytes, so that contents mixed up between the
        // files would show in the hashes.
        const QList<QByteArray> contents { QByteArray("first image").repeated(300), QByteArray("%PDF second"),
            QByteArray("third, a voice note").repeated(50) };
        const QList<PlatformMediaFile> files = prepare(QStringLiteral("d-1001"),
            { pick(QStringLiteral("one.jpg"), contents[0]), pick(QStringLiteral("two.pdf"), contents[1]),
                pick(QStringLiteral("three.ogg"), contents[2]) });
        QSignalSpy published(repo(), &MediaRepository::mediaStatesChanged);
        QStringList enqueuedTasks;
        // The transfer service is a single instance that outlives this test, and the lambda writes
        // to a local list by reference. The connection therefore has to be cut before the function
        // ends.
        auto watch = connect(&FileTransferService::instance(), &FileTransferService::statusChanged, this,
            [&](const QString &taskId, TransferStatus status) {
                if (status == TransferStatus::enqueued)
                    enqueuedTasks << taskId;
            });
        // The task ends once the files are recorded and their transfers enqueued, not when they
        // have been sent. All three enqueued signals must have come by then, since the watch is
        // removed on the next line.
        run(repo()->uploadMediaFiles(QStringLiteral("d-1001"), files));
        disconnect(watch);
        QVERIFY(published.count() >= 3);

        QStringList taskIds;
        for (const PlatformMediaFile &file : files) {
            // The state must be there as soon as the upload task has returned, with no waiting:
            // the chat can show the file before the service has answered.
            const auto state = repo()->mediaState(file.mediaId());
            QVERIFY2(state, qPrintable(file.mediaId()));
            QVERIFY(state->media().file);
            // The recorded path is the copy in the dialogue folder, not the picked original, which
            // the user may move or delete.
            QCOMPARE(state->media().file->filePath, std::optional<QString>(file.path()));
            taskIds << state->media().file->taskId;
            QCOMPARE(state->media().media.userId, test::MediaStoreEnvironment::managerId());
            QCOMPARE(state->media().media.dialogId, QStringLiteral("d-1001"));
            // No message exists yet at this point, so the row has no message id; the media is tied
            // to the dialogue and the manager alone.
            QVERIFY(!state->media().media.messageId);
        }
        QCOMPARE(enqueuedTasks, taskIds); // started in the order given
        // The type follows the name: one.jpg and three.ogg hold plain text and are still recorded
        // as image and audio, while two.pdf falls under the general type file.
        QCOMPARE(run(repo()->getMediaEntityById(files[0].mediaId()))->type, QStringLiteral("image"));
        QCOMPARE(run(repo()->getMediaEntityById(files[1].mediaId()))->type, QStringLiteral("file"));
        QCOMPARE(run(repo()->getMediaEntityById(files[2].mediaId()))->type, QStringLiteral("audio"));

        for (const PlatformMediaFile &file : files)
            QVERIFY2(waitForStatus(file.mediaId(), TransferStatus::complete), qPrintable(file.mediaId()));
        QCOMPARE(repo()->progress(files[0].mediaId()), std::optional<double>(1.0));
        // The end of the transfer has to reach the stored row as well as the live state, or the
        // media would look unfinished after the next start.
        QCOMPARE(run(repo()->getMediaEntityById(files[1].mediaId()))->downloadStatus,
            std::optional<QString>(QStringLiteral("complete")));
        // Entries are looked up by media id and not by position, so the check does not depend on
        // which transfer finished first. Three entries with a match for each file also mean that
        // none was sent twice.
        const Json uploads = m_env.uploads();
        QCOMPARE(uploads.size(), std::size_t(3));
        for (int n = 0; n < 3; ++n) {
            // Starts as a null value, so is_object() below fails if the service received nothing
            // under this id.
            Json match;
            for (const Json &upload : uploads) {
                if (upload["mediaId"].get<std::string>() == files[n].mediaId().toStdString())
                    match = upload;
            }
            QVERIFY(match.is_object());
            QCOMPARE(match["fileName"].get<std::string>(), files[n].file().name().toStdString());
            // Compares what the service received with the bytes the test wrote, so it covers the
            // copy into the dialogue folder and the transfer together.
            QCOMPARE(match["sha256"].get<std::string>(),
                QCryptographicHash::hash(contents[n], QCryptographicHash::Sha256).toHex().toStdString());
        }
        // Three media in one dialogue give its id once, not three times.
        QCOMPARE(run(repo()->getUsersAllDialogIds()), QStringList({ "d-1001" }));
    }

    void twoFilesOfOneNameUploadTheirOwnContents()
    {
        // Two different files called "report.pdf", picked from two folders and sent one
        // after the other.
        const QString first = pick(QStringLiteral("january/report.pdf"), "January's figures");
        const QString second = pick(QStringLiteral("february/report.pdf"), "February's figures, longer");
        const QList<PlatformMediaFile> one = prepare(QStringLiteral("d-1001"), { first });
        run(repo()->uploadMediaFiles(QStringLiteral("d-1001"), one));
        const QList<PlatformMediaFile> two = prepare(QStringLiteral("d-1001"), { second });
        run(repo()->uploadMediaFiles(QStringLiteral("d-1001"), two));
        // The second copy must get a path of its own. With a shared path it would replace the
        // first file, whose upload may still be reading it.
        QVERIFY(one[0].path() != two[0].path());
        // The slash is part of the prefix so that a neighbouring folder such as d-10010 would not
        // pass for d-1001.
        QVERIFY(one[0].path().startsWith(m_env.dialogFolder(QStringLiteral("d-1001")) + u'/'));
        QVERIFY(waitForStatus(one[0].mediaId(), TransferStatus::complete));
        QVERIFY(waitForStatus(two[0].mediaId(), TransferStatus::complete));
        std::map<std::string, std::string> shaByMedia;
        for (const Json &upload : m_env.uploads())
            shaByMedia[upload["mediaId"].get<std::string>()] = upload["sha256"].get<std::string>();
        // The hashes are taken from the picked originals, so contents that were swapped or
        // overwritten on the way through the dialogue folder would be noticed.
        QCOMPARE(shaByMedia[one[0].mediaId().toStdString()], test::sha256OfFile(first).toStdString());
        QCOMPARE(shaByMedia[two[0].mediaId().toStdString()], test::sha256OfFile(second).toStdString());
    }

    void aRefusedUploadSetsItsErrorKind_data()
    {
        // A limit of 0 and a null fault leave the service as it is, so each row has exactly one
        // cause for its refusal: the size limit, the extension or the injected answer.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("maxUploadBytes");
        QTest::addColumn<Json>("fault");
        QTest::addColumn<MediaErrorType>("error");
        // The content sent is 19 bytes repeated 4 times, 76 in all, well over the limit of 10.
        QTest::newRow("too big") << QStringLiteral("big.jpg") << 10 << Json() << MediaErrorType::tooBigFile;
        QTest::newRow("extension") << QStringLiteral("setup.exe") << 0 << Json()
                                   << MediaErrorType::unsupportedFileExtension;
        QTest::newRow("server error")
            << QStringLiteral("photo.jpg") << 0 << Json { { "httpStatus", 500 } } << MediaErrorType::unknown;
    }

    void aRefusedUploadSetsItsErrorKind()
    {
        QFETCH(QString, name);
        QFETCH(int, maxUploadBytes);
        QFETCH(Json, fault);
        QFETCH(MediaErrorType, error);
        if (maxUploadBytes > 0) {
            // value("ok", false) also counts an answer without the field as a refusal, so the test
            // does not go on with a limit that was never set.
            QVERIFY(m_env.service()
                        .control("POST", QStringLiteral("/control/media/register"),
                            Json { { "maxUploadBytes", maxUploadBytes } })
                        .value("ok", false));
        }
        // The fault is bound to the start of the upload path, so asking for the upload address in
        // prepare() still works and only the posting of the file fails.
        if (!fault.is_null())
            QVERIFY(m_env.service().setFault(QStringLiteral("POST /storage/upload/"), fault));
        const QList<PlatformMediaFile> files = prepare(
            QStringLiteral("d-1002"), { pick(name, QByteArray("content of the file").repeated(4)) });
        run(repo()->uploadMediaFiles(QStringLiteral("d-1002"), files));
        // Waits for the error and not for the status, because the kind of error is what the rows
        // differ in. The failed status and the stored row are then expected to be in place too.
        QVERIFY(test::waitUntil([&] {
            const auto state = repo()->mediaState(files[0].mediaId());
            return state && state->errorType();
        }));
        const auto state = repo()->mediaState(files[0].mediaId());
        QCOMPARE(state->errorType(), std::optional<MediaErrorType>(error));
        QCOMPARE(state->taskStatus(), std::optional<TransferStatus>(TransferStatus::failed));
        // The row stores only that the transfer failed; the kind of error is read from the live
        // state.
        QCOMPARE(run(repo()->getMediaEntityById(files[0].mediaId()))->downloadStatus,
            std::optional<QString>(QStringLiteral("failed")));
    }

    // The storage takes the whole file and the connection goes without an answer: the file
    // is posted once (never again by the network layer or the transfer service, which would
    // give the customer two), and its tile says it was not sent, for the agent to decide.
    void anUploadLostAfterItWentOutIsPostedOnce()
    {
        // Takes the place of the environment's service for this one upload, since it can count
        // requests and connections.
        test::PacedHttpServer lost(test::PacedHttpServer::Mode::swallow);
        QVERIFY(lost.isListening());
        // 16 bytes repeated 4000 times, 64000 in all.
        const QString path
            = pick(QStringLiteral("contract.pdf"), QByteArray("%PDF-1.4 signed ").repeated(4000));
        const QString copy = run(repo()->copyFileToAppMemory(QStringLiteral("d-1002"), path));
        // The address is put together by hand, because prepare() would ask the usual service for
        // one and the file would go there. Its last segment, up-lost-1, becomes the media id.
        const QList<PlatformMediaFile> files { PlatformMediaFile(
            lost.url(QStringLiteral("/media/upload/up-lost-1")), copy,
            PickedFile(path, QStringLiteral("contract.pdf"), QFileInfo(path).size())) };
        run(repo()->uploadMediaFiles(QStringLiteral("d-1002"), files));
        QVERIFY(test::waitUntil([&] {
            const auto state = repo()->mediaState(QStringLiteral("up-lost-1"));
            return state && state->errorType();
        }));
        const auto state = repo()->mediaState(QStringLiteral("up-lost-1"));
        // Kept apart from the unknown error of a 500 answer: there the service did reply, while
        // here nobody can tell whether the file arrived.
        QCOMPARE(state->errorType(), std::optional<MediaErrorType>(MediaErrorType::deliveryUnknown));
        QCOMPARE(state->taskStatus(), std::optional<TransferStatus>(TransferStatus::failed));
        // A repeat would come at once; give it time to show.
        QTest::qWait(300);
        // The first count rules out a second complete post. The second also rules out a retry that
        // connected but had not yet sent the whole file.
        QCOMPARE(lost.completeRequests(), 1);
        QCOMPARE(lost.connections(), 1);
    }

    void recordingFailsWithAnApiExceptionForAnAddressWithoutMediaId()
    {
        const QString path = pick(QStringLiteral("a.jpg"), "x");
        const QString copy = run(repo()->copyFileToAppMemory(QStringLiteral("d-1001"), path));
        // The path ends right after "upload/", so there is no last segment to take a media id
        // from, and without an id the file can be neither recorded nor followed.
        const QList<PlatformMediaFile> files { PlatformMediaFile(
            m_env.service().url(QStringLiteral("/storage/upload/")), copy,
            PickedFile(path, QStringLiteral("a.jpg"), 1)) };
        QVERIFY_THROWS_EXCEPTION(
            ApiException, run(repo()->uploadMediaFiles(QStringLiteral("d-1001"), files)));
        // The exception has to come before any transfer starts, so that the service holds no file
        // the application knows nothing about.
        QVERIFY(m_env.uploads().empty());
    }

    void copyingPickedFiles()
    {
        QVERIFY_THROWS_EXCEPTION(
            std::invalid_argument, run(repo()->copyFileToAppMemory(QStringLiteral("d-1001"), QString())));
        try {
            run(repo()->copyFileToAppMemory(
                QStringLiteral("d-1001"), m_picked->filePath(QStringLiteral("missing.jpg"))));
            QFAIL("a missing file was copied");
        } catch (const std::exception &e) {
            // Only the start of the message is compared, which leaves the rest free to name the
            // path or the cause.
            QVERIFY(QString::fromUtf8(e.what()).startsWith(
                QStringLiteral("Failed to copy file to temporary directory")));
        }
        const QString path = pick(QStringLiteral("same.jpg"), "one picture");
        const QString first = run(repo()->copyFileToAppMemory(QStringLiteral("d-1001"), path));
        // The same file copied twice gives two files, same.jpg and "same (1).jpg". An existing
        // copy is neither overwritten nor reused, since an earlier message may still point to it.
        const QString second = run(repo()->copyFileToAppMemory(QStringLiteral("d-1001"), path));
        QCOMPARE(first, m_env.dialogFolder(QStringLiteral("d-1001")) + QStringLiteral("/same.jpg"));
        QCOMPARE(second, m_env.dialogFolder(QStringLiteral("d-1001")) + QStringLiteral("/same (1).jpg"));
        QCOMPARE(test::readFile(second), QByteArray("one picture"));
        // For content that exists only in memory and has no path to copy from.
        const QString dropped = run(repo()->copyVirtualFileToAppMemory(
            QByteArray("dropped"), QStringLiteral("d-1001"), QStringLiteral("drop.png")));
        QCOMPARE(test::readFile(dropped), QByteArray("dropped"));
        // Missing content is not an error here: a path comes back as usual, and the file has size
        // 0.
        const QString empty = run(repo()->copyVirtualFileToAppMemory(
            std::nullopt, QStringLiteral("d-1001"), QStringLiteral("empty.png")));
        QCOMPARE(QFileInfo(empty).size(), 0);
        // Only the user may look into the dialogue folder.
        QCOMPARE(QFileInfo(m_env.dialogFolder(QStringLiteral("d-1001"))).permissions()
                & (QFile::ReadOther | QFile::ReadGroup),
            QFile::Permissions());
    }

    void receivedMediaAreRecordedAndImagesDownloaded()
    {
        const MessengerDialogChat chat
            = run(m_env.messenger()->getMessages(QStringLiteral("d-1001"), std::nullopt));
        QSignalSpy published(repo(), &MediaRepository::mediaStatesChanged);
        repo()->requestMediaFiles(QStringLiteral("d-1001"), chat.messages());
        // Each media is kept with its message, because the stored row must carry that message's
        // id. A message without media counts as one with an empty list.
        QList<std::pair<MessengerDialogChatMessage, MessengerDialogMedia>> media;
        for (const auto &message : chat.messages()) {
            for (const auto &item : message.media().value_or(QList<MessengerDialogMedia>()))
                media.append({ message, item });
        }
        // Without this, a chat with no media would pass every loop below without checking
        // anything.
        QVERIFY(media.size() >= 4);
        for (const auto &[message, item] : media) {
            // Only images are fetched unasked. Waiting for the other types to complete would run
            // into the time limit.
            if (item.fileType() == u"image")
                QVERIFY2(waitForStatus(item.id(), TransferStatus::complete), qPrintable(item.id()));
        }
        // The count has to equal the number of images exactly: a download of another type or a
        // second one of the same image would break it.
        QVERIFY(test::waitUntil([&] {
            return m_env.downloads().size()
                == std::size_t(std::count_if(media.begin(), media.end(),
                    [](const auto &p) { return p.second.fileType() == u"image"; }));
        }));
        QTest::qWait(200); // the last refresh
        for (const auto &[message, item] : media) {
            const auto row = run(repo()->getMediaEntityById(item.id()));
            QVERIFY2(row, qPrintable(item.id()));
            QCOMPARE(row->messageId, std::optional<QString>(message.id()));
            QCOMPARE(row->type, item.fileType());
            QCOMPARE(row->dialogId, QStringLiteral("d-1001"));
            const auto state = repo()->mediaState(item.id());
            QVERIFY(state);
            if (item.fileType() == u"image") {
                // A received file lies in the dialogue folder under the name the service gave it,
                // and url() then points to this local path.
                const QString expected
                    = m_env.dialogFolder(QStringLiteral("d-1001")) + u'/' + item.fileName();
                QVERIFY(state->media().file);
                QCOMPARE(state->media().file->filePath, std::optional<QString>(expected));
                QCOMPARE(state->url(), std::optional<QString>(expected));
                // Compares the file on disk with the hash the service holds for it, so a shortened
                // or mixed-up download is found.
                QCOMPARE(test::sha256OfFile(expected), m_env.storedSha(item.id()));
                QCOMPARE(state->taskStatus(), std::optional<TransferStatus>(TransferStatus::complete));
            } else {
                QVERIFY(!state->media().file); // on request only
                // Enqueued does not mean a running transfer here: it is the resting state of a
                // media that waits for the user to ask for it.
                QCOMPARE(state->taskStatus(), std::optional<TransferStatus>(TransferStatus::enqueued));
            }
        }
        QVERIFY(published.count() > 0);

        // Loaded again: nothing is recorded or downloaded twice.
        const std::size_t before = m_env.downloads().size();
        // The same messages come again whenever the chat is loaded, so reconciling them must be
        // repeatable: stored rows are recognised and completed images left alone.
        repo()->requestMediaFiles(QStringLiteral("d-1001"), chat.messages());
        QTest::qWait(500);
        QCOMPARE(m_env.downloads().size(), before);
    }

    void aCompletedImageWhoseFileIsGoneIsDownloadedAgain()
    {
        QVERIFY(m_env.registerMedia(QStringLiteral("img-1"), QStringLiteral("msg-1"), 4000));
        const auto message = test::messageWith(QStringLiteral("msg-1"),
            { test::mediaOf(QStringLiteral("img-1"), QStringLiteral("cat.jpg"), QStringLiteral("image")) });
        repo()->requestMediaFiles(QStringLiteral("d-1003"), { message });
        const QString path = m_env.dialogFolder(QStringLiteral("d-1003")) + QStringLiteral("/cat.jpg");
        // Until the download has ended: its file row is written after the status turns complete.
        QVERIFY(test::waitUntil([&] {
            return QFileInfo::exists(path)
                && statusOf(repo(), QStringLiteral("img-1")) == TransferStatus::complete
                && !repo()->provider()->activeMediaIds().contains(QStringLiteral("img-1"));
        }));
        // From here on the row says complete while the file is missing, so the engine has to look
        // at the disk as well as at the stored status.
        QVERIFY(QFile::remove(path));
        repo()->requestMediaFiles(QStringLiteral("d-1003"), { message });
        // Two downloads in the service's record: the first one and the repeat. The file must be
        // back too, as the record alone does not show that it was saved.
        QVERIFY(test::waitUntil(
            [&] { return m_env.downloads(QStringLiteral("img-1")).size() == 2 && QFileInfo::exists(path); }));
        // The same wait as after the first download: the file row read below is written only near
        // the end of the transfer.
        QVERIFY(test::waitUntil([&] {
            return statusOf(repo(), QStringLiteral("img-1")) == TransferStatus::complete
                && !repo()->provider()->activeMediaIds().contains(QStringLiteral("img-1"));
        }));
        // One file row again: the one-row reads still work.
        const auto row = run(repo()->getMediaEntityById(QStringLiteral("img-1")));
        // row->id is the database's own key, not the media id used elsewhere. The database is
        // asked directly because this read returns the media together with its file.
        QVERIFY(run(MediaDatabase::instance()->getMediaEntity(*row->id))->file);
        QCOMPARE(test::sha256OfFile(path), m_env.storedSha(QStringLiteral("img-1")));
    }

    void aTransferCutOffByTheLastRunIsNotTakenForComplete()
    {
        // Rows an earlier run left "running" with no transfer behind them.
        auto db = MediaDatabase::instance();
        // The rows are written straight to the database, so the transfer service has no task for
        // them. That is how a row looks when the application ended in the middle of a transfer.
        for (const auto &[id, type] : { std::pair { "doc-9", "file" }, std::pair { "img-9", "image" } }) {
            MessengerMediaCompanion row;
            row.mediaId = QString::fromLatin1(id);
            row.userId = test::MediaStoreEnvironment::managerId();
            row.dialogId = QStringLiteral("d-1004");
            row.messageId = QStringLiteral("msg-9");
            row.type = QString::fromLatin1(type);
            row.downloadStatus = QStringLiteral("running");
            run(db->insertMedia(row));
        }
        // Only the image is registered with the service, as it is the only one that should be
        // fetched; the document just has to become available for download again.
        QVERIFY(m_env.registerMedia(QStringLiteral("img-9"), QStringLiteral("msg-9"), 3000));
        // The chat opens: its stream first, then the reconciliation of its messages.
        auto stream = repo()->dialogMediaStream(QStringLiteral("d-1004"));
        // Its first map may come before a spy could be attached: wait for what it holds.
        QVERIFY(test::waitUntil(
            [&] { return statusOf(repo(), QStringLiteral("img-9")) == TransferStatus::running; }, 20000));
        // The message and media ids match the stored rows, so these rows are corrected and no new
        // ones are needed. The stream's handle stays in scope to the end of the test, since
        // dropping it would end the subscription.
        repo()->requestMediaFiles(QStringLiteral("d-1004"),
            { test::messageWith(QStringLiteral("msg-9"),
                { test::mediaOf(
                      QStringLiteral("doc-9"), QStringLiteral("contract.pdf"), QStringLiteral("file")),
                    test::mediaOf(
                        QStringLiteral("img-9"), QStringLiteral("view.jpg"), QStringLiteral("image")) }) });
        // The document can be downloaded again; the image is downloaded again at once.
        QVERIFY(waitForStatus(QStringLiteral("doc-9"), TransferStatus::enqueued));
        // The corrected status must be stored as well, or the next start would find the document
        // running again.
        QCOMPARE(run(repo()->getMediaEntityById(QStringLiteral("doc-9")))->downloadStatus,
            std::optional<QString>(QStringLiteral("enqueued")));
        QVERIFY(waitForStatus(QStringLiteral("img-9"), TransferStatus::complete));
        QVERIFY(
            QFileInfo::exists(m_env.dialogFolder(QStringLiteral("d-1004")) + QStringLiteral("/view.jpg")));
    }

    void failedMediaAndMessagesWithErrorsAreNotDownloaded()
    {
        // All three are known to the service, so a download started by mistake would succeed and
        // appear in its record.
        QVERIFY(m_env.registerMedia(QStringLiteral("img-a"), QStringLiteral("msg-a"), 100));
        QVERIFY(m_env.registerMedia(QStringLiteral("img-b"), QStringLiteral("msg-b"), 100));
        QVERIFY(m_env.registerMedia(QStringLiteral("img-c"), QStringLiteral("msg-c"), 100));
        // Each message has its own reason to be skipped: img-a has status -1, the message of img-b
        // carries an error, and img-c has no file name to save it under.
        const QList<MessengerDialogChatMessage> messages {
            test::messageWith(QStringLiteral("msg-a"),
                { test::mediaOf(
                    QStringLiteral("img-a"), QStringLiteral("a.jpg"), QStringLiteral("image"), -1) }),
            test::messageWith(QStringLiteral("msg-b"),
                { test::mediaOf(QStringLiteral("img-b"), QStringLiteral("b.jpg"), QStringLiteral("image")) },
                Direction::fromClient, MessengerMessageError::tooBigFile),
            test::messageWith(QStringLiteral("msg-c"),
                { test::mediaOf(QStringLiteral("img-c"), QString(), QStringLiteral("image")) }),
        };
        for (int round = 0; round < 2; ++round) { // new rows, then stored ones
            repo()->requestMediaFiles(QStringLiteral("d-1002"), messages);
            // img-c is the last of the list. In the second round its state is already there and
            // this returns at once, so the pause below gives the engine its time.
            QVERIFY(test::waitUntil([&] { return repo()->mediaState(QStringLiteral("img-c")).has_value(); }));
            QTest::qWait(300);
        }
        // Being skipped for download does not keep a media from being recorded.
        for (const char *id : { "img-a", "img-b", "img-c" })
            QVERIFY(run(repo()->getMediaEntityById(QString::fromLatin1(id))));
        QVERIFY(m_env.downloads().empty());
    }

    void anOwnUploadTheServiceStillProcessesIsSentAgain()
    {
        const QList<PlatformMediaFile> files
            = prepare(QStringLiteral("d-1001"), { pick(QStringLiteral("again.jpg"), "the same picture") });
        run(repo()->uploadMediaFiles(QStringLiteral("d-1001"), files));
        QVERIFY(waitForStatus(files[0].mediaId(), TransferStatus::complete));
        // The upload is complete on this side, but the service reports the media with status 0 in
        // a message from the manager. The two together make the engine send the file again.
        const auto sent = test::messageWith(QStringLiteral("msg-own"),
            { test::mediaOf(files[0].mediaId(), QStringLiteral("again.jpg"), QStringLiteral("image"), 0) },
            Direction::fromManager);
        repo()->requestMediaFiles(QStringLiteral("d-1001"), { sent });
        QVERIFY(test::waitUntil([&] { return m_env.uploads().size() == 2; }));
        const Json again = m_env.uploads()[1];
        // The repeat goes to an address formed from the media id alone. No new upload address is
        // asked for, so the media keeps its id.
        QCOMPARE(again["path"].get<std::string>(), ("/media/upload/" + files[0].mediaId()).toStdString());
        // The content comes from the copy in the dialogue folder, so that copy is still needed
        // after a completed upload.
        QCOMPARE(again["sha256"].get<std::string>(), test::sha256OfFile(files[0].path()).toStdString());
        QCOMPARE(again["fileName"].get<std::string>(), std::string("again.jpg"));
        // A message of the client with status 0 is not the agent's upload.
        repo()->requestMediaFiles(QStringLiteral("d-1001"),
            { test::messageWith(QStringLiteral("msg-own"),
                { test::mediaOf(
                    files[0].mediaId(), QStringLiteral("again.jpg"), QStringLiteral("image"), 0) }) });
        // Media, name and status are the same as before and only the direction differs, so the
        // direction alone must hold back a third upload.
        QTest::qWait(400);
        QCOMPARE(m_env.uploads().size(), std::size_t(2));
    }

    void liveStateChanges()
    {
        QVERIFY(m_env.registerMedia(QStringLiteral("doc-1"), QStringLiteral("msg-1"), 100));
        // The engine is called directly because its tasks can be run to their end, which lets
        // every change be checked without waiting.
        BaseMediaDataProvider *engine = repo()->provider();
        // The whole request, to its last reading of the dialogue's rows: a reading still on its
        // way would put back the statuses the changes below replace.
        run(engine->requestMediaFiles(QStringLiteral("d-1003"), test::MediaStoreEnvironment::managerId(),
            { test::messageWith(QStringLiteral("msg-1"),
                { test::mediaOf(
                    QStringLiteral("doc-1"), QStringLiteral("doc.pdf"), QStringLiteral("file")) }) }));
        QVERIFY(repo()->mediaState(QStringLiteral("doc-1")).has_value());
        QSignalSpy changed(repo(), &MediaRepository::mediaStateChanged);
        // After 0.4 and 1.0, the late 0.6 does not pull the progress back: it stays at 1.0. The
        // signal is still sent for each of the three reports.
        for (const double progress : { 0.4, 1.0, 0.6 })
            run(engine->updateMediaStream(QStringLiteral("doc-1"), MediaStreamChange::ofProgress(progress)));
        QCOMPARE(repo()->progress(QStringLiteral("doc-1")), std::optional<double>(1.0));
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("doc-1"));

        run(engine->updateMediaStream(
            QStringLiteral("doc-1"), MediaStreamChange::ofStatus(TransferStatus::running)));
        run(engine->updateMediaStream(
            QStringLiteral("doc-1"), MediaStreamChange::ofError(MediaErrorType::expiredUrl)));
        // The error shows in the live state only. The row keeps the running status written just
        // before, which is why the rebuild below has no error to bring back.
        QCOMPARE(repo()->mediaState(QStringLiteral("doc-1"))->errorType(),
            std::optional(MediaErrorType::expiredUrl));
        QCOMPARE(run(repo()->getMediaEntityById(QStringLiteral("doc-1")))->downloadStatus,
            std::optional<QString>(QStringLiteral("running")));
        // A rebuild from the database drops the error.
        run(engine->getStreamUpdatesFromDb(QStringLiteral("d-1003")));
        QCOMPARE(repo()->mediaState(QStringLiteral("doc-1"))->errorType(), std::nullopt);
        QCOMPARE(repo()->progress(QStringLiteral("doc-1")), std::optional<double>(1.0)); // kept
        // A completed transfer takes no error.
        run(engine->updateMediaStream(
            QStringLiteral("doc-1"), MediaStreamChange::ofStatus(TransferStatus::complete)));
        // Sent after the status complete on purpose: an error that arrives late must not mark a
        // finished file as failed.
        run(engine->updateMediaStream(
            QStringLiteral("doc-1"), MediaStreamChange::ofError(MediaErrorType::unknown)));
        QCOMPARE(repo()->mediaState(QStringLiteral("doc-1"))->errorType(), std::nullopt);
        // An unknown media: nothing changes, nothing is published.
        const qsizetype before = changed.count();
        // No state may be created for an id that no request has brought in, otherwise a stray
        // report would add a media without a dialogue.
        run(engine->updateMediaStream(
            QStringLiteral("nobody"), MediaStreamChange::ofStatus(TransferStatus::failed)));
        QCOMPARE(changed.count(), before);
        QVERIFY(!repo()->mediaState(QStringLiteral("nobody")));

        // Drops the live states only. The rows stay in the database, and the next test builds on
        // that.
        repo()->clearMediaCache();
        QVERIFY(!repo()->mediaState(QStringLiteral("doc-1")));
    }

    void theDialoguesStreamStartsWithItsStoredMedia()
    {
        QVERIFY(m_env.registerMedia(QStringLiteral("doc-2"), QStringLiteral("msg-2"), 100));
        repo()->requestMediaFiles(QStringLiteral("d-1003"),
            { test::messageWith(QStringLiteral("msg-2"),
                { test::mediaOf(
                    QStringLiteral("doc-2"), QStringLiteral("doc.pdf"), QStringLiteral("file")) }) });
        QVERIFY(test::waitUntil([&] { return repo()->mediaState(QStringLiteral("doc-2")).has_value(); }));
        // Lets the request finish its last reading of the rows. A reading that ended after the
        // cache was cleared would put the state back, and the check below would prove nothing
        // about the stream.
        QTest::qWait(200);
        repo()->clearMediaCache(); // the chat closed
        // The chat opens again: its first map holds the dialogue's media, with no other change.
        auto stream = repo()->dialogMediaStream(QStringLiteral("d-1003"));
        // Nothing else has been requested since the cache was cleared, so the state can only have
        // come from the stream's first map.
        QVERIFY(
            test::waitUntil([&] { return repo()->mediaState(QStringLiteral("doc-2")).has_value(); }, 20000));
        QCOMPARE(repo()->mediaState(QStringLiteral("doc-2"))->taskStatus(),
            std::optional(TransferStatus::enqueued));
        stream.reset(); // the subscription ends with its handle
        repo()->clearMediaCache();
    }

    void aSecondManagerSeesOnlyItsOwnDialogues()
    {
        auto db = MediaDatabase::instance();
        // One companion serves for both rows: the second insert changes the media, the user and
        // the dialogue and keeps the type from the first.
        MessengerMediaCompanion row;
        row.mediaId = QStringLiteral("x-1");
        row.userId = QStringLiteral("vesk-5003");
        row.dialogId = QStringLiteral("d-other");
        row.type = QStringLiteral("file");
        run(db->insertMedia(row));
        row.mediaId = QStringLiteral("x-2");
        row.userId = test::MediaStoreEnvironment::managerId();
        row.dialogId = QStringLiteral("d-mine");
        run(db->insertMedia(row));
        // The managers share one database, so the list has to be filtered by the current manager's
        // id; d-other must not appear.
        QCOMPARE(run(repo()->getUsersAllDialogIds()), QStringList({ "d-mine" }));
    }
};

// Creates a QCoreApplication, which gives network and timers their event loop without needing a
// display. The .moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TstMediaStoreEngine)
#include "tst_media_store_engine.moc"
