// The jitter buffer of the native media engine: order, losses, late and repeated packets,
// telephone-event gaps, running dry without filling up again, the packet that follows a
// loss, and the pace it asks of the playout from how long packets waited; and the playout of
// a call whose process the machine starves.

#include "media/native/jitter_buffer.h"
#include "media/native/rtp_packet.h"
#include "media/native/rtp_receiver.h"
#include "media/native/rtp_sender.h"

#include "support/repeatable_random.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using namespace qv;
using namespace qv::native;

namespace {

constexpr int kFrame = 960; // 20 ms at 48 kHz
constexpr std::int64_t kFrameUs = 20000;

// What the playout took, one letter a step: P<index> a packet, G a loss concealed,
// W a wait while dry, E nothing.
QString play(JitterBuffer &buffer, int steps, std::int64_t now = 0)
{
    QString taken;
    for (int i = 0; i < steps; ++i) {
        const JitterBuffer::Output out = buffer.next(now);
        if (out.kind == JitterBuffer::Kind::packet)
            taken += QStringLiteral("P%1 ").arg(int(out.payload[0]));
        else if (out.kind == JitterBuffer::Kind::gap)
            taken += QStringLiteral("%1%2 ").arg(out.dry ? "W" : "G").arg(out.samples / kFrame);
        else
            taken += QStringLiteral("E ");
    }
    return taken.trimmed();
}

// One packet a frame: sequence `first + index (+ offset)`, timestamp `index * kFrame`,
// payload byte `index`.
bool insert(JitterBuffer &buffer, std::uint16_t firstSequence, int index, int sequenceOffset = 0,
    std::int64_t arrival = 0)
{
    const std::uint8_t payload[2] = { std::uint8_t(index), 0 };
    return buffer.insert(std::uint16_t(firstSequence + index + sequenceOffset), std::uint32_t(index * kFrame),
        payload, sizeof payload, kFrame, arrival);
}

JitterBuffer::Config config(int startFrames)
{
    JitterBuffer::Config c;
    c.startMs = startFrames * 20;
    c.defaultGapMs = 20;
    return c;
}

/**
 * A call's receiving end in a process that the machine runs only now and then, over a clean
 * network: the far end sends voice-like syllables with pauses, a 20 ms packet every 20 ms.
 * While starved, our process reads the socket's backlog only every `readMin`-`readMax` ms
 * and serves the speaker every `speakMin`-`speakMax` ms (otherwise both every 20 ms),
 * filling the speaker's buffer back to 60 ms. What the speaker did not get in time it plays
 * as silence, as a sound server does, and the playout is that much behind.
 */
struct StarvedCall
{
    static constexpr int kSpeakerMs = 60;
    static constexpr std::int64_t kSecondUs = 1000000;

    struct Turns
    {
        int readMin = 20;
        int readMax = 20;
        int speakMin = 20;
        int speakMax = 20;
    };

    explicit StarvedCall(Turns starved)
        : m_starved(starved)
        , counters(std::make_shared<ReceiveCounters>())
        , receiver(AudioCodec::standard(AudioCodecKind::opus), { 111 }, -1, 60,
              { {}, {}, [this] { return m_now; } }, counters)
    {
        // syllables of 200 Hz with harmonics, 240 ms long, 100 ms apart
        m_sound.assign(std::size_t(kFrame) * 50, 0);
        for (std::size_t i = 0; i < m_sound.size(); ++i) {
            const int inSyllable = int(i % std::size_t(340 * 48));
            if (inSyllable >= 240 * 48)
                continue;
            double value = 0;
            for (int h = 1; h <= 4; ++h)
                value += std::sin(2 * std::numbers::pi * 200 * h * double(i) / 48000) / h;
            const double edge = std::min({ 1.0, inSyllable / 480.0, (240 * 48 - inSyllable) / 480.0 });
            m_sound[i] = std::int16_t(6000 * edge * value);
        }
    }

