// The microphone's echo cancellation from a call's first second. The room is simulated: the
// speaker plays what it is handed 60 ms later (the stream's latency, as the streams report it),
// and the microphone hears it some way after that (the way through the air and the devices'
// own buffers, which nobody reports) at -6 dB. The far end is silent for the call's first two
// seconds, then talks.
//
// A fresh process's first call cancels the echo from the first second on, whatever the far end
// says and the room's delay, also when the streams report a delay far off at their start (as a
// playback stream does while it fills), and when the far end's first words come while the
// streams' report is still settling (fresh streams, their clocks set from the server's first
// timing updates: hundreds of milliseconds off, moving, or off and steady for half a second);
// the microphone user's own first words pass meanwhile when the far end is silent. A second call
// on the same devices takes up what the first learned of the room and lets the microphone's own
// voice through from its first second; a call on other devices, or whose streams hold another
// amount, or fed the other engine's way (a fixed delay, not the streams' reports), starts afresh.
//
// With echo cancellation off (a sink's monitor for a microphone) nothing of the speaker's audio
// is kept; turned on again mid-call, it cancels from its first second as a fresh call does.
// The microphone's sound keeps its level through the processing to 14 kHz; in a call at 48 kHz
// nothing of it above 16 kHz is left (the module works at 32 kHz there).

#include "media/native/voice_processing.h"
#include "support/pulse_sound.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <vector>

using namespace qv;
using namespace qv::native;

namespace {

constexpr int kRate = 48000;
constexpr int kPiece = kRate / 100; // 10 ms
constexpr int kFrame = 2 * kPiece; // what the microphone hands over at a time
constexpr int kStreamsMs = 60; // the speaker stream's latency, which the streams report
constexpr int kRoomMs = 50; // the way through the air, which nobody reports
constexpr double kSilentSeconds = 2; // the far end says nothing at first
constexpr double kSeconds = 6;

double levelDb(const std::vector<qint16> &sound, double from, double until, int rate = kRate)
{
    double sum = 0;
    const auto first = std::size_t(from * rate);
    const auto last = std::min(sound.size(), std::size_t(until * rate));
    for (std::size_t i = first; i < last; ++i)
        sum += double(sound[i]) * sound[i];
    return 10
        * std::log10(
            std::max(sum / double(std::max<std::size_t>(1, last - first)), 1e-3) / (32768.0 * 32768.0));
}

struct Room
{
    int streamsMs = kStreamsMs;
    int roomMs = kRoomMs;
    /// What the streams report at the call's start, coming down by a frame's length a frame to
    /// `streamsMs` (a playback stream filling, or a stream whose clock stands still until the
    /// server's timing catches up with it); 0: `streamsMs` from the start.
    int startMs = 0;
    /// How far off the streams' report is (ms, either way) until `wrongUntil` (s), when it is
    /// put right at once (the server's first timing updates of a fresh stream)
    int wrongMs = 0;
    double wrongUntil = 0;
    /// From this moment (s) on the speaker plays `underrunMs` later than before (it ran dry and
    /// played silence nobody handed it), and the streams report it so; 0: never.
    double underrunAt = 0;
    int underrunMs = 0;
    double unknownFor = 0; ///< s after it, the streams report no delay at all (their timing lost)
    /// The delay given is a fixed figure, `streamsMs`, not the streams' report (the webrtcbin
    /// engine's speaker, which plays as the audio comes).
    bool delayFixed = false;
    /// The microphone's frames are taken this many at a time, the last just recorded (its
    /// thread woke late, on a loaded machine), while the speaker is handed its audio as it plays;
    /// with `agesTold` each is told how long ago it was recorded, on top of the delay.
    int burstFrames = 1;
    bool agesTold = false;
};

/// When the far end starts talking (s), and the packet time the streams run at (ms).
struct Talk
{
    double from = kSilentSeconds;
    int frameMs = 20;
};

struct Call
{
    std::vector<qint16> echo; ///< what the microphone hears of the speaker
    std::vector<qint16> sent; ///< what the processing made of it (and of the voice, if any)
    double onset = 0; ///< s, the echo's first sound
    int rate = kRate;
};

/// One call with the far end's words `seed` through `room`; `voice`: what the microphone hears
/// of its own user besides the echo. At `rate`: the call's.
Call call(const std::string &devices, unsigned seed, const Room &room, const std::vector<qint16> &voice = {},
    int rate = kRate, const Talk &talk = {})
{
    VoiceProcessing processing(rate, devices);
    if (room.delayFixed)
        processing.setDelayFixed();
    const std::vector<qint16> far = test::voiceLike(kSeconds, talk.from, kSeconds, seed, rate);
    const auto echoDelay = std::size_t((room.streamsMs + room.roomMs) * rate / 1000);
    const auto frame = std::size_t(rate * talk.frameMs / 1000);
    Call result;
    result.rate = rate;
    result.echo.assign(far.size(), 0);
    const auto underrunFrom = std::size_t(room.underrunAt * rate);
    const auto underrun = std::size_t(room.underrunMs * rate / 1000);
    for (std::size_t i = echoDelay; i < far.size(); ++i) {
        const std::size_t late = room.underrunMs > 0 && i >= underrunFrom ? underrun : 0;
        result.echo[i] = i >= echoDelay + late ? qint16(far[i - echoDelay - late] / 2) : qint16(0);
    }
    result.sent = result.echo;
    for (std::size_t i = 0; i < std::min(voice.size(), result.sent.size()); ++i)
        result.sent[i] = qint16(std::clamp(result.sent[i] + voice[i], -32768, 32767));
    int reported = std::max(room.startMs, room.streamsMs);
    std::vector<std::pair<std::size_t, int>> waiting; // captured frames not yet taken, with their delay
    for (std::size_t at = 0; at + frame <= far.size(); at += frame) {
        processing.played(far.data() + at, int(frame)); // handed to the speaker as it is captured
        const bool wrong = double(at) / rate < room.wrongUntil;
        const bool ranDry = room.underrunMs > 0 && at >= underrunFrom;
        // (the streams' timing is not known for a while after the stall: they report nothing)
        const bool unknown = ranDry && at < underrunFrom + std::size_t(room.unknownFor * rate);
        waiting.emplace_back(
            at, unknown ? 0 : reported + (wrong ? room.wrongMs : 0) + (ranDry ? room.underrunMs : 0));
        reported = std::max(room.streamsMs, reported - int(frame) * 1000 / rate);
        if (int(waiting.size()) < room.burstFrames)
            continue;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            const int ageMs = room.agesTold ? int(waiting.size() - 1 - i) * talk.frameMs : 0;
            const auto [from, delayMs] = waiting[i];
            processing.processCaptured(result.sent.data() + from, int(frame), delayMs + ageMs);
        }
        waiting.clear();
    }
    auto onset = echoDelay;
    while (onset < result.echo.size() && result.echo[onset] == 0)
        ++onset;
    result.onset = double(onset) / rate;
    return result;
}

