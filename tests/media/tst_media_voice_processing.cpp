// The microphone's echo cancellation between calls: a second call on the same devices takes up
// what the first learned of the room, and cancels the echo from its first second as well as
// the first call did once it had learned; a call on other devices, or whose streams hold
// another amount, starts afresh. The room is
// simulated: the speaker plays what it is handed 60 ms later (the stream's latency, as the
// streams report it), and the microphone hears it 50 ms after that at -6 dB.

#include "media/native/voice_processing.h"
#include "support/pulse_sound.h"

#include <QTest>

#include <cmath>
#include <vector>

using namespace qv;
using namespace qv::native;

namespace {

constexpr int kRate = 48000;
constexpr int kPiece = kRate / 100; // 10 ms
constexpr int kFrame = 2 * kPiece; // what the microphone hands over at a time
constexpr int kStreamsMs = 60; // the speaker stream's latency, which the streams report
constexpr int kRoomMs = 50; // the way through the air, which nobody reports

double levelDb(const std::vector<qint16> &sound, double from, double until)
{
    double sum = 0;
    const auto first = std::size_t(from * kRate);
    const auto last = std::min(sound.size(), std::size_t(until * kRate));
    for (std::size_t i = first; i < last; ++i)
        sum += double(sound[i]) * sound[i];
    return 10
        * std::log10(
            std::max(sum / double(std::max<std::size_t>(1, last - first)), 1e-3) / (32768.0 * 32768.0));
}

/// One call of `seconds` with the far end talking: the echo return loss of its first second
/// (the microphone's echo over what the processing let through).
double firstSecondOfCall(
    const std::string &devices, double seconds, unsigned seed, int streamsMs = kStreamsMs)
{
    VoiceProcessing processing(kRate, devices);
    const std::vector<qint16> far = test::voiceLike(seconds, 0, seconds, seed);
    const int echoDelay = (streamsMs + kRoomMs) * kRate / 1000;
    std::vector<qint16> microphone(far.size(), 0);
    for (std::size_t i = std::size_t(echoDelay); i < far.size(); ++i)
        microphone[i] = qint16(far[i - std::size_t(echoDelay)] / 2);
    std::vector<qint16> sent = microphone;
    for (std::size_t at = 0; at + kFrame <= far.size(); at += kFrame) {
        processing.played(far.data() + at, kFrame); // handed to the speaker as it is captured
        processing.processCaptured(sent.data() + at, kFrame, streamsMs);
    }
    return levelDb(microphone, 0, 1) - levelDb(sent, 0, 1);
}

/// A fresh process's first call on devices never used: the far end is silent for the call's first
/// seconds, then talks. The streams report their delay only after `unknownMs` (-1 before: a
/// sound server's first timing update comes some way into the stream). The echo return loss of
/// the first second of the echo.
double firstSecondOfEcho(unsigned seed, int roomMs, int unknownMs)
{
    constexpr double kSilentSeconds = 2;
    constexpr double kSeconds = 6;
    VoiceProcessing processing(kRate);
    const std::vector<qint16> far = test::voiceLike(kSeconds, kSilentSeconds, kSeconds, seed);
    const auto echoDelay = std::size_t((kStreamsMs + roomMs) * kRate / 1000);
    std::vector<qint16> microphone(far.size(), 0);
    for (std::size_t i = echoDelay; i < far.size(); ++i)
        microphone[i] = qint16(far[i - echoDelay] / 2);
    std::vector<qint16> sent = microphone;
    for (std::size_t at = 0; at + kFrame <= far.size(); at += kFrame) {
        processing.played(far.data() + at, kFrame);
        const bool known = at * 1000 / kRate >= std::size_t(unknownMs);
        processing.processCaptured(sent.data() + at, kFrame, known ? kStreamsMs : -1);
    }
    std::size_t onset = echoDelay;
    while (onset < microphone.size() && microphone[onset] == 0)
        ++onset;
    const double from = double(onset) / kRate;
    return levelDb(microphone, from, from + 1) - levelDb(sent, from, from + 1);
}

} // namespace

class TestMediaVoiceProcessing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nextCallOnTheSameDevicesKnowsTheRoom();
    void firstCallCancelsFromTheFirstSecond_data();
    void firstCallCancelsFromTheFirstSecond();
};

void TestMediaVoiceProcessing::nextCallOnTheSameDevicesKnowsTheRoom()
{
    const double first = firstSecondOfCall("headset\nheadset", 12, 7);
    // the same far end's words, after a call on the same devices and on devices never used
    const double next = firstSecondOfCall("headset\nheadset", 12, 11);
    const double fresh = firstSecondOfCall("laptop\nlaptop", 12, 11);
    const QString figures
        = QStringLiteral("echo return loss in the first second: %1 dB in the first call; in the "
                         "next, %2 dB on the same devices, %3 dB on others")
              .arg(first, 0, 'f', 1)
              .arg(next, 0, 'f', 1)
              .arg(fresh, 0, 'f', 1);
    qInfo().noquote() << figures;
    QVERIFY2(next > fresh + 10, qPrintable(figures));

    // streams that hold more (longer packets): the room is the same, where the module looks for
    // it is not, and the call starts afresh rather than from a module set for the other
    const double longer = firstSecondOfCall("headset\nheadset", 12, 11, kStreamsMs + 40);
    const double longerFresh = firstSecondOfCall("other\nother", 12, 11, kStreamsMs + 40);
    QVERIFY2(std::abs(longer - longerFresh) < 1,
        qPrintable(QStringLiteral("%1 dB after the other call, %2 dB fresh").arg(longer).arg(longerFresh)));
}

void TestMediaVoiceProcessing::firstCallCancelsFromTheFirstSecond_data()
{
    QTest::addColumn<unsigned>("seed"); // the far end's words
    QTest::addColumn<int>("roomMs"); // the way through the air, which nobody reports
    QTest::addColumn<int>("unknownMs"); // how long the streams' delay is not known at the start
    for (const unsigned seed : { 1U, 5U, 7U }) {
        for (const int roomMs : { 20, 50, 80 })
            QTest::addRow("voice %u, room %d ms", seed, roomMs) << seed << roomMs << 0;
        QTest::addRow("voice %u, delay known after 100 ms", seed) << seed << 50 << 100;
    }
}

void TestMediaVoiceProcessing::firstCallCancelsFromTheFirstSecond()
{
    QFETCH(unsigned, seed);
    QFETCH(int, roomMs);
    QFETCH(int, unknownMs);
    const double loss = firstSecondOfEcho(seed, roomMs, unknownMs);
    qInfo().noquote()
        << QStringLiteral("echo return loss in the first second of the echo: %1 dB").arg(loss, 0, 'f', 1);
    QVERIFY2(loss >= 45, qPrintable(QStringLiteral("%1 dB").arg(loss, 0, 'f', 1)));
}

QTEST_GUILESS_MAIN(TestMediaVoiceProcessing)
#include "tst_media_voice_processing.moc"
