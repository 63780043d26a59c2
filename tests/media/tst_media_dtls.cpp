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
    void handshakeOutlastsAStranger_data();
    void handshakeOutlastsAStranger();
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

    // the same with another hash and case: still checked. A server waits for another hello
    // until the deadline (the first may have been a stranger's), then says why it failed.
    Link other;
    other.server->start(DtlsTransport::Role::server, { { "sha-1", "00:11" } });
    other.client->start(DtlsTransport::Role::client, { other.serverIdentity->fingerprint() });
    QTRY_VERIFY_WITH_TIMEOUT(!other.serverFailure.isEmpty(), 12000);
    QVERIFY2(other.serverFailure.contains("fingerprint"), qPrintable(other.serverFailure));
    QVERIFY(!other.serverKeys);
}

void TestMediaDtls::handshakeOutlastsAStranger_data()
{
    QTest::addColumn<QString>("stranger");
    // a stranger's hello reaches the server first, from the peer's address (a relay on the path
    // forwards it), and the server's flight goes on to the peer
    QTest::newRow("a stranger's hello first") << QStringLiteral("hello");
    // the same, and the stranger gets the server's flights until it has finished its handshake
    QTest::newRow("a stranger's whole handshake first") << QStringLiteral("handshake");
    // the server's flight to a stranger's hello reaches the client first
    QTest::newRow("a flight for a stranger's hello first") << QStringLiteral("flight");
}

// Whoever else reaches a handshake before the peer does, the handshake is made with the peer as
// soon as its records come, and nobody fails.
void TestMediaDtls::handshakeOutlastsAStranger()
{
    QFETCH(QString, stranger);
    Link link;
    const auto strangerIdentity = DtlsIdentity::generate();
    std::unique_ptr<DtlsTransport> other; // the stranger's client
    std::unique_ptr<DtlsTransport> otherServer; // answers it, for the last row
    bool strangerDone = false;
    DtlsTransport::Callbacks strangerCallbacks;
    strangerCallbacks.connected = [&](const SrtpKeys &) { strangerDone = true; };
    strangerCallbacks.failed = [&](const std::string &) { strangerDone = true; };
    if (stranger == QLatin1String("flight")) {
        DtlsTransport::Callbacks answers;
        answers.send = [&](const std::uint8_t *data, std::size_t size) {
            Link::deliver(link.wire.get(), link.client.get(), data, size);
        };
        otherServer = std::make_unique<DtlsTransport>(DtlsIdentity::generate(), nullptr, answers);
        otherServer->start(DtlsTransport::Role::server, { strangerIdentity->fingerprint() });
        strangerCallbacks.send = [&](const std::uint8_t *data, std::size_t size) {
            Link::deliver(link.wire.get(), otherServer.get(), data, size);
        };
    } else {
        strangerCallbacks.send = [&](const std::uint8_t *data, std::size_t size) {
            Link::deliver(link.wire.get(), link.server.get(), data, size);
        };
    }
    other = std::make_unique<DtlsTransport>(strangerIdentity, nullptr, strangerCallbacks);
    if (stranger == QLatin1String("handshake")) {
        // rebuilt so that its flights reach the stranger until the stranger is done
        DtlsTransport::Callbacks toClient;
        toClient.send = [&](const std::uint8_t *data, std::size_t size) {
            Link::deliver(link.wire.get(), strangerDone ? link.client.get() : other.get(), data, size);
        };
        toClient.connected = [&](const SrtpKeys &keys) { link.serverKeys = keys; };
        toClient.failed
            = [&](const std::string &reason) { link.serverFailure = QString::fromStdString(reason); };
        link.server = std::make_unique<DtlsTransport>(link.serverIdentity, nullptr, toClient);
    }
    link.server->start(DtlsTransport::Role::server, { link.clientIdentity->fingerprint() });
    other->start(DtlsTransport::Role::client, { link.serverIdentity->fingerprint() });
    QTest::qWait(stranger == QLatin1String("handshake") ? 300 : 20);
    if (stranger == QLatin1String("handshake"))
        QVERIFY(strangerDone);
    link.client->start(DtlsTransport::Role::client, { link.serverIdentity->fingerprint() });
    // (well before the peer's retransmissions would have to save it)
    QTRY_VERIFY_WITH_TIMEOUT((link.clientKeys && link.serverKeys) || !link.clientFailure.isEmpty()
            || !link.serverFailure.isEmpty(),
        1500);
    QVERIFY2(link.clientFailure.isEmpty(), qPrintable(link.clientFailure));
    QVERIFY2(link.serverFailure.isEmpty(), qPrintable(link.serverFailure));
    QVERIFY(link.clientKeys && link.serverKeys);
    QVERIFY(link.clientKeys->local == link.serverKeys->remote);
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
