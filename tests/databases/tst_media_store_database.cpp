// The media database on real SQLite files: the file, the schema and the pragmas, every
// operation, the cascade, the one-row reads, the order of statements nobody awaits, and that
// no statement runs on the calling thread.

#include "databases/background_sql_connection.h"
#include "databases/media_database.h"
#include "support/local_service_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace qv;

namespace {

// Waits for the coroutine to finish and returns its result. An exception thrown in the task has to
// come out of this call, because the SqlError tests wrap it in QVERIFY_THROWS_EXCEPTION. The task
// is moved in, so a caller holding a named task passes it with std::move and must not use it
// afterwards.
template<class T> T run(QCoro::Task<T> task)
{
    return test::runTask(std::move(task), 20000);
}

// Sets the columns an insert needs and leaves messageId and updatedAt unset, so a test that cares
// about them sets or checks them itself. The user defaults to vesk-1; tests on separate managers
// pass vesk-2.
MessengerMediaCompanion mediaRow(
    const QString &mediaId, const QString &dialogId, const QString &userId = "vesk-1")
{
    MessengerMediaCompanion row;
    row.mediaId = mediaId;
    row.userId = userId;
    row.dialogId = dialogId;
    row.type = QStringLiteral("image");
    row.downloadStatus = QStringLiteral("enqueued");
    // The current time carries milliseconds, but the database keeps whole seconds, so a row read
    // back need not equal this value.
    row.createdAt = QDateTime::currentDateTime();
    return row;
}

// True only if every byte was accepted. WriteOnly empties a file that is already there, and the
// folder must exist, because QFile does not create it.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that is missing or cannot be opened reads as empty bytes. The journal check at the end of
// the damage test relies on this when no journal is left.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Path and task id are derived from the name: photo.jpg gives /tmp/photo.jpg and task-photo.jpg.
// No such file is created on disk; the database tests only need the text.
MediaFileCompanion fileRow(qint64 entityId, const QString &name = QStringLiteral("photo.jpg"))
{
    MediaFileCompanion row;
    row.messengerMediaId = entityId;
    row.name = name;
    row.filePath = QStringLiteral("/tmp/") + name;
    row.taskId = QStringLiteral("task-") + name;
    row.createdAt = QDateTime::currentDateTime();
    return row;
}

/// A second connection to the same file, for looking at what the database wrote.
class Inspector
{
public:
    // Qt keeps connections in one registry by name, so the object's address goes into the name to
    // keep two live inspectors apart. Opening also creates the file if it is missing, which the
    // damage test uses to build databases with a wrong schema; the folder must exist already.
    explicit Inspector(const QString &path)
        : m_name(QStringLiteral("inspect-%1").arg(quintptr(this)))
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    // Qt wants no QSqlDatabase or QSqlQuery still using a connection when it is removed. The
    // constructor and both methods hold theirs as locals, so none are left by now.
    ~Inspector() { QSqlDatabase::removeDatabase(m_name); }

    // Gives the first column of the first row. A failed statement and an empty result both give an
    // invalid QVariant, which toInt() turns into 0 and toString() into an empty string.
    QVariant value(const QString &sql)
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        if (!query.exec(sql) || !query.next())
            return {};
        return query.value(0);
    }
    void exec(const QString &sql)
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.exec(sql);
    }

private:
    QString m_name;
};

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so every case
// starts with an empty folder and a new MediaDatabase, and no row or id carries over. Tests that
// close or replace m_db do so to look at the file from outside or to open it again.
class TstMediaStoreDatabase : public QObject
{
    Q_OBJECT

private:
    // Declared before m_db, so the database is destroyed before the folder if both are still set
    // when the object goes.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MediaDatabase> m_db;

    // The support folder does not exist in a new temporary directory, so the database has to
    // create it. A test that writes here before the first statement must call mkpath itself.
    QString path() const { return m_dir->filePath(QStringLiteral("support/media.sqlite")); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // Constructing the database touches no file yet; the first statement opens it. The damage
        // test depends on this, because it plants its file after init() has run.
        m_db = std::make_unique<MediaDatabase>(path());
    }

    void cleanup()
    {
        // The database goes first, so its file is no longer in use when the folder is deleted.
        m_db.reset();
        m_dir.reset();
    }

