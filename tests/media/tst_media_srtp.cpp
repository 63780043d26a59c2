// SRTP and SRTCP of the native media engine: what one side protects the other reads back,
// with each profile DTLS can agree on; forged, replayed and foreign packets are refused.

#include "media/native/rtp_packet.h"
#include "media/native/srtp_session.h"

#include <QTest>

#include <srtp2/srtp.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace qv::native;

namespace {

std::vector<std::uint8_t> keyOf(SrtpProfile profile, std::uint8_t seed)
{
    std::vector<std::uint8_t> key(srtpKeyLength(profile) + srtpSaltLength(profile));
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = std::uint8_t(seed + i * 7);
    return key;
}

// Two ends with mirrored keys.
struct Pair
{
    SrtpSession alice;
    SrtpSession bob;

    bool start(SrtpProfile profile)
    {
        const auto a = keyOf(profile, 1);
        const auto b = keyOf(profile, 101);
        return alice.start({ profile, a, b }) && bob.start({ profile, b, a });
    }
};

std::size_t rtpPacket(
    std::uint8_t *buffer, std::uint16_t sequence, const char *payload, std::uint32_t ssrc = 0x11223344)
{
    RtpHeader header;
    header.payloadType = 111;
    header.sequence = sequence;
    header.timestamp = 960u * sequence;
    header.ssrc = ssrc;
    const std::size_t size = writeRtpHeader(buffer, header);
    std::copy_n(payload, std::strlen(payload), buffer + size);
    return size + std::strlen(payload);
}

} // namespace

class TestMediaSrtp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWhenAnotherUserSetLibsrtpUp();
    void roundTrip_data();
    void roundTrip();
    void forgedAndReplayedPacketsAreRefused();
    void wrongKeyIsRefused();
    void badKeyLengthDoesNotStart();
    void inventedSendersAreRefusedBeforeDecryption();
    void silentSenderGivesItsPlaceToANewOne();
};

// GStreamer's SRTP elements set libsrtp up in a process that also runs webrtcbin calls; our
// sessions still start after that (a second srtp_init() fails, the library works).
void TestMediaSrtp::startsWhenAnotherUserSetLibsrtpUp()
{
    QCOMPARE(srtp_init(), srtp_err_status_ok); // the other user, first in this process
    Pair pair;
    QVERIFY(pair.start(SrtpProfile::aes128CmSha1_80));
}

void TestMediaSrtp::roundTrip_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("rtpTag"); // bytes SRTP adds to an RTP packet
    QTest::newRow("AES-CM, HMAC-SHA1 80") << int(SrtpProfile::aes128CmSha1_80) << 10;
    QTest::newRow("AES-CM, HMAC-SHA1 32") << int(SrtpProfile::aes128CmSha1_32) << 4;
    QTest::newRow("AES-GCM") << int(SrtpProfile::aeadAes128Gcm) << 16;
}

void TestMediaSrtp::roundTrip()
{
    QFETCH(int, profile);
    QFETCH(int, rtpTag);
    Pair pair;
    QVERIFY(pair.start(SrtpProfile(profile)));
    for (std::uint16_t sequence = 1; sequence < 20; ++sequence) {
        std::uint8_t packet[kMaxPacketSize];
        std::size_t size = rtpPacket(packet, sequence, "an Opus frame, say");
        const std::size_t plain = size;
        std::uint8_t copy[kMaxPacketSize];
        std::memcpy(copy, packet, size);
        QVERIFY(pair.alice.protectRtp(packet, size));
        QCOMPARE(int(size - plain), rtpTag);
        QVERIFY(std::memcmp(packet + kRtpHeaderSize, copy + kRtpHeaderSize, plain - kRtpHeaderSize) != 0);
        QVERIFY(pair.bob.unprotectRtp(packet, size));
        QCOMPARE(size, plain);
        QVERIFY(std::memcmp(packet, copy, size) == 0);
    }
    // RTCP, and the other direction
    const RtcpSenderInfo sender { 0x55667788, ntpNow(), 1234, 10, 1000, true };
    std::uint8_t report[kMaxPacketSize];
    const std::size_t plain = writeRtcpReport(report, sizeof report, sender, {}, "bob@example");
    QVERIFY(plain > 0);
    std::size_t size = plain;
    QVERIFY(pair.bob.protectRtcp(report, size));
    QVERIFY(size > plain);
    QCOMPARE(classifyDatagram(report, size), DatagramKind::rtcp);
    QVERIFY(pair.alice.unprotectRtcp(report, size));
    QCOMPARE(size, plain);
    QCOMPARE(int(report[1]), 200); // a sender report
}

void TestMediaSrtp::forgedAndReplayedPacketsAreRefused()
{
    Pair pair;
    QVERIFY(pair.start(SrtpProfile::aes128CmSha1_80));
    std::uint8_t packet[kMaxPacketSize];
    std::size_t size = rtpPacket(packet, 7, "payload");
    QVERIFY(pair.alice.protectRtp(packet, size));
    std::uint8_t replay[kMaxPacketSize];
    std::memcpy(replay, packet, size);
    const std::size_t replaySize = size;
    std::uint8_t forged[kMaxPacketSize];
    std::memcpy(forged, packet, size);
    forged[kRtpHeaderSize + 1] ^= 0x40;
    std::size_t forgedSize = size;
    QVERIFY(!pair.bob.unprotectRtp(forged, forgedSize));
    QVERIFY(pair.bob.unprotectRtp(packet, size));
    std::size_t again = replaySize;
    QVERIFY(!pair.bob.unprotectRtp(replay, again));
}

