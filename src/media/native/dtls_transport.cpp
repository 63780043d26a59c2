#include "media/native/dtls_transport.h"

#include <glib.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

namespace qv::native {

namespace {

constexpr long kMtu = 1200;
constexpr guint kHandshakeLimitMs = 10000;
constexpr std::size_t kMaxEarlyRecords = 8;
// A lost flight is sent again after 100 ms, then after twice as long each time (OpenSSL's own
// first wait is a whole second). A media relay drops what reaches a port before its call is
// set up there, often the first flight: with a second's wait, the call's first second of
// audio went with it.
constexpr unsigned kFirstRetransmitUs = 100000;
constexpr unsigned kLongestRetransmitUs = 60000000;

unsigned nextRetransmitUs(SSL *, unsigned previousUs)
{
    return previousUs == 0 ? kFirstRetransmitUs : std::min(previousUs * 2, kLongestRetransmitUs);
}
constexpr char kExporterLabel[] = "EXTRACTOR-dtls_srtp";

// A BIO that hands every record OpenSSL writes to its transport as one datagram.
int bioWrite(BIO *bio, const char *data, int size)
{
    auto *transport = static_cast<DtlsTransport *>(BIO_get_data(bio));
    if (transport && size > 0)
        transport->sendRecord(reinterpret_cast<const std::uint8_t *>(data), std::size_t(size));
    return size;
}

long bioControl(BIO *, int command, long, void *)
{
    switch (command) {
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_DGRAM_QUERY_MTU:
    case BIO_CTRL_DGRAM_GET_FALLBACK_MTU:
        return kMtu;
    default:
        return 0;
    }
}

int bioCreate(BIO *bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD *datagramMethod()
{
    static BIO_METHOD *method = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qv datagram out");
        BIO_meth_set_write(method, bioWrite);
        BIO_meth_set_ctrl(method, bioControl);
        BIO_meth_set_create(method, bioCreate);
    });
    return method;
}

// The random of the ClientHello a datagram starts with (epoch 0, handshake type 1), empty
// for anything else: what tells one hello from another (a retransmission repeats it).
std::string clientHelloRandom(const std::uint8_t *data, std::size_t size)
{
    constexpr std::size_t kRecordHeader = 13;
    constexpr std::size_t kHandshakeHeader = 12;
    constexpr std::size_t kRandomAt = kRecordHeader + kHandshakeHeader + 2; // after client_version
    constexpr std::size_t kRandomSize = 32;
    if (size < kRandomAt + kRandomSize || data[0] != 22 || data[3] != 0 || data[4] != 0
        || data[kRecordHeader] != 1)
        return {};
    // (a hello in fragments carries its random in the first)
    const std::size_t fragmentOffset = (std::size_t(data[kRecordHeader + 6]) << 16)
        | (std::size_t(data[kRecordHeader + 7]) << 8) | data[kRecordHeader + 8];
    if (fragmentOffset != 0)
        return {};
    return std::string(reinterpret_cast<const char *>(data + kRandomAt), kRandomSize);
}

// The cookie of the HelloVerifyRequest a datagram starts with (epoch 0, handshake type 3), none
// for anything else.
std::optional<std::string> helloVerifyCookie(const std::uint8_t *data, std::size_t size)
{
    constexpr std::size_t kRecordHeader = 13;
    constexpr std::size_t kHandshakeHeader = 12;
    constexpr std::size_t kCookieLengthAt = kRecordHeader + kHandshakeHeader + 2; // after server_version
    if (size <= kCookieLengthAt || data[0] != 22 || data[3] != 0 || data[4] != 0 || data[kRecordHeader] != 3)
        return std::nullopt;
    const std::size_t length = data[kCookieLengthAt];
    if (size < kCookieLengthAt + 1 + length)
        return std::nullopt;
    return std::string(reinterpret_cast<const char *>(data + kCookieLengthAt + 1), length);
}

// The cookie of a server's HelloVerifyRequest (RFC 6347, 4.2.1), the same for every hello it
// answers: only whoever receives our datagrams (the peer, on the path ICE checked) learns it.
int generateCookie(SSL *ssl, unsigned char *cookie, unsigned int *length)
{
    const auto *transport = static_cast<const DtlsTransport *>(SSL_get_app_data(ssl));
    if (!transport)
        return 0;
    const auto &own = transport->cookie();
    std::memcpy(cookie, own.data(), own.size());
    *length = unsigned(own.size());
    return 1;
}

int verifyCookie(SSL *ssl, const unsigned char *cookie, unsigned int length)
{
    const auto *transport = static_cast<const DtlsTransport *>(SSL_get_app_data(ssl));
    if (!transport)
        return 0;
    const auto &own = transport->cookie();
    return length == own.size() && CRYPTO_memcmp(cookie, own.data(), own.size()) == 0 ? 1 : 0;
}

std::string lowerCase(std::string text)
{
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string openSslError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (!code)
        return {};
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

} // namespace

DtlsTransport::DtlsTransport(
    std::shared_ptr<const DtlsIdentity> identity, GMainContext *context, Callbacks callbacks)
    : m_identity(std::move(identity))
    , m_context(context)
    , m_callbacks(std::move(callbacks))
{
    if (RAND_bytes(m_cookie.data(), int(m_cookie.size())) != 1)
        ERR_clear_error(); // (left as it was: still known to nobody else)
}

DtlsTransport::~DtlsTransport()
{
    stopTimer();
    stopAgain();
    if (m_deadline) {
        g_source_destroy(m_deadline);
        g_source_unref(m_deadline);
    }
    if (m_ssl)
        SSL_free(m_ssl);
    if (m_listener)
        SSL_free(m_listener);
}

void DtlsTransport::start(Role role, std::vector<DtlsFingerprint> expected)
{
    if (m_state != State::idle)
        return;
    m_role = role;
    m_expected = std::move(expected);
    m_state = State::connecting;
    if (!begin())
        return;
    m_deadline = g_timeout_source_new(kHandshakeLimitMs);
    g_source_set_callback(
        m_deadline, reinterpret_cast<GSourceFunc>(&DtlsTransport::onDeadline), this, nullptr);
    g_source_attach(m_deadline, m_context);
    if (role == Role::client)
        advance();
    auto early = std::move(m_early);
    for (const auto &record : early) {
        // (a HelloVerifyRequest that came before our hello answers someone else's)
        if (role == Role::client && helloVerifyCookie(record.data(), record.size()))
            continue;
        if (m_state == State::connecting || m_state == State::connected)
            receive(record.data(), record.size());
    }
}

SSL *DtlsTransport::newSsl(BIO **incoming)
{
    SSL *ssl = SSL_new(m_identity->context());
    if (!ssl)
        return nullptr;
    *incoming = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(*incoming, -1);
    BIO *outgoing = BIO_new(datagramMethod());
    BIO_set_data(outgoing, this);
    SSL_set_bio(ssl, *incoming, outgoing);
    SSL_set_options(ssl, SSL_OP_NO_QUERY_MTU);
    SSL_set_mtu(ssl, kMtu);
    DTLS_set_timer_cb(ssl, &nextRetransmitUs);
    SSL_set_app_data(ssl, this);
    if (m_role == Role::client)
        SSL_set_connect_state(ssl);
    else
        SSL_set_accept_state(ssl);
    return ssl;
}

bool DtlsTransport::begin()
{
    stopTimer();
    if (m_ssl)
        SSL_free(m_ssl);
    m_ssl = nullptr;
    m_incoming = nullptr;
    m_helloRandom.clear();
    m_verifyCookie.clear();
    // A server's handshake starts with a hello that carries its cookie (answerHello).
    if (m_role == Role::server) {
        SSL_CTX_set_cookie_generate_cb(m_identity->context(), &generateCookie);
        SSL_CTX_set_cookie_verify_cb(m_identity->context(), &verifyCookie);
        return true;
    }
    m_ssl = newSsl(&m_incoming);
    if (!m_ssl) {
        fail("DTLS: " + openSslError());
        return false;
    }
    return true;
}

void DtlsTransport::startOver(const std::string &reason)
{
    // Whoever sent what broke this handshake, it was not the peer we expect to finish it with
    // (or the peer will try again): the next hello, ours or the peer's, gets a fresh start.
    // The deadline stays, and names why if nothing better comes.
    m_problem = reason;
    ERR_clear_error();
    if (!begin() || m_role != Role::client)
        return;
    // A client's new hello waits a moment, and what arrives meanwhile is dropped: flights to
    // its earlier hello may still be on their way, and each one taken for an answer to the new
    // hello would start it over again, with the server answering every new hello in turn.
    stopAgain();
    m_again = g_timeout_source_new(kFirstRetransmitUs / 1000);
    g_source_set_callback(m_again, reinterpret_cast<GSourceFunc>(&DtlsTransport::onAgain), this, nullptr);
    g_source_attach(m_again, m_context);
}

void DtlsTransport::stopAgain()
{
    if (!m_again)
        return;
    g_source_destroy(m_again);
    g_source_unref(m_again);
    m_again = nullptr;
}

int DtlsTransport::onAgain(void *data)
{
    auto *self = static_cast<DtlsTransport *>(data);
    g_source_unref(self->m_again);
    self->m_again = nullptr;
    if (self->m_state == State::connecting)
        self->advance();
    return G_SOURCE_REMOVE;
}

void DtlsTransport::receive(const std::uint8_t *data, std::size_t size)
{
    if (m_state == State::idle) {
        // the latest ones: a burst of someone else's cannot push out the peer's
        if (m_early.size() == kMaxEarlyRecords)
            m_early.erase(m_early.begin());
        m_early.emplace_back(data, data + size);
        return;
    }
    if ((m_state != State::connecting && m_state != State::connected) || m_again)
        return;
    const std::string random = clientHelloRandom(data, size);
    if (!random.empty()) {
        // A client expects no hello, and a handshake done takes no new one: someone else's.
        if (m_role == Role::server && m_state == State::connecting)
            answerHello(data, size, random);
        return;
    }
    if (!m_ssl)
        return; // a server's flight for a handshake it does not have: not begun, or begun again
    if (m_role == Role::client && m_state == State::connecting) {
        if (const std::optional<std::string> cookie = helloVerifyCookie(data, size)) {
            // Our hello goes on with the cookie of the first request; the same again is a
            // repeat (a server answers every hello without it, a stranger's too). Another one
            // says the first was not this server's (a relay forwarded a stranger's answer):
            // the server waits for a hello we can no longer send, so a new one goes.
            if (m_verifyCookie.empty()) {
                m_verifyCookie = *cookie;
            } else {
                if (*cookie != m_verifyCookie)
                    startOver("a HelloVerifyRequest with another cookie");
                return;
            }
        }
    }
    BIO_write(m_incoming, data, int(size));
    if (m_state == State::connecting) {
        advance();
        return;
    }
    // After the handshake only alerts and repeated handshake flights come; reading answers them.
    std::uint8_t discard[2048];
    while (true) {
        const int read = SSL_read(m_ssl, discard, sizeof discard);
        if (read > 0)
            continue;
        const int error = SSL_get_error(m_ssl, read);
        if (error == SSL_ERROR_ZERO_RETURN) {
            m_state = State::closed;
            if (m_callbacks.closed)
                m_callbacks.closed();
        } else if (error != SSL_ERROR_WANT_READ) {
            ERR_clear_error();
        }
        return;
    }
}

void DtlsTransport::answerHello(const std::uint8_t *data, std::size_t size, const std::string &random)
{
    if (m_ssl && random == m_helloRandom) {
        // The hello of the handshake under way again: its client lost our flight.
        BIO_write(m_incoming, data, int(size));
        advance();
        return;
    }
    // Any other hello goes through the cookie exchange first, on a listener of its own that
    // keeps nothing between hellos: one without our cookie (the peer's first, or anyone's) is
    // answered with a HelloVerifyRequest that carries it, which goes to the peer alone, on the
    // path ICE checked (a relay forwards what reaches it from strangers from the peer's address
    // too); one with it comes from whoever got that answer, the peer, and begins a handshake in
    // place of the one there was (its client started over). A stranger's hellos thus never cost
    // the peer's handshake a thing, nor reach the peer as flights it would take for ours.
    if (!m_listener) {
        m_listener = newSsl(&m_listenerIncoming);
        if (!m_listener) {
            ERR_clear_error();
            return;
        }
    }
    BIO_write(m_listenerIncoming, data, int(size));
    BIO_ADDR *from = BIO_ADDR_new();
    const int verified = from ? DTLSv1_listen(m_listener, from) : -1;
    BIO_ADDR_free(from);
    ERR_clear_error();
    if (verified != 1)
        return;
    stopTimer();
    if (m_ssl)
        SSL_free(m_ssl);
    m_ssl = std::exchange(m_listener, nullptr);
    m_incoming = std::exchange(m_listenerIncoming, nullptr);
    m_helloRandom = random;
    // (the listener read the hello to check it; the handshake reads it again)
    BIO_write(m_incoming, data, int(size));
    advance();
}

void DtlsTransport::advance()
{
    if (!m_ssl)
        return;
    const int result = SSL_do_handshake(m_ssl);
    if (result == 1) {
        finishHandshake();
        return;
    }
    const int error = SSL_get_error(m_ssl, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        armTimer();
        return;
    }
    const std::string detail = openSslError();
    startOver("DTLS handshake failed" + (detail.empty() ? std::string() : ": " + detail));
}

void DtlsTransport::finishHandshake()
{
    stopTimer();
    X509 *peer = SSL_get1_peer_certificate(m_ssl);
    bool matches = false;
    for (const DtlsFingerprint &expected : m_expected) {
        const std::string actual = certificateFingerprint(peer, lowerCase(expected.algorithm));
        if (!actual.empty() && lowerCase(actual) == lowerCase(expected.value)) {
            matches = true;
            break;
        }
    }
    X509_free(peer);
    if (!matches) {
        const std::string reason = "the peer's DTLS certificate does not match the fingerprint of its SDP";
        // A client sent its hello to the peer's address and was answered from it: that is
        // the peer, with a certificate it should not have. A server may have finished with
        // whoever's hello came first (a relay forwards a stranger's from the peer's address):
        // it waits for the next one until the deadline.
        if (m_role == Role::server)
            startOver(reason);
        else
            fail(reason);
        return;
    }
    if (m_deadline) {
        g_source_destroy(m_deadline);
        g_source_unref(m_deadline);
        m_deadline = nullptr;
    }
    const SRTP_PROTECTION_PROFILE *selected = SSL_get_selected_srtp_profile(m_ssl);
    if (!selected) {
        fail("the peer agreed on no SRTP profile");
        return;
    }
    SrtpKeys keys;
    keys.profile = SrtpProfile(selected->id);
    const std::size_t keyLength = srtpKeyLength(keys.profile);
    const std::size_t saltLength = srtpSaltLength(keys.profile);
    std::vector<std::uint8_t> material(2 * (keyLength + saltLength));
    if (SSL_export_keying_material(
            m_ssl, material.data(), material.size(), kExporterLabel, sizeof kExporterLabel - 1, nullptr, 0, 0)
        != 1) {
        fail("the SRTP keys could not be exported");
        return;
    }
    // client key, server key, client salt, server salt (RFC 5764, 4.2)
    const auto at = [&](std::size_t offset, std::size_t length) {
        return std::vector<std::uint8_t>(
            material.begin() + long(offset), material.begin() + long(offset + length));
    };
    std::vector<std::uint8_t> client = at(0, keyLength);
    std::vector<std::uint8_t> server = at(keyLength, keyLength);
    const auto clientSalt = at(2 * keyLength, saltLength);
    const auto serverSalt = at(2 * keyLength + saltLength, saltLength);
    client.insert(client.end(), clientSalt.begin(), clientSalt.end());
    server.insert(server.end(), serverSalt.begin(), serverSalt.end());
    keys.local = m_role == Role::client ? client : server;
    keys.remote = m_role == Role::client ? server : client;
    m_state = State::connected;
    if (m_callbacks.connected)
        m_callbacks.connected(keys);
}

void DtlsTransport::close()
{
    stopTimer();
    stopAgain();
    if (m_state == State::connected && m_ssl)
        SSL_shutdown(m_ssl);
    if (m_state == State::connecting || m_state == State::connected)
        m_state = State::closed;
}

void DtlsTransport::sendRecord(const std::uint8_t *data, std::size_t size)
{
    if (m_callbacks.send)
        m_callbacks.send(data, size);
}

void DtlsTransport::fail(const std::string &reason)
{
    stopTimer();
    stopAgain();
    if (m_state == State::failed)
        return;
    m_state = State::failed;
    if (m_callbacks.failed)
        m_callbacks.failed(reason);
}

void DtlsTransport::armTimer()
{
    stopTimer();
    if (!m_ssl)
        return;
    timeval wait {};
    if (!DTLSv1_get_timeout(m_ssl, &wait))
        return;
    const guint ms = guint(wait.tv_sec * 1000 + (wait.tv_usec + 999) / 1000);
    m_timer = g_timeout_source_new(std::max(1u, ms));
    g_source_set_callback(m_timer, reinterpret_cast<GSourceFunc>(&DtlsTransport::onTimer), this, nullptr);
    g_source_attach(m_timer, m_context);
}

void DtlsTransport::stopTimer()
{
    if (!m_timer)
        return;
    g_source_destroy(m_timer);
    g_source_unref(m_timer);
    m_timer = nullptr;
}

int DtlsTransport::onTimer(void *data)
{
    auto *self = static_cast<DtlsTransport *>(data);
    g_source_unref(self->m_timer);
    self->m_timer = nullptr;
    if (self->m_state != State::connecting || !self->m_ssl)
        return G_SOURCE_REMOVE;
    if (DTLSv1_handle_timeout(self->m_ssl) < 0) {
        self->startOver("DTLS handshake failed: " + openSslError());
        return G_SOURCE_REMOVE;
    }
    self->armTimer();
    return G_SOURCE_REMOVE;
}

int DtlsTransport::onDeadline(void *data)
{
    auto *self = static_cast<DtlsTransport *>(data);
    g_source_unref(self->m_deadline);
    self->m_deadline = nullptr;
    if (self->m_state == State::connecting)
        self->fail(self->m_problem.empty() ? std::string("the DTLS handshake did not finish in time")
                                           : self->m_problem);
    return G_SOURCE_REMOVE;
}

} // namespace qv::native