    void theFileIsMadeByTheFirstStatementWithTheSchema()
    {
        QVERIFY(!QFileInfo::exists(path()));
        // A read is enough to create the file and the whole schema, and a media id that was never
        // stored gives nullopt, not an error.
        QCOMPARE(run(m_db->getMedia(QStringLiteral("none"))), std::nullopt);
        QVERIFY(QFileInfo(path()).isFile());
        // Closed before the inspector opens the file, so that what it reads is what was left on
        // disk.
        m_db->close();
        Inspector look(path());
        // The schema version stored in the file. The damage test writes the same number to pass
        // off a wrong schema as a current one.
        QCOMPARE(look.value(QStringLiteral("PRAGMA user_version")).toInt(), 1);
        const QStringList tables { "messenger_media", "media_file", "media_thumbnail" };
        for (const QString &table : tables) {
            QCOMPARE(look.value(QStringLiteral(
                                    "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '%1'")
                                    .arg(table))
                         .toInt(),
                1);
        }
        // SQLite keeps the text of CREATE TABLE, so the checks below compare wording and spacing
        // too: reformatting the statement in the database code fails them even if the meaning is
        // unchanged.
        const QString media
            = look.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'messenger_media'"))
                  .toString();
        QVERIFY(media.contains(QStringLiteral("id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT")));
        // Uniqueness covers the pair, not media_id alone: two managers may each have a row for the
        // same media, but one manager cannot have two.
        QVERIFY(media.contains(QStringLiteral("UNIQUE (media_id, user_id)")));
        const QString file
            = look.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'media_file'"))
                  .toString();
        QVERIFY(file.contains(QStringLiteral("REFERENCES messenger_media (id) ON DELETE CASCADE")));
    }

    void statementsRunOnTheConnectionThread()
    {
        QThread *seen = nullptr;
        BackgroundSqlConnection connection(
            m_dir->filePath(QStringLiteral("other.sqlite")), [](QSqlDatabase &) {});
        // The callback writes seen on the connection's thread. Reading it below is in order only
        // because run() returns after the statement has finished.
        run(connection.run<void>([&seen](QSqlDatabase &) { seen = QThread::currentThread(); }));
        QVERIFY(seen);
        QVERIFY(seen != QThread::currentThread());
        // Being off the calling thread is not enough: it has to be the one thread this connection
        // owns.
        QCOMPARE(seen, connection.thread());
    }

    void foreignKeysAreOnSoDeletesCascade()
    {
        const qint64 entity = run(m_db->insertMedia(mediaRow(QStringLiteral("m-1"), QStringLiteral("d-1"))));
        run(m_db->insertMediaFile(fileRow(entity)));
        m_db->close();
        {
            // The thumbnail row is written with plain SQL over a second connection. The braces end
            // that connection before the database opens the file again.
            Inspector look(path());
            look.exec(QStringLiteral(
                "INSERT INTO media_thumbnail (messenger_media_id, name, task_id) VALUES (%1, 't', 'x')")
                          .arg(entity));
        }
        m_db = std::make_unique<MediaDatabase>(path());
        // The entries are keyed by media id, and each joins the media row with its file and
        // thumbnail. Both must be present here, or the empty tables after the delete would prove
        // nothing.
        const MediaEntries before = run(m_db->getMediaForDialog(QStringLiteral("d-1")));
        QVERIFY(before.at(QStringLiteral("m-1")).file);
        QVERIFY(before.at(QStringLiteral("m-1")).thumbnail);
        // The count covers messenger_media rows only. One media row is deleted, so the result is
        // 1, although a file row and a thumbnail row go with it through the cascade.
        QCOMPARE(run(m_db->deleteDialogMedia(QStringLiteral("d-1"))), 1);
        m_db->close();
        Inspector look(path());
        QCOMPARE(look.value(QStringLiteral("SELECT count(*) FROM media_file")).toInt(), 0);
        QCOMPARE(look.value(QStringLiteral("SELECT count(*) FROM media_thumbnail")).toInt(), 0);
        QCOMPARE(look.value(QStringLiteral("PRAGMA foreign_keys")).toInt(), 0); // a connection's own setting
    }

