/*
 * Runs baresip as a SIP phone from a generated configuration and steers it over two local TCP
 * connections. The control port carries JSON in netstrings: readControl() sorts incoming messages
 * into events and responses, command() waits for the response with its token, and the event
 * queries scan the stored events. The console port takes key presses. What the phone hears is
 * judged from the WAV files it records in its folder. start() writes the configuration, launches
 * the process, connects and waits for registration, in that order.
 */
#include "support/sip_baresip_peer.h"

#include "support/sip_tone.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

#include <csignal>
#include <sys/prctl.h>

namespace qv::test {

namespace {

// A port free for both UDP and TCP, and, when asked, with the next one free too (baresip
// takes its SIP port + 1 for SIP over TLS).
quint16 freeDualPort(bool nextToo)
{
    // Listening on port 0 lets the system pick a free TCP port, which is then tried for UDP. The
    // sockets close when they go out of scope, leaving the port for baresip to bind.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress::LocalHost, 0))
            return 0;
        const quint16 port = tcp.serverPort();
        QUdpSocket udp;
        // The upper bound keeps port + 1 a valid port number.
        if (port >= 65534 || !udp.bind(QHostAddress::LocalHost, port))
            continue;
        if (!nextToo)
            return port;
        QTcpServer nextTcp;
        QUdpSocket nextUdp;
        if (nextTcp.listen(QHostAddress::LocalHost, port + 1)
            && nextUdp.bind(QHostAddress::LocalHost, port + 1))
            return port;
    }
    return 0;
}

// A netstring is the byte count, a colon, the data and a comma: the 7 bytes {"a":1} become
// 7:{"a":1}, with the comma at the end.
QByteArray netstring(const QByteArray &data)
{
    return QByteArray::number(data.size()) + ':' + data + ',';
}

} // namespace

SipBaresipPeer::SipBaresipPeer(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    connect(&m_control, &QTcpSocket::readyRead, this, &SipBaresipPeer::readControl);
    // QV_KEEP_PLANT=1 keeps the phone's folder (configuration, recordings) too.
    if (qEnvironmentVariableIntValue("QV_KEEP_PLANT") == 1)
        m_dir.setAutoRemove(false);
}

SipBaresipPeer::~SipBaresipPeer()
{
    stop();
}

QString SipBaresipPeer::aor() const
{
    return QStringLiteral("sip:%1@127.0.0.1:%2").arg(m_options.user).arg(m_options.registrarPort);
}

