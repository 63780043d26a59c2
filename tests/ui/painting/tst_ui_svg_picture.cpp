#include "ui/painting/svg_picture.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace qv;

namespace {

QByteArray square(const char *colour)
{
    return QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                             "<rect width=\"10\" height=\"10\" fill=\"")
        + colour + QByteArrayLiteral("\"/></svg>");
}

} // namespace

// A packaged picture is read and drawn once per size, fit and tint, then handed out again: a
// long list shows the same channel logo in every row it makes.
class TestSvgPicture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void packagedPictureDrawnOnce_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("fit");
        QTest::addColumn<QColor>("tint");
        QTest::newRow("plain") << QSize(40, 40) << int(SvgPicture::Contain) << QColor();
        QTest::newRow("tinted") << QSize(24, 24) << int(SvgPicture::Cover) << QColor(Qt::red);
    }
    void packagedPictureDrawnOnce()
    {
        QFETCH(QSize, size);
        QFETCH(int, fit);
        QFETCH(QColor, tint);
        const QString source = QStringLiteral("assets/images/google.svg");
        const QImage first = SvgPicture::picture(source, size, SvgPicture::Fit(fit), tint);
        QVERIFY(!first.isNull());
        QCOMPARE(first.size(), size);
        // The same picture: shared, not drawn again.
        const QImage again = SvgPicture::picture(source, size, SvgPicture::Fit(fit), tint);
        QCOMPARE(again.cacheKey(), first.cacheKey());
        // What it shows is what a fresh drawing shows.
        QCOMPARE(again, SvgPicture::render(source, size, SvgPicture::Fit(fit), tint));
        // Another size or tint is another picture.
        QVERIFY(
            SvgPicture::picture(source, size * 2, SvgPicture::Fit(fit), tint).cacheKey() != first.cacheKey());
        QVERIFY(SvgPicture::picture(source, size, SvgPicture::Fit(fit), QColor(Qt::blue)).cacheKey()
            != first.cacheKey());
    }

    // A large picture (a logo, a mascot) is shown once: it is drawn, not kept.
    void largePictureNotKept()
    {
        const QString source = QStringLiteral("assets/images/google.svg");
        const QImage first = SvgPicture::picture(source, QSize(200, 200), SvgPicture::Contain, QColor());
        QVERIFY(!first.isNull());
        QVERIFY(SvgPicture::picture(source, QSize(200, 200), SvgPicture::Contain, QColor()).cacheKey()
            != first.cacheKey());
    }

    // A file on disk may change under its name: it is drawn as it stands each time.
    void fileOnDiskDrawnAsItStands()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("square.svg"));
        const auto write = [&](const char *colour) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(square(colour)) > 0;
        };
        QVERIFY(write("#ff0000"));
        const QImage red = SvgPicture::picture(path, QSize(10, 10), SvgPicture::Stretch, QColor());
        QCOMPARE(red.pixelColor(5, 5), QColor(Qt::red));
        QVERIFY(write("#0000ff"));
        const QImage blue = SvgPicture::picture(path, QSize(10, 10), SvgPicture::Stretch, QColor());
        QCOMPARE(blue.pixelColor(5, 5), QColor(Qt::blue));
    }

    void unreadablePictureIsNull()
    {
        QVERIFY(SvgPicture::picture(
            QStringLiteral("assets/images/none.svg"), QSize(8, 8), SvgPicture::Cover, QColor())
                    .isNull());
        QVERIFY(SvgPicture::picture(
            QStringLiteral("assets/images/google.svg"), QSize(), SvgPicture::Cover, QColor())
                    .isNull());
    }
};

QTEST_MAIN(TestSvgPicture)
#include "tst_ui_svg_picture.moc"
