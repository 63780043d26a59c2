// Draws the control gallery on a real X server (Material colours need OpenGL) and keeps
// screenshots of it as test artefacts.
#include "support/frame_swaps.h"
#include "support/test_support.h"
#include "ui/painting/styles_qml.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Loads the control gallery into one real window and checks it by what is drawn. The window is
// shared by the whole run: initTestCase() loads it, and the tests then resize it, grab it, and
// either save the picture or compare single pixels at named items. pixelOf() reads an item's place
// from the live window, so the image handed to it has to be grabbed after the last resize or
// scroll. The text style rows compare item properties instead of pixels.
Q_IMPORT_QML_PLUGIN(TelvanoGalleryPlugin)

class TestGallery : public QObject
{
    Q_OBJECT

private:
    // Parented to the test object, which deletes it. The window below belongs to the engine and
    // must not be deleted here.
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;

    // Resizes the window, waits for a fresh frame and the settled layout, then grabs it. Callers
    // ask for the same height, 710, so only the width is waited for. A window that keeps its width
    // gives just a warning here; screenshots() then fails on the image's width.
    QImage grabAt(int width, int height)
    {
        m_window->resize(width, height);
        if (!QTest::qWaitFor([&] { return m_window->width() == width; }, 5000))
            qWarning("grabAt: the window kept its width for 5 s; grabbing it as it is");
        // Made before requestUpdate(), so that the frame asked for cannot pass before anyone
        // watches for it.
        qv::test::FrameSwaps swapped(m_window);
        m_window->requestUpdate();
        swapped.wait(2000);
        QTest::qWait(200); // let layouts and bindings settle after the resize
        return m_window->grabWindow();
    }

    // `at` is in the item's own logical coordinates, while the grabbed image is in device pixels:
    // at a ratio of 2, the scene point (19, 34) is read at pixel (38, 68). A missing item gives an
    // invalid colour, whose channels read as black.
    QColor pixelOf(const QImage &image, const char *objectName, QPointF at)
    {
        auto *item = m_window->findChild<QQuickItem *>(QString::fromLatin1(objectName));
        if (!item)
            return {};
        const QPointF scene = item->mapToScene(at) * m_window->devicePixelRatio();
        return image.pixelColor(scene.toPoint());
    }