bool SipBaresipPeer::writeConfig()
{
    m_sipPort = freeDualPort(true);
    m_controlPort = freeDualPort(false);
    m_consolePort = freeDualPort(false);
    if (!m_sipPort || !m_controlPort || !m_consolePort) {
        m_error = QStringLiteral("no free ports");
        return false;
    }
    // Picks one of 400 blocks of 100 ports, from 20000-20099 up to 59900-59999, so phones running
    // side by side seldom share a range. A draw of 7 gives 20700-20799.
    const int rtp = 20000 + 100 * int(QRandomGenerator::global()->bounded(400));
    const bool ice = m_options.media == Media::iceDtls;
    // Each arg() call below fills the lowest numbered marker left, wherever it stands, so the
    // calls have to follow the numbers: the fifth is the recordings folder, and the eighth, the
    // user name, lands in both aubridge lines.
    QString config;
    // The tone source runs at 48 kHz in stereo (ausine takes nothing else), resampled for G.711.
    config += QStringLiteral("poll_method epoll\n"
                             "net_interface 127.0.0.1\n"
                             "sip_listen 127.0.0.1:%1\n"
                             "call_local_timeout 60\n"
                             "call_max_calls 4\n"
                             "ausrc_srate 48000\n"
                             "ausrc_channels 2\n"
                             "audio_source ausine,%2\n"
                             "audio_player aubridge,%8\n"
                             "audio_alert aubridge,%8\n"
                             "rtp_ports %3-%4\n"
                             "rtcp_mux %9\n"
                             "jitter_buffer_delay 1-10\n"
                             "module_path /usr/lib/baresip/modules\n"
                             "module g711.so\n"
                             "module opus.so\n"
                             "module aubridge.so\n"
                             "module ausine.so\n"
                             "module sndfile.so\n"
                             "module cons.so\n"
                             "snd_path %5\n"
                             "module_tmp account.so\n"
                             "module_app menu.so\n"
                             "module_app ctrl_tcp.so\n"
                             "ctrl_tcp_listen 127.0.0.1:%6\n"
                             "cons_listen 127.0.0.1:%7\n")
                  .arg(m_sipPort)
                  .arg(m_options.toneHz)
                  .arg(rtp)
                  .arg(rtp + 99)
                  .arg(m_dir.filePath(QStringLiteral("heard")))
                  .arg(m_controlPort)
                  .arg(m_consolePort)
                  .arg(m_options.user)
                  .arg(m_options.rtcpMux ? QStringLiteral("yes") : QStringLiteral("no"));
    if (ice)
        config += QStringLiteral("module stun.so\nmodule ice.so\nmodule srtp.so\nmodule dtls_srtp.so\n");
    // The four values go in with a single arg() call, so a percent sign in the password is not
    // taken for a marker.
    QString account
        = QStringLiteral("<%1;transport=udp>;auth_pass=%2;regint=300;audio_codecs=%3;answermode=%4")
              .arg(aor(), m_options.password, m_options.codecs,
                  m_options.autoAnswer ? QStringLiteral("auto") : QStringLiteral("manual"));
    // Loading the ICE and DTLS-SRTP modules only makes them available; the account has to name
    // them for its calls to use them.
    if (ice)
        account += QStringLiteral(";medianat=ice;mediaenc=dtls_srtp");
    // Makes the registrar's address the outbound proxy, so requests for other addresses go through
    // it as well.
    if (m_options.viaPlant)
        account
            += QStringLiteral(";outbound=\"sip:127.0.0.1:%1;transport=udp\"").arg(m_options.registrarPort);
    QDir().mkpath(m_dir.filePath(QStringLiteral("heard")));
    QFile configFile(m_dir.filePath(QStringLiteral("config")));
    QFile accounts(m_dir.filePath(QStringLiteral("accounts")));
    if (!configFile.open(QIODevice::WriteOnly) || !accounts.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the configuration");
        return false;
    }
    // Both files are flushed and closed as they go out of scope on return, before start() launches
    // baresip on the folder.
    configFile.write(config.toUtf8());
    accounts.write(account.toUtf8() + '\n');
    return true;
}

// timeoutMs bounds the connection and the registration separately, on top of 5 s for the launch:
// with 10000, a failing start can take about 25 s.
bool SipBaresipPeer::start(int timeoutMs)
{
    if (!m_dir.isValid() || !writeConfig())
        return false;
    // Merging stderr into stdout gives one log, which serves both the error texts and the search
    // for the registration line below.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Set in the child before baresip runs: it gets SIGTERM when the test process dies.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    connect(&m_process, &QProcess::readyRead, this, [this] { m_output += m_process.readAll(); });
    m_process.start(QStringLiteral("baresip"), { QStringLiteral("-f"), m_dir.path() });
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("baresip does not start: ") + m_process.errorString();
        return false;
    }
    const bool connected = QTest::qWaitFor(
        [&] {
            if (m_process.state() != QProcess::Running)
                return true;
            if (m_control.state() == QAbstractSocket::ConnectedState)
                return true;
            // Until baresip listens, a connection attempt is refused and the socket falls back to
            // unconnected, so a later poll tries again. An exited process ends the polling early,
            // and the state check after the wait tells that from success.
            if (m_control.state() == QAbstractSocket::UnconnectedState)
                m_control.connectToHost(QHostAddress::LocalHost, m_controlPort);
            return false;
        },
        timeoutMs);
    if (!connected || m_control.state() != QAbstractSocket::ConnectedState) {
        m_error = QStringLiteral("baresip's control port does not answer: ") + output();
        return false;
    }
    // The registration may be done before the control connection is: its line counts too.
    const QString registered = QStringLiteral("%1@127.0.0.1: {0/UDP/v4} 200 OK").arg(m_options.user);
    if (!QTest::qWaitFor(
            [&] { return eventCount(QStringLiteral("REGISTER_OK")) > 0 || output().contains(registered); },
            timeoutMs)) {
        m_error = QStringLiteral("baresip did not register: ") + output();
        return false;
    }
    return true;
}

