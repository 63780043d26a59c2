#pragma once

#include "media/native/dtls_identity.h"
#include "media/native/srtp_session.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct ssl_st SSL;
typedef struct bio_st BIO;
typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace qv::native {

/**
 * @brief The DTLS-SRTP handshake of one transport (RFC 5764), over datagrams we carry.
 *
 * Records go out through `send` one datagram each (at most 1200 bytes); datagrams from
 * the peer come in through receive(). The client starts the handshake; lost flights are
 * sent again on OpenSSL's timer, run as a GLib timeout on the given context (the thread
 * that calls receive()). Once the handshake is done, the peer's certificate must match one
 * of the fingerprints of its SDP; then the SRTP keys are exported ("EXTRACTOR-dtls_srtp") and
 * handed to `connected`. A server answers a hello with a handshake only when the hello
 * carries its cookie, which it sends in a HelloVerifyRequest to any hello without it: the
 * request goes to the peer alone, so a stranger's hellos (a relay on the path forwards them
 * from the peer's address) are answered with a few bytes the peer passes over, never with a
 * flight, and never cost the handshake under way its place. A handshake broken by records that
 * were not the peer's starts over: the client with a new hello, the server with the next hello
 * that carries its cookie. A client takes no hello, nor does a handshake done; it goes on with
 * the cookie of the first HelloVerifyRequest after its hello, and starts over when one with
 * another cookie says that was not its server's. A server whose
 * peer's certificate did not match waits for the next hello. A client answered with a
 * certificate that does not match fails at once; a handshake that does not finish within ten
 * seconds fails, with the reason of its last attempt. A close_notify from the peer ends
 * it through `closed`.
 */
class DtlsTransport
{
public:
    enum class Role { client, server };
    enum class State { idle, connecting, connected, closed, failed };

    struct Callbacks
    {
        std::function<void(const std::uint8_t *, std::size_t)> send;
        std::function<void(const SrtpKeys &)> connected;
        std::function<void(const std::string &)> failed;
        std::function<void()> closed;
    };

    DtlsTransport(std::shared_ptr<const DtlsIdentity> identity, GMainContext *context, Callbacks callbacks);
    ~DtlsTransport();
    DtlsTransport(const DtlsTransport &) = delete;
    DtlsTransport &operator=(const DtlsTransport &) = delete;

    /// Starts in the role; a client sends its first flight at once.
    void start(Role role, std::vector<DtlsFingerprint> expected);
    /// A datagram from the peer (records before start() are kept for it, a few at most).
    void receive(const std::uint8_t *data, std::size_t size);
    /// Sends close_notify when connected, then stops.
    void close();

    State state() const { return m_state; }
    Role role() const { return m_role; }

    /// Called by the write BIO with one datagram.
    void sendRecord(const std::uint8_t *data, std::size_t size);
    /// The cookie of a server's HelloVerifyRequests (random, made with the transport).
    const std::array<std::uint8_t, 16> &cookie() const { return m_cookie; }

private:
    SSL *newSsl(BIO **incoming);
    bool begin();
    void answerHello(const std::uint8_t *data, std::size_t size, const std::string &random);
    void startOver(const std::string &reason);
    void stopAgain();
    static int onAgain(void *data);
    void advance();
    void finishHandshake();
    void fail(const std::string &reason);
    void armTimer();
    void stopTimer();
    static int onTimer(void *data);
    static int onDeadline(void *data);

    std::shared_ptr<const DtlsIdentity> m_identity;
    GMainContext *m_context;
    Callbacks m_callbacks;
    /// The handshake (a server's: none until a hello carries its cookie).
    SSL *m_ssl = nullptr;
    BIO *m_incoming = nullptr; ///< owned by m_ssl
    /// A server's cookie exchange with hellos that do not carry its cookie yet.
    SSL *m_listener = nullptr;
    BIO *m_listenerIncoming = nullptr; ///< owned by m_listener
    std::array<std::uint8_t, 16> m_cookie {};
    GSource *m_timer = nullptr;
    GSource *m_deadline = nullptr;
    GSource *m_again = nullptr; ///< a client's new hello after a broken handshake
    Role m_role = Role::client;
    State m_state = State::idle;
    std::vector<DtlsFingerprint> m_expected;
    std::vector<std::vector<std::uint8_t>> m_early; ///< datagrams before start()
    std::string m_helloRandom; ///< of the hello a server is answering
    std::string m_verifyCookie; ///< of the HelloVerifyRequest a client's hello goes on with
    std::string m_problem; ///< why the last attempt broke, for the deadline
};

} // namespace qv::native
