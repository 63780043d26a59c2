#pragma once

#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace qv::test {

/**
 * @brief A kamailio registrar and proxy on 127.0.0.1 for SIP tests: SIP over ws and wss
 * on free ports, digest authentication (the password of user U is "pw-U"), no database,
 * its own runtime folder and self-signed certificate. Stopped by the destructor.
 */
class KamailioServer
{
public:
    KamailioServer();
    ~KamailioServer();
    KamailioServer(const KamailioServer &) = delete;
    KamailioServer &operator=(const KamailioServer &) = delete;

    /// Starts kamailio and waits (bounded) until both ports accept connections.
    bool start();
    /// The port of SIP over wss (0, the default: a free one); set before start(). Only a
    /// program whose registrar port is built in (the application itself, in a network of its
    /// own) needs this.
    void setWssPort(quint16 port) { m_fixedWssPort = port; }
    /// Stops it (SIGTERM, then SIGKILL after 5 s).
    void stop();
    bool isRunning() const;

    quint16 wsPort() const { return m_wsPort; }
    quint16 wssPort() const { return m_wssPort; }
    QString wsUrl() const;
    QString wssUrl() const;
    /// The domain of the test users' SIP URIs ("127.0.0.1").
    QString domain() const { return QStringLiteral("127.0.0.1"); }
    QSslCertificate certificate() const { return m_certificate; }
    /// The PEM file of that certificate.
    QString certificateFile() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    static QString passwordFor(const QString &user) { return QStringLiteral("pw-") + user; }

    /// What kamailio wrote so far (for failure messages).
    QString output() const;
    /// Why start() failed.
    QString error() const { return m_error; }

private:
    bool prepare();

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_wsPort = 0;
    quint16 m_wssPort = 0;
    quint16 m_fixedWssPort = 0;
    QSslCertificate m_certificate;
    QString m_error;
    bool m_prepared = false;
};

} // namespace qv::test
