// Draws the chat-view components on a real X server and keeps screenshots of them: a chat
// with every message kind, the emoji picker at three widths, the SMS input label, the
// templates sheet and the attachment preview.
#include "models/messenger/chat_records.h"
#include "support/frame_swaps.h"
#include "support/quick_items.h"
#include "support/test_support.h"
#include "ui/painting/styles_qml.h"
#include "volubio/attachments/attachment_file_value.h"
#include "volubio/templates/templates_model.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// One QML window, loaded in initTestCase, serves the whole class. A test puts its data on the
// window as properties, then calls show(), which switches the page, resizes the window, waits for
// a frame and returns a grab. Grabs go through save() into PNG files, and some are also checked by
// sampling or counting pixels. Other checks find items by object name and drive them through
// properties, invoked methods and mouse clicks. The window keeps its properties and scroll
// positions between tests, so each test has to set the state it relies on.
class TestXvfbVolubioViews : public QObject
{
    Q_OBJECT

    QQmlApplicationEngine *m_engine = nullptr;
    // The root object of the loaded QML. The engine owns it, so it must not be deleted here.
    QQuickWindow *m_window = nullptr;
    QTemporaryDir m_downloads;
    QString m_voiceNote;

    /// Half a second of a 440 Hz tone as 8 kHz 16-bit mono PCM in a WAV file.
    static bool writeVoiceNote(const QString &path)
    {
        constexpr int rate = 8000;
        // 4000 samples of two bytes each, so pcm ends up 8000 bytes long.
        constexpr int samples = rate / 2;
        QByteArray pcm;
        QDataStream out(&pcm, QIODevice::WriteOnly);
        // QDataStream writes big-endian by default, while WAV fields and samples are
        // little-endian; the header stream below needs the same setting.
        out.setByteOrder(QDataStream::LittleEndian);
        for (int i = 0; i < samples; ++i)
            out << qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
        QByteArray wav;
        QDataStream head(&wav, QIODevice::WriteOnly);
        head.setByteOrder(QDataStream::LittleEndian);
        // writeRawData puts down just the four characters; operator<< for a C string would add a
        // length before them and break the header.
        head.writeRawData("RIFF", 4);
        // The RIFF size leaves out its own eight-byte chunk header: 36 further header bytes plus
        // 8000 of samples give 8036, in a file of 8044 bytes.
        head << quint32(36 + pcm.size());
        head.writeRawData("WAVEfmt ", 8);
        // The format chunk is 16 bytes long: format 1 (PCM), one channel, 8000 samples and 16000
        // bytes per second, two bytes per sample frame, 16 bits per sample.
        head << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
             << quint16(16);
        head.writeRawData("data", 4);
        head << quint32(pcm.size());
        QFile file(path);
        // Comparing the byte count makes a short write count as a failure, like a file that cannot
        // be opened.
        return file.open(QIODevice::WriteOnly) && file.write(wav + pcm) == wav.size() + pcm.size();
    }

    // Sizes are in logical pixels; the returned image is larger when the screen has a device pixel
    // ratio above 1. Besides grabbing, tests use this call just to bring a page up before they
    // look for its items.
    QImage show(const QString &page, int width, int height)
    {
        m_window->setProperty("page", page);
        m_window->resize(width, height);
        // A window manager may refuse or delay the resize. That gives a warning and not a failure,
        // so the image can differ from the requested size.
        if (!QTest::qWaitFor(
                [&] { return m_window->width() == width && m_window->height() == height; }, 5000))
            qWarning("show: the window kept its size for 5 s; grabbing it as it is");
        // Set up before the update is requested, so that a swap following the request at once is
        // not missed.
        qv::test::FrameSwaps swapped(m_window);
        m_window->requestUpdate();
        swapped.wait(2000);
        QTest::qWait(400); // pictures load asynchronously; animations settle
        return m_window->grabWindow();
    }

    // A failed QVERIFY leaves this function only: the test is marked as failed, but the caller's
    // next lines still run.
    void save(const QImage &image, const QString &name)
    {
        QVERIFY(!image.isNull());
        QVERIFY(image.save(
            qv::test::artifactsDir() + QStringLiteral("/volubio_") + name + QStringLiteral(".png")));
    }

