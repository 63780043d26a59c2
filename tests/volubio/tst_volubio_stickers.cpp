// Stickers: gzip-compressed Lottie files read, checked and drawn; broken files give an
// error text and never bring the program down.
#include "support/test_support.h"
#include "volubio/stickers/lottie_document.h"

#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QTest>

#include <zlib.h>

namespace {

// Feeds sticker files, whole and damaged, to LottieDocument and checks that the answer is either a
// document that can be drawn or an error text. The answer is a variant, so a test asks which of
// the two it holds before using it. Damaged input is made by cutting the sample file, by editing
// its JSON and packing it again with gzip(), or by writing random bytes into it. Drawn frames are
// judged by where a green box lies in them. The last test loads the QML Sticker item and looks at
// its error tile and its player. readData() gives an empty array when a file cannot be opened.
QByteArray readData(const QString &name)
{
    QFile file(qv::test::dataFile(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray gzip(const QByteArray &data)
{
    // The zeroed fields matter: zlib reads null allocator pointers as a request for its own
    // allocation functions.
    z_stream stream {};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() gives the largest size the output can have, so the single deflate() call with
    // Z_FINISH has room to finish. It needs the stream already initialised.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    // zlib declares its input pointer without const although deflate() only reads from it, hence
    // the cast.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer down to the bytes written; without this the uninitialised rest would follow
    // the gzip trailer.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// The x of the green box's centre in a frame (-1 when there is no green).
int greenCentre(const QImage &image)
{
    int sum = 0;
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        // Only the middle row of the picture is read, so the box has to cross half the height to
        // be seen.
        const QColor c = image.pixelColor(x, image.height() / 2);
        if (c.alpha() > 200 && c.green() > 150 && c.red() < 80) {
            sum += x;
            ++count;
        }
    }
    // The mean is a whole number: green from x 10 to 29 sums to 390 over 20 pixels and gives 19.
    // Callers therefore allow a few pixels either way.
    return count ? sum / count : -1;
}

} // namespace

class TestVolubioStickers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tgsAndJsonPlay_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("tgs") << "volubio/sliding_box.tgs";
        QTest::newRow("json") << "volubio/sliding_box.json";
    }

    void tgsAndJsonPlay()
    {
        QFETCH(QString, file);
        auto read = qv::LottieDocument::fromData(readData(file));
        // The text is taken only when the variant holds one, since std::get on the other
        // alternative throws.
        QVERIFY2(std::holds_alternative<qv::LottieDocument>(read),
            qPrintable(std::holds_alternative<QString>(read) ? std::get<QString>(read) : QString()));
        const auto &document = std::get<qv::LottieDocument>(read);
        QCOMPARE(document.size(), QSize(100, 100));
        QCOMPARE(document.frameCount(), 30);
        QCOMPARE(document.frameRate(), 30.0);
        // The box slides from x 20 to x 80.
        const int first = greenCentre(document.render(0, QSize(100, 100)));
        // With 30 frames counted from 0, frame 29 is the last.
        const int last = greenCentre(document.render(29, QSize(100, 100)));
        QVERIFY2(std::abs(first - 20) <= 3, qPrintable(QString::number(first)));
        QVERIFY2(std::abs(last - 80) <= 3, qPrintable(QString::number(last)));
        // Out-of-range frames are held to the ends, not read past the animation.
        QCOMPARE(greenCentre(document.render(1000, QSize(100, 100))), last);
    }

    void brokenFilesGiveAnError_data()
    {
        const QByteArray tgs = readData(QStringLiteral("volubio/sliding_box.tgs"));
        const QByteArray json = readData(QStringLiteral("volubio/sliding_box.json"));
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated gzip") << tgs.left(tgs.size() / 2);
        // Ten bytes are just the fixed gzip header, with no compressed data after it.
        QTest::newRow("gzip header only") << tgs.left(10);
        QTest::newRow("gzip of text") << gzip("hello, not an animation");
        // This inflates and parses as JSON, but its top level is a list and not an object.
        QTest::newRow("gzip of a JSON list") << gzip("[1,2,3]");
        // The length is given by hand: three control bytes and the seven letters of "garbage". The
        // escape \x03 ends at the g because g is no hex digit.
        QTest::newRow("plain garbage") << QByteArray("\x01\x02\x03garbage", 10);
        QTest::newRow("no layers") << gzip(R"({"v":"5","fr":30,"ip":0,"op":30,"w":100,"h":100})");
        // The replacement works on a copy, so each row starts from the whole JSON. It relies on
        // the file spelling the key without spaces; otherwise the data would stay valid and the
        // row would fail.
        QTest::newRow("zero size") << gzip(QByteArray(json).replace("\"w\":100", "\"w\":0"));
        QTest::newRow("huge size") << gzip(QByteArray(json).replace("\"w\":100", "\"w\":100000"));
        QTest::newRow("no frame rate") << gzip(QByteArray(json).replace("\"fr\":30", "\"fr\":0"));
        // The pattern includes the key that follows, so it changes only an "op" standing right
        // before "w".
        QTest::newRow("reversed frames")
            << gzip(QByteArray(json).replace("\"op\":30,\"w\"", "\"op\":-5,\"w\""));
        // 1e12 is a valid JSON number but far beyond a 32-bit frame index.
        QTest::newRow("endless frames")
            << gzip(QByteArray(json).replace("\"op\":30,\"w\"", "\"op\":1e12,\"w\""));
        // A small file that inflates to far more than any sticker: refused while inflating.
        QTest::newRow("inflation bomb") << gzip(QByteArray(qsizetype(64) * 1024 * 1024, ' '));
    }

    void brokenFilesGiveAnError()
    {
        QFETCH(QByteArray, data);
        auto read = qv::LottieDocument::fromData(data);
        QVERIFY(std::holds_alternative<QString>(read));
        QVERIFY(!std::get<QString>(read).isEmpty());
    }

    void missingFileGivesAnError()
    {
        auto read = qv::LottieDocument::fromFile(QStringLiteral("/nonexistent/sticker.tgs"));
        QVERIFY(std::holds_alternative<QString>(read));
    }

    // Random damage to a real sticker, compressed and plain: every outcome is a document or an
    // error text.
    void damagedStickersNeverCrash()
    {
        const QByteArray json = readData(QStringLiteral("volubio/sliding_box.json"));
        const QByteArray tgs = readData(QStringLiteral("volubio/sliding_box.tgs"));
        // The fixed seed repeats the same damage on every run, so a failing round can be found
        // again.
        QRandomGenerator random(20261215);
        int errors = 0;
        for (int round = 0; round < 300; ++round) {
            // Odd rounds damage the plain JSON and even ones the gzip file, 150 of each.
            QByteArray damaged = (round % 2) ? json : tgs;
            // bounded(4) gives 0 to 3, so a round makes one to four edits. An edit may write the
            // value already there, so a single round need not end in an error.
            const int edits = 1 + int(random.bounded(4));
            for (int e = 0; e < edits; ++e) {
                const int at = int(random.bounded(damaged.size()));
                damaged[at] = char(random.bounded(256));
            }
            auto read = qv::LottieDocument::fromData(damaged);
            // A document that was accepted is drawn as well, with a frame from 0 to 39, so also
            // past the 30 frames of the undamaged file.
            if (auto *document = std::get_if<qv::LottieDocument>(&read))
                (void)document->render(int(random.bounded(40)), QSize(64, 64));
            else
                ++errors;
        }
        // Shows that the damage reached the reader at all; without it, 300 accepted files would
        // pass too.
        QVERIFY(errors > 0);
    }

    void stickerItemShowsErrorTile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("failed");
        QTest::newRow("sticker") << qv::test::dataFile(QStringLiteral("volubio/sliding_box.tgs")) << false;
        QTest::newRow("picture, not a sticker")
            << qv::test::dataFile(QStringLiteral("volubio/green_8x6.png")) << true;
        QTest::newRow("missing") << QStringLiteral("/nonexistent/a.tgs") << true;
    }

    void stickerItemShowsErrorTile()
    {
        QFETCH(QString, path);
        QFETCH(bool, failed);
        // Declared before the component and the object, so it is destroyed after both.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport Telvano.Volubio\nSticker { width: 120; height: 120 }", QUrl());
        std::unique_ptr<QObject> object(component.createWithInitialProperties({ { "path", path } }));
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *tile = object->findChild<QQuickItem *>(QStringLiteral("stickerError"));
        auto *player = object->findChild<QQuickItem *>(QStringLiteral("stickerPlayer"));
        // Both parts must exist in every case, since a failed sticker differs only in what is
        // visible and in a frame count of 0.
        QVERIFY(tile && player);
        QCOMPARE(tile->isVisible(), failed);
        QCOMPARE(player->property("frameCount").toInt(), failed ? 0 : 30);
    }
};

QTEST_MAIN(TestVolubioStickers)
#include "tst_volubio_stickers.moc"