    /// Runs the call up to `untilUs` from its start, starved in [starvedFromUs, starvedToUs).
    void run(std::int64_t untilUs, std::int64_t starvedFromUs, std::int64_t starvedToUs)
    {
        const auto turn = [&](int least, int most) {
            const bool starved = m_now >= starvedFromUs && m_now < starvedToUs;
            const int ms = starved ? least + int(random.next() * (most - least)) : 20;
            return m_now + std::int64_t(ms) * 1000;
        };
        std::int64_t nextRead = 20000;
        std::int64_t nextSpeak = 20000;
        for (int guard = 0; guard < 10000 && m_now < untilUs; ++guard) {
            m_now = std::min(nextRead, nextSpeak);
            if (nextRead == m_now && nextSpeak == m_now && random.next() < 0.5) {
                fillSpeaker(); // the speaker's turn came first
                nextSpeak = turn(m_starved.speakMin, m_starved.speakMax);
            }
            if (nextRead == m_now) {
                read();
                nextRead = turn(m_starved.readMin, m_starved.readMax);
            }
            if (nextSpeak == m_now) {
                fillSpeaker();
                nextSpeak = turn(m_starved.speakMin, m_starved.speakMax);
            }
        }
    }

    void read()
    {
        while ((m_sent + 1) * 20000 + 1000 <= m_now) {
            const std::int16_t *pcm = m_sound.data() + std::ptrdiff_t(m_sent % 50) * kFrame;
            ++m_sent;
            sender.frame(pcm, kFrame, true, false, [&](std::uint8_t *packet, std::size_t size) {
                if (m_sent == 1)
                    m_firstTimestamp = parseRtp(packet, size)->timestamp;
                receiver.onPacket(packet, size);
            });
        }
    }

    void fillSpeaker()
    {
        if (m_speakerEnd < m_now) {
            silentUs += m_now - m_speakerEnd; // the speaker ran dry
            m_speakerEnd = m_now;
        }
        const int wanted = int((m_now + std::int64_t(kSpeakerMs) * 1000 - m_speakerEnd) * 48 / 1000);
        // taken 5 ms at a time, to see where the pace changed
        for (int done = 0; done < wanted;) {
            const int piece = std::min(wanted - done, 240);
            playPiece(piece);
            done += piece;
        }
        m_speakerEnd += std::int64_t(wanted) * 1000 / 48;
    }

    void playPiece(int samples)
    {
        const auto before = receiver.playoutTimestamp();
        m_played.resize(std::size_t(samples));
        receiver.play(m_played.data(), samples, true);
        const auto after = receiver.playoutTimestamp();
        if (!before || !after)
            return;
        // the far end's audio these 5 ms played, against their length: what was taken out or
        // put in, and whether that was in a syllable or in a pause
        const int span = int(std::int32_t(*after - *before));
        if (span == samples)
            return;
        const int from = int(std::uint32_t(*before - m_firstTimestamp) % m_sound.size());
        double level = 0;
        for (int i = 0; i < std::max(span, 0); ++i)
            level += std::abs(int(m_sound[std::size_t(from + i) % m_sound.size()]));
        const int moved = std::abs(span - samples);
        if (span > 0 && level / span > 1500)
            movedInSound += moved;
        else
            movedInPause += moved;
    }

    Turns m_starved;
    std::int64_t m_now = 0;
    std::int64_t m_speakerEnd = 0;
    int m_sent = 0;
    std::uint32_t m_firstTimestamp = 0;
    test::RepeatableRandom random { 2024 };
    std::shared_ptr<ReceiveCounters> counters;
    RtpSender sender { AudioCodec::standard(AudioCodecKind::opus), -1, 0x5eed };
    RtpReceiver receiver;
    std::vector<std::int16_t> m_sound;
    std::vector<std::int16_t> m_played;
    std::int64_t silentUs = 0;
    int movedInSound = 0; ///< samples taken out or put in while the far end spoke
    int movedInPause = 0;
};

} // namespace

