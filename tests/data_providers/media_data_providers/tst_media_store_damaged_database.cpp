// A damaged "media.sqlite" where the application opens it, through the application's
// MediaRepository against the local service: the attachments keep working, the damaged file
// is moved aside (not deleted), and the files the cache still holds are found again as the
// chats are read instead of being fetched again.

#include "data_providers/media_data_providers/media_folders.h"
#include "databases/media_database.h"
#include "repositories/media_repository.h"
#include "support/media_store_support.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace qv;

namespace {

template<class T> T run(QCoro::Task<T> task, int timeoutMs = 30000)
{
    return test::runTask(std::move(task), timeoutMs);
}

std::optional<TransferStatus> statusOf(MediaRepository *repository, const QString &mediaId)
{
    const auto state = repository->mediaState(mediaId);
    return state ? state->taskStatus() : std::nullopt;
}

} // namespace

class TstMediaStoreDamagedDatabase : public QObject
{
    Q_OBJECT

private:
    test::MediaStoreEnvironment m_env;
    QByteArray m_garbage;

    MediaRepository *repo() const { return m_env.repository(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_env.start(), qPrintable(m_env.errorText()));
        // Before anything of this program opens the database: garbage where it lies, with a
        // journal of its own beside it.
        m_garbage = QByteArray("SQLite format 3") + QByteArray(4096, '\xA5');
        QVERIFY(test::writeFile(MediaDatabase::defaultFilePath(), m_garbage));
        QVERIFY(test::writeFile(
            MediaDatabase::defaultFilePath() + QStringLiteral("-wal"), QByteArray(64, '\x01')));
    }

    void init() { m_env.rebuild(true); }
    void cleanup() { m_env.finish(); }

    void attachmentsWorkAndTheFilesAreFoundAgain()
    {
        // What the cache still holds: a picture of a dialogue, in its marked folder, and a
        // second file of the same name and size that a later message of another media names.
        const QString dialogId = QStringLiteral("d-1001");
        const QString folder = MediaFolders::ensureDialogFolder(dialogId);
        QVERIFY(test::writeFile(folder + QStringLiteral("/photo.jpg"), QByteArray(2048, 'k')));

        QVERIFY(m_env.registerMedia(QStringLiteral("img-k"), QStringLiteral("msg-k"), 2048));
        QVERIFY(m_env.registerMedia(QStringLiteral("img-n"), QStringLiteral("msg-n"), 2048));
        repo()->requestMediaFiles(dialogId,
            { test::messageWith(QStringLiteral("msg-k"),
                  { test::mediaOf(QStringLiteral("img-k"), QStringLiteral("photo.jpg"),
                      QStringLiteral("image"), 1, 2048) }),
                test::messageWith(QStringLiteral("msg-n"),
                    { test::mediaOf(QStringLiteral("img-n"), QStringLiteral("photo.jpg"),
                        QStringLiteral("image"), 1, 2048) }) });
        QVERIFY(test::waitUntil([&] {
            return statusOf(repo(), QStringLiteral("img-k")) == TransferStatus::complete
                && statusOf(repo(), QStringLiteral("img-n")) == TransferStatus::complete;
        }));
        QVERIFY(test::waitUntil([&] {
            return repo()->mediaState(QStringLiteral("img-n"))->url().has_value()
                && repo()->mediaState(QStringLiteral("img-k"))->url().has_value();
        }));
        // The kept file is the first media's again, without a request; the second media (whose
        // name and size match a file already taken) is fetched into a file of its own.
        QCOMPARE(repo()->mediaState(QStringLiteral("img-k"))->url(),
            std::optional(folder + QStringLiteral("/photo.jpg")));
        QVERIFY(m_env.downloads(QStringLiteral("img-k")).empty());
        QCOMPARE(m_env.downloads(QStringLiteral("img-n")).size(), std::size_t(1));
        QCOMPARE(repo()->mediaState(QStringLiteral("img-n"))->url(),
            std::optional(folder + QStringLiteral("/photo (1).jpg")));

        // The damaged file and its journal are kept aside; the new file is a database.
        const QFileInfo database(MediaDatabase::defaultFilePath());
        const QStringList aside = database.dir().entryList(
            { database.fileName() + QStringLiteral(".damaged-*") }, QDir::Files, QDir::Name);
        const QStringList files = aside.filter(QRegularExpression(QStringLiteral("damaged-[0-9-]+$")));
        QCOMPARE(files.size(), 1);
        QCOMPARE(test::readFile(database.dir().filePath(files.first())), m_garbage);
        QVERIFY(test::readFile(database.filePath() + QStringLiteral("-wal")) != QByteArray(64, '\x01'));
        QVERIFY(test::readFile(database.filePath()).startsWith("SQLite format 3"));
        QCOMPARE(run(repo()->getUsersAllDialogIds()), QStringList { dialogId });
    }
};

QTEST_GUILESS_MAIN(TstMediaStoreDamagedDatabase)
#include "tst_media_store_damaged_database.moc"
