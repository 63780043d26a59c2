// The media engine's downloads, dialogue removal and cache through the application's
// MediaRepository against the local service: manual downloads into the Downloads folder,
// cancelling, the cache's size and clearing (also during a transfer), and file names and
// dialogue ids from outside that must not lead out of their folder.

#include "bloc/messenger_dialog/chat_list_service.h"
#include "data_providers/media_data_providers/base_media_data_provider.h"
#include "databases/media_database.h"
#include "repositories/media_repository.h"
#include "support/file_size_limit.h"
#include "support/media_store_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace qv;

namespace {

// Blocks until the task ends or the time is up. An exception thrown in the task comes out of this
// call, which the cases of refused names and ids rely on.
template<class T> T run(QCoro::Task<T> task, int timeoutMs = 30000)
{
    return test::runTask(std::move(task), timeoutMs);
}

// Gives nullopt both for a media the store does not know and for one without a transfer status.
// Comparing the result with a status is therefore simply false until that status is reached, and
// the waits need no check of their own.
std::optional<TransferStatus> statusOf(MediaRepository *repository, const QString &mediaId)
{
    const auto state = repository->mediaState(mediaId);
    return state ? state->taskStatus() : std::nullopt;
}

/// Every file under a folder, as paths relative to it.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    // Hidden files are listed so that leftovers and folder marks cannot go unnoticed. A missing
    // folder gives an empty list, which the cases treat as "nothing kept".
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

// Most cases follow one path: the service is told of a media, the message is recorded through
// requestMediaFiles(), a transfer starts by itself (images) or through startManualDownload()
// (documents), and the result is checked in the published state, the rows and the folders. State
// changes arrive asynchronously, so they are waited for with waitUntil(). That something does not
// happen can be checked only after a fixed pause.
class TstMediaStoreDownloads : public QObject
{
    Q_OBJECT

private:
    test::MediaStoreEnvironment m_env;

    // Asked from the environment at each use, so that no pointer is kept across the rebuild() that
    // init() does before each case.
    MediaRepository *repo() const { return m_env.repository(); }

    /// Records a media of a message in a dialogue, as loading the chat does, and waits for it.
    void record(const QString &dialogId, const MessengerDialogChatMessage &message)
    {
        repo()->requestMediaFiles(dialogId, { message });
        // The message must carry at least one media, and its first one alone is waited for. A
        // failed QVERIFY in a helper records the failure but returns from the helper only, so the
        // calling case goes on.
        const QString mediaId = message.media()->first().id();
        QVERIFY(test::waitUntil([&] { return repo()->mediaState(mediaId).has_value(); }));
    }

    /// A document the service offers, recorded in a dialogue (documents are fetched on request).
    MessengerDialogMedia document(const QString &id, const QString &fileName, const QString &dialogId,
        qint64 size = 5000, Json extra = Json::object())
    {
        // Cases that register a document again must use the same message id: "doc-4" here becomes
        // "msg-doc-4".
        const QString messageId = QStringLiteral("msg-") + id;
        m_env.registerMedia(id, messageId, size, extra);
        // The message announces exactly the size the service serves, so the size bound plays no
        // part in the cases that use this helper.
        MessengerDialogMedia media = test::mediaOf(id, fileName, QStringLiteral("file"), 1, size);
        record(dialogId, test::messageWith(messageId, { media }));
        return media;
    }

    /// What the chat's tile of the message's first attachment says, as the chat builds it.
    QString tileText(const QString &dialogId, const MessengerDialogChatMessage &message)
    {
        ChatUser client;
        client.id = QStringLiteral("client");
        ChatUser agent;
        agent.id = test::MediaStoreEnvironment::managerId();
        // A chat of its own is built for each call over the shared repository, so the text comes
        // from the state the store holds now and not from an earlier tile.
        ChatListService chat(client, dialogId, agent, repo(), nullptr, QUrl());
        std::optional<ChatMessageList> shown;
        chat.listen(this, [&](const ChatMessageList &messages) { shown = messages; });
        chat.requestChat({ message });
        // The callback may not have run yet, may bring an empty list, or may bring a message whose
        // attachments are not built. Each condition guards the access after it, and together they
        // make first() valid below.
        const auto hasTile = [&] {
            return shown && !shown->isEmpty() && shown->first().medias && !shown->first().medias->isEmpty();
        };
        // A text no tile is expected to have, so the caller's comparison fails with a readable
        // value instead of reading an empty list.
        if (!test::waitUntil(hasTile))
            return QStringLiteral("no tile");
        return shown->first().medias->first().statusText;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_env.start(), qPrintable(m_env.errorText())); }
    void init() { m_env.rebuild(true); }
    void cleanup() { m_env.finish(); }

