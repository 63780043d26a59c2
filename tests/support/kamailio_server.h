#pragma once

#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace qv::test {

/**
 * @brief The local telephony plant on 127.0.0.1 for SIP tests, started through the same
 * script as `scripts/run` uses (scripts/telephony, with the configuration in
 * config/telephony/): kamailio with SIP over ws and wss for our agents and over UDP and TCP
 * for other phones, and, when asked for, rtpengine bridging WebRTC and plain RTP between
 * them. Free ports picked at start, digest authentication with the lines' password rule
 * (passwordFor), no database, its own folder and self-signed certificate. Stopped by the
 * destructor; a restart keeps the ports and the certificate.
 */
class KamailioServer
{
public:
    struct Options
    {
        /// Calls between a WebSocket client and another phone go through rtpengine.
        bool relay = false;
        /// How long a call rings before the proxy gives up with 408 (0: the plant's default).
        int ringSeconds = 0;
        /// A copy of every SIP message goes to this UDP port of 127.0.0.1 (0: none), where
        /// the local service learns the calls (LocalServiceFixture::takeCallReports).
        quint16 callReportsPort = 0;
    };

    KamailioServer();
    explicit KamailioServer(Options options);
    ~KamailioServer();
    KamailioServer(const KamailioServer &) = delete;
    KamailioServer &operator=(const KamailioServer &) = delete;

    /// Starts the plant and waits (bounded) until every port accepts connections.
    bool start();
    /// The port of SIP over wss (0, the default: a free one); set before start(). Only a
    /// program whose registrar port is built in (the application itself, in a network of its
    /// own) needs this.
    void setWssPort(quint16 port) { m_fixedWssPort = port; }
    /// The port of SIP over UDP and TCP (0, the default: a free one); set before start(). A
    /// phone reaches a SIP URI without a port (a transfer's target) on 5060 only.
    void setSipPort(quint16 port) { m_fixedSipPort = port; }
    /// Stops it (SIGTERM to the script, which stops its servers; SIGKILL after 5 s).
    void stop();
    bool isRunning() const;
    /// Freezes kamailio and its workers (SIGSTOP): connections stay open, nothing is
    /// answered, as from a server that hangs. resume() lets them go on (SIGCONT).
    bool freeze();
    bool resume();

    quint16 wsPort() const { return m_wsPort; }
    quint16 wssPort() const { return m_wssPort; }
    /// SIP over UDP and TCP, for other phones.
    quint16 sipPort() const { return m_sipPort; }
    QString wsUrl() const;
    QString wssUrl() const;
    /// The domain of the test users' SIP URIs ("127.0.0.1").
    QString domain() const { return QStringLiteral("127.0.0.1"); }
    QSslCertificate certificate() const { return m_certificate; }
    /// The PEM file of that certificate.
    QString certificateFile() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    /// The password of a login, by the rule the plant and the local service share.
    static QString passwordFor(const QString &user);

    /// What kamailio (and the relay) wrote so far (for failure messages).
    QString output() const;
    /// Why start() failed.
    QString error() const { return m_error; }

private:
    bool prepare();

    Options m_options;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_wsPort = 0;
    quint16 m_wssPort = 0;
    quint16 m_fixedWssPort = 0;
    quint16 m_fixedSipPort = 0;
    quint16 m_sipPort = 0;
    quint16 m_ngPort = 0;
    int m_rtpFirstPort = 0;
    QSslCertificate m_certificate;
    QList<qint64> m_frozen; ///< the processes freeze() stopped
    QString m_error;
    bool m_prepared = false;
};

} // namespace qv::test
