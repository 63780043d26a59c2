/*
 * Runs a SIP registrar, with an optional media relay, as a child process for tests. start() has
 * prepare() make the certificate and pick the ports, once, then launches the script and polls
 * until it reports ready and both WebSocket ports accept. stop() ends the process but keeps ports
 * and certificate, so a later start() comes back at the same addresses. freeze() and resume()
 * share the list of stopped processes, and stop() resumes them first. A failed start leaves its
 * reason in m_error.
 */
#include "kamailio_server.h"
#include "test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <csignal>
#include <sys/prctl.h>

namespace qv::test {

namespace {

// A port free for TCP, and for UDP too when asked (SIP listens on both with one number).
quint16 freePort(bool udpToo, const QSet<quint16> &taken)
{
    // Listening on port 0 lets the system choose. The sockets close on return, so the number is
    // only known to be free at the time of the probe, and `taken` keeps the picks of one plant
    // apart. 0 means that nothing was found.
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress::LocalHost, 0))
            return 0;
        const quint16 port = tcp.serverPort();
        if (taken.contains(port))
            continue;
        if (!udpToo)
            return port;
        // `tcp` still holds the number while UDP is tried; if UDP is busy there, the loop asks for
        // another one.
        QUdpSocket udp;
        if (udp.bind(QHostAddress::LocalHost, port))
            return port;
    }
    return 0;
}

quint16 freeUdpPort(const QSet<quint16> &taken)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QUdpSocket udp;
        if (!udp.bind(QHostAddress::LocalHost, 0))
            return 0;
        if (!taken.contains(udp.localPort()))
            return udp.localPort();
    }
    return 0;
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
    // Drops the connection at once, without waiting for a graceful close.
    socket.abort();
    return ok;
}

// A process and all its descendants, parents first (read from /proc).
QList<qint64> processTree(qint64 root)
{
    QList<qint64> tree { root };
    // The list is also the work queue: children appended below are visited in later turns, which
    // puts parents before their children. It is walked by index because appending may move the
    // storage. The limit of 256 is checked before each process, not for each child.
    for (qsizetype i = 0; i < tree.size() && tree.size() < 256; ++i) {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(tree[i]));
        // The kernel lists a child under the thread that created it, so the files of all threads
        // have to be read.
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks.filePath(task + QStringLiteral("/children")));
            // A process or thread may end during the walk; its file then cannot be opened and is
            // skipped.
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &child : children.readAll().split(' ')) {
                bool ok = false;
                // An empty piece, such as the one after a trailing space, does not parse as a
                // number and is dropped through `ok`.
                const qint64 pid = child.trimmed().toLongLong(&ok);
                if (ok && !tree.contains(pid))
                    tree << pid;
            }
        }
    }
    return tree;
}

} // namespace