    void aManualDownloadGoesToTheDownloadsFolder()
    {
        const MessengerDialogMedia media
            = document(QStringLiteral("doc-1"), QStringLiteral("invoice.pdf"), QStringLiteral("d-1001"));
        repo()->startManualDownload(QStringLiteral("d-1001"), media);
        QVERIFY(test::waitUntil(
            [&] { return statusOf(repo(), QStringLiteral("doc-1")) == TransferStatus::complete; }));
        const QString path = m_env.manualFolder() + QStringLiteral("/invoice.pdf");
        // The path is waited for separately, because a complete status does not yet mean that the
        // path has been published.
        QVERIFY(test::waitUntil([&] { return repo()->mediaState(QStringLiteral("doc-1"))->url() == path; }));
        QCOMPARE(test::sha256OfFile(path), m_env.storedSha(QStringLiteral("doc-1")));
        // The state above is what the store publishes; this is the row in the database, which has
        // to agree with it.
        QCOMPARE(run(repo()->getMediaEntityById(QStringLiteral("doc-1")))->downloadStatus,
            std::optional<QString>(QStringLiteral("complete")));
        // The manual download is not part of the cache.
        QCOMPARE(run(repo()->getMediaCacheSize()), 0);

        // A media without a stored message id is not downloaded.
        repo()->startManualDownload(QStringLiteral("d-1001"),
            test::mediaOf(QStringLiteral("never-seen"), QStringLiteral("x.pdf"), QStringLiteral("file")));
        // There is no event to wait for when nothing should happen, so the store gets 300 ms in
        // which a wrong request would reach the service.
        QTest::qWait(300);
        QVERIFY(m_env.downloads(QStringLiteral("never-seen")).empty());
    }

    void aDownloadNeverOverwritesAFileOfTheSameName()
    {
        // The user's file has to exist before the downloads, since it is what takes the plain
        // name.
        QVERIFY(
            test::writeFile(m_env.manualFolder() + QStringLiteral("/report.pdf"), "the user's own report"));
        const MessengerDialogMedia first
            = document(QStringLiteral("doc-a"), QStringLiteral("report.pdf"), QStringLiteral("d-1001"));
        const MessengerDialogMedia second
            = document(QStringLiteral("doc-b"), QStringLiteral("report.pdf"), QStringLiteral("d-1002"));
        repo()->startManualDownload(QStringLiteral("d-1001"), first);
        // The first download must be complete before the second starts; otherwise the two could
        // take their numbers in either order.
        QVERIFY(test::waitUntil(
            [&] { return statusOf(repo(), QStringLiteral("doc-a")) == TransferStatus::complete; }));
        repo()->startManualDownload(QStringLiteral("d-1002"), second);
        QVERIFY(test::waitUntil(
            [&] { return statusOf(repo(), QStringLiteral("doc-b")) == TransferStatus::complete; }));
        QVERIFY(
            test::waitUntil([&] { return repo()->mediaState(QStringLiteral("doc-b"))->url().has_value(); }));
        QCOMPARE(test::readFile(m_env.manualFolder() + QStringLiteral("/report.pdf")),
            QByteArray("the user's own report"));
        // With "report.pdf" taken by the user, doc-a gets " (1)", and doc-b, finding both names
        // taken, gets " (2)". The number goes before the extension, so the file type stays
        // recognisable.
        QCOMPARE(repo()->mediaState(QStringLiteral("doc-a"))->url(),
            std::optional(m_env.manualFolder() + QStringLiteral("/report (1).pdf")));
        QCOMPARE(repo()->mediaState(QStringLiteral("doc-b"))->url(),
            std::optional(m_env.manualFolder() + QStringLiteral("/report (2).pdf")));
        // The hash shows that the numbered file really holds the second document and not a copy of
        // the first.
        QCOMPARE(test::sha256OfFile(m_env.manualFolder() + QStringLiteral("/report (2).pdf")),
            m_env.storedSha(QStringLiteral("doc-b")));
    }

    void twoRequestsOfOneMediaStartOneTransfer()
    {
        // 200000 bytes in chunks of 20000 are 10 chunks at 10 ms, so the transfer lasts about 100
        // ms. The second request follows at once, while the first is still under way.
        const MessengerDialogMedia media = document(QStringLiteral("doc-2"), QStringLiteral("slow.pdf"),
            QStringLiteral("d-1001"), 200000, Json { { "chunkDelayMs", 10 }, { "chunkBytes", 20000 } });
        repo()->startManualDownload(QStringLiteral("d-1001"), media);
        repo()->startManualDownload(QStringLiteral("d-1001"), media);
        QVERIFY(test::waitUntil(
            [&] { return statusOf(repo(), QStringLiteral("doc-2")) == TransferStatus::complete; }));
        // Gives a second transfer, had one been queued behind the first, time to reach the service
        // before the requests are counted.
        QTest::qWait(200);
        QCOMPARE(m_env.downloads(QStringLiteral("doc-2")).size(), std::size_t(1));
        QCOMPARE(filesUnder(m_env.manualFolder()), QStringList({ "slow.pdf" }));
    }

