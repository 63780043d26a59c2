// Where the media cache is kept, through the application's MediaRepository against the local
// service: in the user's own cache folder, readable by the user alone; the cache an earlier
// version kept in the shared temporary folder is moved there once, with the paths its rows name,
// and only the user's own, marked dialogue folders are taken.

#include "data_providers/media_data_providers/media_folders.h"
#include "databases/media_database.h"
#include "repositories/media_repository.h"
#include "support/media_store_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace qv;

namespace {

template<class T> T run(QCoro::Task<T> task, int timeoutMs = 30000)
{
    return test::runTask(std::move(task), timeoutMs);
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QFile::Permissions ownerAndOthers(const QString &path)
{
    return QFileInfo(path).permissions()
        & (kOwnerOnly | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther);
}

/// A dialogue folder of the earlier version's cache, marked as the store marks its folders.
bool makeOldDialogFolder(const QString &dialogId, bool marked = true)
{
    const QString folder = MediaFolders::oldMediaFolder() + u'/' + dialogId;
    if (!QDir().mkpath(folder))
        return false;
    return !marked || test::writeFile(folder + u'/' + MediaFolders::markName, QByteArray());
}

} // namespace

class TstMediaStoreCachePlace : public QObject
{
    Q_OBJECT

private:
    test::MediaStoreEnvironment m_env;

