/*
 * Measures whether a tone is present in 16-bit audio, and sets up a sound server with a tone as
 * microphone and a recorded speaker. The meter combines loudness with the share of energy at one
 * frequency. The desk loads the tone, then starts parec, whose raw output gathers in a byte
 * buffer. Its queries first drain parec into that buffer and then measure the newest part, so
 * start() must have succeeded before their answers mean anything.
 */
#include "support/sip_tone.h"

#include "support/pulse_server.h"
#include "support/test_support.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace qv::test {

double ToneMeter::rms(const qint16 *samples, qsizetype count)
{
    if (count <= 0)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}

double ToneMeter::share(const qint16 *samples, qsizetype count, int rate, int hz)
{
    if (count <= 0 || rate <= 0)
        return 0;
    // Goertzel at the tone's frequency; a pure tone puts 2|X|^2 / (N * sum x^2) near 1.
    const double omega = 2 * std::numbers::pi * double(hz) / double(rate);
    // The loop needs this one constant and the last two results, so the frequency is measured
    // without a full transform.
    const double coefficient = 2 * std::cos(omega);
    double previous = 0;
    double beforePrevious = 0;
    double energy = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double x = samples[i];
        energy += x * x;
        const double current = x + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    if (energy <= 0)
        return 0;
    // The squared magnitude at the frequency, taken from the last two results. For 160 samples of
    // a 1000 Hz sine with amplitude 1000 at 16000 Hz, power is 6.4e9 and energy 8e7, so the share
    // is 2 * 6.4e9 / (160 * 8e7) = 1.
    const double power
        = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // A block that does not hold whole cycles can push the quotient slightly above 1, hence the
    // cap.
    return std::min(1.0, 2 * power / (double(count) * energy));
}

bool ToneMeter::holds(const qint16 *samples, qsizetype count, int rate, int hz, double minimumRms)
{
    // Both tests are needed: the share ignores loudness, so a barely audible tone would also score
    // near 1. If a tone fills half the block and the rest is silence, its share is about 0.5,
    // right at the limit.
    return rms(samples, count) >= minimumRms && share(samples, count, rate, hz) >= 0.5;
}

// Walks the RIFF chunks until "data". The rate is written when a "fmt " chunk is met, even if the
// result is then empty, and may be null if not wanted.
QVector<qint16> ToneMeter::readWav(const QString &path, int *rate)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return {};
    int channels = 1;
    int bits = 16;
    qsizetype at = 12;
    while (at + 8 <= data.size()) {
        const QByteArray id = data.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(data.constData() + at + 4);
        const qsizetype body = at + 8;
        // Within the chunk body, channels are at offset 2, the rate at 4 and the bits per sample
        // at 14; the 16-byte check keeps these reads inside the file.
        if (id == "fmt " && body + 16 <= data.size()) {
            channels = qFromLittleEndian<quint16>(data.constData() + body + 2);
            if (rate)
                *rate = int(qFromLittleEndian<quint32>(data.constData() + body + 4));
            bits = qFromLittleEndian<quint16>(data.constData() + body + 14);
        } else if (id == "data") {
            if (bits != 16 || channels < 1)
                return {};
            // A file still being written may say 0 (or too little): read what is there.
            qsizetype end = data.size();
            // The stated size is used when it is plausible and fits in the file; otherwise the
            // samples run to the end of the data.
            if (size > 0 && size != 0xffffffffu && body + qsizetype(size) <= data.size())
                end = body + qsizetype(size);
            QVector<qint16> samples;
            const qsizetype frame = qsizetype(2) * channels;
            samples.reserve((end - body) / frame);
            // Steps by whole frames and reads the first channel: in stereo a frame is 4 bytes, of
            // which the first 2 are taken. An incomplete frame at the end is dropped.
            for (qsizetype i = body; i + frame <= end; i += frame)
                samples.push_back(qFromLittleEndian<qint16>(data.constData() + i));
            return samples;
        }
        // Chunks are padded to an even length, so a 5-byte body is followed by one extra byte.
        at = body + qsizetype(size) + (size & 1);
    }
    return {};
}

SipToneDesk::SipToneDesk(int microphoneHz)
    : m_microphoneHz(microphoneHz)
    , m_pulse(std::make_unique<PulseServer>())
{ }

SipToneDesk::~SipToneDesk()
{
    // The recorder reads from the server, so it is stopped first.
    stopProcess(m_recorder, 2000);
    m_pulse->stop();
}