    void insertAndReadBack()
    {
        MessengerMediaCompanion row = mediaRow(QStringLiteral("m-7"), QStringLiteral("d-2"));
        row.messageId = QStringLiteral("msg-9");
        const qint64 entity = run(m_db->insertMedia(row));
        QVERIFY(entity > 0);
        const auto media = run(m_db->getMedia(QStringLiteral("m-7")));
        QVERIFY(media);
        // insertMedia returns the row id, and the row read back by media id must carry the same
        // one.
        QCOMPARE(*media->id, entity);
        QCOMPARE(media->userId, QStringLiteral("vesk-1"));
        QCOMPARE(media->dialogId, QStringLiteral("d-2"));
        QCOMPARE(media->messageId, std::optional<QString>(QStringLiteral("msg-9")));
        QCOMPARE(media->downloadStatus, std::optional<QString>(QStringLiteral("enqueued")));
        // An insert leaves updatedAt null; updatesMatchByMediaId shows that an update sets it.
        QVERIFY(!media->updatedAt);
        // Whole seconds only.
        QCOMPARE(media->createdAt->toMSecsSinceEpoch() % 1000, 0);

        // The task id and the path live in media_file, so a media row without a file row gives
        // nullopt for both. getTaskId takes the media id, while getMediaFilePath takes the row id.
        QCOMPARE(run(m_db->getTaskId(QStringLiteral("m-7"))), std::nullopt);
        QCOMPARE(run(m_db->getMediaFilePath(entity)), std::nullopt);
        run(m_db->insertMediaFile(fileRow(entity)));
        QCOMPARE(run(m_db->getTaskId(QStringLiteral("m-7"))),
            std::optional<QString>(QStringLiteral("task-photo.jpg")));
        QCOMPARE(
            run(m_db->getMediaFilePath(entity)), std::optional<QString>(QStringLiteral("/tmp/photo.jpg")));
        const auto entry = run(m_db->getMediaEntity(entity));
        QVERIFY(entry && entry->file && !entry->thumbnail);
        QCOMPARE(entry->file->messengerMediaId, entity);
        // Removes by the media row's id and returns the number of file rows deleted. The media row
        // itself stays.
        QCOMPARE(run(m_db->removeMediaFile(entity)), 1);
        QCOMPARE(run(m_db->getMediaFilePath(entity)), std::nullopt);
        // The table holds one row, so an id 100 higher matches nothing, and the read gives nullopt
        // instead of throwing.
        QCOMPARE(run(m_db->getMediaEntity(entity + 100)), std::nullopt);
        QCOMPARE(run(m_db->getTaskId(QStringLiteral("nothing"))), std::nullopt);
    }

    void aMissingRequiredColumnFailsTheInsert()
    {
        MessengerMediaCompanion row = mediaRow(QStringLiteral("m-1"), QStringLiteral("d-1"));
        // An unset field reaches the database as a missing value, and the NOT NULL column refuses
        // it. The failure arrives as SqlError through the awaited task.
        row.type.reset();
        QVERIFY_THROWS_EXCEPTION(SqlError, run(m_db->insertMedia(row)));
        MediaFileCompanion file = fileRow(1);
        file.taskId.reset();
        QVERIFY_THROWS_EXCEPTION(SqlError, run(m_db->insertMediaFile(file)));
        // A file row whose media row is gone breaks the foreign key.
        QVERIFY_THROWS_EXCEPTION(SqlError, run(m_db->insertMediaFile(fileRow(4242))));
    }

    void oneRowPerMediaAndManagerEvenWhenInsertedTwiceAtOnce()
    {
        // Two reconciliations of the same messages, neither waiting for the other.
        auto first = m_db->insertMedia(mediaRow(QStringLiteral("m-1"), QStringLiteral("d-1")));
        // Issued before the first insert has been awaited, so the caller cannot know that the row
        // is already there.
        auto second = m_db->insertMedia(mediaRow(QStringLiteral("m-1"), QStringLiteral("d-1")));
        const qint64 a = run(std::move(first));
        const qint64 b = run(std::move(second));
        // The second insert does not fail on the unique pair; it returns the id of the row already
        // stored. Callers may therefore attach files to either result.
        QCOMPARE(a, b);
        run(m_db->insertMediaFile(fileRow(a)));
        // The one-row reads still find one row.
        QVERIFY(run(m_db->getMediaEntity(a)));
        QVERIFY(run(m_db->getTaskId(QStringLiteral("m-1"))));
        // Another manager on this computer has a row of its own.
        const qint64 other = run(m_db->insertMedia(
            mediaRow(QStringLiteral("m-1"), QStringLiteral("d-1"), QStringLiteral("vesk-2"))));
        QVERIFY(other != a);
    }

