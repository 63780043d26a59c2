#include "kamailio_server.h"
#include "test_support.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace qv::test {

namespace {

quint16 freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

QString sourceRoot()
{
    return QStringLiteral(QV_SOURCE_DIR);
}

bool portAccepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool ok = socket.waitForConnected(300);
    socket.abort();
    return ok;
}

} // namespace

KamailioServer::KamailioServer() = default;

KamailioServer::~KamailioServer()
{
    stop();
}

QString KamailioServer::wsUrl() const
{
    return QStringLiteral("ws://127.0.0.1:%1").arg(m_wsPort);
}

QString KamailioServer::wssUrl() const
{
    return QStringLiteral("wss://127.0.0.1:%1").arg(m_wssPort);
}

bool KamailioServer::prepare()
{
    if (m_prepared)
        return true;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString dir = m_dir.path();
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
            dir + QStringLiteral("/key.pem"), QStringLiteral("-out"), dir + QStringLiteral("/cert.pem"),
            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
            QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=IP:127.0.0.1") });
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl failed: ") + QString::fromUtf8(openssl.readAll());
        return false;
    }
    const auto certificates = QSslCertificate::fromPath(dir + QStringLiteral("/cert.pem"));
    if (certificates.isEmpty()) {
        m_error = QStringLiteral("no certificate");
        return false;
    }
    m_certificate = certificates.first();

    QFile tls(dir + QStringLiteral("/tls.cfg"));
    if (!tls.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write tls.cfg");
        return false;
    }
    tls.write(QStringLiteral(
        "[server:default]\nmethod = TLSv1.2+\ncertificate = %1/cert.pem\nprivate_key = %1/key.pem\n")
                  .arg(dir)
                  .toUtf8());
    tls.close();

    QFile templateFile(sourceRoot() + QStringLiteral("/tests/sip/kamailio/kamailio.cfg.in"));
    if (!templateFile.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("no kamailio.cfg.in");
        return false;
    }
    m_wsPort = freePort();
    m_wssPort = m_fixedWssPort != 0 ? m_fixedWssPort : freePort();
    while (m_wssPort == m_wsPort)
        m_wsPort = freePort();
    QString config = QString::fromUtf8(templateFile.readAll());
    config.replace(QStringLiteral("@WS_PORT@"), QString::number(m_wsPort));
    config.replace(QStringLiteral("@WSS_PORT@"), QString::number(m_wssPort));
    config.replace(QStringLiteral("@TLS_CFG@"), dir + QStringLiteral("/tls.cfg"));
    config.replace(
        QStringLiteral("@AUTH_SECRET@"), QString::number(QRandomGenerator::global()->generate64(), 16));
    QFile cfg(dir + QStringLiteral("/kamailio.cfg"));
    if (!cfg.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write kamailio.cfg");
        return false;
    }
    cfg.write(config.toUtf8());
    cfg.close();
    m_prepared = true;
    return true;
}

bool KamailioServer::start()
{
    if (isRunning())
        return true;
    if (!prepare())
        return false;
    const QString dir = m_dir.path();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(dir + QStringLiteral("/kamailio.log"), QIODevice::Append);
    m_process->start(QStringLiteral("kamailio"),
        { QStringLiteral("-f"), dir + QStringLiteral("/kamailio.cfg"), QStringLiteral("-DD"),
            QStringLiteral("-E"), QStringLiteral("-Y"), dir, QStringLiteral("-P"),
            dir + QStringLiteral("/kamailio.pid"), QStringLiteral("-m"), QStringLiteral("64"),
            QStringLiteral("-M"), QStringLiteral("8") });
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("kamailio did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running) {
            m_error = QStringLiteral("kamailio exited: ") + output();
            m_process.reset();
            return false;
        }
        if (portAccepts(m_wsPort) && portAccepts(m_wssPort))
            return true;
        QThread::msleep(50);
    }
    m_error = QStringLiteral("kamailio ports did not open: ") + output();
    stop();
    return false;
}

void KamailioServer::stop()
{
    if (!m_process)
        return;
    stopProcess(*m_process);
    m_process.reset();
}

bool KamailioServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString KamailioServer::output() const
{
    QFile file(m_dir.path() + QStringLiteral("/kamailio.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll().right(8000));
}

} // namespace qv::test