void SipBaresipPeer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The answer is ignored, because what counts is the exit: the process gets 2 s to finish after
    // the control connection is dropped, then stopProcess() takes over.
    if (m_control.state() == QAbstractSocket::ConnectedState)
        command(QStringLiteral("quit"), {}, 1000);
    m_control.abort();
    if (!m_process.waitForFinished(2000))
        stopProcess(m_process, 2000);
}

QString SipBaresipPeer::output()
{
    // Picks up bytes that readyRead has not delivered yet. m_output keeps the whole log; callers
    // get its last 6000 bytes.
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output.right(6000));
}

void SipBaresipPeer::readControl()
{
    m_controlBuffer += m_control.readAll();
    // One read may bring several messages or part of one, so whole frames are taken until the
    // buffer holds no complete one.
    for (;;) {
        const qsizetype colon = m_controlBuffer.indexOf(':');
        if (colon <= 0)
            return;
        bool ok = false;
        const qsizetype length = m_controlBuffer.left(colon).toLongLong(&ok);
        // Without a readable length there is no telling where the next frame begins, so everything
        // buffered is dropped.
        if (!ok) {
            m_controlBuffer.clear();
            return;
        }
        // A frame takes the length digits, the colon, the data and the comma. For 7 bytes of data
        // the colon is at index 1, so 1 + 1 + 7 + 1 = 10 bytes must be there; until then the rest
        // is awaited.
        if (m_controlBuffer.size() < colon + 1 + length + 1)
            return;
        const QJsonObject message = QJsonDocument::fromJson(m_controlBuffer.mid(colon + 1, length)).object();
        m_controlBuffer.remove(0, colon + 1 + length + 1);
        // Events feed eventCount() and receivedDigits(), responses feed command(); a message
        // marked as neither is dropped.
        if (message.value(QStringLiteral("event")).toBool())
            m_events << message;
        else if (message.value(QStringLiteral("response")).toBool())
            m_responses << message;
    }
}