/// The echo return loss of a call's first second of echo.
double firstSecondLoss(const Call &call)
{
    return levelDb(call.echo, call.onset, call.onset + 1, call.rate)
        - levelDb(call.sent, call.onset, call.onset + 1, call.rate);
}

/// The echo return loss of a call after its first second of echo.
double lossAfterFirstSecond(const Call &call)
{
    return levelDb(call.echo, call.onset + 1, kSeconds, call.rate)
        - levelDb(call.sent, call.onset + 1, kSeconds, call.rate);
}

/// The microphone user's own voice, as loud as the echo, from the moment the echo starts.
std::vector<qint16> ownVoice(int rate = kRate)
{
    std::vector<qint16> voice = test::voiceLike(kSeconds, kSilentSeconds, kSeconds, 23, rate);
    for (qint16 &sample : voice)
        sample = qint16(sample / 2);
    return voice;
}

/// What reached the far end of the microphone user's voice in the call's first second of echo,
/// against the voice itself (dB).
double firstSecondOfVoice(const Call &call, const std::vector<qint16> &voice)
{
    return levelDb(call.sent, call.onset, call.onset + 1, call.rate)
        - levelDb(voice, call.onset, call.onset + 1, call.rate);
}

} // namespace

class TestMediaVoiceProcessing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstCallCancelsFromTheFirstSecond_data();
    void firstCallCancelsFromTheFirstSecond();
    void firstWordsWhileTheStreamsSettle_data();
    void firstWordsWhileTheStreamsSettle();
    void anUnderrunMidCallIsTakenInItsStride_data();
    void anUnderrunMidCallIsTakenInItsStride();
    void ownFirstWordsPassWhileTheFarEndIsSilent_data();
    void ownFirstWordsPassWhileTheFarEndIsSilent();
    void nextCallOnTheSameDevicesKnowsTheRoom_data();
    void nextCallOnTheSameDevicesKnowsTheRoom();
    void aCallAtAnotherRateStartsAfresh();
    void aCallFedAnotherWayStartsAfresh_data();
    void aCallFedAnotherWayStartsAfresh();
    void aLateMicrophoneFedAFixedDelay_data();
    void aLateMicrophoneFedAFixedDelay();
    void withoutEchoCancellationNothingOfTheSpeakerIsKept_data();
    void withoutEchoCancellationNothingOfTheSpeakerIsKept();
    void echoCancellationOffAndOnAgainMidCall();
    void theMicrophonesToneKeepsItsLevel_data();
    void theMicrophonesToneKeepsItsLevel();
};

