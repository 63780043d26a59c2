// Draws the chat-view components on a real X server and keeps screenshots of them: a chat
// with every message kind, the emoji picker at three widths, the SMS input label, the
// templates sheet and the attachment preview.
#include "support/test_support.h"
#include "ui/painting/styles_qml.h"
#include "volubio/attachments/attachment_file_value.h"
#include "volubio/templates/templates_model.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

class TestXvfbVolubioViews : public QObject
{
    Q_OBJECT

    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;

    QImage show(const QString &page, int width, int height)
    {
        m_window->setProperty("page", page);
        m_window->resize(width, height);
        if (!QTest::qWaitFor(
                [&] { return m_window->width() == width && m_window->height() == height; }, 5000))
            qWarning("show: the window kept its size for 5 s; grabbing it as it is");
        QSignalSpy swapped(m_window, &QQuickWindow::frameSwapped);
        m_window->requestUpdate();
        swapped.wait(2000);
        QTest::qWait(400); // pictures load asynchronously; animations settle
        return m_window->grabWindow();
    }

    void save(const QImage &image, const QString &name)
    {
        QVERIFY(!image.isNull());
        QVERIFY(image.save(
            qv::test::artifactsDir() + QStringLiteral("/volubio_") + name + QStringLiteral(".png")));
    }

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
        QStandardPaths::setTestModeEnabled(true);
        QSettings().remove(QStringLiteral("emoji/recent"));
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qv::Styles::loadFonts();
        m_engine = new QQmlApplicationEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine->setInitialProperties({ { "dataDir", qv::test::dataFile(QStringLiteral("volubio")) } });
        m_engine->load(
            QUrl::fromLocalFile(qv::test::dataFile(QStringLiteral("volubio/ChatViewsGallery.qml"))));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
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
        show(QStringLiteral("chat"), width, 760);
        auto *flick = m_window->findChild<QQuickItem *>(QStringLiteral("chatFlick"));
        QVERIFY(flick);
        flick->setProperty("contentY", 0);
        const QImage image = show(QStringLiteral("chat"), width, 760);
        save(image, QStringLiteral("chat_%1_top").arg(width));
        flick->setProperty("contentY", flick->property("contentHeight").toReal() - flick->height());
        save(show(QStringLiteral("chat"), width, 760), QStringLiteral("chat_%1_end").arg(width));
        // Own bubbles are green, the client's light grey.
        QVERIFY(countColour(image, 0xFF4BAE50) > 500 || countColour(image, 0xFF59B75C) > 500);
        QVERIFY(countColour(image, 0xFFF5F5F5) > 500);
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
        m_window->setProperty("templates", QVariant::fromValue(qv::TemplateResponseValue()));
        save(show(QStringLiteral("templates"), 400, 760), QStringLiteral("templates_empty"));
    }

    void attachmentPreview()
    {
        const QString room = qv::test::dataFile(QStringLiteral("volubio/room.png"));
        QList<qv::AttachmentFileValue> files { qv::AttachmentFileValue(
                                                   qv::PickedFile(room, QStringLiteral("room.png"), 4448)),
            qv::AttachmentFileValue(qv::PickedFile(
                QStringLiteral("/tmp/contract.pdf"), QStringLiteral("contract.pdf"), 1'250'000)),
            qv::AttachmentFileValue(
                qv::PickedFile(QStringLiteral("/tmp/voice.ogg"), QStringLiteral("voice.ogg"), 90'000)) };
        m_window->setProperty("chosenFiles", QVariant::fromValue(files));
        m_window->setProperty("tooLarge", true);
        save(show(QStringLiteral("attachments"), 400, 760), QStringLiteral("attachments_list"));
        files.resize(1);
        m_window->setProperty("chosenFiles", QVariant::fromValue(files));
        m_window->setProperty("tooLarge", false);
        save(show(QStringLiteral("attachments"), 400, 760), QStringLiteral("attachments_single"));
    }
};

QTEST_MAIN(TestXvfbVolubioViews)
#include "tst_xvfb_volubio_views.moc"