class TestMediaJitterBuffer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void playout_data();
    void playout();
    void startsOnceHeldOrWaited();
    void lateAndRepeatedPacketsAreDropped();
    void runsDryAndPlaysWhatComesWithoutFillingUp();
    void telephoneEventsLeaveNoGap();
    void waitsNoLongerThanItsBound();
    void lossNamesThePacketAfterIt();
    void paceFollowsHowLongPacketsWaited();
    void latePacketsLengthenAtOnce();
    void lossesKeepAPacketInHand();
    void stallForgetsWhatWasLearnt();
    void needlessDelayIsDropped();
    void jumpStartsOver();
    void starvedProcess_data();
    void starvedProcess();
};

void TestMediaJitterBuffer::playout_data()
{
    QTest::addColumn<QList<int>>("arrivals"); // packet indexes in arrival order
    QTest::addColumn<quint16>("firstSequence");
    QTest::addColumn<int>("start"); // frames held before playout
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("taken");
    QTest::newRow("in order") << QList<int> { 0, 1, 2, 3 } << quint16(100) << 1 << 5 << "P0 P1 P2 P3 W1";
    QTest::newRow("waits for its start") << QList<int> { 0 } << quint16(100) << 2 << 2 << "E E";
    QTest::newRow("reordered") << QList<int> { 1, 0, 3, 2 } << quint16(100) << 1 << 4 << "P0 P1 P2 P3";
    QTest::newRow("one lost") << QList<int> { 0, 1, 3, 4 } << quint16(100) << 1 << 4 << "P0 P1 G1 P3";
    QTest::newRow("two lost") << QList<int> { 0, 3, 4 } << quint16(100) << 1 << 4 << "P0 G1 G1 P3";
    QTest::newRow("across the wrap") << QList<int> { 0, 1, 2, 3 } << quint16(65534) << 1 << 4
                                     << "P0 P1 P2 P3";
    QTest::newRow("lost across the wrap") << QList<int> { 0, 2, 3 } << quint16(65535) << 1 << 3 << "P0 G1 P2";
}

void TestMediaJitterBuffer::playout()
{
    QFETCH(QList<int>, arrivals);
    QFETCH(quint16, firstSequence);
    QFETCH(int, start);
    QFETCH(int, steps);
    QFETCH(QString, taken);
    JitterBuffer buffer(config(start));
    for (const int index : arrivals)
        insert(buffer, firstSequence, index);
    QCOMPARE(play(buffer, steps), taken);
}

// Playout starts with the audio held, or once the first packet has waited as long.
void TestMediaJitterBuffer::startsOnceHeldOrWaited()
{
    JitterBuffer buffer(config(3));
    insert(buffer, 7, 0, 0, 0);
    QCOMPARE(play(buffer, 1, 59999), QString("E"));
    QVERIFY(!buffer.isPlaying());
    QCOMPARE(play(buffer, 1, 60000), QString("P0"));
    QVERIFY(buffer.isPlaying());
}

void TestMediaJitterBuffer::lateAndRepeatedPacketsAreDropped()
{
    JitterBuffer buffer(config(1));
    insert(buffer, 10, 0);
    QVERIFY(!insert(buffer, 10, 0)); // repeated before playout
    QCOMPARE(buffer.stats().duplicates, 1u);
    insert(buffer, 10, 2);
    QCOMPARE(play(buffer, 2), QString("P0 G1"));
    // packet 1 comes after its time was concealed: too late
    QVERIFY(!insert(buffer, 10, 1));
    QCOMPARE(buffer.stats().late, 1u);
    insert(buffer, 10, 3);
    QCOMPARE(play(buffer, 1), QString("P2"));
    // an old packet after the playout moved on
    QVERIFY(!insert(buffer, 10, 0));
    QCOMPARE(buffer.stats().late, 2u);
    QCOMPARE(play(buffer, 1), QString("P3"));
}