void TestMediaVoiceProcessing::firstCallCancelsFromTheFirstSecond_data()
{
    QTest::addColumn<unsigned>("seed"); // the far end's words
    QTest::addColumn<int>("roomMs");
    QTest::addColumn<int>("startMs");
    for (const unsigned seed : { 1U, 5U, 7U }) {
        // (110 ms: farther than a laptop's speaker, or a headset's own buffers nobody reports)
        for (const int roomMs : { 20, 50, 80, 110 })
            QTest::addRow("voice %u, room %d ms", seed, roomMs) << seed << roomMs << 0;
        QTest::addRow("voice %u, streams reporting 600 ms at first", seed) << seed << kRoomMs << 600;
    }
}

void TestMediaVoiceProcessing::firstCallCancelsFromTheFirstSecond()
{
    QFETCH(unsigned, seed);
    QFETCH(int, roomMs);
    QFETCH(int, startMs);
    const Call fresh = call({}, seed, { kStreamsMs, roomMs, startMs });
    const double first = firstSecondLoss(fresh);
    const double later = lossAfterFirstSecond(fresh);
    const QString figures
        = QStringLiteral("echo return loss: %1 dB in the first second of the echo, %2 dB after it")
              .arg(first, 0, 'f', 1)
              .arg(later, 0, 'f', 1);
    qInfo().noquote() << figures;
    QVERIFY2(first >= 45, qPrintable(figures));
    QVERIFY2(later >= 45, qPrintable(figures));
}

void TestMediaVoiceProcessing::firstWordsWhileTheStreamsSettle_data()
{
    // The far end's first words reach the speaker a quarter of a second after the streams
    // opened, while what they report is still settling, as measured on fresh streams: the
    // recording stream's clock standing still at first (700 ms, coming down a frame a frame),
    // or the first timing updates off by 150 ms too much, or 40 ms too little, until 0.6 s.
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("frameMs");
    QTest::addColumn<int>("startMs");
    QTest::addColumn<int>("wrongMs");
    for (const int frameMs : { 20, 40 }) {
        for (const unsigned seed : { 1U, 7U }) {
            QTest::addRow("%d ms frames, voice %u, 700 ms at first", frameMs, seed)
                << seed << frameMs << 700 << 0;
            QTest::addRow("%d ms frames, voice %u, 150 ms too much at first", frameMs, seed)
                << seed << frameMs << 0 << 150;
            QTest::addRow("%d ms frames, voice %u, 40 ms too little at first", frameMs, seed)
                << seed << frameMs << 0 << -40;
        }
    }
}

void TestMediaVoiceProcessing::firstWordsWhileTheStreamsSettle()
{
    QFETCH(unsigned, seed);
    QFETCH(int, frameMs);
    QFETCH(int, startMs);
    QFETCH(int, wrongMs);
    Room room;
    room.startMs = startMs;
    room.wrongMs = wrongMs;
    room.wrongUntil = 0.6;
    const Call fresh = call({}, seed, room, {}, kRate, { 0.25, frameMs });
    const double first = firstSecondLoss(fresh);
    const double later = lossAfterFirstSecond(fresh);
    const QString figures
        = QStringLiteral("echo return loss: %1 dB in the first second of the echo, %2 dB after it")
              .arg(first, 0, 'f', 1)
              .arg(later, 0, 'f', 1);
    qInfo().noquote() << figures;
    QVERIFY2(first >= 45, qPrintable(figures));
    QVERIFY2(later >= 45, qPrintable(figures));
}