void TestMediaSrtp::wrongKeyIsRefused()
{
    SrtpSession alice;
    SrtpSession stranger;
    const auto a = keyOf(SrtpProfile::aes128CmSha1_80, 1);
    const auto b = keyOf(SrtpProfile::aes128CmSha1_80, 101);
    const auto c = keyOf(SrtpProfile::aes128CmSha1_80, 201);
    QVERIFY(alice.start({ SrtpProfile::aes128CmSha1_80, a, b }));
    QVERIFY(stranger.start({ SrtpProfile::aes128CmSha1_80, b, c }));
    std::uint8_t packet[kMaxPacketSize];
    std::size_t size = rtpPacket(packet, 1, "payload");
    QVERIFY(alice.protectRtp(packet, size));
    QVERIFY(!stranger.unprotectRtp(packet, size));
}

void TestMediaSrtp::badKeyLengthDoesNotStart()
{
    SrtpSession session;
    QVERIFY(!session.start({ SrtpProfile::aeadAes128Gcm, keyOf(SrtpProfile::aes128CmSha1_80, 1),
        keyOf(SrtpProfile::aes128CmSha1_80, 2) }));
    QVERIFY(!session.isReady());
    std::uint8_t packet[kMaxPacketSize];
    std::size_t size = rtpPacket(packet, 1, "payload");
    QVERIFY(!session.protectRtp(packet, size));
}

// A far end holding the call's keys invents sender ids (SSRC) by the thousand: past the
// named sender and a few learnt ones (a learnt place frees after a long silence), their
// packets are refused as they came, before decryption, without memory growing with them,
// and the call's own stream still flows.
void TestMediaSrtp::inventedSendersAreRefusedBeforeDecryption()
{
    Pair pair;
    QVERIFY(pair.start(SrtpProfile::aes128CmSha1_80));
    pair.bob.setExpectedSsrcs({ 0x11223344 });
    std::uint8_t packet[kMaxPacketSize];
    std::size_t size = rtpPacket(packet, 1, "the call's audio");
    QVERIFY(pair.alice.protectRtp(packet, size));
    QVERIFY(pair.bob.unprotectRtp(packet, size));

    constexpr int kInvented = 20000;
    std::vector<std::vector<std::uint8_t>> flood;
    flood.reserve(kInvented);
    for (int i = 0; i < kInvented; ++i) {
        std::size_t length = rtpPacket(packet, 1, "invented", 0x50000000u + std::uint32_t(i));
        QVERIFY(pair.alice.protectRtp(packet, length));
        flood.emplace_back(packet, packet + length);
    }
    const std::size_t heapBefore = mallinfo2().uordblks;
    int decrypted = 0;
    int leftAsTheyCame = 0;
    for (const auto &invented : flood) {
        std::vector<std::uint8_t> copy = invented;
        std::size_t length = copy.size();
        if (pair.bob.unprotectRtp(copy.data(), length))
            ++decrypted;
        else if (copy == invented)
            ++leftAsTheyCame;
    }
    const std::size_t grown = mallinfo2().uordblks - heapBefore;
    // a learnt place frees only after kIdleSsrcPackets packets: a few per thousand get in
    const int bound = int(kMaxLearnedSsrcs * (1 + kInvented / kIdleSsrcPackets));
    QVERIFY2(decrypted <= bound, qPrintable(QString::number(decrypted)));
    QCOMPARE(leftAsTheyCame, kInvented - decrypted);
    QCOMPARE(pair.bob.refusedPackets(), std::uint64_t(kInvented - decrypted));
    QVERIFY(pair.bob.inboundSenders() <= 1 + kMaxLearnedSsrcs);
    // a stream of libsrtp each would be megabytes for all of them
    QVERIFY2(grown < std::size_t(256) * 1024, qPrintable(QString::number(grown)));

    size = rtpPacket(packet, 2, "the call's audio");
    QVERIFY(pair.alice.protectRtp(packet, size));
    QVERIFY(pair.bob.unprotectRtp(packet, size));
    // its reports too
    const RtcpSenderInfo sender { 0x11223344, ntpNow(), 1234, 10, 1000, true };
    std::uint8_t report[kMaxPacketSize];
    std::size_t reportSize = writeRtcpReport(report, sizeof report, sender, {}, "alice@example");
    QVERIFY(pair.alice.protectRtcp(report, reportSize));
    QVERIFY(pair.bob.unprotectRtcp(report, reportSize));
}

// A learnt sender that fell silent gives its place to a new one (a far end that switched
// its source), whose packets then flow; the number of senders kept stays bounded.
void TestMediaSrtp::silentSenderGivesItsPlaceToANewOne()
{
    Pair pair;
    QVERIFY(pair.start(SrtpProfile::aes128CmSha1_80));
    std::uint8_t packet[kMaxPacketSize];
    const auto send = [&](std::uint32_t ssrc, std::uint16_t sequence) {
        std::size_t size = rtpPacket(packet, sequence, "audio", ssrc);
        return pair.alice.protectRtp(packet, size) && pair.bob.unprotectRtp(packet, size);
    };
    // no sender named: the first ones are learnt, up to the bound
    for (std::uint32_t ssrc = 1; ssrc <= kMaxLearnedSsrcs; ++ssrc)
        QVERIFY(send(ssrc, 1));
    QVERIFY(!send(100, 1));
    // the first keeps talking; the others fall silent
    for (std::uint16_t sequence = 2; sequence < 2 + kIdleSsrcPackets; ++sequence)
        QVERIFY(send(1, sequence));
    QVERIFY(send(100, 2));
    QVERIFY(send(100, 3));
    QVERIFY(send(1, 600));
    QCOMPARE(pair.bob.inboundSenders(), kMaxLearnedSsrcs);
}

QTEST_GUILESS_MAIN(TestMediaSrtp)
#include "tst_media_srtp.moc"