    // Compares channel by channel and ignores alpha. For 0xFF4BAE50 the red is 75, so 69 to 81
    // passes with the default tolerance.
    static bool near(const QColor &a, QRgb b, int tolerance = 6)
    {
        const QColor c = QColor::fromRgb(b);
        return std::abs(a.red() - c.red()) <= tolerance && std::abs(a.green() - c.green()) <= tolerance
            && std::abs(a.blue() - c.blue()) <= tolerance;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The style has to be chosen before any QML that imports Qt Quick Controls is loaded;
        // later it has no effect.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qv::Styles::loadFonts();
        m_engine = new QQmlApplicationEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Gallery/ControlGallery.qml")));
        // load() returns nothing, so a QML error shows only as an empty list of root objects.
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // QImage::save() does not create folders, so the later saves need this one.
        QDir().mkpath(qv::test::artifactsDir());
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("default") << 400 << 710;
        QTest::newRow("narrow") << 320 << 710;
        QTest::newRow("wide") << 800 << 710;
    }

    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const QImage image = grabAt(width, height);
        QVERIFY(!image.isNull());
        // At a device pixel ratio of 1.5, the 320 wide window gives an image 480 wide.
        QCOMPARE(image.width(), int(width * m_window->devicePixelRatio()));
        const QString path = QDir(qv::test::artifactsDir())
                                 .filePath(QStringLiteral("gallery-%1x%2.png").arg(width).arg(height));
        QVERIFY(image.save(path));
        // The shared styles must have followed the window to its new width.
        QCOMPARE(qv::Styles::instance().viewWidth(), double(width));
    }

    void materialColoursRender()
    {
        const QImage image = grabAt(400, 710);
        // Inside the capsule, left of the label: the filled green.
        const QColor button = pixelOf(image, "galleryPrimaryButton", QPointF(5 + 14, 10 + 24));
        QVERIFY2(near(button, 0xFF4BAE50), qPrintable(button.name()));
        const QColor alert = pixelOf(image, "galleryAlertSnackBar", QPointF(4, 4));
        QVERIFY2(near(alert, 0xFF78261E), qPrintable(alert.name()));
        const QColor info = pixelOf(image, "galleryInfoSnackBar", QPointF(4, 4));
        QVERIFY2(near(info, 0xFFC1E4C2), qPrintable(info.name()));
    }

    // A raised button casts the Material shadow below its capsule (its own background must
    // not hide it); a disabled one casts none.
    void raisedButtonsCastAShadow()
    {
        const QImage image = grabAt(400, 710);
        auto *button = m_window->findChild<QQuickItem *>(QStringLiteral("galleryPrimaryButton"));
        QVERIFY(button);
        // Just below the capsule's bottom edge (the button has 10 of margin below it).
        const QPointF below(button->width() / 2, button->height() - 10 + 1.5);
        const QColor shadow = pixelOf(image, "galleryPrimaryButton", below);
        // The range leaves out both the white page and the capsule's green, whose red is 75, so
        // only a grey between them counts as a shadow.
        QVERIFY2(shadow.red() < 245 && shadow.red() > 150, qPrintable(shadow.name()));
        // `below` was measured on the primary button, so the disabled one must have the same size
        // for the point to fall under its capsule.
        const QColor disabled = pixelOf(image, "galleryDisabledButton", below);
        QVERIFY2(near(disabled, 0xFFFFFFFF, 4), qPrintable(disabled.name()));
    }

    // The dialog and sheet surfaces, drawn in place (the application shows them as routes).
    void dialogSurfaces()
    {
        auto *flickable = m_window->findChild<QQuickItem *>(QStringLiteral("galleryFlickable"));
        auto *popup = m_window->findChild<QQuickItem *>(QStringLiteral("galleryPopupDialog"));
        QVERIFY(flickable && popup);
        // Taken in the flickable's content coordinates, which do not change with scrolling. With
        // the dialog at 900, contentY becomes 860 and 40 pixels stay free above it.
        const double top
            = popup->mapToItem(flickable->property("contentItem").value<QQuickItem *>(), QPointF()).y();
        flickable->setProperty("contentY", top - 40);
        const QImage image = grabAt(400, 710);
        QVERIFY(image.save(QDir(qv::test::artifactsDir()).filePath(QStringLiteral("gallery-dialogs.png"))));
        const QColor card = pixelOf(image, "galleryPopupDialog", QPointF(popup->width() / 2, 10));
        QVERIFY2(near(card, 0xFFFFFFFF), qPrintable(card.name()));
        // The dialog's shadow shows below its card.
        const QColor shadow
            = pixelOf(image, "galleryPopupDialog", QPointF(popup->width() / 2, popup->height() + 4));
        QVERIFY2(shadow.red() < 240, qPrintable(shadow.name()));
        // The window is shared, so the scroll position goes back for the tests that sample items
        // near the top.
        flickable->setProperty("contentY", 0);
    }

    // The fixed text styles as the gallery shows them.
    void textStylesShown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<double>("letterSpacing");
        QTest::addColumn<QRgb>("colour");
        // An empty family and a colour of 0 mean that the row does not check them.
        QTest::newRow("tabs") << "galleryTabsIndicatorStyle" << QString() << 12 << 400 << 0.25 << QRgb(0);
        QTest::newRow("settings title") << "gallerySettingsTitleStyle"
                                        << "Open Sans" << 16 << 600 << 0.1 << QRgb(0xD9000000);
        QTest::newRow("settings subtitle") << "gallerySettingsSubTitleStyle"
                                           << "Open Sans" << 12 << 400 << 0.1 << QRgb(0xD9000000);
        QTest::newRow("settings button") << "gallerySettingsBtnStyle"
                                         << "Open Sans" << 12 << 400 << 0.1 << QRgb(0xFFFFFFFF);
    }

    void textStylesShown()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        QFETCH(double, letterSpacing);
        QFETCH(QRgb, colour);
        // The picture is not needed; the call brings the window to its usual size and lets the
        // bindings settle.
        grabAt(400, 710);
        auto *text = m_window->findChild<QQuickItem *>(name);
        QVERIFY(text);
        const QFont font = text->property("font").value<QFont>();
        if (!family.isEmpty())
            QCOMPARE(font.family(), family);
        QCOMPARE(font.pixelSize(), pixelSize);
        QCOMPARE(int(font.weight()), weight);
        // A font keeps its letter spacing in 64ths of a pixel.
        QVERIFY2(qAbs(font.letterSpacing() - letterSpacing) <= 1.0 / 64,
            qPrintable(QString::number(font.letterSpacing())));
        // rgba() includes the alpha, so 0xD9000000 does not match opaque black.
        if (colour != 0)
            QCOMPARE(text->property("color").value<QColor>().rgba(), colour);
    }
};

QTEST_MAIN(TestGallery)
#include "tst_xvfb_ui_gallery.moc"
