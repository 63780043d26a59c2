// SRTP and SRTCP of the native media engine: what one side protects the other reads back,
// with each profile DTLS can agree on; forged, replayed and foreign packets are refused.

#include "media/native/rtp_packet.h"
#include "media/native/srtp_session.h"

#include <QTest>

#include <srtp2/srtp.h>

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

std::size_t rtpPacket(std::uint8_t *buffer, std::uint16_t sequence, const char *payload)
{
    RtpHeader header;
    header.payloadType = 111;
    header.sequence = sequence;
    header.timestamp = 960u * sequence;
    header.ssrc = 0x11223344;
    const std::size_t size = writeRtpHeader(buffer, header);
    std::memcpy(buffer + size, payload, std::strlen(payload));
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

QTEST_GUILESS_MAIN(TestMediaSrtp)
#include "tst_media_srtp.moc"
