// RTP of the native media engine: headers, what a datagram is, telephone-events sent and
// received (RFC 4733), reports, the codecs, and the RTP stream from frame to packet and back.

#include "media/native/audio_coding.h"
#include "media/native/rtp_dtmf.h"
#include "media/native/rtp_packet.h"
#include "media/native/rtp_receiver.h"
#include "media/native/rtp_sender.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

using namespace qv;
using namespace qv::native;

namespace {

std::vector<std::int16_t> tone(int samples, int rate, double hz = 400)
{
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        pcm[std::size_t(i)] = std::int16_t(8000 * std::sin(2 * std::numbers::pi * hz * i / rate));
    return pcm;
}

// The power of one frequency in a frame (Goertzel).
double powerAt(const std::int16_t *pcm, int samples, double hz, int rate)
{
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / rate);
    double s1 = 0;
    double s2 = 0;
    for (int i = 0; i < samples; ++i) {
        const double s0 = pcm[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

double meanLevel(const std::int16_t *pcm, int samples)
{
    double sum = 0;
    for (int i = 0; i < samples; ++i)
        sum += std::abs(int(pcm[i]));
    return sum / samples;
}

struct Packet
{
    std::vector<std::uint8_t> bytes;
    RtpHeader header;
};

} // namespace

class TestMediaRtp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headerRoundTrip();
    void headerWithExtensionAndPadding();
    void malformedHeadersAreRefused_data();
    void malformedHeadersAreRefused();
    void datagramKinds_data();
    void datagramKinds();
    void telephoneEventsOfOneTone();
    void telephoneEventsAt8kHzBesideOpus();
    void telephoneEventsReceivedOnce();
    void reportHasSenderAndSourceDescription();
    void g711RoundTrip();
    void streamFromFrameToSpeaker_data();
    void streamFromFrameToSpeaker();
    void digitsTravelAndHoldTheAudioBack();
    void lostFrameIsRebuiltFromTheNextPacket_data();
    void lostFrameIsRebuiltFromTheNextPacket();
    void reportsSetTheFecToTheLosses();
};

void TestMediaRtp::headerRoundTrip()
{
    RtpHeader header;
    header.marker = true;
    header.payloadType = 111;
    header.sequence = 65535;
    header.timestamp = 0xfedcba98;
    header.ssrc = 0x01020304;
    std::uint8_t buffer[32] = {};
    QCOMPARE(writeRtpHeader(buffer, header), kRtpHeaderSize);
    const std::uint8_t payload[] = { 'a', 'b', 'c' };
    std::memcpy(buffer + kRtpHeaderSize, payload, sizeof payload);
    const auto read = parseRtp(buffer, kRtpHeaderSize + 3);
    QVERIFY(read);
    QVERIFY(read->marker);
    QCOMPARE(int(read->payloadType), 111);
    QCOMPARE(read->sequence, quint16(65535));
    QCOMPARE(read->timestamp, 0xfedcba98u);
    QCOMPARE(read->ssrc, 0x01020304u);
    QCOMPARE(read->payloadOffset, kRtpHeaderSize);
    QCOMPARE(read->payloadSize, std::size_t(3));
}

void TestMediaRtp::headerWithExtensionAndPadding()
{
    // two CSRCs, a one-word extension, a payload of 2 and 2 bytes of padding
    const std::uint8_t packet[] = { 0xb2, 0x00, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, //
        0, 0, 0, 9, 0, 0, 0, 8, // CSRCs
        0xbe, 0xde, 0, 1, 1, 2, 3, 4, // extension
        0x55, 0x66, 0, 2 };
    const auto read = parseRtp(packet, sizeof packet);
    QVERIFY(read);
    QCOMPARE(read->payloadOffset, std::size_t(28));
    QCOMPARE(read->payloadSize, std::size_t(2));
    QCOMPARE(int(packet[read->payloadOffset]), 0x55);
}

void TestMediaRtp::malformedHeadersAreRefused_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::newRow("short") << QByteArray::fromHex("8000000100");
    QTest::newRow("version 1") << QByteArray::fromHex("400000010000000200000003");
    QTest::newRow("CSRCs beyond the end") << QByteArray::fromHex("830000010000000200000003000000");
    QTest::newRow("extension beyond the end") << QByteArray::fromHex("90000001000000020000000300000005");
    QTest::newRow("padding beyond the payload") << QByteArray::fromHex("a000000100000002000000030120");
    QTest::newRow("padding of zero") << QByteArray::fromHex("a0000001000000020000000301020300");
}

