// Network pictures through the disk-cached image provider, as the chat's QML asks for them.
#include "support/backend_test_servers.h"
#include "support/static_http_server.h"
#include "support/test_support.h"
#include "volubio/images/chat_images.h"
#include "volubio/images/network_image_provider.h"

#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using qv::test::BackendRawServer;
using qv::test::StaticHttpServer;
using namespace std::chrono_literals;

namespace {

// Connect and idle time-outs far off: only the deadline can end a download.
constexpr qv::ReplyLimits kShortDeadline { 30s, 30s, 1500ms, qv::NetworkImageProvider::maxBytes };

} // namespace

// The tests share one local server and one temporary cache folder, both set up in initTestCase, so
// a picture fetched by one test can already be on disk for a later one.
class TestVolubioImages : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cache;
    StaticHttpServer m_server;
    // The bytes of the sample picture, read once; the truncated and oversized routes are made from
    // them too.
    QByteArray m_png;

    // A successful fetch leaves the error empty, and a failed one leaves the image null.
    struct Result
    {
        QImage image;
        QString error;
    };

    // Asks the provider the way the QML engine would: the address is encoded into an id, the
    // response is awaited through its finished signal, and only then are the error and the picture
    // read. An invalid size, the default, asks for no scaling.
    Result fetch(qv::NetworkImageProvider &provider, const QString &address, QSize size = {})
    {
        const QString id = QString::fromLatin1(qv::NetworkImageProvider::encodeId(address));
        // Here no engine takes over the response, so the test owns it and deletes it on return.
        std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, size));
        // The spy can only see a signal sent after this point, so the provider has to emit
        // finished after requestImageResponse has returned, even for an address it refuses at
        // once.
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        if (!finished.wait(10'000))
            return { {}, QStringLiteral("no answer in 10 s") };
        Result result;
        result.error = response->errorString();
        // The caller owns the factory. It is null when there is no picture, and the result's image
        // then stays null.
        if (std::unique_ptr<QQuickTextureFactory> factory { response->textureFactory() })
            result.image = factory->image();
        return result;
    }

    // The claimed length is separate from the body, which lets a small body be announced as a huge
    // one. Extra headers are passed as whole lines, each with its own line end.
    static StaticHttpServer::Route route(
        QByteArray body, QByteArray type, int status = 200, qint64 claimed = -1, QByteArray headers = {})
    {
        StaticHttpServer::Route r;
        r.body = std::move(body);
        r.contentType = std::move(type);
        r.status = status;
        r.claimedLength = claimed;
        r.extraHeaders = std::move(headers);
        return r;
    }

    // Subfolders are searched too, so the count does not depend on how the cache arranges its
    // files.
    int cachedFiles() const
    {
        int count = 0;
        QDirIterator it(m_cache.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // hasNext does not advance the iterator; without this call the loop would not end.
            it.next();
            ++count;
        }
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_cache.isValid());
        QFile png(qv::test::dataFile(QStringLiteral("volubio/green_8x6.png")));
        QVERIFY(png.open(QIODevice::ReadOnly));
        m_png = png.readAll();
        QVERIFY(m_server.listen());
        // The hour of max-age keeps the stored copy fresh, which lets a later fetch be answered
        // from disk without asking the server again.
        m_server.setRoute(QStringLiteral("/pic.png"),
            route(m_png, "image/png", 200, -1, "Cache-Control: max-age=3600\r\n"));
        // The query is part of the route's key and stays percent-encoded, so only a request with
        // exactly this spelling matches.
        m_server.setRoute(QStringLiteral("/pic.png?size=2&name=a%20b"), route(m_png, "image/png"));
        m_server.setRoute(QStringLiteral("/page.html"), route("<html>not a picture</html>", "text/html"));
        // The PNG signature and header chunk take 8 + 25 = 33 bytes, so 40 bytes still look like a
        // PNG but hold no complete picture data.
        m_server.setRoute(QStringLiteral("/truncated.png"), route(m_png.left(40), "image/png"));
        m_server.setRoute(QStringLiteral("/gone.png"), route("", "text/plain", 404));
        // Only the announced length exceeds the limit, by one byte, so the case needs no large
        // body.
        m_server.setRoute(QStringLiteral("/huge.png"),
            route(m_png, "image/png", 200, qv::NetworkImageProvider::maxBytes + 1));
        // ChatPicture gets its pictures by way of ChatImages, so this sends its downloads to the
        // temporary folder as well.
        qv::ChatImages::setCacheDirectory(m_cache.path());
    }

    void pictureArrivesAndIsKeptOnDisk()
    {
        qv::NetworkImageProvider provider(m_cache.path());
        const Result first = fetch(provider, m_server.url(QStringLiteral("/pic.png")));
        QCOMPARE(first.error, QString());
        QCOMPARE(first.image.size(), QSize(8, 6));
        // Checking a pixel as well as the size shows that the content was decoded, not just the
        // header.
        QCOMPARE(first.image.pixelColor(3, 3), QColor(0x4b, 0xae, 0x50));
        QCOMPARE(m_server.requestCount(QStringLiteral("/pic.png")), 1);
        QVERIFY(cachedFiles() > 0);

        // A second provider over the same folder (a later run of the app) reads the disk cache.
        qv::NetworkImageProvider again(m_cache.path());
        const Result second = fetch(again, m_server.url(QStringLiteral("/pic.png")));
        QCOMPARE(second.image.size(), QSize(8, 6));
        // The count is still 1, so the second provider, which shares nothing with the first but
        // the folder, sent no request.
        QCOMPARE(m_server.requestCount(QStringLiteral("/pic.png")), 1);
    }

    void addressWithQueryKeepsItsEncoding()
    {
        qv::NetworkImageProvider provider(m_cache.path());
        const Result result = fetch(provider, m_server.url(QStringLiteral("/pic.png?size=2&name=a%20b")));
        QCOMPARE(result.error, QString());
        // If %20 were decoded or encoded a second time, the request would go to another path and
        // this count would be 0.
        QCOMPARE(m_server.requestCount(QStringLiteral("/pic.png?size=2&name=a%20b")), 1);
    }

    void badAnswersGiveAnErrorText_data()
    {
        QTest::addColumn<QString>("address");
        // The server's port is known here because initTestCase runs before the data functions.
        QTest::newRow("html page") << m_server.url(QStringLiteral("/page.html"));
        QTest::newRow("truncated png") << m_server.url(QStringLiteral("/truncated.png"));
        QTest::newRow("404") << m_server.url(QStringLiteral("/gone.png"));
        QTest::newRow("larger than the limit") << m_server.url(QStringLiteral("/huge.png"));
        // This case expects nothing to listen on port 1, so the connection fails before there is
        // any HTTP answer.
        QTest::newRow("refused port") << QStringLiteral("http://127.0.0.1:1/x.png");
        // From here on the addresses name no web server at all, and they still have to end in an
        // error text instead of leaving the response unfinished.
        QTest::newRow("file scheme") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("not an address") << QStringLiteral("http://");
        QTest::newRow("empty") << QString();
    }

    void badAnswersGiveAnErrorText()
    {
        QFETCH(QString, address);
        qv::NetworkImageProvider provider(m_cache.path());
        const Result result = fetch(provider, address);
        QVERIFY2(!result.error.isEmpty(), qPrintable(address));
        QVERIFY(result.image.isNull());
    }

    // A server that accepts the connection and then never answers, or answers a byte at a
    // time (which no idle time-out ends), ends the download by its deadline with the error.
    void aPictureNotWholeByItsDeadlineFails_data()
    {
        // The mode is passed as an int and cast back in the test, which spares registering the
        // enum as a meta type.
        QTest::addColumn<int>("mode");
        QTest::newRow("accepts and never answers") << int(BackendRawServer::Mode::silent);
        QTest::newRow("a byte every 100 ms") << int(BackendRawServer::Mode::trickle);
    }

    void aPictureNotWholeByItsDeadlineFails()
    {
        QFETCH(int, mode);
        // Each data row gets a new server, so the connection count below belongs to that row
        // alone.
        BackendRawServer server { BackendRawServer::Mode(mode) };
        QVERIFY(server.isListening());
        // The deadline is 1.5 s and the other time-outs are 30 s, so within the 10 s that fetch
        // waits only the deadline can fire.
        qv::NetworkImageProvider provider(m_cache.path(), kShortDeadline);
        const QString address = QStringLiteral("http://127.0.0.1:%1/slow.png").arg(server.port());
        const Result result = fetch(provider, address);
        // Only the beginning is compared, since the response's error may go on with details; the
        // text shown to the user is compared whole further down.
        QVERIFY2(result.error.startsWith(QStringLiteral("The picture did not arrive in time")),
            qPrintable(result.error));
        QVERIFY(result.image.isNull());
        // One connection shows that a download that ran out of time is not tried again on its own.
        QCOMPARE(server.connections(), 1);
        // The reason is kept by address and read through a static call, so it can still be asked
        // for after the response is gone. ChatImages turns it into the text for the user.
        QCOMPARE(qv::NetworkImageProvider::lastFailure(address), qv::NetworkImageProvider::Failure::tooSlow);
        QCOMPARE(
            qv::ChatImages::failureTextFor(address), QStringLiteral("The picture did not arrive in time"));
    }

    void sourceByAddressKind_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("source");
        // The encoded id contains none of the slashes, percent signs or question marks of the
        // address, so it passes through the image URL as a single piece and cannot be split or
        // decoded on the way.
        QTest::newRow("web") << "https://x.test/a%20b.png?s=1"
                             << "image://netimage/aHR0cHM6Ly94LnRlc3QvYSUyMGIucG5nP3M9MQ";
        QTest::newRow("asset") << "assets/images/chat/chat.svg"
                               << "qrc:/assets/images/chat/chat.svg";
        // The local path already begins with a slash, which is why the result has three after
        // "file:".
        QTest::newRow("local") << "/tmp/media/1/p.png"
                               << "file:///tmp/media/1/p.png";
        QTest::newRow("empty") << ""
                               << "";
    }

    void sourceByAddressKind()
    {
        QFETCH(QString, address);
        QFETCH(QString, source);
        QCOMPARE(qv::ChatImages::sourceFor(address).toString(), source);
    }

    void renderImageByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("render");
        QTest::newRow("png") << "a.png" << true;
        // The extension is compared without regard to case.
        QTest::newRow("upper SVG") << "LOGO.SVG" << false;
        QTest::newRow("tiff") << "scan.tiff" << false;
        QTest::newRow("ico") << "favicon.ico" << false;
        QTest::newRow("psd") << "layers.psd" << false;
        // A name without a dot is taken as the extension itself, so a bare "GIF" counts as a
        // picture that can be rendered.
        QTest::newRow("gif") << "GIF" << true;
    }

    void renderImageByName()
    {
        QFETCH(QString, name);
        QFETCH(bool, render);
        QCOMPARE(qv::ChatImages::isRenderImageName(name), render);
    }

    // The QML picture installs the provider through its singleton and shows the answer or
    // the broken-picture tile.
    void qmlPictureShowsPictureOrErrorTile_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("failed");
        QTest::newRow("picture") << m_server.url(QStringLiteral("/pic.png")) << false;
        QTest::newRow("html") << m_server.url(QStringLiteral("/page.html")) << true;
        QTest::newRow("local file") << qv::test::dataFile(QStringLiteral("volubio/green_8x6.png")) << false;
        QTest::newRow("missing local file") << QStringLiteral("/nonexistent/x.png") << true;
    }

    void qmlPictureShowsPictureOrErrorTile()
    {
        QFETCH(QString, address);
        QFETCH(bool, failed);
        // A new engine for each row starts without an image provider, so finding "netimage"
        // further down shows that creating the picture installed it.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport Telvano.Volubio\nChatPicture { width: 80; height: 60 }", QUrl());
        // The address is set during creation, so the picture's first load already uses it.
        std::unique_ptr<QObject> object(component.createWithInitialProperties({ { "address", address } }));
        QVERIFY2(object, qPrintable(component.errorString()));
        QVERIFY(engine.imageProvider(QStringLiteral("netimage")));
        // Loading goes on in the background, so the status is polled until it reaches one of its
        // two final values.
        QTRY_VERIFY_WITH_TIMEOUT(
            object->property("status").toInt() == 1 || object->property("status").toInt() == 3,
            10'000); // Image.Ready or Image.Error
        QCOMPARE(object->property("failed").toBool(), failed);
        auto *placeholder = object->findChild<QQuickItem *>(QStringLiteral("picturePlaceholder"));
        QVERIFY(placeholder);
        // The placeholder has to be hidden on success as well as shown on failure, so both
        // outcomes are compared with the same flag.
        QCOMPARE(placeholder->isVisible(), failed);
    }

    // In the chat: the picture whose server never answers shows the broken-picture tile, and
    // the tile says that the picture did not arrive in time; another failure says only that
    // it cannot be shown.
    void theTileSaysWhyThePictureIsMissing_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("text");
        QTest::newRow("server never answers") << true << "The picture did not arrive in time";
        QTest::newRow("not a picture") << false << "The picture cannot be shown";
    }

    void theTileSaysWhyThePictureIsMissing()
    {
        QFETCH(bool, silent);
        QFETCH(QString, text);
        BackendRawServer server { BackendRawServer::Mode::silent };
        QVERIFY(server.isListening());
        const QString address = silent ? QStringLiteral("http://127.0.0.1:%1/never.png").arg(server.port())
                                       : m_server.url(QStringLiteral("/page.html"));
        // The limits are shared by the whole process and must be in place before the component is
        // created, since creation starts the download.
        qv::ChatImages::setDownloadLimits(kShortDeadline);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport Telvano.Volubio\nChatPicture { width: 200; height: 150 }", QUrl());
        std::unique_ptr<QObject> object(component.createWithInitialProperties({ { "address", address } }));
        // The defaults are restored before the first check that can fail, because a failing check
        // leaves the function at once and later tests would keep the short deadline. The test
        // relies on the running download having taken the short limits already.
        qv::ChatImages::setDownloadLimits(qv::NetworkImageProvider::defaultLimits);
        QVERIFY2(object, qPrintable(component.errorString()));
        // 10 s leaves ample room for the 1.5 s deadline to pass and the tile to change.
        QTRY_VERIFY_WITH_TIMEOUT(object->property("failed").toBool(), 10'000);
        auto *failure = object->findChild<QQuickItem *>(QStringLiteral("pictureFailure"));
        QVERIFY(failure);
        QVERIFY(failure->isVisible());
        QCOMPARE(failure->property("text").toString(), text);
    }
};

// The generated main runs initTestCase first and then the tests in the order of their declaration.
QTEST_MAIN(TestVolubioImages)
#include "tst_volubio_images.moc"