// A dry buffer conceals while it waits and plays the packet waited for as soon as it is
// there: the delay grows by the wait, nothing is lost, and it does not hold audio back to
// fill up to a target first.
void TestMediaJitterBuffer::runsDryAndPlaysWhatComesWithoutFillingUp()
{
    JitterBuffer buffer(config(2));
    insert(buffer, 500, 0);
    insert(buffer, 500, 1);
    QCOMPARE(play(buffer, 4), QString("P0 P1 W1 W1"));
    QCOMPARE(buffer.stats().underruns, 1u);
    QVERIFY(buffer.isPlaying());
    QVERIFY(insert(buffer, 500, 2)); // its time has passed: taken all the same
    QCOMPARE(play(buffer, 1), QString("P2"));
    QVERIFY(insert(buffer, 500, 3));
    QVERIFY(insert(buffer, 500, 4));
    QCOMPARE(play(buffer, 3), QString("P3 P4 W1"));
    QCOMPARE(buffer.stats().salvaged, 1u);
    QCOMPARE(buffer.stats().underruns, 2u);
    QCOMPARE(buffer.stats().late, 0u);
    QCOMPARE(buffer.stats().concealedSamples, 0u); // nothing was lost
    QCOMPARE(buffer.stats().waitedSamples, std::uint64_t(3 * kFrame));
}

// Telephone-events take sequence numbers but no audio time: the playout skips their
// numbers without concealing, and conceals the time the events covered.
void TestMediaJitterBuffer::telephoneEventsLeaveNoGap()
{
    JitterBuffer events(config(1));
    insert(events, 0, 0);
    insert(events, 0, 3, 4); // four numbers of events, two frames of their time
    QCOMPARE(play(events, 4), QString("P0 G1 G1 P3"));
    JitterBuffer noTime(config(1));
    insert(noTime, 0, 0);
    insert(noTime, 0, 1, 3); // numbers without time between them
    QCOMPARE(play(noTime, 2), QString("P0 P1"));
}

// Past its bound of waiting, the packet waited for is late; those after it still play.
void TestMediaJitterBuffer::waitsNoLongerThanItsBound()
{
    JitterBuffer::Config c = config(1);
    c.maxWaitMs = 60;
    JitterBuffer buffer(c);
    insert(buffer, 0, 0);
    QCOMPARE(play(buffer, 6), QString("P0 W1 W1 W1 W1 W1"));
    QVERIFY(!insert(buffer, 0, 1)); // waited for five frames, more than its three
    QCOMPARE(buffer.stats().late, 1u);
    QVERIFY(insert(buffer, 0, 3)); // within the last three
    QVERIFY(insert(buffer, 0, 4));
    QCOMPARE(play(buffer, 2), QString("P3 P4"));
}

// The gap of a loss names the packet that follows it (which may carry the lost frame
// again); a gap that does not end at a held packet names none.
void TestMediaJitterBuffer::lossNamesThePacketAfterIt()
{
    JitterBuffer buffer(config(1));
    insert(buffer, 0, 0);
    insert(buffer, 0, 3);
    QCOMPARE(play(buffer, 1), QString("P0"));
    JitterBuffer::Output first = buffer.next(0);
    QCOMPARE(first.kind, JitterBuffer::Kind::gap);
    QVERIFY(!first.following);
    JitterBuffer::Output second = buffer.next(0);
    QCOMPARE(second.kind, JitterBuffer::Kind::gap);
    QVERIFY(second.following);
    QCOMPARE(int(second.following[0]), 3);
    QCOMPARE(second.followingSize, std::size_t(2));
    QCOMPARE(play(buffer, 1), QString("P3"));
}