void TestMediaRtp::malformedHeadersAreRefused()
{
    QFETCH(QByteArray, packet);
    QVERIFY(
        !parseRtp(reinterpret_cast<const std::uint8_t *>(packet.constData()), std::size_t(packet.size())));
}

void TestMediaRtp::datagramKinds_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("kind");
    QTest::newRow("STUN binding request")
        << QByteArray::fromHex("0001000c2112a442") << int(DatagramKind::stun);
    QTest::newRow("DTLS handshake") << QByteArray::fromHex("16fefd0000") << int(DatagramKind::dtls);
    QTest::newRow("DTLS alert") << QByteArray::fromHex("15fefd0000") << int(DatagramKind::dtls);
    QTest::newRow("RTP Opus") << QByteArray::fromHex("806f0001") << int(DatagramKind::rtp);
    QTest::newRow("RTP with marker") << QByteArray::fromHex("80ef0001") << int(DatagramKind::rtp);
    QTest::newRow("RTP PCMU") << QByteArray::fromHex("80000001") << int(DatagramKind::rtp);
    QTest::newRow("RTCP sender report") << QByteArray::fromHex("80c80006") << int(DatagramKind::rtcp);
    QTest::newRow("RTCP receiver report") << QByteArray::fromHex("81c90007") << int(DatagramKind::rtcp);
    QTest::newRow("empty") << QByteArray() << int(DatagramKind::unknown);
    QTest::newRow("ZRTP and others") << QByteArray::fromHex("10000000") << int(DatagramKind::unknown);
}

void TestMediaRtp::datagramKinds()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, kind);
    QCOMPARE(int(classifyDatagram(
                 reinterpret_cast<const std::uint8_t *>(datagram.constData()), std::size_t(datagram.size()))),
        kind);
}

void TestMediaRtp::telephoneEventsOfOneTone()
{
    DtmfSender sender;
    sender.setClock(8000, 160); // 20 ms packets
    sender.queue("5x#", 100, 60); // 'x' names no event
    QVERIFY(!sender.isIdle());
    std::uint32_t timestamp = 1000;
    QList<QString> steps;
    for (int i = 0; i < 14; ++i, timestamp += 160) {
        const DtmfSender::Step step = sender.step(timestamp);
        QString text;
        for (std::size_t p = 0; p < step.count; ++p) {
            const auto &packet = step.packets[p];
            text += QStringLiteral("%1%2@%3:%4%5 ")
                        .arg(packet.marker ? "M" : "")
                        .arg(int(packet.event.event))
                        .arg(packet.timestamp)
                        .arg(packet.event.duration)
                        .arg(packet.event.end ? "E" : "");
        }
        steps << (text.isEmpty() ? QStringLiteral("audio") : text.trimmed());
    }
    // 100 ms: five intervals, the last one its end sent three times; then 60 ms of audio
    QCOMPARE(steps.mid(0, 5),
        (QList<QString> { "M5@1000:160", "5@1000:320", "5@1000:480", "5@1000:640",
            "5@1000:800E 5@1000:800E 5@1000:800E" }));
    QCOMPARE(steps.mid(5, 3), (QList<QString> { "audio", "audio", "audio" }));
    QCOMPARE(steps.at(8), QString("M11@2280:160"));
    QVERIFY(!sender.isIdle());
    sender.clear();
    QVERIFY(sender.isIdle());

    std::uint8_t payload[kTelephoneEventSize];
    writeTelephoneEvent(payload, { 11, true, 10, 800 });
    QCOMPARE(QByteArray(reinterpret_cast<char *>(payload), 4).toHex(), QByteArray("0b8a0320"));
    const auto back = parseTelephoneEvent(payload, sizeof payload);
    QVERIFY(back && back->end && back->event == 11 && back->volume == 10 && back->duration == 800);
    QVERIFY(!parseTelephoneEvent(payload, 3));
}

