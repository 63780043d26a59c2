/*
 * Moves the test process into a network namespace of its own, where only a loopback interface is
 * available, and lets tests add an address to it. enterPrivateNetworkFirst() runs before other
 * threads exist, since a process with several threads cannot enter a new user namespace; it keeps
 * any failure for privateNetworkError() to report later. addLoopbackAddress() needs the rights
 * gained by that step, and InternetStandIn builds on it to accept connections at an outside
 * address.
 */
#include "support/private_network.h"

#include <QFile>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::test {

namespace {

bool writeFile(const char *path, const QByteArray &text)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

/// What enterPrivateNetworkFirst() found; set before the program has a thread of its own.
QString g_networkError;

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(
        QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool loopbackUp(QString *error)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = systemError("socket");
        return false;
    }
    // Loopback starts out down in a new namespace. The current flags are read first so that
    // setting the two bits keeps the others.
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = short(request.ifr_flags | IFF_UP | IFF_RUNNING);
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    // The text is made before close(), which could change errno.
    if (!up)
        *error = systemError("loopback");
    ::close(fd);
    return up;
}

} // namespace

bool enterPrivateNetwork(QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    // Root succeeds here directly. Only a missing permission leads to the second attempt; other
    // errors are final.
    if (::unshare(CLONE_NEWNET) != 0) {
        if (errno != EPERM) {
            *error = systemError("unshare");
            return false;
        }
        // Not root: a user namespace of our own makes us its root, mapped to who we are.
        const QByteArray uid = QByteArray::number(::getuid());
        // Both ids are read before the namespace changes, because until the maps are written they
        // would read as the overflow id.
        const QByteArray gid = QByteArray::number(::getgid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            *error = systemError("unshare with a user namespace");
            return false;
        }
        // The order matters: without privileges the kernel refuses gid_map until setgroups is
        // denied. For user 1000 the map "0 1000 1" makes id 0 inside stand for 1000 outside, for a
        // range of one id.
        if (!writeFile("/proc/self/setgroups", "deny") || !writeFile("/proc/self/uid_map", "0 " + uid + " 1")
            || !writeFile("/proc/self/gid_map", "0 " + gid + " 1")) {
            *error = QStringLiteral("the user namespace could not be mapped");
            return false;
        }
    }
    return loopbackUp(error);
}

void enterPrivateNetworkFirst()
{
    // An empty text means success to readers of privateNetworkError(), so a failure must leave
    // some text.
    if (!enterPrivateNetwork(&g_networkError) && g_networkError.isEmpty())
        g_networkError = QStringLiteral("unknown");
}

QString privateNetworkError()
{
    return g_networkError;
}

bool addLoopbackAddress(const QString &ipv4, QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    if (::inet_pton(AF_INET, ipv4.toLatin1().constData(), &address.sin_addr) != 1) {
        *error = QStringLiteral("not an IPv4 address: ") + ipv4;
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = systemError("socket");
        return false;
    }
    // An alias of the loopback interface, a network of its own (/32).
    ifreq request {};
    // The label is fixed, so a second call changes this alias's address instead of adding another.
    std::strncpy(request.ifr_name, "lo:1", IFNAMSIZ - 1);
    std::memcpy(&request.ifr_addr, &address, sizeof address);
    bool done = ::ioctl(fd, SIOCSIFADDR, &request) == 0;
    if (done) {
        // The mask follows the address, because setting an address also gives the interface a
        // default mask.
        sockaddr_in mask {};
        mask.sin_family = AF_INET;
        mask.sin_addr.s_addr = 0xFFFFFFFF;
        std::memcpy(&request.ifr_netmask, &mask, sizeof mask);
        done = ::ioctl(fd, SIOCSIFNETMASK, &request) == 0;
    }
    if (!done)
        *error = systemError("loopback address");
    ::close(fd);
    return done;
}

bool InternetStandIn::start(QString *error)
{
    // The address has to exist on the interface before listen(), which cannot bind to one the host
    // lacks.
    if (!addLoopbackAddress(QStringLiteral("1.1.1.1"), error))
        return false;
    if (!m_server.listen(QHostAddress(QStringLiteral("1.1.1.1")), 53)) {
        *error = m_server.errorString();
        return false;
    }
    // Each connection is accepted and closed without data, which is enough for a check that only
    // connects. This runs on the event loop, and m_server as the context ends it with the server.
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket *probe = m_server.nextPendingConnection()) {
            probe->disconnectFromHost();
            probe->deleteLater();
        }
    });
    return true;
}

} // namespace qv::test