// Packets that all waited long before their turn ask the playout to shorten its audio by
// what is needless; once it has, the pace is kept.
void TestMediaJitterBuffer::paceFollowsHowLongPacketsWaited()
{
    JitterBuffer buffer(config(5)); // 100 ms held at the start: far more than needed
    std::int64_t now = 0;
    int next = 0;
    for (; next < 5; ++next)
        insert(buffer, 0, next, 0, next * kFrameUs);
    now = 4 * kFrameUs;
    for (int i = 0; i < 40; ++i, ++next) {
        QCOMPARE(buffer.next(now).kind, JitterBuffer::Kind::packet);
        now += kFrameUs;
        insert(buffer, 0, next, 0, now);
    }
    // every packet waited 80 ms: 65 beyond the margin
    const int correction = buffer.paceCorrection(now);
    QVERIFY2(correction > 60 * 48 && correction <= 65 * 48, qPrintable(QString::number(correction)));
    buffer.scheduleMoved(correction);
    QCOMPARE(buffer.paceCorrection(now), 0);
}

// A packet that comes after its turn asks for more delay at once, by its lateness.
void TestMediaJitterBuffer::latePacketsLengthenAtOnce()
{
    JitterBuffer buffer(config(1));
    insert(buffer, 0, 0, 0, 0);
    insert(buffer, 0, 2, 0, 0);
    QCOMPARE(play(buffer, 2, 15000), QString("P0 G1"));
    QCOMPARE(buffer.paceCorrection(15000), 0);
    QVERIFY(!insert(buffer, 0, 1, 0, 30000)); // 20 ms after its time was concealed
    const int correction = buffer.paceCorrection(30000);
    QVERIFY2(correction < -20 * 48, qPrintable(QString::number(correction)));
    buffer.scheduleMoved(correction);
    QCOMPARE(buffer.paceCorrection(30000), 0);
}

// While packets are lost, each is to wait a packet more, so that the one after a loss is
// there to rebuild it from; once the losses are out of the window, the margin is as before.
void TestMediaJitterBuffer::lossesKeepAPacketInHand()
{
    JitterBuffer::Config c = config(1);
    c.lossLookahead = true;
    JitterBuffer buffer(c);
    std::int64_t now = 0;
    int next = 0;
    const auto step = [&](bool lose) {
        if (!lose)
            insert(buffer, 0, next, 0, now);
        ++next;
        now += 15000; // each packet waits 15 ms: the margin
        buffer.next(now);
        now += 5000;
    };
    for (int i = 0; i < 50; ++i)
        step(false);
    QCOMPARE(buffer.paceCorrection(now), 0);
    step(false); // held for the loss after it
    step(true);
    step(false);
    const int correction = buffer.paceCorrection(now);
    QVERIFY2(correction <= -15 * 48, qPrintable(QString::number(correction)));
    buffer.scheduleMoved(-20 * 48);
    QCOMPARE(buffer.paceCorrection(now), 0);
    for (int i = 0; i < 250; ++i) // five seconds without a loss, each packet waiting 15 ms
        step(false);
    QCOMPARE(buffer.paceCorrection(now), 0);
}

// After the playout stood still, the burst of packets read at once says nothing of the
// network, and what the slacks said before no longer holds: the pace follows what comes
// next.
void TestMediaJitterBuffer::stallForgetsWhatWasLearnt()
{
    JitterBuffer::Config c = config(1);
    c.maxExcessMs = 2000; // nothing dropped: the pace alone is watched here
    JitterBuffer buffer(c);
    std::int64_t now = 0;
    int next = 0;
    insert(buffer, 0, next++, 0, now);
    for (int i = 0; i < 50; ++i) { // a second with 15 ms of slack each
        now += 15000;
        buffer.next(now);
        now += 5000;
        insert(buffer, 0, next++, 0, now);
    }
    QCOMPARE(buffer.paceCorrection(now), 0);
    // 500 ms without playout; the 25 packets sent meanwhile are read at the end of it
    now += 500000;
    buffer.playoutStalled(now);
    for (int i = 0; i < 25; ++i)
        insert(buffer, 0, next++, 0, now);
    for (int i = 0; i < 25; ++i)
        QCOMPARE(buffer.next(now + i * kFrameUs).kind, JitterBuffer::Kind::packet);
    QCOMPARE(buffer.paceCorrection(now + 25 * kFrameUs), 0); // nothing learnt yet
    // now 500 ms behind: each packet from here on waits that much
    now += 25 * kFrameUs;
    for (int i = 0; i < 40; ++i) {
        insert(buffer, 0, next++, 0, now - 500000 + i * kFrameUs);
        buffer.next(now + i * kFrameUs);
    }
    const int correction = buffer.paceCorrection(now + 40 * kFrameUs);
    QVERIFY2(correction > 400 * 48, qPrintable(QString::number(correction)));
}