    MediaRepository *repo() const { return m_env.repository(); }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_env.start(), qPrintable(m_env.errorText())); }
    void init() { m_env.rebuild(true); }
    void cleanup()
    {
        m_env.finish();
        QDir(MediaFolders::oldMediaFolder()).removeRecursively();
    }

    void theCacheIsInTheUsersOwnCacheFolderAndPrivate()
    {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        QVERIFY(cache.startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
        QCOMPARE(MediaFolders::mediaFolder(), cache + QStringLiteral("/media"));
        QVERIFY(!MediaFolders::mediaFolder().startsWith(QDir::tempPath()));
        const QString copy = run(repo()->copyVirtualFileToAppMemory(
            QByteArray("picture"), QStringLiteral("d-1001"), QStringLiteral("a.jpg")));
        QCOMPARE(copy, MediaFolders::mediaFolder() + QStringLiteral("/d-1001/a.jpg"));
        QCOMPARE(ownerAndOthers(MediaFolders::mediaFolder()), kOwnerOnly);
        QCOMPARE(ownerAndOthers(m_env.dialogFolder(QStringLiteral("d-1001"))), kOwnerOnly);
    }

    // A media folder that others may read (made by hand, or by an older version) is made
    // private at its next use.
    void anOpenCacheFolderIsMadePrivate()
    {
        QVERIFY(QDir().mkpath(MediaFolders::mediaFolder()));
        QVERIFY(QFile::setPermissions(MediaFolders::mediaFolder(),
            kOwnerOnly | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        run(repo()->copyVirtualFileToAppMemory(
            QByteArray("x"), QStringLiteral("d-1001"), QStringLiteral("x.bin")));
        QCOMPARE(ownerAndOthers(MediaFolders::mediaFolder()), kOwnerOnly);
    }

    // The earlier version's cache: a dialogue folder with a downloaded image and its rows. At
    // the store's first use its folder is in the new place, the rows name the new path, and the
    // image is not fetched again.
    void theOldCacheIsMovedOnceWithItsRows()
    {
        const QString dialogId = QStringLiteral("d-1001");
        QVERIFY(makeOldDialogFolder(dialogId));
        const QString oldPath = MediaFolders::oldMediaFolder() + QStringLiteral("/d-1001/photo.jpg");
        QVERIFY(test::writeFile(oldPath, QByteArray(3000, 'p')));
        const auto database = MediaDatabase::instance();
        MessengerMediaCompanion media;
        media.mediaId = QStringLiteral("img-old");
        media.userId = test::MediaStoreEnvironment::managerId();
        media.dialogId = dialogId;
        media.messageId = QStringLiteral("msg-old");
        media.type = QStringLiteral("image");
        media.downloadStatus = QStringLiteral("complete");
        const qint64 entity = run(database->insertMedia(media));
        MediaFileCompanion file;
        file.messengerMediaId = entity;
        file.name = QStringLiteral("photo.jpg");
        file.filePath = oldPath;
        file.taskId = QStringLiteral("task-old");
        run(database->insertMediaFile(file));
        QVERIFY(m_env.registerMedia(QStringLiteral("img-old"), QStringLiteral("msg-old"), 3000));

        m_env.rebuild(true); // the new version starts
        repo()->requestMediaFiles(dialogId,
            { test::messageWith(QStringLiteral("msg-old"),
                { test::mediaOf(
                    QStringLiteral("img-old"), QStringLiteral("photo.jpg"), QStringLiteral("image")) }) });
        const QString newPath = m_env.dialogFolder(dialogId) + QStringLiteral("/photo.jpg");
        QVERIFY(test::waitUntil([&] {
            const auto state = repo()->mediaState(QStringLiteral("img-old"));
            return state && state->url() == newPath;
        }));
        QCOMPARE(run(database->getMediaFilePath(entity)), std::optional(newPath));
        QCOMPARE(test::readFile(newPath), QByteArray(3000, 'p'));
        QVERIFY(!QFileInfo::exists(MediaFolders::oldMediaFolder()));
        QVERIFY(m_env.downloads(QStringLiteral("img-old")).empty());
        QCOMPARE(run(repo()->getMediaCacheSize()), 3000);

        // Once: the next start finds nothing to move and changes nothing.
        m_env.rebuild(true);
        QCOMPARE(run(repo()->getMediaCacheSize()), 3000);
        QCOMPARE(run(database->getMediaFilePath(entity)), std::optional(newPath));
    }

    // What is taken from the old place and what stays there.
    void onlyTheUsersOwnMarkedFoldersMove_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("moves");
        QTest::newRow("a marked folder") << "marked" << true;
        QTest::newRow("a folder without the mark") << "unmarked" << false;
        QTest::newRow("a link to a marked folder") << "link" << false;
        QTest::newRow("a name taken in the new place") << "taken" << false;
        QTest::newRow("a name that is no plain id") << "not plain" << false;
    }

    void onlyTheUsersOwnMarkedFoldersMove()
    {
        QFETCH(QString, kind);
        QFETCH(bool, moves);
        const QString id = kind == u"not plain" ? QStringLiteral(".d-1001") : QStringLiteral("d-1001");
        const QString old = MediaFolders::oldMediaFolder() + u'/' + id;
        if (kind == u"link") {
            const QString elsewhere = QDir::homePath() + QStringLiteral("/elsewhere/d-1001");
            QVERIFY(QDir().mkpath(elsewhere));
            QVERIFY(test::writeFile(elsewhere + u'/' + MediaFolders::markName, QByteArray()));
            QVERIFY(test::writeFile(elsewhere + QStringLiteral("/secret.txt"), "not the cache"));
            QVERIFY(QDir().mkpath(MediaFolders::oldMediaFolder()));
            QVERIFY(QFile::link(elsewhere, old));
        } else {
            QVERIFY(makeOldDialogFolder(id, kind != u"unmarked"));
            QVERIFY(test::writeFile(old + QStringLiteral("/file.bin"), "old"));
        }
        if (kind == u"taken")
            QVERIFY(test::writeFile(m_env.dialogFolder(id) + QStringLiteral("/mine.bin"), "new"));

        const MediaFolders::MovedCache moved = MediaFolders::moveOldCache();
        QCOMPARE(moved.dialogIds, moves ? QStringList { id } : QStringList());
        QCOMPARE(QFileInfo::exists(m_env.dialogFolder(id) + QStringLiteral("/file.bin")), moves);
        QCOMPARE(QFileInfo(old).exists() || QFileInfo(old).isSymLink(), !moves);
        QVERIFY(!QFileInfo::exists(m_env.dialogFolder(id) + QStringLiteral("/secret.txt")));
        if (kind == u"taken")
            QCOMPARE(test::readFile(m_env.dialogFolder(id) + QStringLiteral("/mine.bin")), QByteArray("new"));
        QDir(QDir::homePath() + QStringLiteral("/elsewhere")).removeRecursively();
        QFile::remove(old);
    }
};

QTEST_GUILESS_MAIN(TstMediaStoreCachePlace)
#include "tst_media_store_cache_place.moc"