    // Several file rows may point at one media row. Reads that expect a single joined row then
    // throw instead of picking one, so a caller adding a second file must be ready for
    // getMediaEntity and getTaskId to fail.
    void severalFileRowsFailTheSingleRowReads()
    {
        const qint64 entity = run(m_db->insertMedia(mediaRow(QStringLiteral("m-1"), QStringLiteral("d-1"))));
        run(m_db->insertMediaFile(fileRow(entity, QStringLiteral("a.jpg"))));
        run(m_db->insertMediaFile(fileRow(entity, QStringLiteral("b.jpg"))));
        QVERIFY_THROWS_EXCEPTION(SqlError, run(m_db->getMediaEntity(entity)));
        QVERIFY_THROWS_EXCEPTION(SqlError, run(m_db->getTaskId(QStringLiteral("m-1"))));
        // The dialogue's query keeps the last joined row.
        QVERIFY(run(m_db->getMediaForDialog(QStringLiteral("d-1"))).at(QStringLiteral("m-1")).file);
    }

    void updatesMatchByMediaId()
    {
        run(m_db->insertMedia(mediaRow(QStringLiteral("m-1"), QStringLiteral("d-1"))));
        run(m_db->insertMedia(
            mediaRow(QStringLiteral("m-1"), QStringLiteral("d-1"), QStringLiteral("vesk-2"))));
        // The update matches media_id alone, so the rows of vesk-1 and vesk-2 both change and the
        // count is 2.
        QCOMPARE(run(m_db->updateMediaMessageId(QStringLiteral("m-1"), QStringLiteral("msg-1"))), 2);
        QCOMPARE(run(m_db->updateMediaFileType(QStringLiteral("m-1"), QStringLiteral("video"))), 2);
        QCOMPARE(run(m_db->updateMediaFileType(QStringLiteral("none"), QStringLiteral("video"))), 0);
        // Two rows match this id, yet getMedia returns one instead of throwing. Both had the same
        // updates, so the checks hold whichever row it is.
        const auto media = run(m_db->getMedia(QStringLiteral("m-1")));
        QCOMPARE(media->type, QStringLiteral("video"));
        QCOMPARE(media->messageId, std::optional<QString>(QStringLiteral("msg-1")));
        QVERIFY(media->updatedAt);

        run(m_db->updateMediaStatus(QStringLiteral("m-1"), TransferStatus::running));
        QCOMPARE(run(m_db->getMedia(QStringLiteral("m-1")))->downloadStatus,
            std::optional<QString>(QStringLiteral("running")));
        // Unlike the other two updates, which return 0 when nothing matches, a status update for
        // an unknown media id throws.
        QVERIFY_THROWS_EXCEPTION(
            SqlError, run(m_db->updateMediaStatus(QStringLiteral("none"), TransferStatus::complete)));
    }

    void dialogueIdsOfAManager()
    {
        QCOMPARE(run(m_db->getUsersAllDialogIds(QStringLiteral("vesk-1"))), QStringList());
        run(m_db->insertMedia(mediaRow(QStringLiteral("m-1"), QStringLiteral("d-9"))));
        run(m_db->insertMedia(mediaRow(QStringLiteral("m-2"), QStringLiteral("d-3"))));
        run(m_db->insertMedia(mediaRow(QStringLiteral("m-3"), QStringLiteral("d-9"))));
        run(m_db->insertMedia(
            mediaRow(QStringLiteral("m-4"), QStringLiteral("d-5"), QStringLiteral("vesk-2"))));
        // Each dialogue appears once, in the order first inserted: d-9, d-3, d-9 gives d-9, d-3.
        // Sorted ids would give d-3 first and fail here.
        QCOMPARE(run(m_db->getUsersAllDialogIds(QStringLiteral("vesk-1"))), QStringList({ "d-9", "d-3" }));
        QCOMPARE(run(m_db->getUsersAllDialogIds(QStringLiteral("vesk-2"))), QStringList({ "d-5" }));
    }

