// The DTLS-SRTP handshake of the native media engine between two of ours: the keys agree,
// a lost flight is sent again, a certificate that does not match its fingerprint fails,
// and the peer's close is reported.

#include "media/native/dtls_transport.h"
#include "media/native/rtp_packet.h"

#include <QTest>
#include <QTimer>

#include <cstring>
#include <deque>
#include <memory>
#include <optional>

using namespace qv::native;

namespace {

// Two transports wired to each other through the Qt event loop (GLib's default context).
struct Link
{
    // Deliveries still queued when a link ends die with it: a datagram of one case must never
    // reach the transports of the next (which may sit at the same address).
    std::unique_ptr<QObject> wire = std::make_unique<QObject>();
    std::shared_ptr<const DtlsIdentity> clientIdentity = DtlsIdentity::generate();
    std::shared_ptr<const DtlsIdentity> serverIdentity = DtlsIdentity::generate();
    std::unique_ptr<DtlsTransport> client;
    std::unique_ptr<DtlsTransport> server;
    std::optional<SrtpKeys> clientKeys;
    std::optional<SrtpKeys> serverKeys;
    QString clientFailure;
    QString serverFailure;
    bool serverSawClose = false;
    int dropFromClient = 0; ///< datagrams of the client to lose
    int clientDatagrams = 0;

    Link()
    {
        DtlsTransport::Callbacks toServer;
        toServer.send = [this](const std::uint8_t *data, std::size_t size) {
            ++clientDatagrams;
            if (dropFromClient > 0) {
                --dropFromClient;
                return;
            }
            deliver(wire.get(), server.get(), data, size);
        };
        toServer.connected = [this](const SrtpKeys &keys) { clientKeys = keys; };
        toServer.failed
            = [this](const std::string &reason) { clientFailure = QString::fromStdString(reason); };
        DtlsTransport::Callbacks toClient;
        toClient.send = [this](const std::uint8_t *data, std::size_t size) {
            deliver(wire.get(), client.get(), data, size);
        };
        toClient.connected = [this](const SrtpKeys &keys) { serverKeys = keys; };
        toClient.failed
            = [this](const std::string &reason) { serverFailure = QString::fromStdString(reason); };
        toClient.closed = [this] { serverSawClose = true; };
        client = std::make_unique<DtlsTransport>(clientIdentity, nullptr, toServer);
        server = std::make_unique<DtlsTransport>(serverIdentity, nullptr, toClient);
    }

    // Later, as a network would: never inside the sender's own call.
    static void deliver(QObject *wire, DtlsTransport *to, const std::uint8_t *data, std::size_t size)
    {
        QByteArray copy(reinterpret_cast<const char *>(data), qsizetype(size));
        QTimer::singleShot(0, wire, [to, copy] {
            to->receive(reinterpret_cast<const std::uint8_t *>(copy.constData()), std::size_t(copy.size()));
        });
    }
};

} // namespace

class TestMediaDtls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handshakeAgreesOnKeys();
    void lostFlightIsSentAgain();
    void recordsBeforeStartAreKept();
    void certificateMustMatchItsFingerprint();
    void closeReachesThePeer();
};

