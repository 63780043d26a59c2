// The playout delay of the native media engine's receiver over a simulated network and a
// simulated clock: it grows with jitter and comes back down when the jitter subsides,
// comes back after the playout stood still, is back at once after an outage, and absorbs
// a sender whose clock runs 300 ppm fast or slow for minutes without growing or running dry.

#include "media/native/rtp_packet.h"
#include "media/native/rtp_receiver.h"
#include "media/native/rtp_sender.h"

#include "support/repeatable_random.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

using namespace qv;
using namespace qv::native;

namespace {

constexpr int kRate = 48000;
constexpr int kFrame = 960; // 20 ms
constexpr std::int64_t kFrameUs = 20000;
constexpr std::int64_t kSecond = 1000000;

// A voice-like sound: 200 Hz with its first harmonics.
std::vector<std::int16_t> voice(int samples)
{
    std::vector<std::int16_t> pcm(std::size_t(samples), 0);
    for (int i = 0; i < samples; ++i) {
        double value = 0;
        for (int h = 1; h <= 4; ++h)
            value += std::sin(2 * std::numbers::pi * 200 * h * i / kRate) / h;
        pcm[std::size_t(i)] = std::int16_t(4000 * value);
    }
    return pcm;
}

/**
 * One direction of a call, event by event on one clock: the far end sends a frame every
 * 20 ms of its own clock (which may run fast or slow), the network delays or drops each
 * packet, and our speaker asks for 20 ms every 20 ms. The delay is the age of the sound the
 * speaker gets: now, less the moment the far end's microphone took it.
 */
class CallSimulation
{
public:
    explicit CallSimulation(double senderPpm = 0)
        : m_senderRate(1 + senderPpm / 1e6)
        , m_counters(std::make_shared<ReceiveCounters>())
        , m_receiver(AudioCodec::standard(AudioCodecKind::opus), { 111 }, -1, 60,
              { {}, {}, [this] { return m_now; } }, m_counters)
        , m_sound(voice(kFrame * 50))
    { }

    /// The network's one-way delay of the packet sent at `sentUs`, or -1 to lose it.
    std::function<std::int64_t(std::int64_t sentUs)> network = [](std::int64_t) { return 5000; };

    /// Runs until `untilUs`; the speaker's delays are kept, one a request.
    void run(std::int64_t untilUs)
    {
        while (true) {
            const std::int64_t send = sendTime(m_sent);
            const std::int64_t arrive = m_flight.empty() ? INT64_MAX : m_flight.front().at;
            const std::int64_t next = std::min({ send, arrive, m_nextPull });
            if (next > untilUs)
                break;
            m_now = next;
            if (next == arrive) {
                deliver();
            } else if (next == send) {
                sendFrame();
            } else {
                pull();
            }
        }
        m_now = untilUs;
    }

    /// The process stands still for `us`: nothing is read or played meanwhile. Then the
    /// speaker is served first, and the socket is read 100 ms later: what came meanwhile,
    /// all at once and in order.
    void stall(std::int64_t us)
    {
        const std::int64_t end = m_now + us;
        m_unreadUntil = end + 100000;
        while (sendTime(m_sent) < end)
            sendFrame(sendTime(m_sent));
        for (Flight &flight : m_flight)
            flight.at = std::max(flight.at, m_unreadUntil);
        m_now = end;
        m_nextPull = end;
    }

    /// The mean delay of the speaker's requests in [fromUs, toUs), in ms.
    double meanDelayMs(std::int64_t fromUs, std::int64_t toUs) const
    {
        double sum = 0;
        int count = 0;
        for (const auto &[at, delay] : m_delays) {
            if (at >= fromUs && at < toUs) {
                sum += double(delay);
                ++count;
            }
        }
        return count ? sum / count / 1000 : -1;
    }
    /// The largest and least delay in [fromUs, toUs), in ms.
    std::pair<double, double> delayRangeMs(std::int64_t fromUs, std::int64_t toUs) const
    {
        double most = -1e9;
        double least = 1e9;
        for (const auto &[at, delay] : m_delays) {
            if (at >= fromUs && at < toUs) {
                most = std::max(most, double(delay) / 1000);
                least = std::min(least, double(delay) / 1000);
            }
        }
        return { least, most };
    }

    const ReceiveCounters &counters() const { return *m_counters; }
    const RtpReceiver &receiver() const { return m_receiver; }
    std::int64_t now() const { return m_now; }

private:
    struct Flight
    {
        std::int64_t at = 0;
        std::vector<std::uint8_t> bytes;
    };

