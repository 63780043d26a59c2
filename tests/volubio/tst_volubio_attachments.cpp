// Attachments: the checks of added files by name, size and channel, the file dialog's
// filter and title, and drops of files and picture data.
#include "models/messenger/attachment_rules.h"
#include "volubio/attachments/attachment_file_value.h"
#include "volubio/attachments/attachments_qml.h"
#include "volubio/attachments/downloaded_files.h"
#include "volubio/attachments/file_drop_area.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

using qv::MessengerIntegrations;
using qv::PickedFile;
namespace Rules = qv::AttachmentRules;

namespace {
// Checks how attachments are accepted, picked, dropped and opened. The rule tests pass made-up
// names and sizes to Rules::check(), which takes the files already chosen, the added ones and the
// channel, and returns the kept files, the alerts and a too-large flag. The tests for picking,
// opening and dropping use real files in a temporary folder, because there the code looks at the
// disk. Drops are tried twice: directly through readDrop(), and as drag events sent to a window,
// where the result comes later by signal.
constexpr qint64 MB = 1'048'576;

// Nothing is written at that path, so a test can claim any size, even 4 GB, at no cost.
PickedFile file(const QString &name, qint64 size)
{
    return PickedFile(QStringLiteral("/tmp/") + name, name, size);
}

QStringList names(const QList<PickedFile> &files)
{
    QStringList result;
    for (const PickedFile &f : files)
        result.append(f.name());
    return result;
}

// Runs an event loop until the coroutine has finished, so that a plain test function can use its
// result.
template<typename T> T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
} // namespace

// One temporary folder serves all the tests and is removed with the object. Files stay in it from
// test to test, so each test uses names of its own, and missing.pdf must never be created.
class TestVolubioAttachments : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes the file anew, replacing what was there, and returns its full path. The QFile closes
    // on return, so the content is on disk by the time the caller uses the path.
    QString makeFile(const QString &name, const QByteArray &content)
    {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return f.fileName();
    }

