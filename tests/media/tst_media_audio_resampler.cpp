// The resampler between 48 and 32 kHz that the microphone's processing stands on: its response
// to sines (flat to 14 kHz, what lies above 16 kHz neither folded into the lower rate's band
// nor mirrored above it on the way back), its fixed delay, pieces of any length joining as the
// whole sound given at once, and silence left silent.

#include "media/native/audio_resampler.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <vector>

using namespace qv::native;

namespace {

constexpr double kAmplitude = 16000;

std::vector<std::int16_t> sine(double hz, int rate, double seconds)
{
    std::vector<std::int16_t> sound(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i]
            = std::int16_t(std::lround(kAmplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate)));
    return sound;
}

std::vector<std::int16_t> resampled(int from, int to, const std::vector<std::int16_t> &sound)
{
    AudioResampler resampler(from, to);
    std::vector<std::int16_t> out(std::size_t(resampler.outputFor(int(sound.size()))));
    const int written = resampler.process(sound.data(), int(sound.size()), out.data());
    out.resize(std::size_t(written));
    return out;
}

struct Heard
{
    double sineDb = 0; ///< the sine at the frequency looked for, against kAmplitude
    double restDb = 0; ///< all the rest, against the sine given (its mean square)
};

/// The sine at `hz` in the middle half of `sound`, and what is there besides it.
Heard hear(const std::vector<std::int16_t> &sound, int rate, double hz)
{
    const std::size_t first = sound.size() / 4;
    const std::size_t last = 3 * sound.size() / 4;
    double in = 0;
    double quadrature = 0;
    for (std::size_t i = first; i < last; ++i) {
        const double phase = 2 * std::numbers::pi * hz * double(i) / rate;
        in += sound[i] * std::cos(phase);
        quadrature += sound[i] * std::sin(phase);
    }
    const double length = double(last - first);
    in *= 2 / length;
    quadrature *= 2 / length;
    double rest = 0;
    for (std::size_t i = first; i < last; ++i) {
        const double phase = 2 * std::numbers::pi * hz * double(i) / rate;
        const double left = sound[i] - in * std::cos(phase) - quadrature * std::sin(phase);
        rest += left * left;
    }
    Heard heard;
    heard.sineDb = 20 * std::log10(std::max(std::hypot(in, quadrature), 1e-6) / kAmplitude);
    heard.restDb = 10 * std::log10(std::max(rest / length, 1e-12) / (kAmplitude * kAmplitude / 2));
    return heard;
}

} // namespace

class TestMediaAudioResampler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void response_data();
    void response();
    void delayIsFixed_data();
    void delayIsFixed();
    void piecesJoinAsTheWhole_data();
    void piecesJoinAsTheWhole();
    void silenceStaysSilent_data();
    void silenceStaysSilent();
};

void TestMediaAudioResampler::response_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<double>("hz");
    QTest::addColumn<bool>("passes"); // comes out (or nothing of it does, folded back)
    // the passband, both ways: the sine at its level, nothing else beside it (no images)
    for (const double hz : { 50.0, 300.0, 1000.0, 3400.0, 7000.0, 10000.0, 12000.0, 13000.0, 14000.0 }) {
        QTest::addRow("48 to 32 kHz: %.0f Hz", hz) << 48000 << 32000 << hz << true;
        QTest::addRow("32 to 48 kHz: %.0f Hz", hz) << 32000 << 48000 << hz << true;
    }
    // the way up, what the band's edge leaves of the sine has no images either
    for (const double hz : { 15000.0, 15500.0, 15900.0 })
        QTest::addRow("32 to 48 kHz: %.0f Hz", hz) << 32000 << 48000 << hz << true;
    // above the lower rate's band: nothing of it folded back into it on the way down
    for (const double hz : { 16100.0, 16500.0, 17000.0, 18000.0, 20000.0, 22000.0, 23900.0 })
        QTest::addRow("48 to 32 kHz: %.0f Hz", hz) << 48000 << 32000 << hz << false;
}