    // when the far end sends frame `index` (when its last sample was taken)
    std::int64_t sendTime(int index) const
    {
        return std::int64_t(double((index + 1) * kFrameUs) / m_senderRate);
    }
    // when the far end's microphone took the sample of that timestamp
    std::int64_t capturedAt(std::uint32_t timestamp) const
    {
        const std::int64_t samples = std::int32_t(timestamp - m_firstTimestamp);
        return std::int64_t(double(samples) * kSecond / kRate / m_senderRate);
    }

    void sendFrame(std::int64_t at = -1)
    {
        const std::int64_t sent = at >= 0 ? at : m_now;
        const std::int16_t *pcm = m_sound.data() + std::ptrdiff_t(m_sent % 50) * kFrame;
        ++m_sent;
        m_sender.frame(pcm, kFrame, true, false, [&](std::uint8_t *packet, std::size_t size) {
            if (!m_haveFirst) {
                m_firstTimestamp = parseRtp(packet, size)->timestamp;
                m_haveFirst = true;
            }
            const std::int64_t delay = network(sent);
            if (delay < 0)
                return;
            Flight flight { std::max(sent + delay, m_unreadUntil),
                std::vector<std::uint8_t>(packet, packet + size) };
            const auto place = std::upper_bound(m_flight.begin(), m_flight.end(), flight.at,
                [](std::int64_t value, const Flight &f) { return value < f.at; });
            m_flight.insert(place, std::move(flight));
        });
    }

    void deliver()
    {
        Flight flight = std::move(m_flight.front());
        m_flight.erase(m_flight.begin());
        m_receiver.onPacket(flight.bytes.data(), flight.bytes.size());
    }

    void pull()
    {
        if (const auto head = m_receiver.playoutTimestamp(); head && m_haveFirst)
            m_delays.emplace_back(m_now, m_now - capturedAt(*head));
        m_receiver.play(m_played.data(), kFrame, true);
        m_nextPull += kFrameUs;
    }

