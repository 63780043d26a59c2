// The dial pad's key tones: the DTMF pair of every key in the samples made, their volume and
// length, and the tone heard on a private sound server's speaker (recorded from its monitor).

#include "services/audioplayer/dtmf_tone.h"
#include "services/audioplayer/key_tone_player.h"
#include "support/pulse_server.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <cstring>
#include <numbers>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Rows from top to bottom and columns from left to right, in Hz. everyKeyHasItsPair_data indexes
// both by position in the keypad, so their order matters: '5' sits at row 1, column 1 and gives
// 770 and 1336.
const int kLows[] = { 697, 770, 852, 941 };
const int kHighs[] = { 1209, 1336, 1477, 1633 };

// Scales 16-bit samples into the range from -1.0 up to just below 1.0: 16384 becomes 0.5 and
// -32768 becomes -1.0. The integer division drops a lone trailing byte.
QVector<double> toSamples(const QByteArray &pcm)
{
    QVector<double> samples(pcm.size() / 2);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        qint16 value = 0;
        // Copied rather than cast, because a byte array's data may not be read through a qint16
        // pointer without breaking aliasing and alignment rules.
        std::memcpy(&value, pcm.constData() + i * 2, 2);
        samples[i] = value / 32768.0;
    }
    return samples;
}

/// The strength of one frequency in the samples (Goertzel), normalised to the wave's height.
double strength(const QVector<double> &samples, int frequency, int rate = DtmfTone::sampleRate)
{
    // Twice the cosine of the phase the wave advances per sample. For 1209 Hz at 48000 samples a
    // second that is about 0.158 radians, so the coefficient is about 1.975.
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
    double previous = 0;
    double beforePrevious = 0;
    for (double sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    // Rounding can push this difference slightly below zero, hence the max before the square root,
    // which would otherwise give NaN. A sine of height A adds up to A * N / 2 over N samples, so
    // doubling and dividing by N gives A back.
    const double power
        = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return samples.isEmpty() ? 0 : 2.0 * std::sqrt(std::max(0.0, power)) / double(samples.size());
}

/// The row and column frequencies heard loudest.
DtmfTone::Pair loudestPair(const QVector<double> &samples)
{
    DtmfTone::Pair pair;
    // Strengths are zero or more, so the first candidate beats -1 and a tie keeps the earlier one.
    // An empty input gives 0 for each frequency and so ends as 697 and 1209.
    double bestLow = -1;
    double bestHigh = -1;
    for (int f : kLows) {
        if (const double s = strength(samples, f); s > bestLow) {
            bestLow = s;
            pair.low = f;
        }
    }
    for (int f : kHighs) {
        if (const double s = strength(samples, f); s > bestHigh) {
            bestHigh = s;
            pair.high = f;
        }
    }
    return pair;
}

double peak(const QVector<double> &samples)
{
    double p = 0;
    for (double s : samples)
        p = std::max(p, std::abs(s));
    return p;
}

} // namespace