void TestMediaVoiceProcessing::anUnderrunMidCallIsTakenInItsStride_data()
{
    QTest::addColumn<int>("underrunMs");
    QTest::addColumn<int>("roomMs");
    QTest::addColumn<double>("unknownFor");
    for (const int roomMs : { kRoomMs, 100 }) {
        QTest::addRow("40 ms, room %d ms", roomMs) << 40 << roomMs << 0.0;
        QTest::addRow("40 ms, room %d ms, timing lost for 0.6 s", roomMs) << 40 << roomMs << 0.6;
    }
    QTest::newRow("110 ms, room 50 ms") << 110 << kRoomMs << 0.0;
}

void TestMediaVoiceProcessing::anUnderrunMidCallIsTakenInItsStride()
{
    // The canceller has learned the room when the speaker runs dry (the process stalled, say):
    // from then on it plays everything later by the silence it played, and the streams report
    // that at once, or after half a second of reporting nothing (their timing lost in the
    // stall). The echo stays cancelled through it. (A longer underrun with the timing lost
    // leaves 24-39 dB, as it did before the canceller waited for the streams to settle.)
    QFETCH(int, underrunMs);
    QFETCH(int, roomMs);
    QFETCH(double, unknownFor);
    Room room;
    room.roomMs = roomMs;
    room.underrunAt = 3.5;
    room.underrunMs = underrunMs;
    room.unknownFor = unknownFor;
    const Call stalled = call({}, 1, room, {}, kRate, { 0.25, 20 });
    const double after
        = levelDb(stalled.echo, room.underrunAt, kSeconds) - levelDb(stalled.sent, room.underrunAt, kSeconds);
    const QString figure = QStringLiteral("echo return loss after the underrun: %1 dB").arg(after, 0, 'f', 1);
    qInfo().noquote() << figure;
    QVERIFY2(after >= 45, qPrintable(figure));
}

void TestMediaVoiceProcessing::ownFirstWordsPassWhileTheFarEndIsSilent_data()
{
    // the streams settling as above, the far end saying nothing
    QTest::addColumn<int>("startMs");
    QTest::addColumn<int>("wrongMs");
    QTest::newRow("700 ms at first") << 700 << 0;
    QTest::newRow("150 ms too much at first") << 0 << 150;
    QTest::newRow("reporting their delay from the start") << 0 << 0;
}

void TestMediaVoiceProcessing::ownFirstWordsPassWhileTheFarEndIsSilent()
{
    // The microphone user talks from a quarter of a second on, the far end is silent: nothing
    // of it is held back while the canceller waits for the streams and the far end.
    QFETCH(int, startMs);
    QFETCH(int, wrongMs);
    Room room;
    room.startMs = startMs;
    room.wrongMs = wrongMs;
    room.wrongUntil = 0.6;
    constexpr double from = 0.25;
    std::vector<qint16> voice = test::voiceLike(kSeconds, from, kSeconds, 23);
    for (qint16 &sample : voice)
        sample = qint16(sample / 2);
    const Call quiet = call({}, 1, room, voice, kRate, { kSeconds, 20 });
    const double first = levelDb(quiet.sent, from, from + 1) - levelDb(voice, from, from + 1);
    const QString figure = QStringLiteral("the user's first second at %1 dB").arg(first, 0, 'f', 1);
    qInfo().noquote() << figure;
    // (the noise suppression and the gain take a few dB)
    QVERIFY2(first > -6, qPrintable(figure));
}

void TestMediaVoiceProcessing::nextCallOnTheSameDevicesKnowsTheRoom_data()
{
    QTest::addColumn<int>("startMs");
    QTest::newRow("streams reporting their delay from the start") << 0;
    QTest::newRow("streams reporting 600 ms at first") << 600;
}