// False covers three cases: no control connection, no answer within timeoutMs, and an answer whose
// "ok" is not true. The wait runs the event loop, so that readControl() can store the answer.
bool SipBaresipPeer::command(const QString &name, const QString &params, int timeoutMs)
{
    if (m_control.state() != QAbstractSocket::ConnectedState)
        return false;
    // A fresh number for each command keeps a late answer to one that timed out from being taken
    // for the answer to the next.
    const QString token = QString::number(++m_token);
    QJsonObject request { { QStringLiteral("command"), name }, { QStringLiteral("token"), token } };
    if (!params.isEmpty())
        request.insert(QStringLiteral("params"), params);
    m_control.write(netstring(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    m_control.flush();
    // Looks the answer up anew each time rather than keeping a pointer, since m_responses may
    // reallocate as it grows during the wait.
    const auto answer = [&]() -> const QJsonObject * {
        for (const auto &response : m_responses) {
            if (response.value(QStringLiteral("token")).toString() == token)
                return &response;
        }
        return nullptr;
    };
    if (!QTest::qWaitFor([&] { return answer() != nullptr; }, timeoutMs))
        return false;
    return answer()->value(QStringLiteral("ok")).toBool();
}

bool SipBaresipPeer::pressKeys(const QString &keys)
{
    QTcpSocket console;
    console.connectToHost(QHostAddress::LocalHost, m_consolePort);
    if (!console.waitForConnected(2000))
        return false;
    // One key at a time, as typed: each digit is a tone of its own.
    for (const QChar key : keys) {
        // toLatin1() turns a character outside Latin-1 into a zero byte, so the keys should be
        // plain digits and letters or signs such as * and #. At 300 ms each, four keys take about
        // 1.2 s. A true result means the keys were written, not that the other side heard them.
        console.write(QByteArray(1, key.toLatin1()));
        console.flush();
        QTest::qWait(300);
    }
    console.disconnectFromHost();
    return true;
}

int SipBaresipPeer::eventCount(const QString &type) const
{
    int count = 0;
    for (const auto &event : m_events)
        count += event.value(QStringLiteral("type")).toString() == type ? 1 : 0;
    return count;
}

// Events from before the call count too, so for a repeated event pass the total expected since the
// start.
bool SipBaresipPeer::waitForEvent(const QString &type, int timeoutMs, int count)
{
    return QTest::qWaitFor([&] { return eventCount(type) >= count; }, timeoutMs);
}

QString SipBaresipPeer::receivedDigits() const
{
    QString digits;
    for (const auto &event : m_events) {
        // Looks at the start of each tone, not its end, so a key press adds one digit. Digits from
        // successive calls run together in order of arrival.
        if (event.value(QStringLiteral("type")).toString() == QLatin1String("CALL_DTMF_START"))
            digits += event.value(QStringLiteral("param")).toString();
    }
    return digits;
}

QString SipBaresipPeer::recordingPath() const
{
    const QDir heard(m_dir.filePath(QStringLiteral("heard")));
    // named by the time they start: the last by name is the newest
    const QStringList files = heard.entryList({ QStringLiteral("dump-*-dec.wav") }, QDir::Files, QDir::Name);
    // An empty path means that nothing has been recorded yet.
    return files.isEmpty() ? QString() : heard.filePath(files.last());
}

qsizetype SipBaresipPeer::heardSamples() const
{
    // baresip starts a new recording whenever a re-INVITE updates the stream: all count.
    const QDir heard(m_dir.filePath(QStringLiteral("heard")));
    qsizetype total = 0;
    for (const QString &name : heard.entryList({ QStringLiteral("dump-*-dec.wav") }, QDir::Files)) {
        int rate = 0;
        // Adds up samples, not time: recordings of 8000 and 4000 samples give 12000, whatever
        // their rates. waitToHear() uses the total just to notice new audio.
        total += ToneMeter::readWav(heard.filePath(name), &rate).size();
    }
    return total;
}

bool SipBaresipPeer::hears(int hz, int ms) const
{
    int rate = 0;
    const QVector<qint16> samples = ToneMeter::readWav(recordingPath(), &rate);
    // At 8000 Hz, 500 ms is 4000 samples. Multiplying before dividing keeps the precision, and
    // qsizetype leaves room for the product.
    const qsizetype wanted = qsizetype(rate) * ms / 1000;
    if (rate <= 0 || samples.size() < wanted)
        return false;
    // Judges the end of the newest recording: of 10000 samples with 4000 wanted, the test starts
    // at sample 6000. A recording shorter than that has already given false.
    return ToneMeter::holds(samples.constData() + samples.size() - wanted, wanted, rate, hz);
}

bool SipBaresipPeer::waitToHear(int hz, int timeoutMs)
{
    // new audio, in the recording there was or in a new one
    const qsizetype before = heardSamples();
    // The total is compared first, so a tone that was on record before the call does not pass by
    // itself, and the tone check is spared while nothing new has come in.
    return QTest::qWaitFor([&] { return heardSamples() != before && hears(hz); }, timeoutMs);
}

} // namespace qv::test
