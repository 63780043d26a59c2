/*
 * Runs the local test service as a child process and drives it over HTTPS. A first start makes a
 * self-signed certificate, launches the process and reads its standard output for the port it
 * took; a trusted start then adds the certificate to the TLS configuration and overrides the API
 * origin. The port outlives stop(), which is what lets restart() bring the service back at the
 * same address with the same certificate. The remaining methods go through control(), which turns
 * one blocking request into a Json answer, null when none came, that the callers reduce to a flag,
 * a count or a list.
 */
#include "support/local_service_fixture.h"

#include <QTcpServer>

#include "api/api_endpoints.h"
#include "api/api_tls.h"
#include "app/app_config.h"
#include "support/test_support.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace qv::test {

// Port 0 lets the system pick a free port. It has to be read before close(), since a server that
// is not listening reports port 0.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

LocalServiceFixture::LocalServiceFixture() = default;

LocalServiceFixture::~LocalServiceFixture()
{
    stop();
}

QString LocalServiceFixture::certificateFile() const
{
    return m_dir.filePath(QStringLiteral("cert.pem"));
}

bool LocalServiceFixture::makeCertificate()
{
    QProcess openssl;
    // The key is written without a passphrase, so it can be loaded unattended. Clients connect by
    // address, so the certificate needs the IP entry in subjectAltName to pass the host check, and
    // CA:TRUE lets the same file serve as the authority added in start().
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
            m_dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"), certificateFile(),
            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
            QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-addext"),
            QStringLiteral("basicConstraints=critical,CA:TRUE") });
    // waitForFinished() is also false when openssl could not be launched at all, so a machine
    // without it ends up here too.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAllStandardError());
        return false;
    }
    return true;
}

bool LocalServiceFixture::start(bool trust)
{
#ifndef QV_LOCAL_SERVICE_PATH
    m_error = QStringLiteral("the local service is not built");
    return false;
#else
    // A restart presents the certificate the clients already trust.
    if (!m_dir.isValid() || (m_restartPort == 0 && !makeCertificate()))
        return false;
    m_process = std::make_unique<QProcess>();
    // Errors of the service appear in the test's own error output, while standard output stays
    // readable here for the lines that announce the ports.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments { QStringLiteral("--port"),
        QString::number(m_restartPort != 0 ? m_restartPort : m_fixedPort), QStringLiteral("--cert"),
        certificateFile(), QStringLiteral("--key"), m_dir.filePath(QStringLiteral("key.pem")) };
    // The port is 0 on a first start and is filled in from the service's output below; a restart
    // passes that number again, so the sender of the copies need not be told a new one.
    if (m_callReports)
        arguments << QStringLiteral("--call-reports-port") << QString::number(m_callReportsPort);
    m_process->start(QStringLiteral(QV_LOCAL_SERVICE_PATH), arguments);
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("the local service did not start");
        return false;
    }
    // One deadline covers both loops below: the first waits for the announcement to begin, the
    // second for the end of its line. Without the second, a read that stops inside the number,
    // such as "listening 401" of "listening 40123", would give a wrong port.
    QDeadlineTimer deadline(15000);
    QByteArray said;
    while (!deadline.hasExpired() && !said.contains("listening ")) {
        m_process->waitForReadyRead(200);
        said += m_process->readAllStandardOutput();
    }
    while (!deadline.hasExpired() && said.contains("listening ") && !said.endsWith('\n')) {
        m_process->waitForReadyRead(200);
        said += m_process->readAllStandardOutput();
    }
    QByteArray line;
    for (const QByteArray &printed : said.split('\n')) {
        if (printed.startsWith("call reports "))
            m_callReportsPort = quint16(printed.mid(13).trimmed().toUInt());
        else if (printed.startsWith("listening "))
            line = printed;
    }
    // The line is empty when the time ran out before the announcement. A missing call reports port
    // counts as a failure only if it was asked for.
    if (line.isEmpty() || (m_callReports && m_callReportsPort == 0)) {
        m_error = QStringLiteral("the local service did not listen: ") + QString::fromUtf8(said);
        stop();
        return false;
    }
    // "listening " is 10 characters long, so "listening 40123" leaves "40123"; the 13 used above
    // is the length of "call reports ".
    m_port = quint16(line.mid(10).trimmed().toUInt());
    // Remembered so that stop() knows whether there is an override to undo and restart() can start
    // in the same way.
    m_trusted = trust;
    if (trust) {
        ApiTls::addTrustedAuthorities(certificateFile());
        // Addresses are read through the build stage, which the program sets first of all.
        if (!appConfig.hasStage())
            appConfig.ensureInitialized(std::make_shared<ProdStage>());
        // This has to follow the reading of the port, because origin() is built from m_port.
        ApiEndpoints::setOriginOverride(origin());
    }
    return true;
#endif
}

bool LocalServiceFixture::restart()
{
    // Refuses while a process is still held, and before any start has obtained a port.
    if (m_process || m_port == 0)
        return false;
    // A non-zero value makes start() reuse the port and skip making a certificate. It is cleared
    // afterwards, so a later plain start() makes a new certificate and goes back to the configured
    // port.
    m_restartPort = m_port;
    const bool started = start(m_trusted);
    m_restartPort = 0;
    return started;
}