private Q_SLOTS:
    // The popup writes a chosen file's size as the chat's bubble writes it once sent.
    void aChosenFilesSizeReadsAsInTheChat_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // The last size written in bytes, as a kilobyte is 1024 here.
        QTest::newRow("bytes") << qint64(1023) << "1023 B";
        // 3900 / 1024 = 3.809, rounded to two places.
        QTest::newRow("kilobytes") << qint64(3900) << "3.81 KB";
        // 1,250,000 / 1,048,576 = 1.192; dividing by a million would show 1.25.
        QTest::newRow("megabytes") << qint64(1'250'000) << "1.19 MB";
    }

    void aChosenFilesSizeReadsAsInTheChat()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        const qv::AttachmentFileValue file(
            PickedFile(QStringLiteral("/tmp/a.txt"), QStringLiteral("a.txt"), bytes));
        QCOMPARE(file.readableSize(), text);
    }

    // Most limits are tested in pairs, the exact limit and one byte more, which shows that the
    // limit itself is still allowed. `accepted` and `tooLarge` are separate columns because a file
    // refused for its format has both false.
    void checkByNameSizeAndChannel_data()
    {
        QTest::addColumn<QString>("integration");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("tooLarge");
        QTest::addColumn<QString>("alert");

        // 5 * MB is 5,242,880 bytes, the largest picture this channel takes.
        QTest::newRow("image at the limit") << "telegram"
                                            << "a.png" << 5 * MB << true << false << "";
        QTest::newRow("image a byte over") << "telegram"
                                           << "a.png" << 5 * MB + 1 << false << true << "File is too large";
        // The extension is matched without regard to case.
        QTest::newRow("upper-case JPG") << "chat"
                                        << "photo.JPG" << MB << true << false << "";
        // A name without an extension is refused for its format, however small the file.
        QTest::newRow("no dot") << "telegram"
                                << "README" << 10LL << false << false << "Unsupported file format";
        QTest::newRow("exe") << "telegram"
                             << "setup.exe" << 10LL << false << false << "Unsupported file format";
        QTest::newRow("zip on messenger") << "facebookMessenger"
                                          << "a.zip" << 25 * MB << true << false << "";
        QTest::newRow("zip on messenger over")
            << "facebookMessenger"
            << "a.zip" << 25 * MB + 1 << false << true << "File is too large";
        QTest::newRow("audio on viber") << "viber"
                                        << "a.mp3" << 49 * MB << true << false << "";
        QTest::newRow("audio on viber over")
            << "viber"
            << "a.mp3" << 49 * MB + 1 << false << true << "File is too large";
        QTest::newRow("video on viber") << "viber"
                                        << "a.mp4" << 26 * MB << true << false << "";
        QTest::newRow("video on viber over")
            << "viber"
            << "a.mp4" << 26 * MB + 1 << false << true << "File is too large";
        // The picture limit depends on the channel: this size is refused here, though telegram
        // takes pictures of up to 5 MB.
        QTest::newRow("image on viber over") << "viber"
                                             << "a.jpg" << MB + 1 << false << true << "File is too large";
        // Even a single byte is over the limit, so the refusal is reported as a matter of size and
        // not of format.
        QTest::newRow("sms takes nothing") << "sms"
                                           << "a.pdf" << 1LL << false << true << "File is too large";
        // 4096 * MB is 2^32, whose low 32 bits are all zero. A size cut down to 32 bits would read
        // as 0 and pass, so this row guards the 64-bit type.
        QTest::newRow("4 GB file") << "telegram"
                                   << "movie.mkv" << 4096 * MB << false << true << "File is too large";
    }

    void checkByNameSizeAndChannel()
    {
        QFETCH(QString, integration);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(bool, accepted);
        QFETCH(bool, tooLarge);
        QFETCH(QString, alert);
        const auto result
            = Rules::check({}, { file(name, size) }, qv::MessengerIntegrationsRules::fromString(integration));
        QCOMPARE(result.files.size(), accepted ? 1 : 0);
        QCOMPARE(result.fileSizeExceeded, tooLarge);
        // The whole list is compared, so an extra or repeated alert fails the row too.
        QCOMPARE(result.alerts, alert.isEmpty() ? QStringList() : QStringList { alert });
    }

    // Eight chosen and four added make twelve, and the limit is ten. The chosen files keep their
    // places, n0 and n1 fill the last two, and n2 and n3 are dropped with one alert between them.
    void countLimitDropsTheNewest()
    {
        QList<PickedFile> chosen;
        for (int i = 0; i < 8; ++i)
            chosen.append(file(QStringLiteral("old%1.pdf").arg(i), 10));
        const QList<PickedFile> added { file("n0.pdf", 10), file("n1.pdf", 10), file("n2.pdf", 10),
            file("n3.pdf", 10) };
        const auto result = Rules::check(chosen, added, MessengerIntegrations::telegram);
        QCOMPARE(result.files.size(), 10);
        QCOMPARE(names(result.files).mid(8), QStringList({ "n0.pdf", "n1.pdf" }));
        QCOMPARE(result.alerts, QStringList({ "Files count limit exceeded" }));
    }

    // One batch mixes a wrong format, a picture over telegram's 5 MB and two good files. A refusal
    // takes out only its own file, and each kind of refusal adds its alert.
    void eachRefusalHasItsAlertAndTheRestStays()
    {
        const QList<PickedFile> added { file("a.exe", 1), file("b.png", 1), file("c.png", 6 * MB),
            file("b.png", 1) };
        const auto result = Rules::check({}, added, MessengerIntegrations::telegram);
        QCOMPARE(names(result.files), QStringList({ "b.png", "b.png" })); // the same file twice stays twice
        QCOMPARE(result.alerts, QStringList({ "Unsupported file format", "File is too large" }));
        QVERIFY(result.fileSizeExceeded);
    }

    void pickerFilterAndTitle()
    {
        const QStringList filters = qv::Attachments::nameFilters(QStringLiteral("facebookMessenger"));
        // All the patterns sit in one filter string, so the checks below look inside the first
        // entry.
        QCOMPARE(filters.size(), 1);
        QVERIFY(filters[0].contains(u"*.jpg *.jpeg"));
        // The dialog's filter is narrower than the check, which does accept a zip on this channel.
        QVERIFY(!filters[0].contains(u"*.zip")); // the messenger's own list
        QVERIFY(qv::Attachments::nameFilters(QStringLiteral("telegram"))[0].contains(u"*.zip"));
        // A channel that takes no files has no filter at all, rather than one with an empty
        // pattern.
        QVERIFY(qv::Attachments::nameFilters(QStringLiteral("sms")).isEmpty());
        QVERIFY(!qv::Attachments::pickerTitle(QStringLiteral("viber")).isEmpty());
        QCOMPARE(qv::Attachments::integrationTitle(QStringLiteral("facebookMessenger")),
            QStringLiteral("Messenger"));
        QVERIFY(qv::Attachments::listsVideoLimit(QStringLiteral("viber")));
        QVERIFY(!qv::Attachments::listsVideoLimit(QStringLiteral("telegram")));
    }

    // Of the three addresses, only the local file comes through: the folder and the web address
    // are left out without an error. The size is known, yet the content has not been loaded.
    void pickedFilesAreSizedNotRead()
    {
        QVERIFY(m_dir.isValid());
        const QString path = makeFile(QStringLiteral("picked.pdf"), QByteArray(1234, 'x'));
        const auto files = qv::Attachments::fromPickedUrls({ QUrl::fromLocalFile(path),
            QUrl::fromLocalFile(m_dir.path()), QUrl(QStringLiteral("https://x.test/a")) });
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].name(), QStringLiteral("picked.pdf"));
        QCOMPARE(files[0].size(), 1234);
        QVERIFY(!files[0].hasBytes());
    }

    // A downloaded attachment is opened, never run: programs and scripts open their folder.
    void openingADownloadNeverRunsIt_data()
    {
        // Either sign is enough to show the folder instead: a program's or script's extension, or
        // the executable bit. The last row has a harmless extension and is still not opened,
        // because of its bit.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("showsFolder");
        QTest::newRow("pdf") << "contract.pdf" << false << false;
        QTest::newRow("picture") << "photo.JPG" << false << false;
        QTest::newRow("windows program") << "setup.exe" << false << true;
        QTest::newRow("upper-case script") << "RUN.SH" << false << true;
        QTest::newRow("desktop entry") << "evil.desktop" << false << true;
        QTest::newRow("executable bit") << "tool" << true << true;
        QTest::newRow("executable bit on a pdf") << "trick.pdf" << true << true;
    }

    void openingADownloadNeverRunsIt()
    {
        QFETCH(QString, name);
        QFETCH(bool, executable);
        QFETCH(bool, showsFolder);
        const QString path = makeFile(name, "content");
        // Set in both cases, so that the result does not depend on the permissions a new file
        // happens to get.
        QFile::setPermissions(path,
            executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                       : QFile::ReadOwner | QFile::WriteOwner);
        const QUrl target = qv::DownloadedFiles::openTarget(path);
        // The folder shown is the one that holds the file, which here is the temporary folder.
        QCOMPARE(target, QUrl::fromLocalFile(showsFolder ? m_dir.path() : path));
        QFile::remove(path);
    }

    // An empty path, a missing file and a folder each give an empty address, and open() answers
    // false when it has nothing to open.
    void openingNothingOpensNothing()
    {
        QVERIFY(qv::DownloadedFiles::openTarget(QString()).isEmpty());
        QVERIFY(qv::DownloadedFiles::openTarget(m_dir.filePath(QStringLiteral("missing.pdf"))).isEmpty());
        QVERIFY(qv::DownloadedFiles::openTarget(m_dir.path()).isEmpty()); // a folder is not a download
        QVERIFY(!qv::DownloadedFiles::open(QString()));
    }

    // The two good files surround the vanished one and the folder, so the test also shows that a
    // skipped entry does not end the reading and that the order is kept.
    void dropOfFilesSkipsFoldersAndVanishedFiles()
    {
        const QString a = makeFile(QStringLiteral("a.txt"), "alpha");
        const QString b = makeFile(QStringLiteral("b.pdf"), "beta");
        const QString gone = makeFile(QStringLiteral("gone.png"), "x");
        QFile::remove(gone);
        // The arguments are the addresses, the picture data, its format and the time used in
        // names. The last three play no part in what is expected of these files.
        const auto files = await(
            qv::FileDropArea::readDrop({ QUrl::fromLocalFile(a), QUrl::fromLocalFile(gone),
                                           QUrl::fromLocalFile(m_dir.path()), QUrl::fromLocalFile(b) },
                {}, {}, 1));
        QCOMPARE(names(files), QStringList({ "a.txt", "b.pdf" }));
        // Unlike a picked file, a small dropped one carries its content as well as its path.
        QCOMPARE(files[0].bytes().value_or(QByteArray()), QByteArray("alpha"));
        QCOMPARE(files[0].path().value_or(QString()), a);
    }

    // A file far above every limit is sized, not read: the check then refuses it.
    void hugeDropIsNotReadIntoMemory()
    {
        QFile huge(m_dir.filePath(QStringLiteral("huge.mp4")));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(4096 * MB)); // sparse: takes no disk space
        // Closed before the drop is read, so that the full size is in place on disk.
        huge.close();
        const auto files
            = await(qv::FileDropArea::readDrop({ QUrl::fromLocalFile(huge.fileName()) }, {}, {}, 1));
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].size(), 4096 * MB);
        QVERIFY(!files[0].bytes());
        // The size alone is enough for the refusal: viber takes videos of up to 26 MB.
        const auto result = Rules::check({}, files, MessengerIntegrations::viber);
        QVERIFY(result.files.isEmpty());
        QVERIFY(result.fileSizeExceeded);
    }

    // The extension is the part of the format after the slash, which is why a JPEG ends in .jpeg
    // and not .jpg.
    void dropOfPictureDataIsNamedByFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("png") << "image/png"
                             << "dropped_image_1700000000000_0.png";
        QTest::newRow("jpeg") << "image/jpeg"
                              << "dropped_image_1700000000000_0.jpeg";
        QTest::newRow("gif") << "image/gif"
                             << "dropped_image_1700000000000_0.gif";
    }

    // Picture data has no file behind it, so the result has bytes but no path, and its name is
    // built from the time in milliseconds and an index: 1700000000000 and 0 here.
    void dropOfPictureDataIsNamedByFormat()
    {
        QFETCH(QString, format);
        QFETCH(QString, name);
        const auto files
            = await(qv::FileDropArea::readDrop({}, QByteArray("PICTURE"), format, 1'700'000'000'000));
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].name(), name);
        QCOMPARE(files[0].size(), 7);
        QVERIFY(!files[0].path());
        QCOMPARE(files[0].bytes().value_or(QByteArray()), QByteArray("PICTURE"));
        // A format that is not a picture gets another stem and no extension; 5 is the time and 1
        // the index.
        QCOMPARE(qv::FileDropArea::droppedName(QStringLiteral("text/plain"), 5, 1),
            QStringLiteral("dropped_file_5_1"));
    }

    // Through a window, as the desktop delivers a drag: copy is offered for files, pictures
    // and text; the overlay follows the pointer; text alone delivers nothing.
    void dragAndDropThroughTheWindow()
    {
        QQuickWindow window;
        window.resize(200, 200);
        // Declared after the window and so destroyed before it. In the other order the window
        // would try to delete its child item, which lives on the stack.
        qv::FileDropArea area(window.contentItem());
        area.setSize(QSizeF(200, 200));
        // A fixed clock makes the names predictable: dropped pictures carry 42 below.
        area.setClock([] { return qint64(42); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy dropped(&area, &qv::FileDropArea::filesDropped);

        // Sends the enter event to the window, which passes it on to the item under the point.
        // True means that the area took the drag and offers a copy.
        auto drag = [&](QMimeData *mime) {
            QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &enter);
            return enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
        };
        // Needs a drag() that was accepted just before, since the window gives a drop only to the
        // items that took the enter event.
        auto drop = [&](QMimeData *mime) {
            QDropEvent event(QPointF(50, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &event);
        };

        QMimeData text;
        text.setText(QStringLiteral("hello"));
        QVERIFY(drag(&text));
        QVERIFY(area.hovered());
        drop(&text);
        QVERIFY(!area.hovered());
        // Files are delivered after the drop event returns, so a wrong signal needs a moment to
        // arrive before none are counted.
        QTest::qWait(50);
        QCOMPARE(dropped.size(), 0);

        QMimeData picture;
        picture.setData(QStringLiteral("image/png"), QByteArray("PNGDATA"));
        QVERIFY(drag(&picture));
        drop(&picture);
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, 5000); // the signal may come before the wait
        // takeFirst() also empties the spy, so the next drop again expects a count of exactly 1.
        auto files = dropped.takeFirst().at(0).value<QList<qv::AttachmentFileValue>>();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].name(), QStringLiteral("dropped_image_42_0.png"));

        const QString a = makeFile(QStringLiteral("drop1.txt"), "1");
        QMimeData urls;
        urls.setUrls({ QUrl::fromLocalFile(a), QUrl::fromLocalFile(m_dir.path()) });
        QVERIFY(drag(&urls));
        // Leaving clears the overlay and ends the drag, so the same data has to enter again before
        // it can be dropped.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&window, &leave);
        QVERIFY(!area.hovered());
        QVERIFY(drag(&urls));
        drop(&urls);
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, 5000); // the signal may come before the wait
        files = dropped.takeFirst().at(0).value<QList<qv::AttachmentFileValue>>();
        // The folder that came with the file is left out here too.
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].name(), QStringLiteral("drop1.txt"));

        // A picture dragged out of a browser: its web address and its data. The data is dropped.
        QMimeData fromBrowser;
        fromBrowser.setUrls({ QUrl(QStringLiteral("https://shop.example/images/sofa.png")) });
        fromBrowser.setData(QStringLiteral("image/png"), QByteArray("SOFAPNG"));
        QVERIFY(drag(&fromBrowser));
        drop(&fromBrowser);
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, 5000);
        files = dropped.takeFirst().at(0).value<QList<qv::AttachmentFileValue>>();
        QCOMPARE(files.size(), 1);
        // The name comes from the format and the clock, not from sofa.png in the address, and the
        // single result shows that the address adds no file of its own.
        QCOMPARE(files[0].name(), QStringLiteral("dropped_image_42_0.png"));
        QCOMPARE(files[0].size(), 7);

        QMimeData nothing;
        nothing.setData(QStringLiteral("application/x-other"), "x");
        // Data that is neither files, a picture nor text is refused on entering, so no drop
        // follows.
        QVERIFY(!drag(&nothing));
    }
};

QTEST_MAIN(TestVolubioAttachments)
#include "tst_volubio_attachments.moc"
