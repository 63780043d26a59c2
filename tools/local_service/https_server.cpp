/*
 * Accepts TLS connections, cuts their byte stream into HTTP requests and writes back what the
 * service answers. The first complete head on a connection decides its fate: a WebSocket upgrade
 * is handed to the WebSocket server with its bytes put back, anything else stays a plain HTTP
 * connection. Per-connection state lives in two socket properties, "ls_decided" and "ls_buffer".
 * Upgraded sockets are also remembered so that the finished WebSocket can be paired with its
 * transport again.
 */
#include "https_server.h"

#include "body_stream.h"
#include "service.h"

#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

namespace ls {

namespace {

// Limits how much may pile up without the blank line that ends a head; the check does not apply
// once that line is found.
constexpr qsizetype kMaxHead = qsizetype(64) * 1024;
constexpr qsizetype kMaxBody = qsizetype(16) * 1024 * 1024;

// Check `bad` before `complete`: a malformed request line or an out-of-range length sets both.
struct Head
{
    bool complete = false;
    bool bad = false;
    qsizetype headLength = 0;
    HttpRequest request;
    qsizetype contentLength = 0;
};

Head parseHead(const QByteArray &buffer)
{
    Head head;
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        head.bad = buffer.size() > kMaxHead;
        return head;
    }
    head.complete = true;
    // The four bytes of the blank-line marker count as head, so the body starts exactly at
    // headLength.
    head.headLength = end + 4;
    // Splitting at the line feed leaves a carriage return on each line, which the trimming below
    // removes.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() < 3) {
        head.bad = true;
        return head;
    }
    head.request.method = requestLine[0];
    const QUrl target(QString::fromLatin1(requestLine[1]));
    head.request.path = target.path();
    head.request.query = QUrlQuery(target);
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QByteArray line = lines[n].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        // Names are stored in lower case because HttpRequest::header() looks them up that way. A
        // repeated header replaces the earlier value.
        head.request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // A missing or unparsable length becomes 0, so the request counts as having no body.
    head.contentLength = head.request.header("content-length").toLongLong();
    head.bad = head.contentLength < 0 || head.contentLength > kMaxBody;
    return head;
}

// Called once the last byte is queued. The connection closes only when the body's end is marked by
// closing or the plan asks for a close after the cut; otherwise it stays open for further
// requests. disconnectFromHost() still sends pending data first, which abort() would throw away.
void endDelivery(QTcpSocket *socket, const Delivery &delivery)
{
    if (delivery.unannounced || (delivery.stopAfterBytes >= 0 && delivery.closeAfterStop))
        socket->disconnectFromHost();
}

// A stream takes precedence: with one set, both `body` and `delivery` are ignored. Otherwise the
// announced length and the bytes sent are chosen separately, so a 10-byte body announced as 100
// leaves the client waiting for 90 more.
void writeResponse(QTcpSocket *socket, const HttpResponse &response)
{
    const Delivery &delivery = response.delivery;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + reasonPhrase(response.status).toLatin1() + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.stream) {
        // Large, slow or cut-off bodies made piece by piece.
        if (response.stream->unannounced) {
            head += "Connection: close\r\n\r\n";
        } else {
            head += "Content-Length: " + QByteArray::number(response.stream->length) + "\r\n";
            head += "Connection: keep-alive\r\n\r\n";
        }
        socket->write(head);
        BodyPump::start(socket, response.stream);
        return;
    }
    if (delivery.unannounced) {
        head += "Connection: close\r\n\r\n";
    } else {
        // The full body size is announced even when stopAfterBytes cuts the body below, which is
        // what makes the answer look truncated to the client.
        const qint64 length = delivery.announcedLength >= 0 ? delivery.announcedLength : response.body.size();
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += "Connection: keep-alive\r\n\r\n";
    }
    const QByteArray body
        = delivery.stopAfterBytes >= 0 ? response.body.left(delivery.stopAfterBytes) : response.body;
    if (delivery.chunkBytes <= 0) {
        socket->write(head + body);
        endDelivery(socket, delivery);
        return;
    }
    socket->write(head);
    auto rest = std::make_shared<QByteArray>(body);
    // The socket is the timer's parent and the connection's context, so a client that leaves
    // midway ends the sending too.
    auto *timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, rest, delivery] {
        // Ten bytes with chunkBytes 4 go out as 4, 4 and 2 on three ticks, the first one a full
        // delay after the head. An empty body takes one tick that writes nothing and then ends the
        // delivery.
        socket->write(rest->left(delivery.chunkBytes));
        rest->remove(0, delivery.chunkBytes);
        if (rest->isEmpty()) {
            timer->stop();
            timer->deleteLater();
            endDelivery(socket, delivery);
        }
    });
    timer->start(delivery.chunkDelayMs);
}

} // namespace