    void clearingEmptiesEveryTable()
    {
        run(m_db->clearDatabase()); // also on empty tables
        const qint64 entity = run(m_db->insertMedia(mediaRow(QStringLiteral("m-1"), QStringLiteral("d-1"))));
        // With a file row pointing at the media row, clearing has to succeed even though the
        // foreign key is enforced.
        run(m_db->insertMediaFile(fileRow(entity)));
        run(m_db->clearDatabase());
        QVERIFY(run(m_db->getMediaForDialog(QStringLiteral("d-1"))).empty());
        QCOMPARE(run(m_db->getMediaFilePath(entity)), std::nullopt);
    }

    void statementsNobodyAwaitsRunInIssueOrder()
    {
        run(m_db->insertMedia(mediaRow(QStringLiteral("m-1"), QStringLiteral("d-1"))));
        // Issued one after the other without waiting: the last one issued wins.
        auto a = m_db->updateMediaStatus(QStringLiteral("m-1"), TransferStatus::running);
        auto b = m_db->updateMediaStatus(QStringLiteral("m-1"), TransferStatus::paused);
        auto c = m_db->updateMediaStatus(QStringLiteral("m-1"), TransferStatus::complete);
        // This read is issued after the three updates, so its result also shows that they have all
        // run by now, though none has been awaited.
        const auto media = run(m_db->getMedia(QStringLiteral("m-1")));
        QCOMPARE(media->downloadStatus, std::optional<QString>(QStringLiteral("complete")));
        // The tasks are still awaited at the end, so an error in any of the updates fails the
        // test.
        run(std::move(a));
        run(std::move(b));
        run(std::move(c));
    }

    void valuesAreBoundNotSpliced()
    {
        // Spliced into a quoted SQL string, this text would end the string and drop the table.
        // Bound as a parameter it is stored and matched character by character.
        const QString hostile = QStringLiteral("x'); DROP TABLE messenger_media; --");
        run(m_db->insertMedia(mediaRow(hostile, hostile)));
        QCOMPARE(run(m_db->getMedia(hostile))->dialogId, hostile);
        // One entry found by the same text shows that the table is still there and that the lookup
        // binds its value too.
        QCOMPARE(run(m_db->getMediaForDialog(hostile)).size(), std::size_t(1));
    }

    void theRowsJsonAndTextForms()
    {
        MessengerMediaData row;
        row.id = 3;
        row.mediaId = QStringLiteral("m-1");
        // 500 ms has no whole second in it, so the JSON check below shows that this form keeps
        // milliseconds, unlike the stored column.
        row.createdAt = QDateTime::fromMSecsSinceEpoch(500, Qt::UTC);
        const Json json = row.toJson();
        QCOMPARE(json["createdAt"].get<qint64>(), 500);
        // An unset time is written as a key with a null value, not left out.
        QVERIFY(json["updatedAt"].is_null());
        // The keys must keep the order in which they are written. In alphabetical order createdAt
        // would come before id.
        QCOMPARE(QString::fromStdString(json.begin().key()), QStringLiteral("id"));
        QVERIFY(row.toString().startsWith(QStringLiteral("MessengerMediaData(id: 3, mediaId: m-1, ")));
        MediaThumbnailData thumbnail;
        thumbnail.name = QStringLiteral("t.png");
        QVERIFY(thumbnail.toString().startsWith(
            QStringLiteral("MediaThumbnailData(id: null, messengerMediaId: 0")));
    }

    // A damaged file where the database lies is moved aside with its journal and a new one is
    // made in its place: the statement that opened it succeeds, and later ones too.
    void aDamagedFileIsMovedAsideAndANewOneMade_data()
    {
        // The text picks the branch in the test. Both values that start with columns share one
        // branch and differ only in whether the version is set.
        QTest::addColumn<QString>("damage");
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("a header and garbage") << "header";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("other columns") << "columns";
        QTest::newRow("other columns, no version") << "columns-no-version";
        QTest::newRow("one row per media and manager not kept") << "not-unique";
        QTest::newRow("a folder in its place") << "folder";
    }

