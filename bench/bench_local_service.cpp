/*
 * Runs the local service as a child process and points the API code at it. The first instance()
 * call makes a certificate with openssl, starts the service, reads the port from its output, and
 * only then registers the certificate and the origin. control() builds its address from that
 * origin, so it needs a successful start.
 */
#include "bench_local_service.h"

#include "api/api_endpoints.h"
#include "api/api_tls.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <memory>

namespace qv::bench {

BenchLocalService *BenchLocalService::instance()
{
    // Initialised once: a failed start is remembered as null and not tried again, and the
    // half-started object is destroyed at once, which stops its process.
    static std::unique_ptr<BenchLocalService> service = [] {
        auto made = std::make_unique<BenchLocalService>();
        return made->start() ? std::move(made) : nullptr;
    }();
    return service.get();
}

BenchLocalService::~BenchLocalService()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    ApiEndpoints::setOriginOverride(QUrl());
}

bool BenchLocalService::control(const QString &path, const Json &body) const
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(m_origin + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.post(request, QByteArray::fromStdString(body.dump()));
    QDeadlineTimer deadline(30000);
    while (!reply->isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    // Does nothing to a finished reply; one that ran past the deadline is still open and is cut
    // off before it is deleted.
    reply->abort();
    delete reply;
    return ok;
}

bool BenchLocalService::start()
{
#ifndef QV_LOCAL_SERVICE_PATH
    return false;
#else
    const QString cert = certificate();
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // The origin names an IP address, so the certificate carries it as an IP subjectAltName. It is
    // self-signed and marked as a CA, so that it can be added as its own authority.
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
            QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
            QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-addext"),
            QStringLiteral("basicConstraints=critical,CA:TRUE") });
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return false;
    m_process.start(QStringLiteral(QV_LOCAL_SERVICE_PATH),
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--cert"), cert,
            QStringLiteral("--key"), key });
    if (!m_process.waitForStarted(10000))
        return false;
    QByteArray line;
    QDeadlineTimer deadline(15000);
    // Output may arrive in pieces, so it is gathered up to the first newline. "listening 43121"
    // then loses its first 10 characters and leaves port "43121".
    while (!deadline.hasExpired() && !line.contains('\n')) {
        m_process.waitForReadyRead(200);
        line += m_process.readAllStandardOutput();
    }
    if (!line.startsWith("listening "))
        return false;
    m_origin = QStringLiteral("https://127.0.0.1:") + QString::fromLatin1(line.mid(10).trimmed());
    ApiTls::addTrustedAuthorities(cert);
    ApiEndpoints::setOriginOverride(QUrl(m_origin));
    return true;
#endif
}

} // namespace qv::bench