    // Looks at every second pixel in both directions, so a count of 500 stands for roughly 2000
    // matching pixels. The tolerance applies to each channel separately: a red of 75 with
    // tolerance 8 accepts 67 to 83. Alpha is ignored.
    static int countColour(const QImage &image, QRgb colour, int tolerance = 8)
    {
        int count = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QRgb p = image.pixel(x, y);
                if (std::abs(qRed(p) - qRed(colour)) <= tolerance
                    && std::abs(qGreen(p) - qGreen(colour)) <= tolerance
                    && std::abs(qBlue(p) - qBlue(colour)) <= tolerance)
                    ++count;
            }
        }
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Moves the writable standard paths to test directories, so it comes before anything that
        // may look one up.
        QStandardPaths::setTestModeEnabled(true);
        QSettings().remove(QStringLiteral("emoji/recent"));
        // The style has to be chosen before QML that imports Qt Quick Controls is loaded; later
        // calls have no effect.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qv::Styles::loadFonts();
        m_engine = new QQmlApplicationEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // A name with "#" and a blank, as downloads of the customers' files have them.
        m_voiceNote = m_downloads.filePath(QStringLiteral("voice #2.wav"));
        QVERIFY(writeVoiceNote(m_voiceNote));
        // Initial properties reach only root objects created by a later load(), so this must stay
        // above it.
        m_engine->setInitialProperties(
            { { "dataDir", qv::test::dataFile(QStringLiteral("volubio")) }, { "audioPath", m_voiceNote } });
        m_engine->load(
            QUrl::fromLocalFile(qv::test::dataFile(QStringLiteral("volubio/ChatViewsGallery.qml"))));
        // load() returns nothing; an empty list of roots is how a QML error shows up here.
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // QImage::save does not create missing directories.
        QDir().mkpath(qv::test::artifactsDir());
    }

    void chatWithEveryMessageKind_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 320;
        QTest::newRow("default") << 400;
        QTest::newRow("wide") << 800;
    }

    void chatWithEveryMessageKind()
    {
        QFETCH(int, width);
        // The first call lays the page out at this width, so that the scroll position is set on
        // the final layout; the grab that counts follows below.
        show(QStringLiteral("chat"), width, 760);
        auto *flick = m_window->findChild<QQuickItem *>(QStringLiteral("chatFlick"));
        QVERIFY(flick);
        // The previous row leaves the chat scrolled to its end.
        flick->setProperty("contentY", 0);
        const QImage image = show(QStringLiteral("chat"), width, 760);
        save(image, QStringLiteral("chat_%1_top").arg(width));
        // The largest scroll offset: content 2000 high in a view of 700 gives 1300, which puts the
        // last message at the lower edge.
        flick->setProperty("contentY", flick->property("contentHeight").toReal() - flick->height());
        save(show(QStringLiteral("chat"), width, 760), QStringLiteral("chat_%1_end").arg(width));
        // Pictures have round corners: the corner shows the chat's white, the middle the picture.
        if (width == 400) {
            // The end screenshot moved the chat, and the picture positions read below must belong
            // to the same layout as this grab.
            flick->setProperty("contentY", 0);
            const QImage shown = show(QStringLiteral("chat"), width, 760);
            const auto pictures
                = qv::test::findShownItems(m_window->contentItem(), QStringLiteral("mediaPicture"));
            QQuickItem *picture = nullptr;
            // The topmost picture that has loaded (Image.Ready): the room's photo.
            for (QQuickItem *candidate : pictures) {
                if (candidate->property("status").toInt() == 1
                    && (!picture || candidate->mapToScene({}).y() < picture->mapToScene({}).y()))
                    picture = candidate;
            }
            QVERIFY(picture);
            // Scene positions are logical while the grab has device pixels: at a ratio of 2, the
            // scene point (20, 100) is pixel (40, 200).
            const qreal ratio = shown.devicePixelRatio();
            const QPointF corner = picture->mapToScene(QPointF(1, 1)) * ratio;
            const QPointF middle = picture->mapToScene(QPointF(picture->width() / 2, 10)) * ratio;
            // A picture scrolled out of view would put the sample point outside the image, where
            // pixel() gives no usable colour.
            QVERIFY(QRectF(shown.rect()).contains(corner));
            QCOMPARE(QColor(shown.pixel(corner.toPoint())).name(), QStringLiteral("#ffffff"));
            QVERIFY(QColor(shown.pixel(middle.toPoint())).name() != QStringLiteral("#ffffff"));
        }
        // Own bubbles are green, the client's light grey.
        QVERIFY(countColour(image, 0xFF4BAE50) > 500 || countColour(image, 0xFF59B75C) > 500);
        // The colour counts use the first grab, taken at the top of the chat, at each of the three
        // widths.
        QVERIFY(countColour(image, 0xFFF5F5F5) > 500);
    }

    // A downloaded voice note is played in the chat from its own file, whatever its name holds.
    void downloadedAudioPlaysFromItsFile()
    {
        show(QStringLiteral("chat"), 400, 760);
        QQuickItem *tile
            = qv::test::findItem(m_window->contentItem(), QStringLiteral("mediaPlayerTile"), true);
        QVERIFY(tile);
        auto *player = tile->findChild<QObject *>(QStringLiteral("mediaPlayer"));
        QVERIFY(player);
        // toggle is called by name, and invokeMethod returns false if the tile has no such method.
        QVERIFY(QMetaObject::invokeMethod(tile, "toggle"));
        // fromLocalFile encodes the "#". Parsed as a plain URL string, the name would be cut after
        // "voice " and "2.wav" would become the fragment.
        QCOMPARE(player->property("source").toUrl(), QUrl::fromLocalFile(m_voiceNote));
        // Ends playback so that it does not run on into the following tests.
        QVERIFY(QMetaObject::invokeMethod(player, "stop"));
    }

    // The message list: scrolled more than 200 from the newest message it offers the way back,
    // which glides there; a tap on the conversation takes the focus from the input.
    void messageListScrollAndFocus()
    {
        QList<qv::ChatMessage> messages;
        const QDateTime start = QDateTime::currentDateTime().addDays(-1);
        // Newest first: i = 0 is "Message 60" with id 1000, i = 59 is "Message 1" with id 941 and
        // 59 minutes older. Every third message is the agent's, 20 of the 60.
        for (int i = 0; i < 60; ++i) {
            qv::ChatMessage message;
            message.text = QStringLiteral("Message %1 of the conversation").arg(60 - i);
            message.user.id = i % 3 == 0 ? QStringLiteral("agent") : QStringLiteral("client");
            message.createdAt = start.addSecs(qint64(-60) * i);
            message.customProperties = QVariantMap { { QStringLiteral("id"), QString::number(1000 - i) } };
            messages.append(message);
        }
        m_window->setProperty("listMessages", QVariant::fromValue(messages));
        // Reset before the list is shown, so that the checks below count only requests made in
        // this test.
        m_window->setProperty("olderRequests", 0);
        show(QStringLiteral("list"), 400, 600);
        QQuickItem *conversation
            = qv::test::findItem(m_window->contentItem(), QStringLiteral("conversation"), true);
        QVERIFY(conversation);
        QQuickItem *list = qv::test::findItem(conversation, QStringLiteral("messageList"), true);
        QVERIFY(list);
        QTRY_COMPARE(list->property("count").toInt(), 60);
        const auto distance
            = [conversation] { return conversation->property("distanceFromNewest").toReal(); };
        // Searches again on each call, because the button comes and goes with the scroll position.
        const auto backShown = [conversation] {
            return qv::test::findItem(conversation, QStringLiteral("scrollToNewest"), true) != nullptr;
        };
        // Starts from a known place, the newest message, whatever position the list opened at.
        QVERIFY(QMetaObject::invokeMethod(conversation, "scrollToNewest"));
        QTRY_VERIFY(distance() < 1);
        QVERIFY(!backShown());

        // Exactly 200 away keeps the button hidden, 201 shows it.
        // Rows laid out on the way may correct the list's estimate of its length: set again until
        // the distance holds.
        const auto scrollTo = [list, &distance](qreal away) {
            // Gives up after four tries without failing; the callers compare the distance
            // themselves.
            for (int i = 0; i < 4 && std::abs(distance() - away) > 0.25; ++i) {
                // The distance shrinks as contentY grows: at 230 with a target of 200, contentY
                // rises by 30.
                list->setProperty("contentY", list->property("contentY").toReal() + distance() - away);
                QTest::qWait(50);
            }
        };
        scrollTo(200);
        QCOMPARE(qRound(distance()), 200);
        QVERIFY(!backShown());
        scrollTo(201);
        QCOMPARE(qRound(distance()), 201);
        QVERIFY(backShown());
        scrollTo(600);
        save(m_window->grabWindow(), QStringLiteral("list_scrolled"));

        // The button glides back: part of the way after a moment, all of it in the end.
        QQuickItem *back = qv::test::findItem(conversation, QStringLiteral("scrollToNewest"), true);
        QTest::mouseClick(m_window, Qt::LeftButton, {},
            back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint());
        // Short enough to catch the glide under way; a direct jump would already be at distance 0
        // and fail the next check.
        QTest::qWait(100);
        QVERIFY(distance() > 0);
        QTRY_VERIFY(distance() < 1);
        QTRY_VERIFY(!backShown());
        // Scrolling 600 up and back must not have reached the point where older messages are
        // requested.
        QCOMPARE(m_window->property("olderRequests").toInt(), 0);

        // A tap on the conversation beside the bubbles (where no text takes it) takes the focus
        // from the input.
        QQuickItem *input = qv::test::findItem(m_window->contentItem(), QStringLiteral("listInput"), true);
        QVERIFY(input);
        // The input must really hold the focus first, or the check after the click would pass
        // without proving anything.
        input->forceActiveFocus();
        QTRY_VERIFY(input->hasActiveFocus());
        QTest::mouseClick(
            m_window, Qt::LeftButton, {}, list->mapToScene(QPointF(4, list->height() - 40)).toPoint());
        QTRY_VERIFY(!input->hasActiveFocus());

        // The top asks for older messages.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY(m_window->property("olderRequests").toInt() >= 1);
    }

    void emojiPickerAtThreeWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 320;
        QTest::newRow("default") << 400;
        QTest::newRow("wide") << 800;
    }

    void emojiPickerAtThreeWidths()
    {
        QFETCH(int, width);
        show(QStringLiteral("emoji"), width, 420);
        auto *picker = m_window->findChild<QQuickItem *>(QStringLiteral("picker"));
        QVERIFY(picker);
        QVERIFY(QMetaObject::invokeMethod(picker, "showCategory", Q_ARG(int, 0)));
        // Grabbed again because the first image was taken before the category was chosen. The wide
        // tolerance of 40 in the check below lets shaded and smoothed yellow pixels count too.
        const QImage image = show(QStringLiteral("emoji"), width, 420);
        save(image, QStringLiteral("emoji_%1").arg(width));
        // Colour emojis fill the grid: the yellow of the smileys shows.
        QVERIFY(countColour(image, 0xFFFFCC4D, 40) > 50);
    }

    void smsLabels() { save(show(QStringLiteral("sms"), 400, 360), QStringLiteral("sms_labels")); }

    void templatesSheet()
    {
        using qv::DialogTemplate;
        using qv::DialogTemplateText;
        // Covers a template in two languages, one in a single language and one without a title.
        const qv::DialogTemplateResponse response(
            { DialogTemplate("1", QStringLiteral("Greeting"),
                  { DialogTemplateText(
                        "en", "Hello! Thank you for contacting us. How can I help you today?", true),
                      DialogTemplateText("uk", "Вітаю! Дякуємо за звернення. Чим можу допомогти?", false) }),
                DialogTemplate("2", QStringLiteral("Delivery"),
                    { DialogTemplateText(
                        "en", "Your order has been shipped and will arrive within 2-3 days.", true) }),
                DialogTemplate("3", std::nullopt, { DialogTemplateText("en", "Have a nice day!", true) }) },
            { "en", "uk" });
        m_window->setProperty("templates", QVariant::fromValue(qv::TemplateResponseValue(response)));
        save(show(QStringLiteral("templates"), 400, 760), QStringLiteral("templates"));
        // A default-constructed value replaces the templates, for the sheet's empty state.
        m_window->setProperty("templates", QVariant::fromValue(qv::TemplateResponseValue()));
        save(show(QStringLiteral("templates"), 400, 760), QStringLiteral("templates_empty"));
    }

    void attachmentPreview()
    {
        // Only the room picture comes from the test data; the other two entries are just paths,
        // names and sizes, and the test creates no files for them.
        const QString room = qv::test::dataFile(QStringLiteral("volubio/room.png"));
        QList<qv::AttachmentFileValue> files { qv::AttachmentFileValue(
                                                   qv::PickedFile(room, QStringLiteral("room.png"), 4448)),
            qv::AttachmentFileValue(qv::PickedFile(
                QStringLiteral("/tmp/contract.pdf"), QStringLiteral("contract.pdf"), 1'250'000)),
            qv::AttachmentFileValue(
                qv::PickedFile(QStringLiteral("/tmp/voice.ogg"), QStringLiteral("voice.ogg"), 90'000)) };
        m_window->setProperty("chosenFiles", QVariant::fromValue(files));
        // Set by hand, not worked out from the file sizes above.
        m_window->setProperty("tooLarge", true);
        save(show(QStringLiteral("attachments"), 400, 760), QStringLiteral("attachments_list"));
        files.resize(1);
        // The window's property holds its own copy of the list, so shortening files has no effect
        // until it is set again.
        m_window->setProperty("chosenFiles", QVariant::fromValue(files));
        m_window->setProperty("tooLarge", false);
        save(show(QStringLiteral("attachments"), 400, 760), QStringLiteral("attachments_single"));
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the moc output has to be included after
// it; without that include the program does not link.
QTEST_MAIN(TestXvfbVolubioViews)
#include "tst_xvfb_volubio_views.moc"
