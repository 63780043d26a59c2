// Files dropped on the window: read on a worker thread with the result back on the Qt
// thread, the size checked before anything is read whole, and items that are no regular
// file refused instead of read.

#include "models/messenger/picked_file.h"
#include "support/local_service_fixture.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

namespace qv {

namespace {

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

/// What a drop yields, with the thread the result arrived on.
struct Dropped
{
    std::optional<PickedFile> file;
    QString error;
    QThread *thread = nullptr;
};

QCoro::Task<Dropped> drop(QCoro::Task<PickedFile> reading)
{
    Dropped dropped;
    try {
        dropped.file = co_await std::move(reading);
    } catch (const std::runtime_error &error) {
        dropped.error = QString::fromUtf8(error.what());
    }
    dropped.thread = QThread::currentThread();
    co_return dropped;
}

} // namespace

class TstDesktopDroppedFiles : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    // The call returns before the file is read (the window goes on); the record comes back
    // on the Qt thread.
    void droppedFileIsReadOffTheUiThread()
    {
        const QByteArray content(3 * 1024 * 1024, 'v');
        const QString path = writeFile(m_dir, QStringLiteral("clip.mp4"), content);
        QVERIFY(!path.isEmpty());
        auto reading = PickedFile::fromDroppedFile(QUrl::fromLocalFile(path));
        QVERIFY(!reading.isReady());
        const Dropped dropped = test::runTask(drop(std::move(reading)), 10000);
        QVERIFY2(dropped.file, qPrintable(dropped.error));
        QCOMPARE(dropped.thread, QCoreApplication::instance()->thread());
        QCOMPARE(dropped.file->name(), QStringLiteral("clip.mp4"));
        QCOMPARE(*dropped.file->path(), path);
        QCOMPARE(dropped.file->size(), content.size());
        QVERIFY(*dropped.file->bytes() == content);
    }

    // A file larger than any channel takes is measured, not read.
    void largeFileIsNotReadWhole()
    {
        const QString path = m_dir.filePath(QStringLiteral("film.mkv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const qint64 size = qint64(4) * 1024 * 1024 * 1024; // sparse: no disk space taken
        QVERIFY(file.resize(size));
        file.close();
        const Dropped dropped
            = test::runTask(drop(PickedFile::fromDroppedFile(QUrl::fromLocalFile(path))), 10000);
        QVERIFY2(dropped.file, qPrintable(dropped.error));
        QCOMPARE(dropped.file->size(), size);
        QCOMPARE(dropped.file->bytes(), std::nullopt);
        QCOMPARE(dropped.file->name(), QStringLiteral("film.mkv"));
        QCOMPARE(dropped.file->mediaType(), MediaType::video);

        // Just at the limit it is still read.
        const QString limit
            = writeFile(m_dir, QStringLiteral("limit.bin"), QByteArray(PickedFile::maxReadBytes, 'x'));
        const Dropped atLimit
            = test::runTask(drop(PickedFile::fromDroppedFile(QUrl::fromLocalFile(limit))), 10000);
        QVERIFY2(atLimit.file, qPrintable(atLimit.error));
        QCOMPARE(atLimit.file->bytes()->size(), PickedFile::maxReadBytes);
    }

    void unreadableItemsFailTheirCaller_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QStringLiteral("gone.txt") << QStringLiteral("No such file");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("Not a regular file");
        QTest::newRow("pipe") << QStringLiteral("pipe") << QStringLiteral("Not a regular file");
    }

    void unreadableItemsFailTheirCaller()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath(name);
        if (name == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        if (name == QLatin1String("pipe"))
            QVERIFY(QFile::exists(path) || ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        const Dropped dropped
            = test::runTask(drop(PickedFile::fromDroppedFile(QUrl::fromLocalFile(path))), 10000);
        QVERIFY(!dropped.file);
        QVERIFY2(dropped.error.contains(reason), qPrintable(dropped.error));
        QCOMPARE(dropped.thread, QCoreApplication::instance()->thread());
    }
};

} // namespace qv

QTEST_GUILESS_MAIN(qv::TstDesktopDroppedFiles)
#include "tst_dropped_files.moc"