    void progressIsPublishedPerMedia()
    {
        // 400000 bytes in chunks of 8000 are 50 chunks, enough for several progress values to be
        // published before the end.
        const MessengerDialogMedia media = document(QStringLiteral("doc-3"), QStringLiteral("big.pdf"),
            QStringLiteral("d-1001"), 400000, Json { { "chunkDelayMs", 5 }, { "chunkBytes", 8000 } });
        QList<double> seen;
        // The connection ends with this case: the store outlives it and keeps publishing.
        QObject scope;
        // The lambda writes to a local list. The scope object is declared after that list and so
        // destroyed before it, which cuts the connection while the list still exists. Changes
        // without a progress value are skipped.
        connect(repo(), &MediaRepository::mediaStateChanged, &scope, [&](const QString &mediaId) {
            if (mediaId == u"doc-3" && repo()->progress(mediaId))
                seen << *repo()->progress(mediaId);
        });
        repo()->startManualDownload(QStringLiteral("d-1001"), media);
        QVERIFY(test::waitUntil(
            [&] { return statusOf(repo(), QStringLiteral("doc-3")) == TransferStatus::complete; }));
        // Checked first, because first() and last() below must not be called on an empty list.
        QVERIFY2(seen.size() >= 5, qPrintable(QString::number(seen.size())));
        // Equal neighbours are allowed, a step back is not. Together with a first value under 0.5
        // and a last of 1.0, this shows that progress was reported along the way and not just at
        // the end.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        QVERIFY(seen.first() < 0.5);
        QCOMPARE(seen.last(), 1.0);
    }

    void cancellingDeletesOnlyThatDownloadsPartialFile()
    {
        QVERIFY(test::writeFile(m_env.manualFolder() + QStringLiteral("/contract.pdf"), "signed earlier"));
        // 400000 bytes in chunks of 4000 are 100 chunks at 20 ms, about 2 s, so the cancellation
        // arrives while the partial file is still growing.
        const MessengerDialogMedia media = document(QStringLiteral("doc-4"), QStringLiteral("contract.pdf"),
            QStringLiteral("d-1001"), 400000, Json { { "chunkDelayMs", 20 }, { "chunkBytes", 4000 } });
        repo()->startManualDownload(QStringLiteral("d-1001"), media);
        // A missing progress counts as 0, so the wait ends once some bytes have arrived and there
        // is a partial file to delete.
        QVERIFY(test::waitUntil([&] { return repo()->progress(QStringLiteral("doc-4")).value_or(0) > 0; }));
        QCOMPARE(filesUnder(m_env.manualFolder()).size(), 2); // the user's file and the partial one
        // Returns when the cancellation is finished, which is why status, row and folder can be
        // checked right after it without waiting.
        run(repo()->cancelDownload(QStringLiteral("d-1001"), media));
        QCOMPARE(statusOf(repo(), QStringLiteral("doc-4")), std::optional(TransferStatus::canceled));
        QCOMPARE(run(repo()->getMediaEntityById(QStringLiteral("doc-4")))->downloadStatus,
            std::optional<QString>(QStringLiteral("canceled")));
        QCOMPARE(filesUnder(m_env.manualFolder()), QStringList({ "contract.pdf" }));
        QCOMPARE(test::readFile(m_env.manualFolder() + QStringLiteral("/contract.pdf")),
            QByteArray("signed earlier"));
        // Cancelling again does nothing; the download can be started anew.
        run(repo()->cancelDownload(QStringLiteral("d-1001"), media));
        // Drops the delay for the second attempt; the message id is the one document() gave the
        // media.
        m_env.registerMedia(QStringLiteral("doc-4"), QStringLiteral("msg-doc-4"), 400000);
        repo()->startManualDownload(QStringLiteral("d-1001"), media);
        QVERIFY(test::waitUntil(
            [&] { return statusOf(repo(), QStringLiteral("doc-4")) == TransferStatus::complete; }));
        // The cancelled attempt has left no name taken, so the new file is " (1)" and not " (2)".
        // In the sorted list it comes first because a space sorts before a dot.
        QCOMPARE(filesUnder(m_env.manualFolder()), QStringList({ "contract (1).pdf", "contract.pdf" }));
    }