void LocalServiceFixture::stop()
{
    // Makes a second call do nothing, so the destructor can follow an explicit stop().
    if (!m_process)
        return;
    stopProcess(*m_process);
    m_process.reset();
    if (m_trusted)
        ApiEndpoints::setOriginOverride(QUrl());
}

bool LocalServiceFixture::isRunning() const
{
    // The state is asked as well because m_process stays set when the service exits by itself.
    return m_process && m_process->state() == QProcess::Running;
}

QUrl LocalServiceFixture::origin() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_port));
}

QString LocalServiceFixture::url(const QString &path) const
{
    // Plain concatenation, so the path must bring its own leading slash.
    return origin().toString() + path;
}

Json LocalServiceFixture::control(const QByteArray &verb, const QString &path, const Json &body)
{
    QNetworkAccessManager network;
    QNetworkRequest request { QUrl(url(path)) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Generous: a sanitised service takes seconds over a frame of some megabytes, and close
    // to a minute over the largest answers the tests hand it.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int transferMs = 150000;
#else
    constexpr int transferMs = 30000;
#endif
    request.setTransferTimeout(transferMs);
    // Any verb other than "GET" is sent as a POST, and a null body goes out as an empty JSON
    // object.
    QNetworkReply *reply = verb == "GET"
        ? network.get(request)
        : network.post(request, body.is_null() ? QByteArray("{}") : QByteArray::fromStdString(body.dump()));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply that is already finished will not signal again, hence the first check. The wait is 5
    // s longer than the transfer timeout, 35 s against 30 s in a plain build, so that the network
    // layer normally ends a stuck request first.
    if (!reply->isFinished() && !finished.wait(transferMs + 5000)) {
        reply->abort();
        reply->deleteLater();
        return Json();
    }
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    // The HTTP status is not looked at: an error answer with a JSON body is returned like any
    // other, and an empty or unreadable one becomes null.
    try {
        return Json::parse(answer.toStdString());
    } catch (const std::exception &) {
        return Json();
    }
}

namespace {
// The "ok" of a control answer; false for an answer that is not an object (no answer at all).
bool okOf(const Json &answer)
{
    return answer.is_object() && answer.value("ok", false);
}

// A count in a control answer; -1 for an answer that is not an object (no answer at all).
int countOf(const Json &answer, const char *key)
{
    // An object without the key gives -1 as well, so 0 is a count the service really reported.
    return answer.is_object() ? answer.value(key, -1) : -1;
}
} // namespace

bool LocalServiceFixture::setFault(const QString &key, const Json &fault)
{
    return okOf(control(
        "POST", QStringLiteral("/control/fault"), Json { { "key", toStdString(key) }, { "fault", fault } }));
}

bool LocalServiceFixture::reset()
{
    return okOf(control("POST", QStringLiteral("/control/reset")));
}

Json LocalServiceFixture::requests()
{
    return control("GET", QStringLiteral("/control/requests"));
}

// Filters the log of requests() by the "method" in each body. Entries are copied with the body
// text replaced by its parsed form. If the log could not be fetched, the result is an empty array,
// the same as for no calls.
Json LocalServiceFixture::rpcCalls(const QString &method)
{
    Json calls = Json::array();
    const Json all = requests();
    for (const auto &request : all) {
        // The try is inside the loop so that a body that is not a JSON object, as a REST request
        // may have, drops that request alone.
        try {
            Json body = Json::parse(request.value("body", std::string()));
            if (body.value("method", std::string()) == toStdString(method)) {
                Json call = request;
                call["body"] = body;
                calls.push_back(call);
            }
        } catch (const std::exception &) { }
    }
    return calls;
}

int LocalServiceFixture::sendEvent(const QString &channel, const Json &frame, const QString &id)
{
    Json body { { "channel", toStdString(channel) }, { "frame", frame } };
    if (!id.isEmpty())
        body["id"] = toStdString(id);
    return countOf(control("POST", QStringLiteral("/control/event"), body), "sent");
}

int LocalServiceFixture::dropChannel(const QString &channel, const QString &mode)
{
    return countOf(control("POST", QStringLiteral("/control/channels/drop"),
                       Json { { "channel", toStdString(channel) }, { "mode", toStdString(mode) } }),
        "count");
}

Json LocalServiceFixture::channels()
{
    return control("GET", QStringLiteral("/control/channels"));
}

Json LocalServiceFixture::errorReports()
{
    return control("GET", QStringLiteral("/control/errors"));
}

bool LocalServiceFixture::waitForChannels(const QString &channel, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        int open = 0;
        const Json list = channels();
        for (const auto &item : list)
            open += item.value("channel", std::string()) == toStdString(channel) ? 1 : 0;
        // The match is exact: more connections than `count` keep it waiting, and a count of 0
        // waits for the channel to be empty.
        if (open == count)
            return true;
        QTest::qWait(50);
    }
    return false;
}

} // namespace qv::test
