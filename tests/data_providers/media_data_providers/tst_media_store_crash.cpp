// Crash safety: a process running the application's media store is killed during a download;
// the next start shows a clean state (the transfer can be done again, an image is fetched
// again) and no partial file is taken for a complete one or left behind.

#include "databases/media_database.h"
#include "repositories/media_repository.h"
#include "support/media_store_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>

using namespace qv;

namespace {

// The list is sorted because the directory iterator promises no order, and the cases compare it
// with a fixed list. Hidden files are included so that the folder's mark, whose name starts with a
// dot, shows up too. A folder that does not exist gives an empty list.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

// Each case registers a slow media, runs a child in mode "download", waits for its line "progress"
// and kills it. It then registers the media again without the delay and runs a second child in
// mode "reopen", which prints the state it finds as one line of JSON. The children work on the
// same folders and database as this process, so the results are checked on disk and in the rows as
// well.
class TstMediaStoreCrash : public QObject
{
    Q_OBJECT

private:
    test::MediaStoreEnvironment m_env;

    // The child reads its arguments by position, so their order matters, and startChild() takes
    // the mode from index 3. The message id is made from the media id: "crash-doc" gives
    // "msg-crash-doc", which has to be the id the case registered with the service.
    QStringList childArguments(const QString &mode, const QString &dialogId, const QString &mediaId,
        const QString &fileName, const QString &type)
    {
        return { QCoreApplication::applicationName(), m_env.service().origin().toString(),
            m_env.service().certificateFile(), mode, dialogId, mediaId, QStringLiteral("msg-") + mediaId,
            fileName, type };
    }

    /// Starts the child and waits for a first line (bounded); the line, or empty.
    QByteArray startChild(QProcess &child, const QStringList &arguments, int timeoutMs = 30000)
    {
        // Index 3 is the mode, so the two runs of a case log apart, to child-download.log and
        // child-reopen.log. The list must hold at least four entries.
        child.setStandardErrorFile(
            QDir::homePath() + QStringLiteral("/child-") + arguments[3] + QStringLiteral(".log"));
        child.start(QStringLiteral(QV_MEDIA_STORE_CHILD), arguments);
        if (!child.waitForStarted(10000))
            return {};
        // One deadline covers the whole wait. The loop reads in steps of at most 100 ms and ends
        // at a line break, at the deadline or when the child stops running.
        QDeadlineTimer deadline(timeoutMs);
        QByteArray line;
        while (!line.contains('\n') && !deadline.hasExpired() && child.state() == QProcess::Running) {
            child.waitForReadyRead(100);
            line += child.readAllStandardOutput();
        }
        // A child that wrote its line and ended right away leaves the loop with output still
        // buffered; this picks it up.
        line += child.readAllStandardOutput();
        return line.trimmed();
    }

    /// Runs the store once more (the next start) and gives what it shows of the media.
    Json reopen(const QString &dialogId, const QString &mediaId, const QString &fileName, const QString &type)
    {
        QProcess child;
        const QByteArray line
            = startChild(child, childArguments(QStringLiteral("reopen"), dialogId, mediaId, fileName, type));
        // The caller reads the folders and the database next, so the child gets up to 30 s to end
        // first. If it still runs after that, the QProcess destructor kills it.
        child.waitForFinished(30000);
        try {
            // An empty or incomplete line makes parse() throw. The null value returned then is why
            // the cases check is_object() before they read a key.
            return Json::parse(line.toStdString());
        } catch (const std::exception &) {
            return Json();
        }
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_env.start(), qPrintable(m_env.errorText())); }
    void init() { m_env.rebuild(true); }
    void cleanup() { m_env.finish(); }

