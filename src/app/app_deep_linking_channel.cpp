#include "app/app_deep_linking_channel.h"

#include "app/app_logs.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

#include <unistd.h>

namespace qv {

namespace {

const QStringList linkSchemes
    = { QStringLiteral("tel"), QStringLiteral("callto"), QStringLiteral("qvtel"), QStringLiteral("qvmsg"),
          QStringLiteral("qvspy"), QStringLiteral("qvdialog"), QStringLiteral("quorvanta-oauth") };

} // namespace

AppDeepLinkingChannel::AppDeepLinkingChannel(QString socketName, QObject *parent)
    : QObject(parent)
    , m_socketName(std::move(socketName))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.setMaxPendingConnections(8);
    connect(&m_server, &QLocalServer::newConnection, this, [this] { onNewConnection(); });
}

AppDeepLinkingChannel::~AppDeepLinkingChannel() = default;

QString AppDeepLinkingChannel::defaultSocketName()
{
    // XDG_RUNTIME_DIR belongs to the user alone; elsewhere the name carries the user id.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("quorvanta-telvano-%1.links").arg(::getuid()));
}

QStringList AppDeepLinkingChannel::linksFromArguments(const QStringList &arguments)
{
    QStringList links;
    for (const QString &argument : arguments.mid(1)) {
        const int colon = argument.indexOf(u':');
        if (colon <= 0)
            continue;
        if (linkSchemes.contains(argument.left(colon).toLower()))
            links << argument;
    }
    return links;
}

bool AppDeepLinkingChannel::handOverToRunningInstance(const QStringList &arguments)
{
    const QStringList links = linksFromArguments(arguments);
    return !links.isEmpty() && handOver(defaultSocketName(), links, 1000);
}

bool AppDeepLinkingChannel::handOver(const QString &socketName, const QStringList &links, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    for (const QString &link : links) {
        QByteArray line = link.toUtf8();
        line.replace('\n', ' ');
        line.replace('\r', ' ');
        socket.write(line.left(maxLinkLength) + '\n');
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            break;
    }
    const bool sent = socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(int(qMax<qint64>(0, deadline.remainingTime())));
    return sent;
}

bool AppDeepLinkingChannel::listen()
{
    if (m_server.isListening())
        return true;
    // Another instance answering there owns the stream (listening would replace its socket).
    {
        QLocalSocket probe;
        probe.connectToServer(m_socketName);
        if (probe.waitForConnected(500))
            return false;
    }
    if (m_server.listen(m_socketName))
        return true;
    // A socket left behind by a crashed instance: nobody answered, so take it over.
    if (m_server.serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(m_socketName);
        if (m_server.listen(m_socketName))
            return true;
    }
    log.w(this, QStringLiteral("listen: ") + m_server.errorString());
    return false;
}

QStringList AppDeepLinkingChannel::takeInitialLinks()
{
    QStringList links;
    links.swap(m_initial);
    return links;
}

void AppDeepLinkingChannel::onNewConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(maxLinkLength + 1).trimmed();
                if (!line.isEmpty())
                    Q_EMIT linkReceived(QUrl(QString::fromUtf8(line)));
            }
            if (socket->bytesAvailable() > maxLinkLength)
                socket->abort();
        });
    }
}

} // namespace qv