bool SipToneDesk::start()
{
    if (!m_pulse->start()) {
        m_error = m_pulse->error();
        return false;
    }
    // The microphone is the monitor of a sink that a sine plays into: PulseAudio's own sine
    // source hands out one block and then stalls.
    const QString line = m_pulse->pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
        QStringLiteral("sink_name=qv_tone_line") });
    // The sine plays into the sink loaded just above, so that module must come first.
    const QString sine = m_pulse->pactl({ QStringLiteral("load-module"), QStringLiteral("module-sine"),
        QStringLiteral("sink=qv_tone_line"), QStringLiteral("frequency=%1").arg(m_microphoneHz) });
    if (line.isEmpty() || sine.isEmpty()) {
        m_error = QStringLiteral("the tone does not load");
        return false;
    }
    m_pulse->pactl({ QStringLiteral("set-default-source"), QStringLiteral("qv_tone_line.monitor") });
    m_pulse->pactl({ QStringLiteral("set-default-sink"), QStringLiteral("qv_speaker") });
    // Error text must stay out of standard output, which is read as raw samples.
    m_recorder.setProcessChannelMode(QProcess::SeparateChannels);
    m_recorder.start(QStringLiteral("parec"),
        { QStringLiteral("--device=qv_speaker.monitor"), QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--channels=1"), QStringLiteral("--raw"),
            QStringLiteral("--latency-msec=20") });
    if (!m_recorder.waitForStarted(5000)) {
        m_error = QStringLiteral("parec does not start: ") + m_recorder.errorString();
        return false;
    }
    // The recording runs once it delivers anything (the null sink's monitor sends silence).
    if (!QTest::qWaitFor(
            [&] {
                m_recorded += m_recorder.readAllStandardOutput();
                // The wait also ends when parec exits, so that a failure does not use up the whole
                // timeout; the state is therefore checked again afterwards.
                return !m_recorded.isEmpty() || m_recorder.state() != QProcess::Running;
            },
            10000)
        || m_recorder.state() != QProcess::Running) {
        m_error = QStringLiteral("parec records nothing: ")
            + QString::fromLocal8Bit(m_recorder.readAllStandardError());
        return false;
    }
    return true;
}

QVector<qint16> SipToneDesk::lastSamples(int ms)
{
    m_recorded += m_recorder.readAllStandardOutput();
    // Ten seconds are kept; older audio is never asked for.
    constexpr qsizetype kKeep = qsizetype(2) * kRate * 10;
    // Trimming waits until 640000 bytes (20 seconds) are exceeded and then cuts back to 320000, so
    // the buffer is not shifted on each call.
    if (m_recorded.size() > 2 * kKeep)
        m_recorded.remove(0, m_recorded.size() - kKeep);
    // Counted in whole samples: 400 ms is 12800 bytes or 6400 samples, or less if less was
    // recorded. An odd last byte is half a sample and is left out.
    const qsizetype wanted = qMin(qsizetype(2) * kRate * ms / 1000, m_recorded.size() / 2 * 2);
    QVector<qint16> samples(wanted / 2);
    const char *from = m_recorded.constData() + (m_recorded.size() / 2 * 2 - wanted);
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(from + 2 * i);
    return samples;
}

bool SipToneDesk::hears(int hz, int ms)
{
    const QVector<qint16> samples = lastSamples(ms);
    // At least half the window must be recorded, 3200 samples for 400 ms, so a short scrap at the
    // start does not count.
    return samples.size() >= kRate * ms / 2000
        && ToneMeter::holds(samples.constData(), samples.size(), kRate, hz);
}

bool SipToneDesk::isSilent(int ms)
{
    const QVector<qint16> samples = lastSamples(ms);
    // There is no minimum length here, so an empty block counts as silent. Sound with an RMS from
    // 50 up to 300 is neither silence nor a tone.
    return ToneMeter::rms(samples.constData(), samples.size()) < 50;
}

bool SipToneDesk::waitToHear(int hz, int timeoutMs)
{
    // qWaitFor runs the event loop between checks, which lets parec's output arrive. The window
    // may reach back before this call, so a tone already playing is accepted at once.
    return QTest::qWaitFor([&] { return hears(hz); }, timeoutMs);
}

bool SipToneDesk::waitForSilence(int timeoutMs)
{
    return QTest::qWaitFor([&] { return isSilent(); }, timeoutMs);
}

} // namespace qv::test