    double m_senderRate;
    std::int64_t m_now = 0;
    std::shared_ptr<ReceiveCounters> m_counters;
    RtpSender m_sender { AudioCodec::standard(AudioCodecKind::opus), -1, 0x5eed };
    RtpReceiver m_receiver;
    std::vector<std::int16_t> m_sound;
    std::vector<std::int16_t> m_played = std::vector<std::int16_t>(kFrame);
    std::vector<Flight> m_flight; ///< by arrival time
    std::vector<std::pair<std::int64_t, std::int64_t>> m_delays;
    std::uint32_t m_firstTimestamp = 0;
    bool m_haveFirst = false;
    int m_sent = 0;
    std::int64_t m_nextPull = 7000; // the speaker's phase against the sender's
    std::int64_t m_unreadUntil = 0; ///< the socket is not read before
};

QString describe(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

class TestMediaPlayoutDelay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void growsWithJitterAndComesBackDown();
    void comesBackAfterAStall();
    void isBackAtOnceAfterAnOutage();
    void absorbsSenderClockDrift_data();
    void absorbsSenderClockDrift();
};

// 10 s clean, 10 s of 0-120 ms jitter on every packet, then clean again: the delay grows
// while the jitter lasts and is back within 20 ms of the clean call's 10 s after it ends.
void TestMediaPlayoutDelay::growsWithJitterAndComesBackDown()
{
    CallSimulation call;
    test::RepeatableRandom random { 12345 };
    call.network = [&](std::int64_t sent) -> std::int64_t {
        if (sent >= 10 * kSecond && sent < 20 * kSecond)
            return 5000 + std::int64_t(random.next() * 120000);
        return 5000;
    };
    call.run(30 * kSecond);
    const double clean = call.meanDelayMs(8 * kSecond, 10 * kSecond);
    const auto during = call.delayRangeMs(15 * kSecond, 20 * kSecond);
    const auto after = call.delayRangeMs(29 * kSecond, 30 * kSecond);
    const QString figures = QStringLiteral("clean %1 ms, jitter %2-%3 ms, after %4-%5 ms")
                                .arg(describe(clean), describe(during.first), describe(during.second),
                                    describe(after.first), describe(after.second));
    QVERIFY2(clean > 0 && clean < 80, qPrintable(figures));
    QVERIFY2(during.first > clean + 60, qPrintable(figures)); // it followed the jitter up
    QVERIFY2(after.second < clean + 20 && after.first > clean - 20, qPrintable(figures));
    QVERIFY(call.counters().shortenedSamples.load() > 0);
}

// The process stands still for 500 ms while packets keep coming: they are read in one
// burst, and the delay that the stall added is gone again within 5 s.
void TestMediaPlayoutDelay::comesBackAfterAStall()
{
    CallSimulation call;
    call.run(10 * kSecond);
    const double clean = call.meanDelayMs(8 * kSecond, 10 * kSecond);
    call.stall(500000);
    call.run(call.now() + 400000);
    const auto right = call.delayRangeMs(10 * kSecond, call.now());
    call.run(15 * kSecond);
    const auto after = call.delayRangeMs(14 * kSecond, 15 * kSecond);
    const QString figures
        = QStringLiteral("clean %1 ms, after the stall up to %2 ms, 5 s later %3-%4 ms")
              .arg(describe(clean), describe(right.second), describe(after.first), describe(after.second));
    QVERIFY2(right.second > clean + 200, qPrintable(figures)); // the stall did add delay
    QVERIFY2(after.second < clean + 20 && after.first > clean - 20, qPrintable(figures));
}

// 500 ms of packets lost: the audio is back with the first packet after it, at the delay it
// had, without filling up again first; once the loss is forgotten, the delay is as before.
void TestMediaPlayoutDelay::isBackAtOnceAfterAnOutage()
{
    CallSimulation call;
    call.network = [](std::int64_t sent) -> std::int64_t {
        return sent >= 10 * kSecond && sent < 10 * kSecond + 500000 ? -1 : 5000;
    };
    call.run(10 * kSecond);
    const double before = call.meanDelayMs(8 * kSecond, 10 * kSecond);
    // the first packet after the outage arrives 5 ms after it ends, and is played as soon as
    // its turn comes at the delay of before: no time is spent filling up first
    call.run(10 * kSecond + 500000 + 5000 - 1);
    const quint64 decoded = call.counters().decoded.load();
    call.run(10 * kSecond + 500000 + 5000 + std::int64_t(before * 1000));
    QVERIFY(call.counters().decoded.load() > decoded);
    // (while losses are in its window, the buffer keeps a packet more in hand for FEC)
    call.run(16 * kSecond);
    const double after = call.meanDelayMs(15 * kSecond, 16 * kSecond);
    QVERIFY2(std::abs(after - before) < 10, // within the leeway of the pace
        qPrintable(QStringLiteral("before %1 ms, after %2 ms").arg(describe(before), describe(after))));
}

void TestMediaPlayoutDelay::absorbsSenderClockDrift_data()
{
    QTest::addColumn<double>("ppm");
    QTest::newRow("300 ppm fast") << 300.0;
    QTest::newRow("300 ppm slow") << -300.0;
}

// Five minutes of a sender whose clock runs 300 ppm off ours (90 ms over the call): once
// settled, the delay stays within 20 ms of where it was, and the playout never runs dry nor
// drops anything.
void TestMediaPlayoutDelay::absorbsSenderClockDrift()
{
    QFETCH(double, ppm);
    CallSimulation call(ppm);
    call.run(30 * kSecond);
    const double settled = call.meanDelayMs(28 * kSecond, 30 * kSecond);
    const quint64 underruns = call.counters().underruns.load();
    const quint64 concealed = call.counters().concealed.load();
    call.run(330 * kSecond);
    const auto range = call.delayRangeMs(30 * kSecond, 330 * kSecond);
    const QString figures = QStringLiteral("settled %1 ms, then %2-%3 ms")
                                .arg(describe(settled), describe(range.first), describe(range.second));
    QVERIFY2(range.first > settled - 20 && range.second < settled + 20, qPrintable(figures));
    QCOMPARE(call.counters().underruns.load(), underruns);
    QCOMPARE(call.counters().concealed.load(), concealed);
    QCOMPARE(call.receiver().buffer().stats().dropped, 0u);
    // the pace changed: audio was taken out (fast sender) or added (slow one)
    const quint64 changed
        = ppm > 0 ? call.counters().shortenedSamples.load() : call.counters().lengthenedSamples.load();
    QVERIFY(changed > 0);
}

QTEST_GUILESS_MAIN(TestMediaPlayoutDelay)
#include "tst_media_playout_delay.moc"