    // The database made by init() has not opened its file yet, so the damage can be put in place
    // first. The insert further down is then the statement that finds it, moves it aside and
    // builds a new file.
    void aDamagedFileIsMovedAsideAndANewOneMade()
    {
        QFETCH(QString, damage);
        QVERIFY(QDir().mkpath(QFileInfo(path()).absolutePath()));
        if (damage == u"garbage") {
            QVERIFY(writeBytes(path(), QByteArray(10000, '\x5A')));
        } else if (damage == u"header") {
            QVERIFY(writeBytes(path(), QByteArray("SQLite format 3") + QByteArray(4096, '\xA5')));
        } else if (damage == u"truncated") {
            // A real file of many pages, cut in the middle.
            for (int i = 0; i < 400; ++i)
                run(m_db->insertMedia(mediaRow(QStringLiteral("m-%1-").arg(i) + QString(150, u'x'), "d-1")));
            // The database lets go of the file before it is measured and cut.
            m_db.reset();
            QFile file(path());
            // 400 media ids of more than 150 characters make at least 60000 bytes of text, so the
            // file is well above this limit and the cut removes many pages.
            QVERIFY(file.size() > 40000);
            // Keeps the first two fifths: 50000 bytes would become 20000. The start of the file
            // stays intact, so the damage does not show in its header.
            QVERIFY(file.resize(file.size() * 2 / 5));
            m_db = std::make_unique<MediaDatabase>(path());
        } else if (damage.startsWith(u"columns") || damage == u"not-unique") {
            Inspector make(path());
            if (damage == u"not-unique") {
                // The columns are the ones the schema has; only UNIQUE (media_id, user_id) is
                // missing. Comparing column names alone would take this file for a good one.
                make.exec(QStringLiteral("CREATE TABLE messenger_media (id INTEGER NOT NULL PRIMARY KEY "
                                         "AUTOINCREMENT, media_id TEXT NOT NULL, user_id TEXT NOT NULL, "
                                         "dialog_id TEXT NOT NULL, message_id TEXT NULL, type TEXT NOT NULL, "
                                         "download_status TEXT NULL, created_at INTEGER NULL, "
                                         "updated_at INTEGER NULL)"));
                // The other two tables are made as well, so the missing uniqueness is the only
                // reason to reject the file.
                for (const char *table : { "media_file", "media_thumbnail" })
                    make.exec(
                        QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                                       "messenger_media_id INTEGER NOT NULL REFERENCES messenger_media (id) "
                                       "ON DELETE CASCADE, name TEXT NOT NULL, file_path TEXT NULL, "
                                       "task_id TEXT NOT NULL, created_at INTEGER NULL, "
                                       "updated_at INTEGER NULL)")
                            .arg(QLatin1String(table)));
            } else {
                make.exec(QStringLiteral("CREATE TABLE messenger_media (id INTEGER PRIMARY KEY, foo TEXT)"));
            }
            // With version 1 the file claims the current schema although its tables do not fit.
            // Without it the version stays at SQLite's default of 0, as in a new file, yet a table
            // with the wrong columns already exists.
            if (damage != u"columns-no-version")
                make.exec(QStringLiteral("PRAGMA user_version = 1"));
        } else if (damage == u"folder") {
            QVERIFY(QDir().mkpath(path()));
            // A file inside makes sure the folder is moved with its contents, not deleted or
            // replaced.
            QVERIFY(writeBytes(path() + QStringLiteral("/inside.txt"), "kept"));
        }
        // A leftover journal beside the damaged file. It must not be applied to the new database,
        // which has the same name.
        QVERIFY(writeBytes(path() + QStringLiteral("-wal"), QByteArray(32, '\x01')) || damage == u"folder");