// Events agreed at 8 kHz beside Opus count their timestamps and durations at 8 kHz, from the
// audio's origin: the audio instant 96000 at 48 kHz is 16000 at 8 kHz.
void TestMediaRtp::telephoneEventsAt8kHzBesideOpus()
{
    DtmfSender sender;
    sender.setClock(48000, 960, 8000); // 20 ms packets of Opus
    sender.queue("7", 100, 60);
    std::uint32_t timestamp = 96000;
    QList<QString> steps;
    for (int i = 0; i < 5; ++i, timestamp += 960) {
        const DtmfSender::Step step = sender.step(timestamp);
        QVERIFY(step.count > 0);
        const auto &packet = step.packets[0];
        steps << QStringLiteral("%1@%2:%3%4")
                     .arg(int(packet.event.event))
                     .arg(packet.timestamp)
                     .arg(packet.event.duration)
                     .arg(packet.event.end ? "E" : "");
    }
    QCOMPARE(steps,
        (QList<QString> { "7@16000:160", "7@16000:320", "7@16000:480", "7@16000:640", "7@16000:800E" }));
    // then 60 ms of audio and nothing more to send
    for (int i = 0; i < 4; ++i, timestamp += 960)
        QCOMPARE(sender.step(timestamp).count, std::size_t(0));
    QVERIFY(sender.isIdle());
}

void TestMediaRtp::telephoneEventsReceivedOnce()
{
    DtmfReceiver receiver;
    QString heard;
    auto packet = [&](std::uint32_t timestamp, std::uint8_t event, bool end) {
        std::uint8_t payload[kTelephoneEventSize];
        writeTelephoneEvent(payload, { event, end, 10, 160 });
        if (const auto tone = receiver.onPacket(timestamp, payload, sizeof payload))
            heard += QChar::fromLatin1(*tone);
    };
    packet(100, 1, false);
    packet(100, 1, false);
    packet(100, 1, true);
    packet(100, 1, true);
    packet(900, 1, false); // the same digit again: a new event
    packet(1700, 15, true); // only its end arrived
    packet(2500, 16, false); // flash: no digit
    QCOMPARE(heard, QString("11D"));
    QCOMPARE(eventTone(10), std::optional<char>('*'));
    QCOMPARE(toneEvent('a'), std::optional<std::uint8_t>(12));
    QCOMPARE(toneEvent('E'), std::nullopt);
    QCOMPARE(toneEvent('\0'), std::nullopt);
}

void TestMediaRtp::reportHasSenderAndSourceDescription()
{
    std::uint8_t buffer[200];
    RtcpSenderInfo sender { 0xaabbccdd, 0x0102030405060708ULL, 48000, 50, 5000, true };
    RtcpReceptionInfo reception { 0x11111111, 12, 3, 70000, 24 };
    const std::size_t size = writeRtcpReport(buffer, sizeof buffer, sender, reception, "agent-cname");
    // SR with one block: 52 bytes; SDES: 8 + 2 + 11 + end, padded: 24
    QCOMPARE(size, std::size_t(52 + 24));
    QCOMPARE(int(buffer[0]), 0x81);
    QCOMPARE(int(buffer[1]), 200);
    QCOMPARE(int(buffer[52 + 1]), 202);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer + 52 + 10), 11), QByteArray("agent-cname"));
    QVERIFY(!rtcpHasBye(buffer, size));
    const std::uint8_t bye[] = { 0x81, 203, 0, 1, 1, 2, 3, 4 };
    QVERIFY(rtcpHasBye(bye, sizeof bye));
    // nothing sent since the last one: a receiver report, no block without a stream
    sender.sending = false;
    const std::size_t receiverOnly = writeRtcpReport(buffer, sizeof buffer, sender, {}, "x");
    QCOMPARE(int(buffer[1]), 201);
    QCOMPARE(int(buffer[0]), 0x80);
    QCOMPARE(receiverOnly, std::size_t(8 + 12));
    QCOMPARE(writeRtcpReport(buffer, 10, sender, {}, "x"), std::size_t(0));
}

