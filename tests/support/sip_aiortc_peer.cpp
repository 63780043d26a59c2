/*
 * Runs a Python phone as a child process and talks to it in lines of JSON, commands on its
 * standard input and events on its standard output. readOutput() appends the events to m_events,
 * and the queries count or scan that list, which is kept for the life of the object. The waits run
 * the event loop through QTest::qWaitFor, which is how new output gets read meanwhile. start()
 * comes first; commands sent while the process is not running are dropped.
 */
#include "support/sip_aiortc_peer.h"

#include "support/test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <sys/prctl.h>

namespace qv::test {

SipAiortcPeer::SipAiortcPeer(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &SipAiortcPeer::readOutput);
    // Only the last 6000 bytes of stderr are kept, enough for an error message without growing
    // through a long run.
    connect(&m_process, &QProcess::readyReadStandardError, this,
        [this] { m_errors = (m_errors + m_process.readAllStandardError()).right(6000); });
}

SipAiortcPeer::~SipAiortcPeer()
{
    stop();
}

bool SipAiortcPeer::start(int timeoutMs)
{
    const QString ca = m_dir.filePath(QStringLiteral("ca.pem"));
    QFile file(ca);
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the certificate");
        return false;
    }
    file.write(m_options.certificate.toPem());
    // Closing flushes the certificate to disk before the script is started with its path.
    file.close();
    // Runs in the child before python3 is executed: the kernel will send it SIGTERM when its
    // parent dies, so a crashed test leaves no phone behind.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral(QV_SOURCE_DIR "/tests/sip/aiortc_peer.py"), QStringLiteral("--url"),
            m_options.wssUrl, QStringLiteral("--ca"), ca, QStringLiteral("--user"), m_options.user,
            QStringLiteral("--password"), m_options.password, QStringLiteral("--tone"),
            QString::number(m_options.toneHz), QStringLiteral("--listen"),
            QString::number(m_options.listenHz) });
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("python3 does not start: ") + m_process.errorString();
        return false;
    }
    // The wait also ends when the script exits, so an early failure is reported at once instead of
    // after timeoutMs. The second count then tells a registration from an exit.
    if (!QTest::qWaitFor(
            [&] {
                return eventCount(QStringLiteral("registered")) > 0 || m_process.state() != QProcess::Running;
            },
            timeoutMs)
        || eventCount(QStringLiteral("registered")) == 0) {
        m_error = QStringLiteral("the aiortc phone did not register: ") + output();
        return false;
    }
    return true;
}

void SipAiortcPeer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks the script to quit by itself first; stopProcess() steps in when it is still running
    // after 3 s.
    send({ { QStringLiteral("cmd"), QStringLiteral("quit") } });
    if (!m_process.waitForFinished(3000))
        stopProcess(m_process, 2000);
}

QString SipAiortcPeer::output() const
{
    // the events without the audio reports (five a second), then what it wrote to stderr
    QStringList lines;
    for (const auto &event : m_events) {
        if (event.value(QStringLiteral("event")).toString() != QLatin1String("audio"))
            lines << QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
    }
    // Keeps the last 20 events: of 25 lines, mid(5) drops the first five.
    return lines.mid(qMax(0, int(lines.size()) - 20)).join(u'\n') + u'\n' + QString::fromUtf8(m_errors);
}

void SipAiortcPeer::send(const QJsonObject &command)
{
    if (m_process.state() != QProcess::Running)
        return;
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
}

void SipAiortcPeer::call(const QString &target)
{
    send({ { QStringLiteral("cmd"), QStringLiteral("call") }, { QStringLiteral("target"), target } });
}

void SipAiortcPeer::hangup()
{
    send({ { QStringLiteral("cmd"), QStringLiteral("hangup") } });
}

void SipAiortcPeer::readOutput()
{
    m_buffer += m_process.readAllStandardOutput();
    qsizetype end = 0;
    // A read may end in the middle of a line; the unfinished part stays in m_buffer until its
    // newline arrives.
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QJsonObject event = QJsonDocument::fromJson(m_buffer.left(end)).object();
        m_buffer.remove(0, end + 1);
        // A line that is not a JSON object parses to an empty one and is skipped, so stray prints
        // do no harm.
        if (!event.isEmpty())
            m_events << event;
    }
}

int SipAiortcPeer::eventCount(const QString &type) const
{
    int count = 0;
    for (const auto &event : m_events)
        count += event.value(QStringLiteral("event")).toString() == type ? 1 : 0;
    return count;
}

// Counts from the start of the run, so an event that has already come satisfies it at once; to
// wait for a second one, pass a count of 2.
bool SipAiortcPeer::waitForEvent(const QString &type, int timeoutMs, int count)
{
    return QTest::qWaitFor([&] { return eventCount(type) >= count; }, timeoutMs);
}

bool SipAiortcPeer::hears() const
{
    // Searches from the newest event back, so the latest audio report alone decides. It needs both
    // a share of 0.5 and an RMS of 300: a clear but very faint tone does not count.
    for (auto it = m_events.crbegin(); it != m_events.crend(); ++it) {
        if (it->value(QStringLiteral("event")).toString() == QLatin1String("audio"))
            return it->value(QStringLiteral("share")).toDouble() >= 0.5
                && it->value(QStringLiteral("rms")).toDouble() >= 300;
    }
    return false;
}

bool SipAiortcPeer::waitToHear(int timeoutMs)
{
    return QTest::qWaitFor([&] { return hears(); }, timeoutMs);
}

int SipAiortcPeer::audioReports() const
{
    return eventCount(QStringLiteral("audio"));
}

QList<double> SipAiortcPeer::toneLevelsSince(int from) const
{
    QList<double> levels;
    int seen = 0;
    for (const QJsonObject &event : m_events) {
        // The short circuit advances `seen` on audio events alone, so `from` can be an earlier
        // audioReports() value. With from = 2, the third audio report is the first one used.
        if (event.value(QStringLiteral("event")).toString() != QLatin1String("audio") || seen++ < from)
            continue;
        // the share of the energy at the tone, of the mean square the RMS is the root of
        levels << std::sqrt(std::max(0.0, event.value(QStringLiteral("share")).toDouble()))
                * event.value(QStringLiteral("rms")).toDouble();
    }
    return levels;
}

} // namespace qv::test