void TestMediaAudioResampler::response()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(double, hz);
    QFETCH(bool, passes);
    const std::vector<std::int16_t> out = resampled(from, to, sine(hz, from, 1));
    QCOMPARE(out.size(), std::size_t(to));
    const double heardHz = passes ? hz : 32000 - hz; // (where it would be folded to)
    const Heard heard = hear(out, to, heardHz);
    const QString figures = QStringLiteral("%1 Hz given, at %2 Hz: %3 dB, the rest %4 dB")
                                .arg(hz)
                                .arg(heardHz)
                                .arg(heard.sineDb, 0, 'f', 2)
                                .arg(heard.restDb, 0, 'f', 1);
    qInfo().noquote() << figures;
    if (passes) {
        if (hz <= 14000)
            QVERIFY2(std::abs(heard.sineDb) <= 0.5, qPrintable(figures));
        QVERIFY2(heard.restDb <= -60, qPrintable(figures));
    } else {
        QVERIFY2(heard.sineDb <= -60 && heard.restDb <= -60, qPrintable(figures));
    }
}

void TestMediaAudioResampler::delayIsFixed_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("48 to 32 kHz") << 48000 << 32000;
    QTest::newRow("32 to 48 kHz") << 32000 << 48000;
}

void TestMediaAudioResampler::delayIsFixed()
{
    QFETCH(int, from);
    QFETCH(int, to);
    // a click 10 ms in comes out 10 ms in plus the delay, at its height
    std::vector<std::int16_t> click(std::size_t(from / 50), 0);
    click[std::size_t(from / 100)] = 30000;
    const std::vector<std::int16_t> out = resampled(from, to, click);
    std::size_t loudest = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (std::abs(out[i]) > std::abs(out[loudest]))
            loudest = i;
    }
    QCOMPARE(int(loudest), to / 100 + AudioResampler::delaySamples(to));
    QCOMPARE(AudioResampler::delaySamples(to) * 1'000'000 / to, AudioResampler::kDelayMicroseconds);
}

void TestMediaAudioResampler::piecesJoinAsTheWhole_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<std::vector<int>>("pieces"); // their lengths, over and over
    QTest::newRow("48 to 32 kHz, 10 ms") << 48000 << 32000 << std::vector<int> { 480 };
    QTest::newRow("32 to 48 kHz, 10 ms") << 32000 << 48000 << std::vector<int> { 320 };
    QTest::newRow("48 to 32 kHz, odd lengths")
        << 48000 << 32000 << std::vector<int> { 1, 7, 479, 13, 2, 101, 961 };
    QTest::newRow("32 to 48 kHz, odd lengths")
        << 32000 << 48000 << std::vector<int> { 1, 7, 319, 13, 2, 101, 641 };
}

void TestMediaAudioResampler::piecesJoinAsTheWhole()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(std::vector<int>, pieces);
    std::vector<std::int16_t> sound = sine(997, from, 1);
    const std::vector<std::int16_t> high = sine(12345, from, 1);
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i] = std::int16_t(sound[i] / 2 + high[i] / 2);
    const std::vector<std::int16_t> whole = resampled(from, to, sound);

    AudioResampler resampler(from, to);
    std::vector<std::int16_t> joined;
    std::size_t at = 0;
    for (std::size_t n = 0; at < sound.size() && n < sound.size(); ++n) {
        const int length = std::min(pieces[n % pieces.size()], int(sound.size() - at));
        std::vector<std::int16_t> out(std::size_t(resampler.outputFor(length)));
        const int written = resampler.process(sound.data() + at, length, out.data());
        QCOMPARE(written, int(out.size()));
        if (pieces.size() == 1)
            QCOMPARE(written, pieces[0] * to / from); // 10 ms make 10 ms, every time
        joined.insert(joined.end(), out.begin(), out.begin() + written);
        at += std::size_t(length);
    }
    QCOMPARE(joined.size(), whole.size());
    QVERIFY(joined == whole);
}

void TestMediaAudioResampler::silenceStaysSilent_data()
{
    delayIsFixed_data();
}

void TestMediaAudioResampler::silenceStaysSilent()
{
    QFETCH(int, from);
    QFETCH(int, to);
    AudioResampler resampler(from, to);
    // silence, after sound and a reset as well as from the start
    const std::vector<std::int16_t> loud = sine(1000, from, 0.1);
    std::vector<std::int16_t> out(static_cast<std::size_t>(from));
    resampler.process(loud.data(), int(loud.size()), out.data());
    resampler.reset();
    const std::vector<std::int16_t> silence(std::size_t(from / 100), 0);
    for (int piece = 0; piece < 100; ++piece) {
        const int written = resampler.process(silence.data(), int(silence.size()), out.data());
        QCOMPARE(written, to / 100);
        for (int i = 0; i < written; ++i)
            QCOMPARE(out[std::size_t(i)], std::int16_t(0));
    }
}

QTEST_GUILESS_MAIN(TestMediaAudioResampler)
#include "tst_media_audio_resampler.moc"