void TestMediaVoiceProcessing::nextCallOnTheSameDevicesKnowsTheRoom()
{
    QFETCH(int, startMs);
    const Room room { kStreamsMs, kRoomMs, startMs };
    const std::vector<qint16> voice = ownVoice();
    // devices of this row's own: the modules kept between calls are the process's
    const std::string tag = QTest::currentDataTag();
    const std::string headset = "headset " + tag, laptop = "laptop " + tag, other = "other " + tag;
    call(headset, 7, room);
    // the next call on the same devices: the echo cancelled from its first second, and the
    // user's own voice through (what a module that has not heard the room yet holds back)
    const double next = firstSecondLoss(call(headset, 11, room));
    const double voiceNext = firstSecondOfVoice(call(headset, 11, room, voice), voice);
    const double voiceFresh = firstSecondOfVoice(call(laptop, 11, room, voice), voice);
    const QString figures
        = QStringLiteral("in the next call's first second: echo return loss %1 dB; the user's "
                         "voice at %2 dB on the same devices, %3 dB on others")
              .arg(next, 0, 'f', 1)
              .arg(voiceNext, 0, 'f', 1)
              .arg(voiceFresh, 0, 'f', 1);
    qInfo().noquote() << figures;
    QVERIFY2(next >= 45, qPrintable(figures));
    QVERIFY2(voiceNext > voiceFresh + 6, qPrintable(figures));

    // streams that hold more (longer packets): the room is the same, where the module looks for
    // it is not, and the call starts afresh rather than from a module set for the other
    const Room longer { kStreamsMs + 40, kRoomMs, startMs };
    const double voiceLonger = firstSecondOfVoice(call(headset, 11, longer, voice), voice);
    const double voiceLongerFresh = firstSecondOfVoice(call(other, 11, longer, voice), voice);
    QVERIFY2(std::abs(voiceLonger - voiceLongerFresh) < 1,
        qPrintable(QStringLiteral("the user's voice at %1 dB after the other call, %2 dB fresh")
                       .arg(voiceLonger, 0, 'f', 1)
                       .arg(voiceLongerFresh, 0, 'f', 1)));
}

void TestMediaVoiceProcessing::aCallAtAnotherRateStartsAfresh()
{
    // A call at 32 kHz after one at 48 kHz on the same devices: both modules work at 32 kHz,
    // but the one of the call at 48 kHz was given its sound resampled, and is not taken up; it
    // is there still for the next call at 48 kHz.
    const Room room;
    const std::string headset = "headset at two rates", other = "other at two rates";
    call(headset, 7, room);
    const std::vector<qint16> voice32 = ownVoice(32000);
    const double voiceAt32 = firstSecondOfVoice(call(headset, 11, room, voice32, 32000), voice32);
    const double voiceAt32Fresh = firstSecondOfVoice(call(other, 11, room, voice32, 32000), voice32);
    const std::vector<qint16> voice = ownVoice();
    const double voiceAt48 = firstSecondOfVoice(call(headset, 11, room, voice), voice);
    const double voiceAt48Fresh = firstSecondOfVoice(call(other, 11, room, voice), voice);
    const QString figures
        = QStringLiteral("the user's voice in the first second: at 32 kHz %1 dB (fresh: %2 dB), "
                         "then at 48 kHz %3 dB (fresh: %4 dB)")
              .arg(voiceAt32, 0, 'f', 1)
              .arg(voiceAt32Fresh, 0, 'f', 1)
              .arg(voiceAt48, 0, 'f', 1)
              .arg(voiceAt48Fresh, 0, 'f', 1);
    qInfo().noquote() << figures;
    QVERIFY2(std::abs(voiceAt32 - voiceAt32Fresh) < 1, qPrintable(figures));
    QVERIFY2(voiceAt48 > voiceAt48Fresh + 6, qPrintable(figures));
}

void TestMediaVoiceProcessing::aCallFedAnotherWayStartsAfresh_data()
{
    QTest::addColumn<bool>("firstFixed");
    QTest::addColumn<bool>("nextFixed");
    QTest::addColumn<bool>("takenUp");
    QTest::newRow("streams' reports, then a fixed figure") << false << true << false;
    QTest::newRow("a fixed figure, then streams' reports") << true << false << false;
    QTest::newRow("a fixed figure twice") << true << true << true;
}

void TestMediaVoiceProcessing::aCallFedAnotherWayStartsAfresh()
{
    // The two engines feed the module apart: by the streams' report, or by a fixed figure. A
    // module one of them left is where the other does not look for the echo, whatever the two
    // delays: a call fed the other way starts afresh, and the module stays for the next call fed
    // as it was.
    QFETCH(bool, firstFixed);
    QFETCH(bool, nextFixed);
    QFETCH(bool, takenUp);
    const std::string tag = QTest::currentDataTag();
    const std::string headset = "headset fed " + tag, other = "other fed " + tag;
    Room first;
    first.delayFixed = firstFixed;
    Room next;
    next.delayFixed = nextFixed;
    call(headset, 7, first);
    const std::vector<qint16> voice = ownVoice();
    const double voiceNext = firstSecondOfVoice(call(headset, 11, next, voice), voice);
    const double voiceFresh = firstSecondOfVoice(call(other, 11, next, voice), voice);
    const QString figures = QStringLiteral("the user's voice in the next call's first second: %1 dB "
                                           "after the other call, %2 dB fresh")
                                .arg(voiceNext, 0, 'f', 1)
                                .arg(voiceFresh, 0, 'f', 1);
    qInfo().noquote() << figures;
    if (takenUp)
        QVERIFY2(voiceNext > voiceFresh + 6, qPrintable(figures));
    else
        QVERIFY2(std::abs(voiceNext - voiceFresh) < 1, qPrintable(figures));
}