void TestMediaDtls::handshakeAgreesOnKeys()
{
    Link link;
    QCOMPARE(link.clientIdentity->fingerprint().algorithm, std::string("sha-256"));
    QCOMPARE(link.clientIdentity->fingerprint().value.size(), std::size_t(32 * 3 - 1));
    // SDPs write hash names and digests in either case; another hash may come first
    DtlsFingerprint upper = link.clientIdentity->fingerprint();
    upper.algorithm = "SHA-256";
    QString lower = QString::fromStdString(upper.value).toLower();
    upper.value = lower.toStdString();
    link.server->start(DtlsTransport::Role::server, { { "sha-1", "00:11:22" }, upper });
    link.client->start(DtlsTransport::Role::client, { link.serverIdentity->fingerprint() });
    QTRY_VERIFY_WITH_TIMEOUT(link.clientKeys && link.serverKeys, 5000);
    QCOMPARE(link.client->state(), DtlsTransport::State::connected);
    QCOMPARE(link.server->state(), DtlsTransport::State::connected);
    QCOMPARE(link.clientKeys->profile, link.serverKeys->profile);
    QCOMPARE(link.clientKeys->profile, SrtpProfile::aeadAes128Gcm); // our first choice
    QVERIFY(link.clientKeys->local == link.serverKeys->remote);
    QVERIFY(link.clientKeys->remote == link.serverKeys->local);
    QVERIFY(link.clientKeys->local != link.clientKeys->remote);

    // the keys carry SRTP from one to the other
    SrtpSession client;
    SrtpSession server;
    QVERIFY(client.start(*link.clientKeys) && server.start(*link.serverKeys));
    std::uint8_t packet[kMaxPacketSize];
    RtpHeader header;
    header.payloadType = 0;
    header.ssrc = 42;
    std::size_t size = writeRtpHeader(packet, header);
    std::memset(packet + size, 0x55, 160);
    size += 160;
    QVERIFY(client.protectRtp(packet, size));
    QVERIFY(server.unprotectRtp(packet, size));
    QCOMPARE(size, kRtpHeaderSize + 160);
}

void TestMediaDtls::lostFlightIsSentAgain()
{
    Link link;
    link.dropFromClient = 1; // the client's hello is lost
    link.server->start(DtlsTransport::Role::server, { link.clientIdentity->fingerprint() });
    link.client->start(DtlsTransport::Role::client, { link.serverIdentity->fingerprint() });
    // sent again after 100 ms (OpenSSL alone waits a second)
    QTRY_VERIFY_WITH_TIMEOUT(link.clientKeys && link.serverKeys, 8000);
    QVERIFY(link.clientDatagrams >= 2);
}

// The peer's hello may come before our side knows its role (the answer not read yet).
void TestMediaDtls::recordsBeforeStartAreKept()
{
    Link link;
    link.client->start(DtlsTransport::Role::client, { link.serverIdentity->fingerprint() });
    QTest::qWait(100); // the hello reached the server before its start
    QCOMPARE(link.server->state(), DtlsTransport::State::idle);
    link.server->start(DtlsTransport::Role::server, { link.clientIdentity->fingerprint() });
    QTRY_VERIFY_WITH_TIMEOUT(link.clientKeys && link.serverKeys, 900); // sooner than a retransmission
}

void TestMediaDtls::certificateMustMatchItsFingerprint()
{
    Link link;
    const auto stranger = DtlsIdentity::generate();
    // the client expects another certificate than the server's
    link.server->start(DtlsTransport::Role::server, { link.clientIdentity->fingerprint() });
    link.client->start(DtlsTransport::Role::client, { stranger->fingerprint() });
    QTRY_VERIFY_WITH_TIMEOUT(!link.clientFailure.isEmpty(), 5000);
    QVERIFY2(link.clientFailure.contains("fingerprint"), qPrintable(link.clientFailure));
    QVERIFY(!link.clientKeys);
    QCOMPARE(link.client->state(), DtlsTransport::State::failed);

    // the same with another hash and case: still checked
    Link other;
    other.server->start(DtlsTransport::Role::server, { { "sha-1", "00:11" } });
    other.client->start(DtlsTransport::Role::client, { other.serverIdentity->fingerprint() });
    QTRY_VERIFY_WITH_TIMEOUT(!other.serverFailure.isEmpty(), 5000);
    QVERIFY(!other.serverKeys);
}

void TestMediaDtls::closeReachesThePeer()
{
    Link link;
    link.server->start(DtlsTransport::Role::server, { link.clientIdentity->fingerprint() });
    link.client->start(DtlsTransport::Role::client, { link.serverIdentity->fingerprint() });
    QTRY_VERIFY_WITH_TIMEOUT(link.clientKeys && link.serverKeys, 5000);
    link.client->close();
    QTRY_VERIFY_WITH_TIMEOUT(link.serverSawClose, 3000);
    QCOMPARE(link.server->state(), DtlsTransport::State::closed);
    QVERIFY(link.serverFailure.isEmpty());
}

QTEST_GUILESS_MAIN(TestMediaDtls)
#include "tst_media_dtls.moc"