        const qint64 id = run(m_db->insertMedia(mediaRow(QStringLiteral("after"), QStringLiteral("d-2"))));
        QVERIFY(id > 0);
        QCOMPARE(run(m_db->getMedia(QStringLiteral("after")))->id, std::optional(id));
        // Only the dialogue of the new row is listed. In the truncated case the 400 old rows
        // belonged to d-1, so none of them is carried over.
        QCOMPARE(
            run(m_db->getUsersAllDialogIds(QStringLiteral("vesk-1"))), QStringList { QStringLiteral("d-2") });
        const QFileInfo file(path());
        QVERIFY(file.isFile());
        // Matches names such as media.sqlite.damaged- with any ending. Folders are listed too,
        // because in the folder case the thing moved aside is a folder.
        const QStringList aside = file.dir().entryList({ file.fileName() + QStringLiteral(".damaged-*") },
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        QVERIFY2(aside.size() >= 1, qPrintable(aside.join(u',')));
        if (damage == u"folder")
            QVERIFY(QFileInfo::exists(file.dir().filePath(aside.first()) + QStringLiteral("/inside.txt")));
        // The damaged file's journal never reaches the new file: it is moved aside with it, or
        // SQLite has already dropped it.
        QVERIFY(readBytes(path() + QStringLiteral("-wal")) != QByteArray(32, '\x01'));
    }

    // A file this version made, opened again, is kept as it is.
    void aSoundFileIsKept()
    {
        const qint64 id = run(m_db->insertMedia(mediaRow(QStringLiteral("kept"), QStringLiteral("d-1"))));
        // Destroyed and made again, so the next read has to open and check an existing file. The
        // same id afterwards shows that the row was kept, not inserted anew.
        m_db.reset();
        m_db = std::make_unique<MediaDatabase>(path());
        QCOMPARE(run(m_db->getMedia(QStringLiteral("kept")))->id, std::optional(id));
        const QFileInfo file(path());
        QVERIFY(file.dir().entryList({ file.fileName() + QStringLiteral(".damaged-*") }).isEmpty());
    }

    // The rows of files that moved with the cache name their new place; others stay as they are.
    void filePathsMoveWithTheirFolder()
    {
        const qint64 a = run(m_db->insertMedia(mediaRow(QStringLiteral("a"), QStringLiteral("d-1"))));
        const qint64 b = run(m_db->insertMedia(mediaRow(QStringLiteral("b"), QStringLiteral("d-1"))));
        const qint64 c = run(m_db->insertMedia(mediaRow(QStringLiteral("c"), QStringLiteral("d-1"))));
        MediaFileCompanion row = fileRow(a);
        row.filePath = QStringLiteral("/tmp/media/d-1/a.jpg");
        run(m_db->insertMediaFile(row));
        row = fileRow(b);
        row.filePath = QStringLiteral("/tmp/media/d-10/b.jpg"); // another folder of the same prefix
        run(m_db->insertMediaFile(row));
        row = fileRow(c);
        // The characters _ and % are wildcards in SQL LIKE. In a path they have to count as plain
        // text, and the rest of the path must come through unchanged.
        row.filePath = QStringLiteral("/tmp/media/d-1/_%/c.jpg");
        run(m_db->insertMediaFile(row));
        // Only a whole folder name matches: /tmp/media/d-1/a.jpg becomes
        // /home/u/.cache/media/d-1/a.jpg, while d-10 merely starts with the same letters and
        // stays. Rows a and c move, so the count is 2.
        QCOMPARE(run(m_db->moveFilePaths(
                     QStringLiteral("/tmp/media/d-1"), QStringLiteral("/home/u/.cache/media/d-1"))),
            2);
        QCOMPARE(run(m_db->getMediaFilePath(a)),
            std::optional<QString>(QStringLiteral("/home/u/.cache/media/d-1/a.jpg")));
        QCOMPARE(
            run(m_db->getMediaFilePath(b)), std::optional<QString>(QStringLiteral("/tmp/media/d-10/b.jpg")));
        QCOMPARE(run(m_db->getMediaFilePath(c)),
            std::optional<QString>(QStringLiteral("/home/u/.cache/media/d-1/_%/c.jpg")));
        // The lookup goes by the full path, so after the move the new path is recorded and the old
        // one is not.
        QVERIFY(run(m_db->isFileRecorded(QStringLiteral("/home/u/.cache/media/d-1/a.jpg"))));
        QVERIFY(!run(m_db->isFileRecorded(QStringLiteral("/tmp/media/d-1/a.jpg"))));
    }
};

// The tests show no window, so this main creates a QCoreApplication only.
QTEST_GUILESS_MAIN(TstMediaStoreDatabase)
#include "tst_media_store_database.moc"