// The sample tests work on DtmfTone's bytes alone. The speaker tests play through KeyTonePlayer
// and compare its signals with what record() picks up from the sink.
class TstKeyTones : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the run, so a sink loaded by one test has to be unloaded there again.
    test::PulseServer m_pulse;

    /// Records the speaker's monitor while `action` runs, for `length`.
    QVector<double> record(
        const QString &sink, const std::function<void()> &action, std::chrono::milliseconds length)
    {
        QProcess parec;
        // The format has to match the readers: toSamples expects 16-bit mono, and strength takes
        // 48000 as its default rate. Another rate would shift the frequencies found. The low
        // latency keeps the last part of a tone from waiting long in a buffer.
        parec.start(QStringLiteral("parec"),
            { QStringLiteral("--device=") + sink + QStringLiteral(".monitor"),
                QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                QStringLiteral("--channels=1"), QStringLiteral("--raw"),
                QStringLiteral("--latency-msec=20") });
        if (!parec.waitForStarted(5000))
            return {};
        // The monitor runs all the time: recording has begun once its silence arrives.
        QByteArray recorded;
        QDeadlineTimer ready(5000);
        while (recorded.isEmpty() && !ready.hasExpired()) {
            // Waits in the event loop, where QProcess collects the child's output; a plain sleep
            // would leave the buffer empty.
            QTest::qWait(50);
            recorded = parec.readAllStandardOutput();
        }
        if (recorded.isEmpty())
            qWarning("parec: %s", parec.readAllStandardError().constData());
        // Drops the silence gathered while waiting, so the returned samples begin at about the
        // moment the action runs.
        recorded.clear();
        action();
        QTest::qWait(int(length.count()));
        // Read before the recorder is told to end, so the result covers the action and the wait
        // after it.
        recorded = parec.readAllStandardOutput();
        parec.terminate();
        if (!parec.waitForFinished(3000))
            parec.kill();
        return toSamples(recorded);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error())); }
    void cleanupTestCase() { m_pulse.stop(); }

    void everyKeyHasItsPair_data()
    {
        QTest::addColumn<QChar>("key");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        // Row and column here select the frequencies: '8' is at row 2, column 1, so its test row
        // expects 852 and 1336. The four strings give 16 rows.
        const char *layout[] = { "123A", "456B", "789C", "*0#D" };
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                const char key = layout[row][column];
                QTest::newRow(QByteArray(1, key).constData())
                    << QChar::fromLatin1(key) << kLows[row] << kHighs[column];
            }
        }
    }

    void everyKeyHasItsPair()
    {
        QFETCH(QChar, key);
        QFETCH(int, low);
        QFETCH(int, high);
        const auto pair = DtmfTone::pairOf(key);
        QVERIFY(pair);
        QCOMPARE(*pair, (DtmfTone::Pair { low, high }));
        // At full volume this is 7200 samples in 14400 bytes.
        const QByteArray pcm = DtmfTone::samples(key, 1.0);
        // 150 ms of 16-bit mono at 48 kHz
        QCOMPARE(pcm.size(), qsizetype(48000 * 150 / 1000 * 2));
        const QVector<double> samples = toSamples(pcm);
        // pairOf above proves the lookup; this proves that the wave made from it carries the same
        // two frequencies.
        QCOMPARE(loudestPair(samples), (DtmfTone::Pair { low, high }));
        // both waves at their height, nothing of the other pairs
        QVERIFY(strength(samples, low) > 0.3);
        QVERIFY(strength(samples, high) > 0.3);
        // Over 150 ms the analysis separates frequencies about 6.7 Hz apart, and the closest rows
        // differ by 73 Hz. A wave cut to a finite length still leaks a little into its neighbours,
        // so the limit is 0.05 and not zero.
        for (int f : kLows) {
            if (f != low)
                QVERIFY2(strength(samples, f) < 0.05, qPrintable(QString::number(f)));
        }
        // no click: the tone starts and ends at silence
        QVERIFY(std::abs(samples.first()) < 0.01);
        QVERIFY(std::abs(samples.last()) < 0.01);
    }

    void charactersWithoutATone_data()
    {
        QTest::addColumn<QChar>("key");
        // The zero character is labelled "char 0", since a zero byte in the name would end the C
        // string early.
        for (const char key : { '+', 'x', 'E', ' ', '\0' })
            QTest::newRow(QByteArray(1, key == 0 ? '0' : key).prepend("char ").constData())
                << QChar::fromLatin1(key);
        // U+0416 has no Latin-1 form, so it checks a character that cannot be narrowed to a key.
        QTest::newRow("non-Latin") << QChar(0x0416);
    }

    void charactersWithoutATone()
    {
        QFETCH(QChar, key);
        QVERIFY(!DtmfTone::pairOf(key));
        QVERIFY(DtmfTone::samples(key, 1.0).isEmpty());
    }

    void volumeScalesTheWave_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<double>("expectedPeak");
        // Two waves of height peakPerWave reach at most twice that when their crests meet. Half
        // volume therefore expects one peakPerWave, while 3.0 is held to 1.0 and -1.0 to 0.
        QTest::newRow("full") << 1.0 << 2 * DtmfTone::peakPerWave;
        QTest::newRow("half") << 0.5 << DtmfTone::peakPerWave;
        QTest::newRow("silent") << 0.0 << 0.0;
        QTest::newRow("above full is full") << 3.0 << 2 * DtmfTone::peakPerWave;
        QTest::newRow("below silent is silent") << -1.0 << 0.0;
    }

    void volumeScalesTheWave()
    {
        QFETCH(double, volume);
        QFETCH(double, expectedPeak);
        const double p = peak(toSamples(DtmfTone::samples(QLatin1Char('5'), volume)));
        // The small allowance above covers rounding to 16 bits. The lower bound is 90 percent
        // because the crests of two different frequencies need not meet exactly on a sample.
        QVERIFY2(p <= expectedPeak + 0.001, qPrintable(QString::number(p)));
        QVERIFY2(p >= expectedPeak * 0.9, qPrintable(QString::number(p)));
    }

    void theToneIsHeardOnTheSpeaker_data()
    {
        QTest::addColumn<QChar>("key");
        QTest::newRow("1") << QChar(u'1');
        QTest::newRow("0") << QChar(u'0');
        QTest::newRow("#") << QChar(u'#');
    }

    void theToneIsHeardOnTheSpeaker()
    {
        QFETCH(QChar, key);
        // The player asks two functions, one for the volume in percent and one for the sink's
        // name. The 80 given here is reported by toneStarted as 0.8.
        KeyTonePlayer player({ [] { return 80; }, [] { return QStringLiteral("qv_speaker"); } });
        QSignalSpy started(&player, &KeyTonePlayer::toneStarted);
        QSignalSpy finished(&player, &KeyTonePlayer::toneFinished);
        const QVector<double> heard = record(
            QStringLiteral("qv_speaker"), [&] { player.play(key); }, 700ms);
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().at(1).toString(), QStringLiteral("qv_speaker"));
        QCOMPARE(started.first().at(2).toDouble(), 0.8);
        // The end of the tone may be reported after the recording's 700 ms, so it gets up to 3 s
        // more.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 3000);
        QVERIFY(!player.isPlaying());
        // the sound server took the whole tone
        QVERIFY2(
            finished.first().at(1).toLongLong() >= 140000, qPrintable(finished.first().at(1).toString()));
        // 4800 samples are 100 ms at 48 kHz; a full recording of 700 ms would hold about 33600.
        QVERIFY2(heard.size() > 4800, qPrintable(QString::number(heard.size())));
        // Only the loudest pair is compared, not the heights: the silence around a 150 ms tone is
        // averaged in and lowers the strengths.
        QCOMPARE(loudestPair(heard), *DtmfTone::pairOf(key));
    }

    // The speaker chosen for calls gets the tone; the others stay silent.
    void theChosenSpeakerGetsTheTone()
    {
        // pactl prints the index of the loaded module, which the unload at the end needs. An empty
        // answer means the sink was not made.
        const QString module = m_pulse
                                   .pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                       QStringLiteral("sink_name=qv_headset") })
                                   .trimmed();
        QVERIFY(!module.isEmpty());
        // the media devices learn of the new sink
        QTest::qWait(500);
        KeyTonePlayer player({ [] { return 100; }, [] { return QStringLiteral("qv_headset"); } });
        QSignalSpy started(&player, &KeyTonePlayer::toneStarted);
        // Records the speaker that was not chosen: toneStarted names the headset, and this
        // recording has to stay silent.
        const QVector<double> onSpeaker = record(
            QStringLiteral("qv_speaker"), [&] { player.play(QLatin1Char('9')); }, 700ms);
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().at(1).toString(), QStringLiteral("qv_headset"));
        QVERIFY2(peak(onSpeaker) < 0.01, qPrintable(QString::number(peak(onSpeaker))));
        m_pulse.pactl({ QStringLiteral("unload-module"), module });
    }

    void silentOrToneless_data()
    {
        QTest::addColumn<int>("volume");
        QTest::addColumn<QChar>("key");
        QTest::newRow("volume 0") << 0 << QChar(u'5');
        QTest::newRow("plus sign") << 100 << QChar(u'+');
    }

    void silentOrToneless()
    {
        QFETCH(int, volume);
        QFETCH(QChar, key);
        KeyTonePlayer player({ [volume] { return volume; }, [] { return QString(); } });
        QSignalSpy requested(&player, &KeyTonePlayer::toneRequested);
        QSignalSpy started(&player, &KeyTonePlayer::toneStarted);
        player.play(key);
        // Checked right after play, with no event loop run between: the request is reported even
        // when no tone follows it.
        QCOMPARE(requested.size(), 1);
        QCOMPARE(started.size(), 0);
        QVERIFY(!player.isPlaying());
    }

    // A fast typist: each key cuts the tone before it.
    void aNewKeyCutsTheTone()
    {
        KeyTonePlayer player({ [] { return 100; }, [] { return QString(); } });
        QSignalSpy started(&player, &KeyTonePlayer::toneStarted);
        QSignalSpy finished(&player, &KeyTonePlayer::toneFinished);
        player.play(QLatin1Char('1'));
        player.play(QLatin1Char('2'));
        // No events are handled between the two calls, so the second play itself has to end the
        // first tone: two starts, one finish, and that finish belongs to '1'.
        QCOMPARE(started.size(), 2);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), QStringLiteral("1"));
        // The second tone then runs out by itself, which leaves one finish for each start.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 3000);
        QCOMPARE(finished.last().first().toString(), QStringLiteral("2"));
    }
};

// Runs on QCoreApplication, which gives the event loop that processes, timers and queued signals
// need without a display.
QTEST_GUILESS_MAIN(TstKeyTones)
#include "tst_key_tones.moc"
