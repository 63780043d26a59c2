// The local service: stands in for the hosted service on 127.0.0.1.
//
//   local_service --cert CERT.pem --key KEY.pem [--port PORT] [--sip-realm 127.0.0.1]
//                 [--call-reports-port UDP_PORT]
//
// The default port is the one the app is built to call (its build-time configuration); port
// 0 picks a free port. With --call-reports-port it takes the copies of the SIP messages that
// the telephony plant mirrors to that UDP port (scripts/telephony start --call-reports) and
// lists the calls in the call history; it prints "call reports <port>" (0: any free port).
// Once listening it prints "listening <port>" on its own line.
#include "https_server.h"
#include "service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int quitPipe[2] = { -1, -1 };

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(quitPipe[0], &byte, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("local_service"));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
        QStringLiteral("port"), QString::number(QV_LOCAL_SERVICE_PORT) });
    parser.addOption({ QStringLiteral("cert"), QStringLiteral("PEM certificate."), QStringLiteral("file") });
    parser.addOption({ QStringLiteral("key"), QStringLiteral("PEM private key."), QStringLiteral("file") });
    parser.addOption({ QStringLiteral("sip-realm"), QStringLiteral("SIP realm of the password digests."),
        QStringLiteral("realm"), QStringLiteral("127.0.0.1") });
    parser.addOption({ QStringLiteral("call-reports-port"),
        QStringLiteral("UDP port on 127.0.0.1 for the telephony plant's SIP copies (0: any free port)."),
        QStringLiteral("port") });
    parser.process(app);

    QFile certFile(parser.value(QStringLiteral("cert")));
    QFile keyFile(parser.value(QStringLiteral("key")));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "local_service: --cert and --key must name readable PEM files\n");
        return 2;
    }
    const auto certificates = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    // An RSA key or an elliptic-curve one (scripts/run makes one certificate of that kind for
    // the service and the telephony plant).
    const QByteArray keyPem = keyFile.readAll();
    QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (certificates.isEmpty() || key.isNull()) {
        std::fprintf(stderr, "local_service: the certificate or the key cannot be read\n");
        return 2;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificates.first());
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients are not asked for certificates

    // SIGTERM and SIGINT end the service through its event loop: quit() called in the handler
    // was lost when the signal came before the loop ran (right after "listening", on a busy
    // machine), and the service ran on. A byte in a socket pair waits for the loop instead.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, quitPipe) != 0) {
        std::fprintf(stderr, "local_service: no socket pair for the quit signals\n");
        return 1;
    }
    QSocketNotifier quitNotifier(quitPipe[1], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGTERM, onQuitSignal);
    std::signal(SIGINT, onQuitSignal);

    ls::Service::Options options;
    options.sipRealm = parser.value(QStringLiteral("sip-realm"));
    if (parser.isSet(QStringLiteral("call-reports-port"))) {
        bool ok = false;
        options.callReportsPort = parser.value(QStringLiteral("call-reports-port")).toUShort(&ok);
        if (!ok) {
            std::fprintf(stderr, "local_service: --call-reports-port must be a port number\n");
            return 2;
        }
    }
    ls::Service service(options);
    ls::registerAuthArea(service);
    ls::registerAppArea(service);
    ls::registerErrorReportsArea(service);
    ls::registerControlArea(service);
    ls::registerStaffArea(service);
    const quint16 reportsPort = ls::registerCallHistoryArea(service);
    if (options.callReportsPort && reportsPort == 0) {
        std::fprintf(stderr, "local_service: cannot take call reports on 127.0.0.1:%u (UDP)\n",
            unsigned(*options.callReportsPort));
        return 1;
    }
    ls::registerPowerDialerArea(service);
    ls::registerInsideInfoArea(service);
    ls::registerMiniCrmArea(service);
    ls::registerMessengerArea(service);
    ls::registerMediaArea(service);

    ls::HttpsServer server(service, tls);
    const quint16 port = server.listen(parser.value(QStringLiteral("port")).toUShort());
    if (port == 0) {
        std::fprintf(stderr, "local_service: cannot listen on 127.0.0.1:%s\n",
            qPrintable(parser.value(QStringLiteral("port"))));
        return 1;
    }
    if (reportsPort != 0)
        std::printf("call reports %u\n", unsigned(reportsPort));
    std::printf("listening %u\n", unsigned(port));
    std::fflush(stdout);
    return app.exec();
}