// Audio that would wait far beyond any need (a long stall's backlog) is dropped.
void TestMediaJitterBuffer::needlessDelayIsDropped()
{
    JitterBuffer::Config c = config(1);
    c.maxExcessMs = 100;
    JitterBuffer buffer(c);
    for (int i = 0; i < 20; ++i)
        insert(buffer, 0, i, 0, 0);
    // 400 ms later: everything waited far beyond its margin, all but the newest go
    QCOMPARE(play(buffer, 1, 400000), QString("P19"));
    QCOMPARE(buffer.stats().dropped, 19u);
}

void TestMediaJitterBuffer::jumpStartsOver()
{
    JitterBuffer buffer(config(1));
    insert(buffer, 0, 0);
    QCOMPARE(play(buffer, 1), QString("P0"));
    // a new stream far ahead
    const std::uint8_t payload[1] = { 77 };
    QVERIFY(buffer.insert(30000, 123456, payload, 1, kFrame, 0));
    QCOMPARE(play(buffer, 2), QString("P77 W1"));
}

void TestMediaJitterBuffer::starvedProcess_data()
{
    QTest::addColumn<int>("readMin"); // ms between the reads of the socket while starved
    QTest::addColumn<int>("readMax");
    QTest::addColumn<int>("speakMin"); // ms between the speaker's turns while starved
    QTest::addColumn<int>("speakMax");
    QTest::addColumn<int>("starvedFrom"); // s into the call
    QTest::addColumn<int>("starvedTo");
    QTest::newRow("not starved") << 20 << 20 << 20 << 20 << 0 << 0;
    QTest::newRow("socket read in bursts") << 40 << 100 << 20 << 20 << 0 << 20;
    QTest::newRow("socket read in bursts for its first seconds") << 40 << 100 << 20 << 20 << 1 << 5;
    QTest::newRow("whole process starved now and then") << 20 << 60 << 20 << 70 << 2 << 20;
    QTest::newRow("whole process starved for its first seconds") << 40 << 100 << 40 << 100 << 1 << 4;
}

void TestMediaJitterBuffer::starvedProcess()
{
    QFETCH(int, readMin);
    QFETCH(int, readMax);
    QFETCH(int, speakMin);
    QFETCH(int, speakMax);
    QFETCH(int, starvedFrom);
    QFETCH(int, starvedTo);
    StarvedCall call({ readMin, readMax, speakMin, speakMax });
    call.run(20 * StarvedCall::kSecondUs, starvedFrom * StarvedCall::kSecondUs,
        starvedTo * StarvedCall::kSecondUs);
    const ReceiveCounters &c = *call.counters;
    const QString figures
        = QStringLiteral("taken out or put in: %1 ms in syllables, %2 ms in pauses; frames concealed %3; "
                         "speaker silent %4 ms")
              .arg(call.movedInSound / 48.0, 0, 'f', 1)
              .arg(call.movedInPause / 48.0, 0, 'f', 1)
              .arg(c.concealed.load())
              .arg(double(call.silentUs) / 1000, 0, 'f', 0);
    // the pace is changed in the pauses between syllables, not in what is said; the first
    // burst may find the buffer short, once
    QVERIFY2(call.movedInSound <= 25 * 48, qPrintable(figures));
    QVERIFY2(c.concealed.load() <= 2, qPrintable(figures));
}

QTEST_GUILESS_MAIN(TestMediaJitterBuffer)
#include "tst_media_jitter_buffer.moc"
