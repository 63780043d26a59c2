#include "app/app_deep_linking_channel.h"

#include "app/app_logs.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qv {

namespace {

const char *const reporter = "AppDeepLinkingChannel";
const QByteArray confirmation = QByteArrayLiteral("ok");

const QStringList linkSchemes
    = { QStringLiteral("tel"), QStringLiteral("callto"), QStringLiteral("qvtel"), QStringLiteral("qvmsg"),
          QStringLiteral("qvspy"), QStringLiteral("qvdialog"), QStringLiteral("quorvanta-oauth") };

// A folder that only this user can enter: a directory (not a link to one) owned by the
// user without access for group or others. With `tighten`, such access is taken away
// instead of refusing the folder.
bool isPrivateFolder(const QString &path, bool tighten)
{
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    { };
    bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    if (ok && (info.st_mode & 077) != 0)
        ok = tighten && ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

// The user of the process at the other end of a connected local socket.
std::optional<uid_t> peerUid(const QLocalSocket &socket)
{
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0)
        return std::nullopt;
    struct ucred credentials
    { };
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
}

bool peerIsThisUser(const QLocalSocket &socket)
{
    const auto uid = peerUid(socket);
    return uid && *uid == ::geteuid();
}

// `path` made (mode 0700) unless it exists, and kept only when it is a private folder of
// this user; `why` says what is wrong otherwise.
bool makePrivateFolder(const QString &path, QString *why)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
        *why = QStringLiteral("cannot make it: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    if (!isPrivateFolder(path, true)) {
        *why = QStringLiteral("it belongs to another user or is not a folder");
        return false;
    }
    return true;
}

// Whether a local socket can be bound at `path` (its name must fit the socket address).
bool fitsSocketAddress(const QString &path)
{
    return size_t(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path);
}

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
    const QString fileName = QStringLiteral("quorvanta-telvano-%1.links").arg(::geteuid());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime, false))
        return QDir(runtime).filePath(fileName);
    // Without a runtime folder: a folder of our own in the temporary folder.
    const QString folder
        = QDir(QDir::tempPath()).filePath(QStringLiteral("quorvanta-telvano-%1").arg(::geteuid()));
    QString why;
    if (makePrivateFolder(folder, &why))
        return QDir(folder).filePath(fileName);
    // Its name can be guessed, so another user may have made it first. A folder in this
    // user's own cache folder cannot be taken that way: the links go through it instead
    // (every launch of this user finds it the same way).
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString own
        = cache.isEmpty() ? QString() : QDir(cache).filePath(QStringLiteral("quorvanta-telvano"));
    QString ownWhy = QStringLiteral("there is no cache folder");
    if (!own.isEmpty() && QDir().mkpath(cache) && makePrivateFolder(own, &ownWhy)) {
        QString socket = QDir(own).filePath(fileName);
        if (fitsSocketAddress(socket)) {
            log.w(reporter,
                QStringLiteral("defaultSocketName: the link folder %1 cannot be used (%2); links are handed "
                               "over through %3 instead")
                    .arg(folder, why, own));
            return socket;
        }
        ownWhy = QStringLiteral("its path is too long for a local socket");
    }
    log.w(reporter,
        QStringLiteral(
            "defaultSocketName: no private folder for the link socket: %1 cannot be used (%2), nor "
            "%3 (%4); links of later launches are not handed over")
            .arg(folder, why, own, ownWhy));
    return {};
}

QStringList AppDeepLinkingChannel::linksFromArguments(const QStringList &arguments)
{
    QStringList links;
    for (const QString &argument : arguments.mid(1)) {
        const qsizetype colon = argument.indexOf(u':');
        if (colon <= 0 || argument.toUtf8().size() > maxLinkLength)
            continue;
        if (linkSchemes.contains(argument.left(colon).toLower()))
            links << argument;
    }
    return links;
}

bool AppDeepLinkingChannel::handOverToRunningInstance(const QStringList &arguments)
{
    const QStringList links = linksFromArguments(arguments);
    // The running instance confirms from its event loop, which may be busy starting up.
    return !links.isEmpty() && handOver(defaultSocketName(), links, 10000);
}

bool AppDeepLinkingChannel::handOver(const QString &socketName, const QStringList &links, int timeoutMs)
{
    if (socketName.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!peerIsThisUser(socket)) {
        log.w(reporter, QStringLiteral("handOver: the link socket is held by another user's process"));
        socket.abort();
        return false;
    }
    for (const QString &link : links) {
        QByteArray line = link.toUtf8();
        line.replace('\n', ' ');
        line.replace('\r', ' ');
        socket.write(line + '\n');
    }
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype confirmed = 0;
    while (confirmed < links.size() && !deadline.hasExpired()) {
        if (socket.canReadLine()) {
            if (socket.readLine(confirmation.size() + 2).trimmed() != confirmation)
                break;
            ++confirmed;
            continue;
        }
        if (socket.state() != QLocalSocket::ConnectedState)
            break;
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(int(deadline.remainingTime()));
        else
            socket.waitForReadyRead(int(deadline.remainingTime()));
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(int(qMax<qint64>(0, deadline.remainingTime())));
    return confirmed == links.size();
}

bool AppDeepLinkingChannel::listen()
{
    if (m_server.isListening())
        return true;
    if (m_socketName.isEmpty()) {
        log.w(this, QStringLiteral("listen: no private folder for the link socket"));
        return false;
    }
    {
        QLocalSocket probe;
        probe.connectToServer(m_socketName);
        if (probe.waitForConnected(500)) {
            // Our own running instance owns the stream (listening would replace its socket).
            if (peerIsThisUser(probe))
                return false;
            // Only this user can enter the folder; what another user left there goes.
            log.w(this, QStringLiteral("listen: the link socket was held by another user's process"));
            probe.abort();
            QLocalServer::removeServer(m_socketName);
        }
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

void AppDeepLinkingChannel::setInitialLinks(const QStringList &links)
{
    m_kept = links + m_kept;
}

QStringList AppDeepLinkingChannel::startDelivery()
{
    m_delivering = true;
    QStringList links;
    links.swap(m_kept);
    return links;
}

bool AppDeepLinkingChannel::take(const QString &link)
{
    if (m_delivering) {
        Q_EMIT linkReceived(QUrl(link));
        return true;
    }
    if (m_kept.size() >= maxKeptLinks) {
        log.w(this, QStringLiteral("take: too many links before start-up ended; refused"));
        return false;
    }
    m_kept << link;
    return true;
}

void AppDeepLinkingChannel::onNewConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            log.w(this, QStringLiteral("onNewConnection: another user's process offered a link; refused"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLinks(socket); });
        readLinks(socket);
    }
}

void AppDeepLinkingChannel::readLinks(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(maxLinkLength + 2);
        if (!line.endsWith('\n')) {
            log.w(this, QStringLiteral("readLinks: a link longer than allowed; connection closed"));
            socket->abort();
            return;
        }
        const QByteArray link = line.trimmed();
        if (!link.isEmpty() && !take(QString::fromUtf8(link))) {
            socket->abort();
            return;
        }
        socket->write(confirmation + '\n');
    }
    if (socket->bytesAvailable() > maxLinkLength + 1)
        socket->abort();
}

} // namespace qv