void TestMediaVoiceProcessing::aLateMicrophoneFedAFixedDelay_data()
{
    QTest::addColumn<int>("burstFrames");
    for (const int burst : { 3, 5, 10 })
        QTest::addRow("%d frames at a time", burst) << burst;
}

void TestMediaVoiceProcessing::aLateMicrophoneFedAFixedDelay()
{
    // The webrtcbin engine's microphone thread wakes late on a loaded machine and takes the
    // frames recorded meanwhile at once, while the speaker goes on being handed its audio. Fed
    // a fixed delay, each frame is told how long ago it was recorded on top of it, and the
    // echo is cancelled as well as when every frame comes as it is recorded; told the fixed
    // figure alone, the older frames of each burst are lined up with later speaker audio (at
    // 200 ms late, 31 dB after the first second).
    QFETCH(int, burstFrames);
    Room room;
    room.delayFixed = true;
    room.burstFrames = burstFrames;
    room.agesTold = true;
    const Call told = call({}, 3, room);
    room.agesTold = false;
    const Call untold = call({}, 3, room);
    const QString figures = QStringLiteral("echo return loss: %1 dB in the first second, %2 dB after it; "
                                           "%3 dB after it with the ages not told")
                                .arg(firstSecondLoss(told), 0, 'f', 1)
                                .arg(lossAfterFirstSecond(told), 0, 'f', 1)
                                .arg(lossAfterFirstSecond(untold), 0, 'f', 1);
    qInfo().noquote() << figures;
    QVERIFY2(firstSecondLoss(told) >= 45, qPrintable(figures));
    QVERIFY2(lossAfterFirstSecond(told) >= 60, qPrintable(figures));
    QVERIFY2(lossAfterFirstSecond(told) > lossAfterFirstSecond(untold) + 10, qPrintable(figures));
}

void TestMediaVoiceProcessing::withoutEchoCancellationNothingOfTheSpeakerIsKept_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("48 kHz") << 48000;
    QTest::newRow("16 kHz") << 16000;
}

void TestMediaVoiceProcessing::withoutEchoCancellationNothingOfTheSpeakerIsKept()
{
    QFETCH(int, rate);
    VoiceProcessing processing(rate);
    QVERIFY(processing.isWorking());
    processing.setEchoCancellation(false);
    // five seconds of the far end's voice handed to the speaker, the microphone stopped
    const std::vector<qint16> far = test::voiceLike(5, 0, 5, 3, rate);
    const int frame = rate / 50;
    std::size_t most = 0;
    for (std::size_t at = 0; at + std::size_t(frame) <= far.size(); at += std::size_t(frame)) {
        processing.played(far.data() + at, frame);
        most = std::max(most, processing.keptReference());
    }
    QCOMPARE(most, std::size_t(0));
}

