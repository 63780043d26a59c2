// The jitter buffer of the native media engine: order, losses, late and repeated packets,
// telephone-event gaps, running dry and a fast sender.

#include "media/native/jitter_buffer.h"

#include <QTest>

#include <cstdint>
#include <vector>

using namespace qv::native;

namespace {

constexpr int kFrame = 960; // 20 ms at 48 kHz

// One packet a frame: sequence `first + n`, timestamp `n * kFrame`, payload byte n.
struct Sent
{
    int index;
    int sequenceOffset = 0; ///< numbers that carried no audio before this one
};

// What the playout took, one letter a step: P<index> a packet, G a gap, E nothing.
QString play(JitterBuffer &buffer, int steps)
{
    QString taken;
    for (int i = 0; i < steps; ++i) {
        const JitterBuffer::Output out = buffer.next();
        if (out.kind == JitterBuffer::Kind::packet)
            taken += QStringLiteral("P%1 ").arg(int(out.payload[0]));
        else if (out.kind == JitterBuffer::Kind::gap)
            taken += QStringLiteral("G%1 ").arg(out.samples / kFrame);
        else
            taken += QStringLiteral("E ");
    }
    return taken.trimmed();
}

void insert(JitterBuffer &buffer, std::uint16_t firstSequence, int index, int sequenceOffset = 0)
{
    const std::uint8_t payload[2] = { std::uint8_t(index), 0 };
    buffer.insert(std::uint16_t(firstSequence + index + sequenceOffset), std::uint32_t(index * kFrame),
        payload, sizeof payload, kFrame);
}

JitterBuffer::Config config(int targetFrames)
{
    JitterBuffer::Config c;
    c.targetSamples = targetFrames * kFrame;
    c.maxSamples = (targetFrames + 4) * kFrame;
    c.defaultGapSamples = kFrame;
    return c;
}

} // namespace

class TestMediaJitterBuffer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void playout_data();
    void playout();
    void lateAndRepeatedPacketsAreDropped();
    void runsDryAndStartsAgain();
    void fastSenderIsCutBack();
    void jumpStartsOver();
};

void TestMediaJitterBuffer::playout_data()
{
    QTest::addColumn<QList<int>>("arrivals"); // packet indexes in arrival order
    QTest::addColumn<quint16>("firstSequence");
    QTest::addColumn<int>("target"); // frames held before playout
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("taken");
    QTest::newRow("in order") << QList<int> { 0, 1, 2, 3 } << quint16(100) << 1 << 5 << "P0 P1 P2 P3 E";
    QTest::newRow("waits for its target") << QList<int> { 0 } << quint16(100) << 2 << 2 << "E E";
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
    QFETCH(int, target);
    QFETCH(int, steps);
    QFETCH(QString, taken);
    JitterBuffer buffer(config(target));
    for (const int index : arrivals)
        insert(buffer, firstSequence, index);
    QCOMPARE(play(buffer, steps), taken);
}

void TestMediaJitterBuffer::lateAndRepeatedPacketsAreDropped()
{
    JitterBuffer buffer(config(1));
    insert(buffer, 10, 0);
    insert(buffer, 10, 0); // repeated before playout
    QCOMPARE(buffer.stats().duplicates, 1u);
    insert(buffer, 10, 2);
    QCOMPARE(play(buffer, 2), QString("P0 G1"));
    // packet 1 comes after its time was concealed: too late
    const std::uint8_t payload[1] = { 1 };
    QVERIFY(!buffer.insert(11, kFrame, payload, 1, kFrame));
    QCOMPARE(buffer.stats().late, 1u);
    insert(buffer, 10, 3);
    QCOMPARE(play(buffer, 1), QString("P2"));
    // an old packet after the playout moved on
    QVERIFY(!buffer.insert(10, 0, payload, 1, kFrame));
    QCOMPARE(buffer.stats().late, 2u);
    QCOMPARE(play(buffer, 2), QString("P3 E"));
}

// Telephone-events take sequence numbers but no audio time: the playout skips their
// numbers without concealing, and conceals the time the events covered.
void TestMediaJitterBuffer::runsDryAndStartsAgain()
{
    JitterBuffer buffer(config(2));
    insert(buffer, 500, 0);
    insert(buffer, 500, 1);
    QCOMPARE(play(buffer, 3), QString("P0 P1 E"));
    QCOMPARE(buffer.stats().underruns, 1u);
    QVERIFY(!buffer.isPlaying());
    // events used three numbers while the sender's clock moved one frame on
    insert(buffer, 500, 3, 3);
    QCOMPARE(play(buffer, 1), QString("E")); // held again up to the target first
    insert(buffer, 500, 4, 3);
    QCOMPARE(play(buffer, 3), QString("P3 P4 E"));

    JitterBuffer events(config(1));
    insert(events, 0, 0);
    insert(events, 0, 3, 4); // four numbers of events, two frames of their time
    QCOMPARE(play(events, 4), QString("P0 G1 G1 P3"));
    JitterBuffer noTime(config(1));
    insert(noTime, 0, 0);
    insert(noTime, 0, 1, 3); // numbers without time between them
    QCOMPARE(play(noTime, 2), QString("P0 P1"));
}

void TestMediaJitterBuffer::fastSenderIsCutBack()
{
    JitterBuffer buffer(config(2)); // held at most six frames
    insert(buffer, 0, 0);
    insert(buffer, 0, 1);
    QCOMPARE(play(buffer, 1), QString("P0"));
    for (int i = 2; i < 12; ++i)
        insert(buffer, 0, i);
    QVERIFY(buffer.heldSamples() <= 6 * kFrame);
    QVERIFY(buffer.stats().trimmed > 0);
    // the newest audio is still there, in order
    QString rest = play(buffer, 12);
    QVERIFY2(rest.contains("P10 P11 E"), qPrintable(rest));
}

void TestMediaJitterBuffer::jumpStartsOver()
{
    JitterBuffer buffer(config(1));
    insert(buffer, 0, 0);
    QCOMPARE(play(buffer, 1), QString("P0"));
    // a new stream far ahead
    const std::uint8_t payload[1] = { 77 };
    QVERIFY(buffer.insert(30000, 123456, payload, 1, kFrame));
    QCOMPARE(play(buffer, 2), QString("P77 E"));
}

QTEST_GUILESS_MAIN(TestMediaJitterBuffer)
#include "tst_media_jitter_buffer.moc"