    void killedDuringAManualDownload()
    {
        // 2000000 bytes in chunks of 4000 are 500 chunks; at 20 ms each the transfer takes about
        // 10 s, which leaves ample time to kill the child in the middle.
        QVERIFY(m_env.registerMedia(QStringLiteral("crash-doc"), QStringLiteral("msg-crash-doc"), 2000000,
            Json { { "chunkDelayMs", 20 }, { "chunkBytes", 4000 } }));
        QProcess child;
        const QByteArray line = startChild(child,
            childArguments(QStringLiteral("download"), QStringLiteral("d-1001"), QStringLiteral("crash-doc"),
                QStringLiteral("contract.pdf"), QStringLiteral("file")));
        // The kill has to wait for this line: before any progress there might be no partial file
        // and no "running" row to find afterwards.
        QCOMPARE(line, QByteArray("progress"));
        // On Unix this is SIGKILL, which the child cannot handle, so none of its own cleanup runs.
        // Waiting for its end makes sure that nothing is still being written when the folder is
        // listed.
        child.kill();
        QVERIFY(child.waitForFinished(10000));

        // What the killed process left: a partial file under a name of its own, never the
        // file's name, and its row "running".
        const QStringList left = filesUnder(m_env.manualFolder());
        QCOMPARE(left.size(), 1);
        QVERIFY2(left[0].endsWith(QStringLiteral(".qvpart")), qPrintable(left[0]));
        QCOMPARE(run(MediaDatabase::instance()->getMedia(QStringLiteral("crash-doc")))->downloadStatus,
            std::optional<QString>(QStringLiteral("running")));

        // Registered again without delay and chunk size, so the download done again below does not
        // take the 10 s of the first.
        m_env.registerMedia(QStringLiteral("crash-doc"), QStringLiteral("msg-crash-doc"), 2000000);
        const Json state = reopen(QStringLiteral("d-1001"), QStringLiteral("crash-doc"),
            QStringLiteral("contract.pdf"), QStringLiteral("file"));
        QVERIFY2(state.is_object(), "the next start said nothing");
        QCOMPARE(state["status"].get<std::string>(), std::string("enqueued")); // can be downloaded again
        QVERIFY(state["file"].is_null());
        QVERIFY(state["url"].is_null());
        QCOMPARE(filesUnder(m_env.manualFolder()), QStringList()); // the partial file is gone
        // The child reported "enqueued" from its own state; this reads the row from this process,
        // which shows that the change reached the database.
        QCOMPARE(run(MediaDatabase::instance()->getMedia(QStringLiteral("crash-doc")))->downloadStatus,
            std::optional<QString>(QStringLiteral("enqueued")));

        // And it can be: the download done again is whole.
        m_env.repository()->requestMediaFiles(QStringLiteral("d-1001"),
            { test::messageWith(QStringLiteral("msg-crash-doc"),
                { test::mediaOf(QStringLiteral("crash-doc"), QStringLiteral("contract.pdf"),
                    QStringLiteral("file")) }) });
        // The media is recorded asynchronously, and a manual download needs the recorded message
        // id, so the start has to wait until the state exists.
        QVERIFY(test::waitUntil(
            [&] { return m_env.repository()->mediaState(QStringLiteral("crash-doc")).has_value(); }));
        m_env.repository()->startManualDownload(QStringLiteral("d-1001"),
            test::mediaOf(
                QStringLiteral("crash-doc"), QStringLiteral("contract.pdf"), QStringLiteral("file")));
        const QString path = m_env.manualFolder() + QStringLiteral("/contract.pdf");
        // The path is compared in full: the killed download must not have kept the name taken,
        // which would have led to "contract (1).pdf".
        QVERIFY(test::waitUntil([&] {
            const auto now = m_env.repository()->mediaState(QStringLiteral("crash-doc"));
            return now && now->url() == path;
        }));
        QCOMPARE(test::sha256OfFile(path), m_env.storedSha(QStringLiteral("crash-doc")));
    }

    void killedDuringAnImagesDownload()
    {
        // 1500000 bytes in chunks of 4000 are 375 chunks, about 7.5 s at 20 ms each, so the kill
        // lands inside the transfer.
        QVERIFY(m_env.registerMedia(QStringLiteral("crash-img"), QStringLiteral("msg-crash-img"), 1500000,
            Json { { "chunkDelayMs", 20 }, { "chunkBytes", 4000 } }));
        QProcess child;
        const QByteArray line = startChild(child,
            childArguments(QStringLiteral("download"), QStringLiteral("d-1002"), QStringLiteral("crash-img"),
                QStringLiteral("holiday.jpg"), QStringLiteral("image")));
        QCOMPARE(line, QByteArray("progress"));
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        const QString folder = m_env.dialogFolder(QStringLiteral("d-1002"));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/holiday.jpg")));

        m_env.registerMedia(QStringLiteral("crash-img"), QStringLiteral("msg-crash-img"), 1500000);
        const Json state = reopen(QStringLiteral("d-1002"), QStringLiteral("crash-img"),
            QStringLiteral("holiday.jpg"), QStringLiteral("image"));
        QVERIFY2(state.is_object(), "the next start said nothing");
        // Unlike the document, which goes back to "enqueued" and waits for a request, an image is
        // fetched by itself, so the second child is expected to end with a complete file.
        QCOMPARE(state["status"].get<std::string>(), std::string("complete"));
        QCOMPARE(state["url"].get<std::string>(), (folder + QStringLiteral("/holiday.jpg")).toStdString());
        QCOMPARE(state["transfers"].get<int>(), 0);
        QCOMPARE(test::sha256OfFile(folder + QStringLiteral("/holiday.jpg")),
            m_env.storedSha(QStringLiteral("crash-img")));
        // Only the image (and the folder's mark) is left.
        QCOMPARE(filesUnder(folder), QStringList({ ".quorvanta-telvano-media", "holiday.jpg" }));
    }

private:
    // Declared after the cases that use it, which is fine because member function bodies are
    // compiled as if the class were complete. It stands outside the slots section so that it is
    // not taken for a test.
    template<class T> static T run(QCoro::Task<T> task) { return test::runTask(std::move(task), 20000); }
};

// The guiless main creates a QCoreApplication, which gives the waits an event loop and
// childArguments() its application name, without needing a display.
QTEST_GUILESS_MAIN(TstMediaStoreCrash)
#include "tst_media_store_crash.moc"