void TestMediaVoiceProcessing::echoCancellationOffAndOnAgainMidCall()
{
    // on, off for two seconds (the microphone moved to a sink's monitor), on again, off again;
    // the far end talks throughout
    constexpr double seconds = 10;
    constexpr double onAgain = 5;
    const auto cancellingAt = [](double t) { return t < 3 || (t >= onAgain && t < 9); };
    const std::vector<qint16> far = test::voiceLike(seconds, 0, seconds, 5);
    const auto echoDelay = std::size_t((kStreamsMs + kRoomMs) * kRate / 1000);
    std::vector<qint16> echo(far.size(), 0);
    for (std::size_t i = echoDelay; i < far.size(); ++i)
        echo[i] = qint16(far[i - echoDelay] / 2);

    VoiceProcessing processing(kRate);
    std::vector<qint16> sent = echo;
    bool cancelling = true;
    std::size_t keptWhileOff = 0;
    for (std::size_t at = 0; at + kFrame <= far.size(); at += kFrame) {
        const bool on = cancellingAt(double(at) / kRate);
        if (on != cancelling)
            processing.setEchoCancellation(on);
        cancelling = on;
        processing.played(far.data() + at, kFrame);
        processing.processCaptured(sent.data() + at, kFrame, kStreamsMs);
        if (!on)
            keptWhileOff = std::max(keptWhileOff, processing.keptReference());
    }
    // the same from the moment it is turned on again, by a processing of its own
    VoiceProcessing fresh(kRate);
    const auto from = std::size_t(onAgain * kRate);
    const std::vector<qint16> freshEcho(echo.begin() + long(from), echo.end());
    std::vector<qint16> freshSent = freshEcho;
    for (std::size_t at = 0; at + kFrame <= freshSent.size(); at += kFrame) {
        fresh.played(far.data() + from + at, kFrame);
        fresh.processCaptured(freshSent.data() + at, kFrame, kStreamsMs);
    }

    const auto loss
        = [&](double start, double end) { return levelDb(echo, start, end) - levelDb(sent, start, end); };
    const double freshFirst = levelDb(freshEcho, 0, 1) - levelDb(freshSent, 0, 1);
    const double freshAfter = levelDb(freshEcho, 1, 4) - levelDb(freshSent, 1, 4);
    const QString figures
        = QStringLiteral("echo return loss: %1 dB while off; on again, %2 dB in its first second "
                         "and %3 dB after it (a fresh processing's: %4 and %5 dB)")
              .arg(loss(3.2, onAgain), 0, 'f', 1)
              .arg(loss(onAgain, onAgain + 1), 0, 'f', 1)
              .arg(loss(onAgain + 1, onAgain + 4), 0, 'f', 1)
              .arg(freshFirst, 0, 'f', 1)
              .arg(freshAfter, 0, 'f', 1);
    qInfo().noquote() << figures;
    QCOMPARE(keptWhileOff, std::size_t(0));
    QVERIFY2(loss(3.2, onAgain) < 10, qPrintable(figures)); // nothing cancels: the echo passes
    QVERIFY2(loss(onAgain, onAgain + 1) >= 45, qPrintable(figures));
    QVERIFY2(std::abs(loss(onAgain + 1, onAgain + 4) - freshAfter) < 3, qPrintable(figures));
}

void TestMediaVoiceProcessing::theMicrophonesToneKeepsItsLevel_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<bool>("passes"); // (a call at 48 kHz carries the microphone to 16 kHz)
    for (const double hz : { 1000.0, 5000.0, 10000.0, 12000.0, 14000.0 })
        QTest::addRow("%.0f Hz", hz) << hz << true;
    for (const double hz : { 18000.0, 20000.0 })
        QTest::addRow("%.0f Hz", hz) << hz << false;
}

void TestMediaVoiceProcessing::theMicrophonesToneKeepsItsLevel()
{
    // A tone at the microphone in bursts (a steady one is noise to the suppression), no far end:
    // what comes out of a call at 48 kHz, whose processing works on the sound's bands apart.
    QFETCH(double, hz);
    QFETCH(bool, passes);
    VoiceProcessing processing(kRate);
    constexpr double seconds = 4;
    std::vector<qint16> tone(std::size_t(seconds * kRate));
    for (std::size_t i = 0; i < tone.size(); ++i) {
        const bool sounding = i % (kRate / 2) < std::size_t(kRate / 5); // 200 ms of every 500
        tone[i]
            = sounding ? qint16(6000 * std::sin(2 * std::numbers::pi * hz * double(i) / kRate)) : qint16(0);
    }
    std::vector<qint16> sent = tone;
    const std::vector<qint16> silence(kFrame, 0);
    for (std::size_t at = 0; at + kFrame <= sent.size(); at += kFrame) {
        processing.played(silence.data(), kFrame);
        processing.processCaptured(sent.data() + at, kFrame, kStreamsMs);
    }
    // (the noise suppression and the gain take a few dB, more or less from band to band)
    const double level = levelDb(sent, 2, seconds) - levelDb(tone, 2, seconds);
    const QString figure = QStringLiteral("%1 Hz at the microphone: %2 dB").arg(hz).arg(level, 0, 'f', 2);
    qInfo().noquote() << figure;
    if (passes)
        QVERIFY2(level > -8 && level < 3, qPrintable(figure));
    else
        QVERIFY2(level < -40, qPrintable(figure));
}

QTEST_GUILESS_MAIN(TestMediaVoiceProcessing)
#include "tst_media_voice_processing.moc"