    void theCacheIsMeasuredAndClearedWithoutTouchingOtherFiles()
    {
        QCOMPARE(run(repo()->getMediaCacheSize()), 0); // no media folder yet
        run(repo()->copyVirtualFileToAppMemory(
            QByteArray(1000, 'a'), QStringLiteral("d-1001"), QStringLiteral("a.bin")));
        run(repo()->copyVirtualFileToAppMemory(
            QByteArray(2500, 'b'), QStringLiteral("d-1002"), QStringLiteral("b.bin")));
        // Files the store did not make: another program's in the shared temporary folder, and
        // a manual download.
        QVERIFY(test::writeFile(
            m_env.mediaFolder() + QStringLiteral("/other-program/keep.dat"), QByteArray(5000, 'x')));
        QVERIFY(test::writeFile(m_env.mediaFolder() + QStringLiteral("/loose.dat"), QByteArray(700, 'y')));
        QVERIFY(test::writeFile(m_env.manualFolder() + QStringLiteral("/mine.pdf"), "downloaded by hand"));
        // 1000 + 2500 bytes from the two dialogue folders. The 5000 bytes in a folder the store
        // did not make, the 700 bytes lying loose and the manual download are not counted.
        QCOMPARE(run(repo()->getMediaCacheSize()), 3500);

        // Recorded but not downloaded, so this media has a row and no file. Clearing has to remove
        // such rows as well, which is checked by its id below.
        const MessengerDialogMedia media
            = document(QStringLiteral("doc-5"), QStringLiteral("x.pdf"), QStringLiteral("d-1003"));
        run(repo()->removeCachedMedia());
        QCOMPARE(run(repo()->getMediaCacheSize()), 0);
        QVERIFY(!QFileInfo::exists(m_env.dialogFolder(QStringLiteral("d-1001"))));
        QVERIFY(!QFileInfo::exists(m_env.dialogFolder(QStringLiteral("d-1002"))));
        QVERIFY(QFileInfo::exists(m_env.mediaFolder() + QStringLiteral("/other-program/keep.dat")));
        QVERIFY(QFileInfo::exists(m_env.mediaFolder() + QStringLiteral("/loose.dat")));
        QVERIFY(QFileInfo::exists(m_env.manualFolder() + QStringLiteral("/mine.pdf")));
        QCOMPARE(run(repo()->getMediaEntityById(media.id())), std::nullopt);
        QCOMPARE(run(repo()->getUsersAllDialogIds()), QStringList());
    }

    void clearingTheCacheDuringATransferCancelsItFirst()
    {
        // An image downloads into the cache by itself, slowly.
        m_env.registerMedia(QStringLiteral("img-1"), QStringLiteral("msg-img-1"), 600000,
            Json { { "chunkDelayMs", 20 }, { "chunkBytes", 4000 } });
        // 600000 bytes in chunks of 4000 are 150 chunks at 20 ms, about 3 s, long enough for the
        // clearing to meet a running transfer.
        repo()->requestMediaFiles(QStringLiteral("d-1001"),
            { test::messageWith(QStringLiteral("msg-img-1"),
                { test::mediaOf(
                    QStringLiteral("img-1"), QStringLiteral("slow.jpg"), QStringLiteral("image")) }) });
        QVERIFY(test::waitUntil([&] { return repo()->progress(QStringLiteral("img-1")).value_or(0) > 0; }));
        // Makes sure that a transfer is really active; without it the same check after the
        // clearing would prove nothing.
        QVERIFY(!repo()->provider()->activeMediaIds().isEmpty());
        run(repo()->removeCachedMedia());
        QVERIFY(repo()->provider()->activeMediaIds().isEmpty());
        // Nothing comes back afterwards: no row, no file row, no file.
        m_env.registerMedia(QStringLiteral("img-1"), QStringLiteral("msg-img-1"), 600000);
        // The media is now served without delay, so a transfer that had survived or been started
        // again would have time to write its file or rows within this pause.
        QTest::qWait(1500);
        QCOMPARE(run(repo()->getMediaEntityById(QStringLiteral("img-1"))), std::nullopt);
        QVERIFY(!QFileInfo::exists(m_env.dialogFolder(QStringLiteral("d-1001"))));
        QCOMPARE(run(repo()->getMediaCacheSize()), 0);
        // The media's own row was looked up by its id above; this asks by dialogue, so a row left
        // under d-1001 would be found too.
        QVERIFY(run(MediaDatabase::instance()->getMediaForDialog(QStringLiteral("d-1001"))).empty());
    }