bool KamailioServer::freeze()
{
    QFile file(m_dir.filePath(QStringLiteral("kamailio.pid")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const qint64 pid = file.readAll().trimmed().toLongLong(&ok);
    // kill() treats 0 and negative numbers as process groups or as every process, and 1 is the
    // init process, so none of them may reach the loop below.
    if (!ok || pid <= 1)
        return false;
    m_frozen = processTree(pid);
    for (const qint64 each : std::as_const(m_frozen))
        ::kill(pid_t(each), SIGSTOP);
    return true;
}

bool KamailioServer::resume()
{
    for (const qint64 each : std::as_const(m_frozen))
        ::kill(pid_t(each), SIGCONT);
    const bool any = !m_frozen.isEmpty();
    // Process numbers are reused by the system, so a second resume() must not signal the old ones.
    // It finds the list empty and returns false.
    m_frozen.clear();
    return any;
}

KamailioServer::KamailioServer()
    : KamailioServer(Options {})
{ }

KamailioServer::KamailioServer(Options options)
    : m_options(options)
{
    // QV_KEEP_PLANT=1 keeps the folder with the configuration and the servers' logs.
    if (qEnvironmentVariableIntValue("QV_KEEP_PLANT") == 1) {
        m_dir.setAutoRemove(false);
        qInfo("the telephony plant's folder: %s", qPrintable(m_dir.path()));
    }
}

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

QString KamailioServer::passwordFor(const QString &user)
{
    // The one source of the rule, which the plant and the local service read too.
    static const QString prefix = [] {
        // Read once per program: the static keeps the first result, which is an empty prefix if
        // the file or the line is missing. With a prefix of "p-", the user 4601 gets "p-4601".
        QFile lines(sourceRoot() + QStringLiteral("/config/telephony/lines.env"));
        if (!lines.open(QIODevice::ReadOnly))
            return QString();
        for (const QByteArray &line : lines.readAll().split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.startsWith("sipPasswordPrefix="))
                return QString::fromUtf8(trimmed.mid(int(qstrlen("sipPasswordPrefix="))));
        }
        return QString();
    }();
    return prefix + user;
}

bool KamailioServer::prepare()
{
    // The flag is set only at the very end, so an attempt that failed halfway is repeated in full
    // by the next start().
    if (m_prepared)
        return true;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString dir = m_dir.path();
    // The certificate is made here, once: a restart keeps it, and the agents trust it.
    QProcess openssl;
    // Puts openssl's error stream into readAll(), from which the failure text below is made.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
            QStringLiteral("-nodes"), QStringLiteral("-keyout"), dir + QStringLiteral("/key.pem"),
            QStringLiteral("-out"), dir + QStringLiteral("/cert.pem"), QStringLiteral("-days"),
            QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
            QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1") });
    // waitForFinished() also returns false when openssl could not be started at all.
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

    // Fixed ports are reserved before anything is picked: with a fixed SIP port of 5060, the free
    // ws port cannot turn out to be 5060 as well.
    QSet<quint16> taken;
    for (const quint16 fixed : { m_fixedWssPort, m_fixedSipPort }) {
        if (fixed != 0)
            taken << fixed;
    }
    m_wsPort = freePort(false, taken);
    taken << m_wsPort;
    m_wssPort = m_fixedWssPort != 0 ? m_fixedWssPort : freePort(false, taken);
    taken << m_wssPort;
    m_sipPort = m_fixedSipPort != 0 ? m_fixedSipPort : freePort(true, taken);
    taken << m_sipPort;
    m_ngPort = freeUdpPort(taken);
    // The relay takes its media ports from a range of its own; one in use is skipped.
    m_rtpFirstPort = 20000 + 200 * int(QRandomGenerator::global()->bounded(190));
    // 0 is what the pickers return on failure, so one test covers all four ports. A fixed port is
    // taken as given, without a probe.
    if (!m_wsPort || !m_wssPort || !m_sipPort || !m_ngPort) {
        m_error = QStringLiteral("no free ports");
        return false;
    }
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
    // The plant goes with this program even when it dies without stopping it.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The relay gets 200 ports, the first included: 20000 gives "20000-20199". The highest first
    // port is 20000 + 200 * 189 = 57800, whose range ends at 57999, still below the limit of
    // 65535.
    QStringList arguments { sourceRoot() + QStringLiteral("/scripts/telephony"), QStringLiteral("start"),
        QStringLiteral("--dir"), dir, QStringLiteral("--ws-port"), QString::number(m_wsPort),
        QStringLiteral("--wss-port"), QString::number(m_wssPort), QStringLiteral("--sip-port"),
        QString::number(m_sipPort), QStringLiteral("--ng-port"), QString::number(m_ngPort),
        QStringLiteral("--rtp-ports"), QStringLiteral("%1-%2").arg(m_rtpFirstPort).arg(m_rtpFirstPort + 199),
        QStringLiteral("--cert"), dir + QStringLiteral("/cert.pem"), QStringLiteral("--key"),
        dir + QStringLiteral("/key.pem") };
    if (!m_options.relay)
        arguments << QStringLiteral("--no-relay");
    if (m_options.ringSeconds > 0)
        arguments << QStringLiteral("--ring-seconds") << QString::number(m_options.ringSeconds);
    if (m_options.callReportsPort != 0)
        arguments << QStringLiteral("--call-reports") << QString::number(m_options.callReportsPort);
    m_process->start(QStringLiteral("bash"), arguments);
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("scripts/telephony did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    QByteArray said;
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        // A script that has ended will never get ready, so its remaining output and the logs are
        // reported now instead of after the full 30 seconds.
        if (m_process->state() != QProcess::Running) {
            m_error = QStringLiteral("the telephony plant ended: ")
                + QString::fromUtf8(said + m_process->readAll()) + output();
            m_process.reset();
            return false;
        }
        m_process->waitForReadyRead(100);
        // The ready line may arrive in two pieces, so the search below runs over everything read
        // so far and not just the latest chunk.
        said += m_process->readAll();
        // The connection probes start only after the script's ready line, since && stops at the
        // first condition that is false.
        if (said.contains("telephony ready\n") && portAccepts(m_wsPort) && portAccepts(m_wssPort))
            return true;
    }
    m_error = QStringLiteral("the telephony plant did not get ready: ") + QString::fromUtf8(said) + output();
    stop();
    return false;
}

void KamailioServer::stop()
{
    resume(); // a frozen server would not hear the signal that stops it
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
    QString text;
    for (const char *name : { "/kamailio.log", "/rtpengine.log" }) {
        QFile file(m_dir.path() + QLatin1String(name));
        // A log that does not exist, such as the relay's when none was started, is skipped. Only
        // the last 8000 bytes count: a log of 20000 bytes loses its first 12000.
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll().right(8000));
    }
    return text;
}

} // namespace qv::test
