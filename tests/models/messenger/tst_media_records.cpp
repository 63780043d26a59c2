/*
 * Checks the value types behind messenger attachments: what a picked file's name says about its
 * kind and icon, which path and type a stored media record yields, how a stream value is copied,
 * and how statuses, enum names and titles are turned into one another. Table-driven tests come in
 * pairs: a slot ending in _data fills named columns, and the slot of the same name fetches them
 * once per row. The stream value tests build their records through stored(). Tests that need real
 * files create them in a QTemporaryDir, which removes them when the test ends.
 */
#include "extensions/string_extension.h"
#include "models/messenger/media_stream_value.h"
#include "models/messenger/picked_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace qv {

// Qt Test runs the private slots in the order they are declared and takes the _data slots as row
// sources, not as tests. Helpers must stay outside the slots section, or they would be run as
// tests too.
class TestMediaValues : public QObject
{
    Q_OBJECT

private:
    // An absent path leaves the whole file or thumbnail record unset instead of storing a record
    // without a path. Tests can thus tell "no file record" from "a file record whose file is gone
    // from the disk".
    static MessengerMediaWithFiles stored(const std::optional<QString> &filePath,
        const std::optional<QString> &thumbnailPath, const QString &type)
    {
        MessengerMediaWithFiles media;
        media.media.mediaId = QStringLiteral("m1");
        media.media.type = type;
        if (filePath) {
            MediaFileData file;
            file.filePath = filePath;
            media.file = file;
        }
        if (thumbnailPath) {
            MediaThumbnailData thumbnail;
            thumbnail.filePath = thumbnailPath;
            media.thumbnail = thumbnail;
        }
        return media;
    }

private Q_SLOTS:
    // Kind and preview are separate columns because they differ: svg and tiff count as images but
    // are not rendered as previews. The glyph goes with the kind, so svg and jpg share one.
    void pickedFileKinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<MediaType>("kind");
        QTest::addColumn<bool>("previewed");
        QTest::addColumn<int>("glyph");

