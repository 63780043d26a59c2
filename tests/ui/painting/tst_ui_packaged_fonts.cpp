/*
 * Checks that each listed font file in the application's resources can really be drawn with. The
 * fonts are loaded once before the tests. Each data row then goes from the resource file, through
 * the family and style names in the font database, to text painted into an off-screen image. The
 * same helper counts the ink on the main thread and on a worker, so a font that is registered but
 * draws nothing fails as well.
 */
#include "ui/painting/styles_qml.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QResource>
#include <QTest>
#include <QtConcurrent>

using namespace qv;

namespace {
// Draws the text in the font and counts the pixels it inked.
int inkedPixels(const QFont &font, const QString &text)
{
    QImage image(200, 80, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is filled with white first; otherwise leftover
    // memory could count as ink.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read below.
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignCenter, text);
    }
    int inked = 0;
    // Pixels darker than mid-grey count as ink, so solid strokes are counted and the faint edges
    // left by antialiasing are not.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            inked += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    }
    return inked;
}
} // namespace

class TestPackagedFonts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Styles::loadFonts(); }

    // Every packaged font is stored uncompressed, so the font database reads the resource's
    // own bytes, and draws on the GUI thread and on another one (each thread opens a face of
    // its own over those bytes).
    void packagedFont_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("text");
        QTest::newRow("Roboto Regular") << "Roboto-Regular.ttf"
                                        << "Roboto"
                                        << "Regular"
                                        << "Sign in";
        QTest::newRow("Roboto Light") << "Roboto-Light.ttf"
                                      << "Roboto"
                                      << "Light"
                                      << "Sign in";
        QTest::newRow("Roboto Medium") << "Roboto-Medium.ttf"
                                       << "Roboto"
                                       << "Medium"
                                       << "Sign in";
        QTest::newRow("Roboto Bold") << "Roboto-Bold.ttf"
                                     << "Roboto"
                                     << "Bold"
                                     << "Sign in";
        QTest::newRow("Open Sans Regular") << "OpenSans-Regular.ttf"
                                           << "Open Sans"
                                           << "Regular"
                                           << "Calls";
        QTest::newRow("Open Sans Semibold") << "OpenSans-Semibold.ttf"
                                            << "Open Sans"
                                            << "Semibold"
                                            << "Calls";
        QTest::newRow("Open Sans Light") << "OpenSans-Light.ttf"
                                         << "Open Sans"
                                         << "Light"
                                         << "Calls";
        QTest::newRow("Material Icons") << "MaterialIcons-Regular.ttf"
                                        << "Material Icons"
                                        << "Regular"
                                        << "phone";
        // The empty style makes packagedFont() skip both style steps for this font. Its sample is
        // one character from the Private Use Area, where icon fonts commonly place their glyphs.
        QTest::newRow("icons of the service") << "QEVIcons.ttf"
                                              << "QEVIcons"
                                              << "" << QString(QChar(0xE800));
    }

    void packagedFont()
    {
        QFETCH(QString, file);
        QFETCH(QString, family);
        QFETCH(QString, style);
        QFETCH(QString, text);

        const QResource resource(QStringLiteral(":/assets/fonts/") + file);
        QVERIFY(resource.isValid());
        QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);

        QVERIFY2(QFontDatabase::families().contains(family), qPrintable(family));
        if (!style.isEmpty())
            QVERIFY2(QFontDatabase::styles(family).contains(style),
                qPrintable(QFontDatabase::styles(family).join(u',')));

        QFont font(family);
        font.setPixelSize(32);
        if (!style.isEmpty())
            font.setStyleName(style);
        // QFontInfo tells which font was really matched. Without this check a substitute font
        // could supply the ink and the row would still pass.
        QCOMPARE(QFontInfo(font).family(), family);
        QVERIFY(inkedPixels(font, text) > 20);
        // The font and text are captured by value, so the worker has its own copies, and result()
        // blocks until it has finished.
        QVERIFY(QtConcurrent::run([font, text] { return inkedPixels(font, text); }).result() > 20);
    }
};

QTEST_MAIN(TestPackagedFonts)
#include "tst_ui_packaged_fonts.moc"