// The WebSocket server never listens itself; it only receives sockets through handleConnection().
// It runs in non-secure mode because QSslServer has already done the TLS part on those sockets.
HttpsServer::HttpsServer(Service &service, const QSslConfiguration &tls, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_server(new QSslServer(this))
    , m_webSockets(
          new QWebSocketServer(QStringLiteral("local_service"), QWebSocketServer::NonSecureMode, this))
{
    m_server->setSslConfiguration(tls);
    m_server->setHandshakeTimeout(10000);
    // This signal, unlike newConnection, is tied to the socket having entered the pending queue,
    // which onConnection() reads from.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &HttpsServer::onConnection);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &HttpsServer::onWebSocket);
}

quint16 HttpsServer::listen(quint16 port)
{
    if (!m_server->listen(QHostAddress::LocalHost, port))
        return 0;
    return m_server->serverPort();
}

void HttpsServer::onConnection()
{
    while (m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // Bytes that arrived before readyRead was connected would not raise the signal again, so
        // they are handled now.
        if (socket->bytesAvailable() > 0)
            onReadable(socket);
    }
}

// Runs on each arrival of data and may find part of a request, one request or several in a row.
// Unfinished bytes are kept in "ls_buffer" and parsed again from the start of the head next time.
void HttpsServer::onReadable(QTcpSocket *socket)
{
    // Until the first request head is complete the bytes are read inside a transaction,
    // so that a WebSocket upgrade can be handed on with its handshake still unread.
    const bool deciding = !socket->property("ls_decided").toBool();
    if (deciding && !socket->isTransactionStarted())
        socket->startTransaction();
    QByteArray buffer = socket->property("ls_buffer").toByteArray();
    buffer += socket->readAll();
    for (int round = 0; round < 64; ++round) {
        const Head head = parseHead(buffer);
        if (head.bad) {
            socket->abort();
            return;
        }
        if (!head.complete)
            break;
        // Only the first head on a connection is tested for an upgrade; later requests are always
        // treated as plain HTTP.
        if (!socket->property("ls_decided").toBool()) {
            socket->setProperty("ls_decided", true);
            if (head.request.header("upgrade").toLower() == "websocket") {
                // Puts every byte read so far back into the socket, since the WebSocket server
                // must read the handshake itself.
                socket->rollbackTransaction();
                // From here on this class must not read the socket, or it would take WebSocket
                // frames for requests. The deleteLater link goes as well, because the WebSocket
                // side now manages the socket's lifetime.
                socket->disconnect(this);
                QObject::disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                m_handedOff.append(socket);
                m_webSockets->handleConnection(socket);
                // The handshake bytes have already arrived and may cause no new readyRead, so one
                // is raised by hand. It is queued to run after this call returns, and the guard
                // covers a socket deleted in between.
                if (socket->bytesAvailable() > 0) {
                    QPointer<QTcpSocket> guard(socket);
                    QMetaObject::invokeMethod(
                        this,
                        [guard] {
                            if (guard && guard->bytesAvailable() > 0)
                                Q_EMIT guard->readyRead();
                        },
                        Qt::QueuedConnection);
                }
                return;
            }
            // Plain HTTP: the bytes now live in `buffer`, so the socket need not keep them for a
            // rollback.
            socket->commitTransaction();
        }
        // With a 120-byte head and a Content-Length of 50, nothing is handled until 170 bytes are
        // there.
        if (buffer.size() < head.headLength + head.contentLength)
            break;
        HttpRequest request = head.request;
        request.body = buffer.mid(head.headLength, head.contentLength);
        request.peerPort = socket->peerPort();
        // What remains is the start of the next request, which the next round parses.
        buffer.remove(0, head.headLength + head.contentLength);
        const HttpResponse response = m_service.handle(request);
        if (response.drop) {
            socket->abort();
            return;
        }
        if (response.delayMs > 0) {
            QPointer<QTcpSocket> guard(socket);
            // The answer is copied into the callback because the local one is gone when the timer
            // fires; the socket as context cancels it if the connection ends first.
            QTimer::singleShot(response.delayMs, socket, [guard, response] {
                if (guard)
                    writeResponse(guard, response);
            });
        } else {
            writeResponse(socket, response);
        }
    }
    // Reached only while the connection remains plain HTTP; the early returns have aborted the
    // socket or handed it off.
    socket->setProperty("ls_buffer", buffer);
}

void HttpsServer::onWebSocket()
{
    while (m_webSockets->hasPendingConnections()) {
        QWebSocket *socket = m_webSockets->nextPendingConnection();
        const QString path = socket->requestUrl().path();
        ChannelConnection connection;
        if (path.startsWith(QStringLiteral("/ws/notify"))) {
            connection.channel = QStringLiteral("notify");
            // Everything after the 10 characters of "/ws/notify" is the id, a leading slash
            // included: "/ws/notify42" gives "42".
            connection.id = path.mid(10);
        } else if (path.startsWith(QStringLiteral("/ws/chat"))) {
            connection.channel = QStringLiteral("chat");
            connection.id = path.mid(8);
        } else {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown channel"));
            socket->deleteLater();
            continue;
        }
        connection.socket = socket;
        Json headers = Json::object();
        const QNetworkRequest request = socket->request();
        for (const auto &name : request.rawHeaderList())
            headers[name.toLower().toStdString()] = request.rawHeader(name).toStdString();
        connection.handshakeHeaders = headers;
        // Entries whose socket has been deleted turn null, and are dropped here so the list does
        // not grow.
        m_handedOff.removeAll(nullptr);
        for (const auto &transport : std::as_const(m_handedOff)) {
            // The peer port identifies the connection, as all clients connect over the loopback
            // address. It finds the TCP socket beneath this WebSocket.
            if (transport && transport->peerPort() == socket->peerPort())
                connection.transport = transport;
        }
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        m_service.addChannel(std::move(connection));
    }
}

} // namespace ls