    void removingADialoguesMedia()
    {
        m_env.registerMedia(QStringLiteral("img-2"), QStringLiteral("msg-img-2"), 3000);
        repo()->requestMediaFiles(QStringLiteral("d-1002"),
            { test::messageWith(QStringLiteral("msg-img-2"),
                { test::mediaOf(
                    QStringLiteral("img-2"), QStringLiteral("pic.jpg"), QStringLiteral("image")) }) });
        QVERIFY(test::waitUntil(
            [&] { return statusOf(repo(), QStringLiteral("img-2")) == TransferStatus::complete; }));
        // A file in another dialogue, to show that the removal stays within the one it was given.
        run(repo()->copyVirtualFileToAppMemory(
            QByteArray("x"), QStringLiteral("d-1003"), QStringLiteral("stays.bin")));
        // The entity id has to be read before the removal: the file's path is looked up by it, and
        // afterwards the row that holds it is gone.
        const qint64 entity = *run(repo()->getMediaEntityById(QStringLiteral("img-2")))->id;
        run(repo()->removeMedia(QStringLiteral("d-1002")));
        QCOMPARE(run(repo()->getMediaEntityById(QStringLiteral("img-2"))), std::nullopt);
        QCOMPARE(run(MediaDatabase::instance()->getMediaFilePath(entity)), std::nullopt); // the cascade
        QVERIFY(!QFileInfo::exists(m_env.dialogFolder(QStringLiteral("d-1002"))));
        QVERIFY(
            QFileInfo::exists(m_env.dialogFolder(QStringLiteral("d-1003")) + QStringLiteral("/stays.bin")));
        // An unknown dialogue is no error: an exception from the task would come out of run() and
        // fail the case.
        run(repo()->removeMedia(QStringLiteral("d-9999"))); // nothing there
    }

    void fileNamesFromOutsideStayInTheirFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored"); // empty: refused
        // Just the part after the last separator is kept, and both slash and backslash count as
        // separators, whatever the platform.
        QTest::newRow("parent folders") << QStringLiteral("../../escape.jpg") << QStringLiteral("escape.jpg");
        QTest::newRow("windows parents")
            << QStringLiteral("..\\..\\escape.jpg") << QStringLiteral("escape.jpg");
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << QStringLiteral("passwd");
        QTest::newRow("drive") << QStringLiteral("C:\\Windows\\win.ini") << QStringLiteral("win.ini");
        // There is no separator to cut at here, so the colon is replaced and the rest of the name
        // stays.
        QTest::newRow("drive relative") << QStringLiteral("C:escape.jpg") << QStringLiteral("C_escape.jpg");
        QTest::newRow("folder only") << QStringLiteral("photos/") << QString();
        QTest::newRow("dot dot") << QStringLiteral("..") << QString();
        QTest::newRow("dot") << QStringLiteral(".") << QString();
        // Dots at the end of a name are dropped, as the row "trailing dots" shows, and here that
        // leaves nothing, so the name is refused.
        QTest::newRow("dots") << QStringLiteral("...") << QString();
        QTest::newRow("line break") << QStringLiteral("line\nbreak.jpg") << QStringLiteral("linebreak.jpg");
        // The length is passed because the text contains a null character, at which it would
        // otherwise end after "nul". The 12 bytes are 3 + 1 + 8.
        QTest::newRow("nul") << QString::fromUtf8("nul\0byte.jpg", 12) << QStringLiteral("nulbyte.jpg");
        // The escape character alone is removed; the printable characters after it are ordinary
        // text and stay.
        QTest::newRow("escape sequence")
            << QStringLiteral("\x1b[31mred.jpg") << QStringLiteral("[31mred.jpg");
        // U+202E makes the text after it display from right to left, so this name would look like
        // "invoiceexe.jpg". Without the character its real ending, ".exe", can be seen.
        QTest::newRow("direction override")
            << QString::fromUtf8("invoice\u202Egpj.exe") << QStringLiteral("invoicegpj.exe");
        // Windows reserves such device names even with an extension and in any case, hence this
        // row and the next. The underscore in front makes them ordinary names.
        QTest::newRow("device name") << QStringLiteral("CON.jpg") << QStringLiteral("_CON.jpg");
        QTest::newRow("device name lower") << QStringLiteral("lpt1") << QStringLiteral("_lpt1");
        // Each of the six reserved characters becomes one underscore, so "what" is followed by six
        // of them.
        QTest::newRow("reserved characters")
            << QStringLiteral("what?<*>|\".jpg") << QStringLiteral("what______.jpg");
        QTest::newRow("trailing dots") << QStringLiteral("notes. . ") << QStringLiteral("notes");
        QTest::newRow("only controls") << QStringLiteral("\t\r\n") << QString();
        // The base is shortened and the extension kept: 196 letters and ".jpg" make 200
        // characters.
        QTest::newRow("long") << QString(300, u'a') + QStringLiteral(".jpg")
                              << QString(196, u'a') + QStringLiteral(".jpg");
        QTest::newRow("cyrillic") << QStringLiteral("фото відпустки.jpg")
                                  << QStringLiteral("фото відпустки.jpg");
        // A file name may start with a dot, whereas a dialogue id that does is refused, as the
        // cases on dialogue ids show.
        QTest::newRow("hidden") << QStringLiteral(".profile") << QStringLiteral(".profile");
    }

    void fileNamesFromOutsideStayInTheirFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        const QString folder = m_env.dialogFolder(QStringLiteral("d-1001"));
        const QString home = QDir::homePath();
        // The list of files before the case, so that what the environment itself put into the home
        // folder is not counted as new at the end.
        const QStringList before = filesUnder(home);

        // A name chosen by the dialogue's client: an image downloaded by itself.
        m_env.registerMedia(QStringLiteral("img-n"), QStringLiteral("msg-n"), 800);
        repo()->requestMediaFiles(QStringLiteral("d-1001"),
            { test::messageWith(QStringLiteral("msg-n"),
                { test::mediaOf(QStringLiteral("img-n"), name, QStringLiteral("image")) }) });
        // The state appears for a refused name as well, so this wait serves both branches: the
        // media is recorded, and the name matters only for its download.
        QVERIFY(test::waitUntil([&] { return repo()->mediaState(QStringLiteral("img-n")).has_value(); }));
        if (stored.isEmpty()) {
            QTest::qWait(400);
            QVERIFY(m_env.downloads(QStringLiteral("img-n")).empty());
        } else {
            QVERIFY(test::waitUntil(
                [&] { return statusOf(repo(), QStringLiteral("img-n")) == TransferStatus::complete; }));
            QVERIFY(test::waitUntil(
                [&] { return repo()->mediaState(QStringLiteral("img-n"))->url().has_value(); }));
            QCOMPARE(*repo()->mediaState(QStringLiteral("img-n"))->url(), folder + u'/' + stored);
            QVERIFY(QFileInfo(folder + u'/' + stored).isFile());
        }

        // A dropped file held only in memory.
        if (stored.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(std::exception,
                run(repo()->copyVirtualFileToAppMemory(QByteArray("data"), QStringLiteral("d-1001"), name)));
        } else {
            const QString path
                = run(repo()->copyVirtualFileToAppMemory(QByteArray("data"), QStringLiteral("d-1001"), name));
            // The folder must be the file's direct parent, so a name that made a subfolder would
            // fail here too.
            QCOMPARE(QFileInfo(path).absolutePath(), folder);
            // The image above already took the name, so the copy may get a numbered one: for
            // "escape.jpg" the check is that it starts with "escape".
            QVERIFY(QFileInfo(path).fileName().startsWith(QFileInfo(stored).completeBaseName()));
        }

        // Nothing new anywhere but in the dialogue folder (the database's own files apart).
        for (const QString &file : filesUnder(home)) {
            const QString path = home + u'/' + file;
            // The database files change while the case runs and are expected to lie outside the
            // dialogue folder, so their directory is left out.
            if (before.contains(file) || path.startsWith(home + QStringLiteral("/.local/share/")))
                continue;
            QVERIFY2(path.startsWith(folder + u'/'), qPrintable(path));
        }
    }

    void dialogueIdsThatAreNotPlainIdsNameNoFolder_data()
    {
        QTest::addColumn<QString>("dialogId");
        QTest::newRow("parent") << QStringLiteral("..");
        QTest::newRow("climbing") << QStringLiteral("../d-1001");
        QTest::newRow("nested") << QStringLiteral("d/1001");
        QTest::newRow("backslash") << QStringLiteral("d\\1001");
        QTest::newRow("hidden") << QStringLiteral(".d-1001");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("d 1001");
    }

    void dialogueIdsThatAreNotPlainIdsNameNoFolder()
    {
        QFETCH(QString, dialogId);
        // Something to keep next to where such an id would lead.
        run(repo()->copyVirtualFileToAppMemory(
            QByteArray("keep"), QStringLiteral("d-1001"), QStringLiteral("keep.bin")));
        // Lies beside the media folder, where an id such as "../d-1001" would lead if it were
        // joined to the path as it is.
        QVERIFY(test::writeFile(m_env.mediaFolder() + QStringLiteral("/../neighbour.txt"), "neighbour"));

        QVERIFY_THROWS_EXCEPTION(std::exception,
            run(repo()->copyVirtualFileToAppMemory(QByteArray("x"), dialogId, QStringLiteral("x.bin"))));
        m_env.registerMedia(QStringLiteral("img-d"), QStringLiteral("msg-d"), 100);
        repo()->requestMediaFiles(dialogId,
            { test::messageWith(QStringLiteral("msg-d"),
                { test::mediaOf(
                    QStringLiteral("img-d"), QStringLiteral("d.jpg"), QStringLiteral("image")) }) });
        // The media is recorded even though its dialogue id names no folder. The refusal shows in
        // the missing request to the service, checked after the pause.
        QVERIFY(test::waitUntil([&] { return repo()->mediaState(QStringLiteral("img-d")).has_value(); }));
        QTest::qWait(300);
        QVERIFY(m_env.downloads(QStringLiteral("img-d")).empty());
        run(repo()->removeMedia(dialogId)); // its rows go, no folder is touched
        QCOMPARE(run(repo()->getMediaEntityById(QStringLiteral("img-d"))), std::nullopt);
        QVERIFY(
            QFileInfo::exists(m_env.dialogFolder(QStringLiteral("d-1001")) + QStringLiteral("/keep.bin")));
        QVERIFY(QFileInfo::exists(m_env.mediaFolder() + QStringLiteral("/../neighbour.txt")));
    }

    // Answers larger than their message announced, or that never end, stop at their bound
    // (the announced size with a small margin, else the largest attachment a channel takes of
    // that kind): no file or partial file is kept, and the attachment says why.
    void hostileDownloadsStopAtTheirBound_data()
    {
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<qint64>("announced"); // 0: no size announced
        QTest::addColumn<qint64>("served");
        QTest::addColumn<bool>("lengthGiven");
        QTest::addColumn<bool>("kept");
        // The LL suffixes in this table matter: QTest compares the type of each value with its
        // column, and a plain int would not match qint64.
        constexpr qint64 MB = 1024LL * 1024;
        QTest::newRow("as announced") << "file" << 300000LL << 300000LL << true << true;
        // 60000 bytes over an announced 300000 is a fifth more, and still has to be accepted.
        QTest::newRow("within the margin") << "file" << 300000LL << 300000LL + 60000 << true << true;
        QTest::newRow("no size announced, within the limit") << "file" << 0LL << 2 * MB << true << true;
        QTest::newRow("1.5 GB for small.jpg") << "image" << 1000LL << 1536 * MB << true << false;
        // 1LL << 40 bytes is one tebibyte, which for a test is as good as endless. No length is
        // given either, so the bound has to be found by counting what arrives.
        QTest::newRow("an answer that never ends") << "file" << 1000LL << (1LL << 40) << false << false;
        QTest::newRow("never ends, no size announced") << "image" << 0LL << (1LL << 40) << false << false;
        // With no announced size to compare with, the limit for this kind of attachment applies,
        // and 60 MB is above it.
        QTest::newRow("above every channel's limit") << "file" << 0LL << 60 * MB << true << false;
        // Three times the announced size, with no length in the answer: the excess shows only once
        // the bytes come in.
        QTest::newRow("more than it says") << "file" << 200000LL << 600000LL << false << false;
    }

    void hostileDownloadsStopAtTheirBound()
    {
        QFETCH(QString, fileType);
        QFETCH(qint64, announced);
        QFETCH(qint64, served);
        QFETCH(bool, lengthGiven);
        QFETCH(bool, kept);
        const QString dialogId = QStringLiteral("d-1001");
        const QString mediaId = QStringLiteral("big-1");
        const QString messageId = QStringLiteral("msg-big-1");
        // Both names start with "small", which the search for kept files below depends on.
        const QString name = fileType == u"image" ? QStringLiteral("small.jpg") : QStringLiteral("small.pdf");
        QVERIFY(
            m_env.registerMedia(mediaId, messageId, served, Json { { "lengthUnannounced", !lengthGiven } }));
        const MessengerDialogMedia media = test::mediaOf(mediaId, name, fileType, 1, announced);
        // Images download by themselves into the dialogue's folder, others when asked into
        // the Downloads folder.
        record(dialogId, test::messageWith(messageId, { media }));
        if (fileType != u"image")
            repo()->startManualDownload(dialogId, media);
        // Either outcome ends the wait, so a wrong one fails at the comparison that names the
        // status instead of after a timeout.
        const auto ended = [&] {
            const auto status = statusOf(repo(), mediaId);
            return status == TransferStatus::complete || status == TransferStatus::failed;
        };
        QVERIFY(test::waitUntil(ended, 60000));
        const QString folder = fileType == u"image" ? m_env.dialogFolder(dialogId) : m_env.manualFolder();
        // Leaves out the dialogue folder's mark but still catches a numbered copy such as "small
        // (1).pdf", or any other leftover whose name begins with "small".
        const QStringList files = filesUnder(folder).filter(QRegularExpression(QStringLiteral("^small")));
        if (kept) {
            QCOMPARE(statusOf(repo(), mediaId), std::optional(TransferStatus::complete));
            QCOMPARE(files, QStringList { name });
            // The size is compared with what was served, not with what was announced: in the
            // margin row 360000 bytes must be kept whole.
            QCOMPARE(QFileInfo(folder + u'/' + name).size(), served);
            return;
        }
        QCOMPARE(statusOf(repo(), mediaId), std::optional(TransferStatus::failed));
        // The status comes from the transfer as it ends, its reason a step later.
        QVERIFY(test::waitUntil([&] { return repo()->mediaState(mediaId)->errorType().has_value(); }));
        QCOMPARE(repo()->mediaState(mediaId)->errorType(), std::optional(MediaErrorType::tooBigFile));
        QCOMPARE(files, QStringList()); // nothing kept, no partial file either
        QVERIFY(filesUnder(folder).filter(QStringLiteral(".part")).isEmpty());
        // Not repeated: a refusal of its size is final.
        QCOMPARE(m_env.downloads(mediaId).size(), std::size_t(1));
        // (An image is fetched again each time its chat is read: its tile is not read here.)
        if (fileType != u"image")
            QCOMPARE(tileText(dialogId, test::messageWith(messageId, { media })),
                QStringLiteral("File is too big"));
    }

    // A disk that holds no more ends the download with words the agent understands.
    void aFullDiskSaysSoInWords()
    {
        // Twice the limit set below, so the download is certain to run into it about halfway.
        constexpr qint64 size = 16LL * 1024 * 1024;
        const MessengerDialogMedia media = document(
            QStringLiteral("doc-full"), QStringLiteral("scan.pdf"), QStringLiteral("d-1001"), size);
        {
            // No file of this program may grow past 8 MB while it downloads.
            test::FileSizeLimit limit(8ULL * 1024 * 1024);
            // If the limit could not be set, the download would simply succeed; failing here tells
            // that apart from a fault in the store.
            QVERIFY(limit.isActive());
            repo()->startManualDownload(QStringLiteral("d-1001"), media);
            QVERIFY(test::waitUntil(
                [&] { return statusOf(repo(), QStringLiteral("doc-full")) == TransferStatus::failed; },
                60000));
        }
        // Placed after the block, so the limit has ended before the reason is awaited and the tile
        // is built.
        QVERIFY(test::waitUntil(
            [&] { return repo()->mediaState(QStringLiteral("doc-full"))->errorType().has_value(); }));
        QCOMPARE(repo()->mediaState(QStringLiteral("doc-full"))->errorType(),
            std::optional(MediaErrorType::noSpace));
        QVERIFY(filesUnder(m_env.manualFolder()).isEmpty());
        QCOMPARE(
            tileText(QStringLiteral("d-1001"), test::messageWith(QStringLiteral("msg-doc-full"), { media })),
            QStringLiteral("Not enough disk space"));
    }

    void aMediaFolderThatIsALinkIsRefused()
    {
        // Someone else put a link where the media folder goes.
        const QString elsewhere = QDir::homePath() + QStringLiteral("/elsewhere");
        // The target exists and can be written to, so the copy fails because the store refuses the
        // link and not because the link leads nowhere.
        QDir().mkpath(elsewhere);
        // QFile::link() does not replace an existing entry, so the real folder has to go first.
        QDir(m_env.mediaFolder()).removeRecursively();
        QVERIFY(QFile::link(elsewhere, m_env.mediaFolder()));
        QVERIFY_THROWS_EXCEPTION(std::exception,
            run(repo()->copyVirtualFileToAppMemory(
                QByteArray("x"), QStringLiteral("d-1001"), QStringLiteral("x.bin"))));
        // Hidden entries are asked for as well, since a mark written through the link would have a
        // name starting with a dot.
        QVERIFY(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        // Removes the link itself and not its target, so the media folder can be made again by the
        // cases that follow.
        QFile::remove(m_env.mediaFolder());
    }
};

// The transfers and waits need an event loop but no display, and the guiless main provides exactly
// that with a QCoreApplication.
QTEST_GUILESS_MAIN(TstMediaStoreDownloads)
#include "tst_media_store_downloads.moc"
