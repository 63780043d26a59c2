// The WebSocket event channels against the local service over real sockets.
#include "api/api_endpoints.h"
#include "data_providers/events_data_providers/base_events_data_provider.h"
#include "data_providers/events_data_providers/events_web_socket_channel.h"
#include "support/local_service_fixture.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <list>

using namespace qv;

namespace {

/// A relay to a server on 127.0.0.1 that hands the server's bytes on at a fixed slow rate,
/// as a slow link does: the answer to a ping queues behind a long message.
class SlowLink
{
public:
    // A tick comes every 50 ms, so 20 make a second: 512 * 1024 bytes a second becomes 26214 bytes
    // a tick, the fraction cut off.
    SlowLink(quint16 serverPort, qint64 bytesPerSecond)
        : m_serverPort(serverPort)
        , m_bytesPerTick(bytesPerSecond / 20)
    {
        QObject::connect(&m_listener, &QTcpServer::newConnection, [this] { accept(); });
        m_tick.setInterval(50);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { pass(); });
        m_tick.start();
    }

    // The accepted sockets are the listener's children, so they would outlive the routes their
    // handlers read: each goes first (its server socket with it).
    ~SlowLink()
    {
        for (Route &route : m_routes)
            delete route.client;
    }
    // The handlers hold this object's address, so a copy would leave them working on the original.
    SlowLink(const SlowLink &) = delete;
    SlowLink &operator=(const SlowLink &) = delete;

    bool listen() { return m_listener.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_listener.serverPort(); }

private:
    struct Route
    {
        // Child of the listener until the destructor deletes it. It owns the server socket in
        // turn.
        QTcpSocket *client = nullptr;
        QTcpSocket *server = nullptr;
        // Holds what the client sends before the server socket is connected, and is emptied once
        // it is.
        QByteArray toServer;
        // Filled as fast as the server sends and drained only by pass(), so a backlog builds up
        // here and later bytes wait their turn.
        QByteArray toClient;
    };

    void accept()
    {
        // One newConnection signal may stand for several waiting clients, so the queue is emptied
        // each time.
        while (QTcpSocket *client = m_listener.nextPendingConnection()) {
            Route &route = m_routes.emplace_back();
            route.client = client;
            route.server = new QTcpSocket(client);
            // The handlers keep this pointer for the life of the sockets, which is why a route
            // must stay at its address and is not erased on disconnect.
            Route *at = &route;
            // Towards the server nothing is slowed: bytes go on at once, or are collected until
            // the connection stands. The exchange empties the buffer as it is written, so no byte
            // goes twice.
            QObject::connect(client, &QTcpSocket::readyRead, [at] {
                at->toServer += at->client->readAll();
                if (at->server->state() == QAbstractSocket::ConnectedState)
                    at->server->write(std::exchange(at->toServer, {}));
            });
            QObject::connect(at->server, &QTcpSocket::connected,
                [at] { at->server->write(std::exchange(at->toServer, {})); });
            // Nothing is written to the client here; forwarding directly would bypass the rate.
            QObject::connect(
                at->server, &QTcpSocket::readyRead, [at] { at->toClient += at->server->readAll(); });
            // Passes the client's end on to the server, which would otherwise keep a channel open
            // with nobody behind it.
            QObject::connect(client, &QTcpSocket::disconnected, [at] { at->server->abort(); });
            at->server->connectToHost(QHostAddress::LocalHost, m_serverPort);
        }
    }

    void pass()
    {
        for (Route &route : m_routes) {
            // Routes of departed clients stay in the list, so the state is checked before writing.
            if (route.toClient.isEmpty() || route.client->state() != QAbstractSocket::ConnectedState)
                continue;
            // When less than one tick's worth is left, left() returns all of it and remove()
            // clears the buffer.
            route.client->write(route.toClient.left(m_bytesPerTick));
            route.toClient.remove(0, m_bytesPerTick);
        }
    }

    QTcpServer m_listener;
    quint16 m_serverPort;
    qint64 m_bytesPerTick;
    QTimer m_tick;
    // A list keeps its elements in place as it grows. A vector could move them and leave the
    // handlers' pointers dangling.
    std::list<Route> m_routes;
};

} // namespace

// Each test drives a channel against one shared service. Slots run in the order they are declared,
// with init() before each, and runTask() carries a coroutine to its end before the next step.
class TestChannels : public QObject
{
    Q_OBJECT

private:
    test::LocalServiceFixture m_service;
    // Collects what the channels from makeChannel() hand on, in order of arrival. Tests that build
    // their own channel may use it too.
    QList<QByteArray> m_frames;