        // Only the part after the last dot counts, so this gives gz and not tar.gz.
        QTest::newRow("tar.gz") << "backup.tar.gz"
                                << "gz" << MediaType::file << false << 0xE811;
        QTest::newRow("JPG in capitals") << "PHOTO.JPG"
                                         << "jpg" << MediaType::image << true << 0xE805;
        QTest::newRow("svg") << "logo.svg"
                             << "svg" << MediaType::image << false << 0xE805;
        QTest::newRow("tiff") << "scan.tiff"
                              << "tiff" << MediaType::image << false << 0xE805;
        // Without a dot the whole name in lower case serves as the extension, and the kind falls
        // to file.
        QTest::newRow("no dot") << "README"
                                << "readme" << MediaType::file << false << 0xE811;
        QTest::newRow("ac3 audio") << "track.ac3"
                                   << "ac3" << MediaType::audio << false << 0xE801;
        QTest::newRow("mkv video") << "clip.mkv"
                                   << "mkv" << MediaType::video << false << 0xE807;
        QTest::newRow("txt file") << "notes.txt"
                                  << "txt" << MediaType::file << false << 0xE811;
    }

    void pickedFileKinds()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(MediaType, kind);
        QFETCH(bool, previewed);
        QFETCH(int, glyph);
        // There is no path here and the last argument is the same for each row, so differences
        // between rows can come only from the name.
        const PickedFile file(std::nullopt, name, 10);
        QCOMPARE(file.extension(), extension);
        QCOMPARE(file.mediaType(), kind);
        QCOMPARE(file.isRenderImage(), previewed);
        QCOMPARE(int(file.icon().glyph), glyph);
        QCOMPARE(file.icon().circleColor, quint32(0x0F4C6868));
        QCOMPARE(file.icon().glyphColor, quint32(0xFF1D221D));
    }

    void droppedFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("drop me.png"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("12345");
        // Closing writes out QFile's buffer. Without it the five bytes might not be on the disk
        // yet when the file is read back.
        out.close();
        const PickedFile file = PickedFile::readDroppedFile(QUrl::fromLocalFile(path));
        QCOMPARE(file.name(), QStringLiteral("drop me.png"));
        QCOMPARE(file.size(), 5);
        QCOMPARE(*file.bytes(), QByteArray("12345"));
        QCOMPARE(*file.path(), path);
        // A missing file has to surface as a std::runtime_error, not as an empty PickedFile.
        bool failed = false;
        try {
            PickedFile::readDroppedFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone"))));
        } catch (const std::runtime_error &) {
            failed = true;
        }
        QVERIFY(failed);

        // The media id is the last path segment of the upload address, without the query:
        // upload/abc-123?x=1 gives abc-123.
        const PlatformMediaFile upload(
            QStringLiteral("https://media.example/upload/abc-123?x=1"), path, file);
        QCOMPARE(upload.mediaId(), QStringLiteral("abc-123"));
    }

    // The order of choice is the file if it exists on the disk, then the thumbnail, then nothing.
    // thumb.jpg is never created, so the thumbnail path is returned without having to exist.
    void streamValueUrl()
    {
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("file.pdf"));
        // Opening for writing is enough to create the file; url() needs it to exist, not to have
        // content.
        QFile out(existing);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.close();
        const QString deleted = dir.filePath(QStringLiteral("deleted.pdf"));
        const QString thumb = dir.filePath(QStringLiteral("thumb.jpg"));

        QCOMPARE(
            MediaStreamValue(stored(existing, thumb, QStringLiteral("file"))).url(), std::optional(existing));
        QCOMPARE(
            MediaStreamValue(stored(deleted, thumb, QStringLiteral("file"))).url(), std::optional(thumb));
        QVERIFY(!MediaStreamValue(stored(deleted, std::nullopt, QStringLiteral("file"))).url());
        QCOMPARE(MediaStreamValue(stored(std::nullopt, thumb, QStringLiteral("file"))).url(),
            std::optional(thumb));
    }

    void streamValueType_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<MediaType>("kind");
        QTest::newRow("image") << "image" << MediaType::image;
        QTest::newRow("video") << "video" << MediaType::video;
        QTest::newRow("audio") << "audio" << MediaType::audio;
        QTest::newRow("text") << "text" << MediaType::text;
        QTest::newRow("file") << "file" << MediaType::file;
        // An unknown type name falls back to file.
        QTest::newRow("other") << "sticker" << MediaType::file;
    }

    void streamValueType()
    {
        QFETCH(QString, stored);
        QFETCH(MediaType, kind);
        // The fetched column is a local variable named stored that hides the helper, hence this->.
        QCOMPARE(MediaStreamValue(this->stored(std::nullopt, std::nullopt, stored)).type(), kind);
    }

    // An argument left out of copyWith keeps the old value, while valueOf(std::nullopt) clears it.
    // The arguments run error, progress, status, the reverse of the constructor.
    void streamValueCopy()
    {
        const MediaStreamValue value(stored(std::nullopt, std::nullopt, QStringLiteral("image")),
            TransferStatus::running, 0.5, MediaErrorType::tooBigFile);
        const MediaStreamValue kept = value.copyWith();
        QCOMPARE(kept.taskStatus(), value.taskStatus());
        QCOMPARE(kept.progress(), value.progress());
        QCOMPARE(kept.errorType(), value.errorType());
        const MediaStreamValue cleared = value.copyWith(valueOf<MediaErrorType>(std::nullopt),
            valueOf<double>(1.0), valueOf<TransferStatus>(TransferStatus::complete));
        QVERIFY(!cleared.errorType());
        QCOMPARE(cleared.progress(), std::optional(1.0));
        QCOMPARE(cleared.taskStatus(), std::optional(TransferStatus::complete));
        QCOMPARE(cleared.media(), value.media());
    }

    // Numbers without a meaning of their own read as error: 2 does, and so does -1, so a negative
    // number alone does not mean cancelled.
    void statuses_data()
    {
        QTest::addColumn<qint64>("service");
        QTest::addColumn<MediaStatus>("status");
        QTest::newRow("0") << qint64(0) << MediaStatus::processing;
        QTest::newRow("1") << qint64(1) << MediaStatus::success;
        QTest::newRow("-3") << qint64(-3) << MediaStatus::cancelled;
        QTest::newRow("2") << qint64(2) << MediaStatus::error;
        QTest::newRow("-1") << qint64(-1) << MediaStatus::error;
    }

    void statuses()
    {
        QFETCH(qint64, service);
        QFETCH(MediaStatus, status);
        QCOMPARE(mediaStatusFromServiceStatus(service), status);
    }

    // Lookup by enum name is case-sensitive: "Running" finds nothing although the enumerator
    // running exists.
    void enumTexts()
    {
        QCOMPARE(attachmentsTypeLabel(AttachmentsType::files), QStringLiteral("file"));
        QCOMPARE(attachmentsTypeLabel(AttachmentsType::templates), QStringLiteral("Templates"));
        QCOMPARE(enumLogText(MediaErrorType::canceled), QStringLiteral("MediaErrorType.canceled"));
        QCOMPARE(enumLogText(MediaType::image), QStringLiteral("MediaType.image"));
        QCOMPARE(enumFromName<TransferStatus>(QStringLiteral("waitingToRetry")),
            std::optional(TransferStatus::waitingToRetry));
        QVERIFY(!enumFromName<TransferStatus>(QStringLiteral("Running")));
    }

    // Each word gets one capital and the rest in lower case, so INIT becomes Init. Blanks are kept
    // one for one, which splitting the text and joining it with single blanks would break.
    void titleCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("titled");
        QTest::newRow("two words") << "hello world"
                                   << "Hello World";
        QTest::newRow("all capitals") << "INIT"
                                      << "Init";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("two blanks") << "on  hold"
                                    << "On  Hold";
        QTest::newRow("leading blank") << " call"
                                       << " Call";
    }

    void titleCase()
    {
        QFETCH(QString, text);
        QFETCH(QString, titled);
        QCOMPARE(StringExtension::titleCase(text), titled);
    }
};

} // namespace qv

QTEST_GUILESS_MAIN(qv::TestMediaValues)
#include "tst_media_records.moc"