void TestMediaRtp::g711RoundTrip()
{
    for (int sample = -32768; sample <= 32767; sample += 7) {
        const auto value = std::int16_t(sample);
        const int ulaw = ulawToLinear(linearToUlaw(value));
        const int alaw = alawToLinear(linearToAlaw(value));
        // within the quantisation step of the value's segment
        const int allowed = std::max(16, std::abs(sample) / 16);
        QVERIFY2(std::abs(ulaw - sample) <= allowed, qPrintable(QString("%1 -> %2").arg(sample).arg(ulaw)));
        QVERIFY2(std::abs(alaw - sample) <= allowed, qPrintable(QString("%1 -> %2").arg(sample).arg(alaw)));
    }
    QCOMPARE(int(linearToUlaw(0)), 0xff);
    QCOMPARE(int(linearToAlaw(0)), 0xd5);
}

void TestMediaRtp::streamFromFrameToSpeaker_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("frameMs");
    QTest::addColumn<int>("lost"); // one packet of the run, -1: none
    QTest::newRow("Opus, 40 ms") << int(AudioCodecKind::opus) << 40 << -1;
    QTest::newRow("Opus, 20 ms, one lost") << int(AudioCodecKind::opus) << 20 << 5;
    QTest::newRow("PCMU, 20 ms") << int(AudioCodecKind::pcmu) << 20 << -1;
    QTest::newRow("PCMA, 20 ms, one lost") << int(AudioCodecKind::pcma) << 20 << 4;
}

// What the sender makes of frames, the receiver plays back as the same sound.
void TestMediaRtp::streamFromFrameToSpeaker()
{
    QFETCH(int, kind);
    QFETCH(int, frameMs);
    QFETCH(int, lost);
    const AudioCodec codec = AudioCodec::standard(AudioCodecKind(kind));
    const int rate = codec.clockRate();
    const int frame = frameMs * rate / 1000;
    RtpSender sender(codec, 101, 0x1234);
    auto counters = std::make_shared<ReceiveCounters>();
    int firstAudio = 0;
    // two frames held: the speaker plays a frame behind the sender, so a loss is concealed
    RtpReceiver receiver(
        codec, { codec.payload }, 101, 2 * frameMs, { [&] { ++firstAudio; }, {}, {} }, counters);
    const auto pcm = tone(frame * 12, rate);
    std::vector<std::int16_t> played(static_cast<std::size_t>(frame));
    double level = 0;
    int packets = 0;
    for (int i = 0; i < 12; ++i) {
        sender.frame(pcm.data() + std::ptrdiff_t(i) * frame, frame, true, true,
            [&](std::uint8_t *packet, std::size_t size) {
                const auto header = parseRtp(packet, size);
                QVERIFY(header);
                QCOMPARE(header->ssrc, 0x1234u);
                QCOMPARE(header->marker, packets == 0);
                QCOMPARE(int(header->payloadType), codec.payload);
                if (packets++ != lost)
                    receiver.onPacket(packet, size);
            });
        receiver.play(played.data(), frame, true);
        if (i >= 4)
            level += meanLevel(played.data(), frame);
    }
    QCOMPARE(packets, 12);
    QCOMPARE(firstAudio, 1);
    QCOMPARE(counters->decoded.load(), quint64(lost < 0 ? 11 : 10)); // the last stays in the buffer
    QCOMPARE(counters->concealed.load(), quint64(lost < 0 ? 0 : 1));
    // the tone's level (about 5100) comes through, concealment included
    QVERIFY2(level / 8 > 3000, qPrintable(QString::number(level / 8)));
    QCOMPARE(sender.packetsSent(), quint64(12));
    const RtcpReceptionInfo reception = receiver.reception();
    QCOMPARE(reception.ssrc, 0x1234u);
    QCOMPARE(reception.cumulativeLost, lost < 0 ? 0 : 1);
}