    // The address carries no id yet; setup() supplies it, so each test calls that before
    // connect(). The callback writes to this object, which outlives the channel.
    std::unique_ptr<EventsWebSocketChannel> makeChannel()
    {
        const ApiEndpoints endpoints = ApiEndpoints::current();
        return std::make_unique<EventsWebSocketChannel>(
            endpoints.wssMessageNotify, [this](const QByteArray &frame) { m_frames << frame; });
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip all the tests, with the service's error text as the
    // reason.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.errorText())); }
    void init()
    {
        m_frames.clear();
        QVERIFY(m_service.reset());
        // Waits until channels of the preceding test are gone, so that a later count of 1 can only
        // mean this test's own channel.
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 0));
    }
    void cleanupTestCase() { m_service.stop(); }

    void connectBeforeSetupFails()
    {
        auto channel = makeChannel();
        try {
            test::runTask(channel->connect());
            QFAIL("connect without an id must fail");
        } catch (const std::exception &e) {
            // The message is compared word for word, so rewording it in the channel breaks this
            // test.
            QCOMPARE(QString::fromUtf8(e.what()),
                QStringLiteral("EventsWebSocketChannel:connect Setup must be call first to provide id"));
        }
    }

    void connectsWithHeadersAndDeliversFrames()
    {
        auto channel = makeChannel();
        QSignalSpy opened(channel.get(), &EventsWebSocketChannel::opened);
        channel->setup(QStringLiteral("101"));
        test::runTask(channel->connect());
        // True as soon as connect() has finished, even though the opening handshake is still to
        // come.
        QVERIFY(channel->isConnected());
        // wait() returns true only for a signal emitted during the wait. An opened signal sent
        // before connect() returned would make this step fail.
        QVERIFY(opened.wait(10000));
        // The client may see the connection open before the service has listed it, and an event
        // sent too early would find no channel.
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        const Json channels = m_service.channels();
        QCOMPARE(channels[0]["id"].get<std::string>(), "101");
        QCOMPARE(channels[0]["headers"]["content-length"].get<std::string>(), "0");
        QVERIFY(channels[0]["headers"].contains("host"));

        QCOMPARE(
            m_service.sendEvent(QStringLiteral("notify"), Json { { "event", "autoDndNotification" } }), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_frames.size(), 1, 5000);
        QCOMPARE(Json::parse(m_frames[0].toStdString())["event"].get<std::string>(), "autoDndNotification");

        // Already connected: nothing new is opened.
        test::runTask(channel->connect());
        // Gives a mistaken second connection time to show up before the count is checked.
        QTest::qWait(200);
        QCOMPARE(opened.size(), 1);
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        test::runTask(channel->dispose());
    }

    void handshakeCarriesEachHeaderOnce()
    {
        // A bare TCP server records the opening request as it comes over the wire.
        QTcpServer server;
        // Port 0 lets the system pick a free one, read back through serverPort().
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QByteArray handshake;
        QTcpSocket *peer = nullptr;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            peer = server.nextPendingConnection();
            // The request may arrive in several pieces, so they are appended and the test looks
            // for the blank line that ends the headers.
            connect(peer, &QTcpSocket::readyRead, this, [&] { handshake += peer->readAll(); });
        });
        // The server sends no reply, so the handshake stays unfinished; the test therefore does
        // not wait for opened.
        EventsWebSocketChannel channel(QStringLiteral("ws://127.0.0.1:%1/ws/notify").arg(server.serverPort()),
            [](const QByteArray &) {});
        channel.setup(QStringLiteral("101"));
        test::runTask(channel.connect());
        QTRY_VERIFY_WITH_TIMEOUT(handshake.contains("\r\n\r\n"), 10000);
        test::runTask(channel.dispose());

        // The cut falls before the blank line. Splitting at the line feed leaves a carriage return
        // on the lines, which trimmed() takes off below.
        const QList<QByteArray> lines = handshake.left(handshake.indexOf("\r\n\r\n")).split('\n');
        // The id is joined straight to the end of the base address: "/ws/notify" and "101" give
        // "/ws/notify101".
        QCOMPARE(lines.value(0).trimmed(), QByteArray("GET /ws/notify101 HTTP/1.1"));
        // Names are lower-cased because HTTP ignores their case, and values are kept in lists so
        // that a header sent twice shows as a list of two.
        QMap<QByteArray, QList<QByteArray>> headers;
        for (qsizetype n = 1; n < lines.size(); ++n) {
            const qsizetype colon = lines[n].indexOf(':');
            // Rejects both a line without a colon (-1) and one with an empty name (0).
            QVERIFY2(colon > 0, lines[n].constData());
            // Only the first colon separates, so a host value with its port stays whole.
            headers[lines[n].left(colon).trimmed().toLower()] << lines[n].mid(colon + 1).trimmed();
        }
        const QByteArray authority = "127.0.0.1:" + QByteArray::number(server.serverPort());
        QCOMPARE(headers.value("host"), QList<QByteArray> { authority });
        // The size is checked before first() is called, which must not be used on an empty list.
        QCOMPARE(headers.value("upgrade").size(), 1);
        QCOMPARE(headers.value("upgrade").first().toLower(), QByteArray("websocket"));
        QCOMPARE(headers.value("connection").size(), 1);
        QCOMPARE(headers.value("connection").first().toLower(), QByteArray("upgrade"));
        QCOMPARE(headers.value("content-length"), QList<QByteArray> { "0" });
        // Catches repeats among the headers not named above, such as those the WebSocket library
        // adds.
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            QVERIFY2(it.value().size() == 1, it.key().constData());
    }

    void oversizedMessageClosesTheConnection()
    {
        auto channel = makeChannel();
        QSignalSpy opened(channel.get(), &EventsWebSocketChannel::opened);
        channel->setup(QStringLiteral("101"));
        test::runTask(channel->connect());
        QVERIFY(opened.wait(10000));
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));

        // One byte beyond the limit: never handed on; the connection is dropped and reopened.
        const std::string prefix = "{\"event\":\"autoDndNotification\",\"text\":\"";
        // The prefix has 39 bytes and the ending 2, so with limit - 40 filler bytes the sum is 39
        // + limit - 40 + 2 = limit + 1.
        const std::string big = prefix
            + std::string(std::size_t(EventsWebSocketChannel::maxMessageSize) - prefix.size() - 1, 'x')
            + "\"}";
        QCOMPARE(big.size(), std::size_t(EventsWebSocketChannel::maxMessageSize) + 1);
        QCOMPARE(m_service.sendEvent(QStringLiteral("notify"), Json(big)), 1);
        // Four megabytes take a while through a sanitised build.
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 2, 60000);
        // Checked after the reopening, so a late delivery of the long message would have had time
        // to appear.
        QVERIFY(m_frames.isEmpty());

        // Exactly at the limit, on the new connection: delivered.
        std::string atLimit = big;
        // Removing a single filler character right after the prefix brings the text to the limit
        // and leaves it valid JSON.
        atLimit.erase(prefix.size(), 1);
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        QCOMPARE(m_service.sendEvent(QStringLiteral("notify"), Json(atLimit)), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_frames.size(), 1, 60000);
        QCOMPARE(m_frames[0].size(), qsizetype(EventsWebSocketChannel::maxMessageSize));
        // Still two openings: a message of just the permitted size must not cost the connection.
        QCOMPARE(opened.size(), 2);
        test::runTask(channel->dispose());
    }

    // A long message on a slow link: the server's answers to the pings sent meanwhile queue
    // behind it. Bytes still coming keep the connection, and the message is delivered.
    void aMessageStillArrivingKeepsTheConnection()
    {
        QUrl service(ApiEndpoints::current().wssMessageNotify);
        // Declared before the channel, so the channel is destroyed first and the relay outlasts
        // it.
        SlowLink link(quint16(service.port()), 512 * 1024);
        QVERIFY(link.listen());
        // Only the port changes; scheme, host and path stay those of the service.
        service.setPort(link.port());
        EventsWebSocketChannel channel(
            service.toString(), [this](const QByteArray &frame) { m_frames << frame; });
        QSignalSpy opened(&channel, &EventsWebSocketChannel::opened);
        channel.setup(QStringLiteral("101"));
        test::runTask(channel.connect());
        QVERIFY(opened.wait(10000));
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));

        // three megabytes at half a megabyte a second: three ping intervals
        const std::string prefix = "{\"event\":\"autoDndNotification\",\"text\":\"";
        // 3145769 bytes in all, below the size limit. At 26214 bytes a tick that takes at least
        // 121 ticks, about six seconds.
        const std::string longMessage = prefix + std::string(3 * 1024 * 1024, 'x') + "\"}";
        QCOMPARE(m_service.sendEvent(QStringLiteral("notify"), Json(longMessage)), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_frames.size(), 1, 60000);
        QCOMPARE(m_frames[0].size(), qsizetype(longMessage.size()));
        // A second opening would mean that the late ping answers had been taken for a dead
        // connection.
        QCOMPARE(opened.size(), 1);
        test::runTask(channel.dispose());
    }

    void deeplyNestedEventIsDropped()
    {
        BaseEventsDataProvider events;
        int notifications = 0;
        auto listener = std::make_shared<EventsListener>();
        listener->onAutoDndNotification = [&notifications] { ++notifications; };
        events.addListener(listener);
        // Joins the real channel to the real decoder, so the whole way from socket to listener is
        // tested, not just the parser.
        EventsWebSocketChannel channel(ApiEndpoints::current().wssMessageNotify,
            [&events](const QByteArray &frame) { events.onData(frame); });
        QSignalSpy opened(&channel, &EventsWebSocketChannel::opened);
        channel.setup(QStringLiteral("101"));
        test::runTask(channel.connect());
        QVERIFY(opened.wait(10000));
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));

        // 200 KB of lists nested 100,000 deep, then a plain event on the same connection.
        constexpr std::size_t depth = 100000;
        // The brackets balance, so the text is well-formed JSON and its depth is the only thing
        // unusual about it. Code that recursed once per level could run out of stack here.
        const std::string deep = R"({"event":"autoDndNotification","text":)" + std::string(depth, '[')
            + std::string(depth, ']') + "}";
        QCOMPARE(m_service.sendEvent(QStringLiteral("notify"), Json(deep)), 1);
        QCOMPARE(
            m_service.sendEvent(QStringLiteral("notify"), Json { { "event", "autoDndNotification" } }), 1);
        // Both frames name the same event, so a delivered deep one would bring the count to 2.
        // Reaching 1 shows that the plain one got through behind it.
        QTRY_COMPARE_WITH_TIMEOUT(notifications, 1, 10000);
        QTest::qWait(200);
        QCOMPARE(notifications, 1);
        QCOMPARE(opened.size(), 1);
        test::runTask(channel.dispose());
    }

    void reconnectsWhenTheServerCloses()
    {
        auto channel = makeChannel();
        QSignalSpy opened(channel.get(), &EventsWebSocketChannel::opened);
        channel->setup(QStringLiteral("101"));
        test::runTask(channel->connect());
        QVERIFY(opened.wait(10000));
        QCOMPARE(m_service.dropChannel(QStringLiteral("notify")), 1);
        // The spy counts from the start: the first opening plus the one after the drop.
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 2, 10000);
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        // The id given once to setup() must serve the new connection too.
        QCOMPARE(m_service.channels()[0]["id"].get<std::string>(), "101");
        test::runTask(channel->dispose());
    }

    void reconnectsWhenPingsGoUnanswered()
    {
        auto channel = makeChannel();
        QSignalSpy opened(channel.get(), &EventsWebSocketChannel::opened);
        channel->setup(QStringLiteral("101"));
        test::runTask(channel->connect());
        QVERIFY(opened.wait(10000));
        QCOMPARE(m_service.dropChannel(QStringLiteral("notify"), QStringLiteral("freeze")), 1);
        // Two ping intervals without an answer, then a new connection.
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 2, 15000);
        test::runTask(channel->dispose());
    }

    void disposeStopsReconnecting()
    {
        auto channel = makeChannel();
        QSignalSpy opened(channel.get(), &EventsWebSocketChannel::opened);
        channel->setup(QStringLiteral("101"));
        test::runTask(channel->connect());
        QVERIFY(opened.wait(10000));
        test::runTask(channel->dispose());
        QVERIFY(!channel->isConnected());
        QVERIFY(channel->closedByUser());
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 0));
        // Leaves time for an unwanted reconnect, which would raise the count to 2.
        QTest::qWait(500);
        QCOMPARE(opened.size(), 1);
        test::runTask(channel->dispose()); // a second dispose returns at once

        // Without reset, connect reopens the same address.
        test::runTask(channel->connect());
        // Waits for a fresh signal; the one already in the spy does not satisfy it.
        QVERIFY(opened.wait(10000));
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));

        // With reset the id is gone and connect fails until the next setup.
        test::runTask(channel->dispose(true));
        QVERIFY(!channel->id().has_value());
        // The same failure as before the first setup, so the address from the earlier connection
        // must not be reused.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::runTask(channel->connect()));
    }

    void unreachableServerKeepsTrying()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString base = QStringLiteral("wss://127.0.0.1:%1/ws/notify").arg(closed.serverPort());
        // Listening and closing again yields a port that was just free, where a connection attempt
        // finds no listener.
        closed.close();
        EventsWebSocketChannel channel(base, [](const QByteArray &) {});
        channel.setup(QStringLiteral("101"));
        // The failed attempt must not surface as an exception: connect() ends normally and the
        // state is read afterwards.
        test::runTask(channel.connect());
        QTRY_VERIFY_WITH_TIMEOUT(!channel.isConnected(), 5000);
        // Separates a lost connection, which the channel goes on retrying, from one ended by
        // dispose().
        QVERIFY(!channel.closedByUser());
        test::runTask(channel.dispose());
        QVERIFY(channel.closedByUser());
    }
};

QTEST_MAIN(TestChannels)
#include "tst_event_channels.moc"
