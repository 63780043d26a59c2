/*
 * Makes a speech-like test sound, plays and records sound through pacat and parec, and measures
 * the delay between two recordings. Samples are 16-bit mono throughout; Player plays at 48000 per
 * second, so its sound has to be made at that rate. mouthToEarMs() compares positions in two
 * recordings, so both must begin at the same moment: call startedTogether() after the recorders'
 * start() and before the sound that matters, since it drops what they heard until then.
 */
#include "support/pulse_sound.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace qv::test {

// Fills the time between `from` and `until` with separate voiced bursts and leaves the rest
// silent. All random values come from one generator in a fixed order, so a seed repeats its sound,
// and one more draw anywhere changes everything after it.
std::vector<qint16> voiceLike(double length, double from, double until, unsigned seed, int rate)
{
    std::mt19937 random(seed);
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    std::vector<qint16> out(std::size_t(length * rate), 0);
    auto at = std::size_t(from * rate);
    const auto end = std::min(out.size(), std::size_t(until * rate));
    while (true) {
        at += std::size_t(uniform(0.03, 0.25) * rate);
        const auto size = std::size_t(uniform(0.12, 0.4) * rate);
        // A burst that would not fit whole ends the loop, so none is cut off at `until`.
        if (at + size > end)
            break;
        const double f0 = uniform(95, 230);
        const double glide = uniform(-0.25, 0.25);
        const double f1 = uniform(300, 900);
        const double f2 = uniform(900, 2500);
        const double level = uniform(0.3, 0.8) * 9000;
        std::vector<double> sound(size, 0.0);
        double peak = 1e-9;
        // Overtones are added while the highest pitch of the glide keeps them below 4000 Hz: f0 =
        // 200 with glide 0.25 reaches 250 Hz, so h runs to 15.
        for (int h = 1; h * f0 * (1 + std::abs(glide)) < 4000; ++h) {
            const double f = h * f0;
            // Overtones near f1 and f2 come out loudest, as with the resonances of a voice; the
            // 0.08 keeps the others faintly present.
            const double gain = (std::exp(-std::pow((f - f1) / 250, 2))
                                    + 0.6 * std::exp(-std::pow((f - f2) / 350, 2)) + 0.08)
                / std::sqrt(double(h));
            const double offset = uniform(0, 2 * std::numbers::pi);
            double phase = 0;
            for (std::size_t i = 0; i < size; ++i) {
                // The phase is summed sample by sample because the pitch moves during the burst;
                // this keeps the wave continuous.
                phase += 2 * std::numbers::pi * h * f0 * (1 + glide * double(i) / double(size)) / rate;
                sound[i] += gain * std::sin(phase + offset);
            }
        }
        for (const double s : sound)
            peak = std::max(peak, std::abs(s));
        for (std::size_t i = 0; i < size; ++i) {
            const double t = double(i) / rate;
            const double rest = double(size - i) / rate;
            // Fades in over 20 ms and out over 30 ms, so the edges do not click. After division by
            // the peak a sample is at most 0.8 * 9000 = 7200, well within 16 bits.
            const double envelope = std::min({ 1.0, t / 0.02, rest / 0.03 });
            out[at + i] = qint16(std::lround(sound[i] / peak * envelope * level));
        }
        at += size;
    }
    return out;
}

Recorder::~Recorder()
{
    if (isRunning())
        stop();
}

void Recorder::start(const QString &source)
{
    m_process.start("parec",
        { "--device=" + source, "--format=s16le", "--rate=" + QString::number(m_rate), "--channels=1",
            "--raw", "--latency-msec=20" });
}

bool Recorder::startedTogether(std::initializer_list<Recorder *> recorders, int ms)
{
    // A parec's first samples come 20 ms after it connected, or over a second later (the
    // first in a process, a busy machine): recordings that each began when their parec came
    // had the same sound seconds apart.
    const QDeadlineTimer deadline(ms);
    // One deadline serves all recorders: time spent on the first is gone for the next. Even when
    // one stays silent, the rest are still waited for and emptied.
    bool all = true;
    for (Recorder *recorder : recorders) {
        QProcess &process = recorder->m_process;
        if (process.bytesAvailable() == 0 && !process.waitForReadyRead(int(deadline.remainingTime())))
            all = false;
    }
    // (what a parec wrote while another was waited for is still in its pipe: read, then dropped)
    for (Recorder *recorder : recorders) {
        // Each pass moves what the pipe holds into the process object's buffer without waiting;
        // the limit of 1000 ends the loop even if parec keeps writing.
        for (int read = 0; read < 1000 && recorder->m_process.waitForReadyRead(0); ++read) { }
        recorder->m_process.readAllStandardOutput();
    }
    return all;
}

QByteArray Recorder::stop()
{
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    return m_process.readAllStandardOutput();
}

void Player::start(const QString &sink, const std::vector<qint16> &sound)
{
    m_process.start("pacat",
        { "--playback", "--device=" + sink, "--format=s16le", "--rate=48000", "--channels=1", "--raw",
            "--latency-msec=40" });
    // Two bytes per sample. write() queues the sound, and the pipe is filled while events run, so
    // the test must keep its event loop going during playback.
    if (m_process.waitForStarted(5000))
        m_process.write(reinterpret_cast<const char *>(sound.data()), qint64(sound.size()) * 2);
}

Player::~Player()
{
    m_process.kill();
    m_process.waitForFinished(3000);
}

// Takes a window of the ear's recording and looks for the earlier stretch of the mouth's recording
// that resembles it most; how much earlier is the delay.
std::optional<double> mouthToEarMs(
    const QByteArray &mouth, const QByteArray &ear, int rate, double from, double window, int mostMs)
{
    const auto *m = reinterpret_cast<const qint16 *>(mouth.constData());
    const auto *e = reinterpret_cast<const qint16 *>(ear.constData());
    const qsizetype mouthSize = mouth.size() / 2;
    const qsizetype earSize = ear.size() / 2;
    const auto start = qsizetype(from * rate);
    const auto length = qsizetype(window * rate);
    const qsizetype most = qsizetype(mostMs) * rate / 1000;
    // The search reaches back `most` samples before the window. At 48000 per second, from 2,
    // window 1 and mostMs 500 read the mouth from sample 72000 up to 144000, and all of that must
    // exist.
    if (start - most < 0 || start + length > earSize || start + length > mouthSize)
        return std::nullopt;
    double earEnergy = 0;
    for (qsizetype i = 0; i < length; ++i)
        earEnergy += double(e[start + i]) * e[start + i];
    // A silent ear has nothing to match and would make the division below one by zero.
    if (earEnergy <= 0)
        return std::nullopt;
    double best = 0;
    qsizetype bestLag = -1;
    for (qsizetype lag = 0; lag <= most; ++lag) {
        const qint16 *said = m + start - lag;
        double dot = 0;
        double energy = 0;
        for (qsizetype i = 0; i < length; ++i) {
            dot += double(said[i]) * e[start + i];
            energy += double(said[i]) * said[i];
        }
        // Dividing by both energies takes loudness out: the same sound played more quietly still
        // scores 1.
        const double normalised = energy > 0 ? dot / std::sqrt(energy * earEnergy) : 0;
        if (normalised > best) {
            best = normalised;
            bestLag = lag;
        }
    }
    // A best likeness below 0.5 does not count as the same sound. Otherwise the lag becomes time:
    // 4800 samples at 48000 per second are 100 ms.
    if (best < 0.5 || bestLag < 0)
        return std::nullopt;
    return double(bestLag) * 1000 / rate;
}

} // namespace qv::test