void TestMediaRtp::digitsTravelAndHoldTheAudioBack()
{
    const AudioCodec codec = AudioCodec::standard(AudioCodecKind::opus);
    const int frame = 960;
    RtpSender sender(codec, 101, 7);
    auto counters = std::make_shared<ReceiveCounters>();
    QString heard;
    RtpReceiver receiver(
        codec, { 111 }, 101, 20, { {}, [&](char tone) { heard += QChar::fromLatin1(tone); }, {} }, counters);
    QVERIFY(sender.queueTones("1*", 60, 40, frame));
    const auto pcm = tone(frame, 48000);
    int events = 0;
    int audio = 0;
    for (int i = 0; i < 20; ++i) {
        // muted: the digits still go
        sender.frame(pcm.data(), frame, i > 12, true, [&](std::uint8_t *packet, std::size_t size) {
            const auto header = parseRtp(packet, size);
            (header->payloadType == 101 ? events : audio)++;
            receiver.onPacket(packet, size);
        });
    }
    QCOMPARE(heard, QString("1*"));
    QCOMPARE(counters->tones.load(), quint64(2));
    QVERIFY(events >= 2 * 4);
    QCOMPARE(audio, 7);
    RtpSender without(codec, -1, 8);
    QVERIFY(!without.queueTones("1", 60, 40, frame));
}

namespace {

// A compound RTCP packet of the far end whose report block on `about` tells `fractionLost`
// (of 256) of its packets lost since the last report.
std::size_t farReport(std::uint8_t (&buffer)[200], std::uint32_t about, std::uint8_t fractionLost)
{
    RtcpSenderInfo theirs { 0x9999, ntpNow(), 0, 0, 0, true };
    RtcpReceptionInfo reception { about, fractionLost, 10, 1000, 0 };
    return writeRtcpReport(buffer, sizeof buffer, theirs, reception, "far");
}

} // namespace

void TestMediaRtp::lostFrameIsRebuiltFromTheNextPacket_data()
{
    QTest::addColumn<bool>("redundancy");
    QTest::addColumn<int>("reportedLoss"); // of 256, before the call's audio; -1: no report
    QTest::addColumn<bool>("rebuilt");
    QTest::newRow("the far end takes FEC and reports losses") << true << 26 << true;
    QTest::newRow("it takes FEC, no report yet") << true << -1 << false;
    QTest::newRow("it takes FEC and reports none") << true << 0 << false;
    QTest::newRow("it does not take FEC, reports losses") << false << 26 << false;
}

// The voice changes pitch with the frame that is lost. With in-band FEC the receiver
// rebuilds that frame from the next packet before it would conceal it: the new pitch is
// heard where it was said; without, concealment goes on with the old one. The sender puts
// the frame again into its packets only while the far end reports losses.
void TestMediaRtp::lostFrameIsRebuiltFromTheNextPacket()
{
    QFETCH(bool, redundancy);
    QFETCH(int, reportedLoss);
    QFETCH(bool, rebuilt);
    const AudioCodec codec = AudioCodec::standard(AudioCodecKind::opus);
    const int frame = 960;
    constexpr int kLost = 12;
    RtpSender sender(codec, -1, 0xfec);
    sender.setRedundancy(redundancy);
    if (reportedLoss >= 0) {
        std::uint8_t buffer[200];
        sender.onReport(buffer, farReport(buffer, 0xfec, std::uint8_t(reportedLoss)));
    }
    QCOMPARE(sender.expectedLossPercent() > 0, rebuilt);
    auto counters = std::make_shared<ReceiveCounters>();
    // two frames held: the frame after a loss is there when the loss's turn comes
    RtpReceiver receiver(codec, { codec.payload }, -1, 40, {}, counters);
    const auto before = tone(frame * kLost, 48000, 220);
    const auto after = tone(frame * 8, 48000, 550);
    std::vector<std::int16_t> played(static_cast<std::size_t>(frame) * 20);
    for (int i = 0; i < 20; ++i) {
        const std::int16_t *pcm = i < kLost ? before.data() + std::ptrdiff_t(i) * frame
                                            : after.data() + std::ptrdiff_t(i - kLost) * frame;
        sender.frame(pcm, frame, true, false, [&](std::uint8_t *packet, std::size_t size) {
            if (i != kLost)
                receiver.onPacket(packet, size);
        });
        receiver.play(played.data() + std::ptrdiff_t(i) * frame, frame, true);
    }
    // the speaker plays a frame behind the sender
    const std::int16_t *heard = played.data() + std::ptrdiff_t(kLost + 1) * frame;
    const double newPitch = powerAt(heard, frame, 550, 48000);
    const double oldPitch = powerAt(heard, frame, 220, 48000);
    QCOMPARE(counters->concealed.load(), quint64(1));
    if (rebuilt) {
        QCOMPARE(counters->recovered.load(), quint64(1));
        QVERIFY2(newPitch > 3 * oldPitch, qPrintable(QString("%1 / %2").arg(newPitch).arg(oldPitch)));
    } else {
        QCOMPARE(counters->recovered.load(), quint64(0));
        QVERIFY2(oldPitch > newPitch, qPrintable(QString("%1 / %2").arg(newPitch).arg(oldPitch)));
    }
}

// The losses the FEC is made for follow the far end's reports on our stream: none before a
// report tells of any and while reports tell of none, up at once with more losses, down
// slowly with fewer and back to none, within a bound; reports on other streams count not.
void TestMediaRtp::reportsSetTheFecToTheLosses()
{
    RtpSender sender(AudioCodec::standard(AudioCodecKind::opus), -1, 0x1234);
    sender.onReport(nullptr, 0);
    QCOMPARE(sender.expectedLossPercent(), 0); // no FEC agreed
    sender.setRedundancy(true);
    QCOMPARE(sender.expectedLossPercent(), 0); // a clean path until told otherwise
    std::uint8_t buffer[200];
    const auto report = [&](std::uint32_t about, std::uint8_t fractionLost) {
        sender.onReport(buffer, farReport(buffer, about, fractionLost));
    };
    report(0x1234, 0);
    QCOMPARE(sender.expectedLossPercent(), 0);
    report(0x1234, 1); // one packet in 256
    QCOMPARE(sender.expectedLossPercent(), 1);
    report(0x1234, 51); // 20 %
    QCOMPARE(sender.expectedLossPercent(), 20);
    report(0x4321, 0); // about another stream
    QCOMPARE(sender.expectedLossPercent(), 20);
    report(0x1234, 0);
    QVERIFY(sender.expectedLossPercent() < 20 && sender.expectedLossPercent() > 0);
    for (int i = 0; i < 30; ++i)
        report(0x1234, 0);
    QCOMPARE(sender.expectedLossPercent(), 0);
    report(0x1234, 255);
    QCOMPARE(sender.expectedLossPercent(), 30);
    for (int i = 0; i < 30; ++i)
        report(0x1234, 0);
    QCOMPARE(sender.expectedLossPercent(), 0);
}

QTEST_GUILESS_MAIN(TestMediaRtp)
#include "tst_media_rtp.moc"
