#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _NiceAgent NiceAgent;

namespace qv::native {

/// A STUN or TURN server for ICE; a host name is looked up before gathering.
struct IceServer
{
    enum class Kind { stun, turnUdp, turnTcp, turnTls };
    Kind kind = Kind::stun;
    std::string host;
    std::uint16_t port = 3478;
    std::string username;
    std::string password;
};

/// Our half of an ICE negotiation as an SDP carries it.
struct LocalIce
{
    std::string ufrag;
    std::string password;
    std::vector<std::string> candidates; ///< "candidate:..." (no "a=")
    std::string defaultAddress = "0.0.0.0"; ///< of component 1, for the c= and m= lines
    std::uint16_t defaultPort = 9;
    std::uint16_t defaultRtcpPort = 9; ///< of component 2, when there is one
};

/**
 * @brief One call's ICE (RFC 8445) through a libnice agent whose sockets run on the given
 * context: a single stream of one component (RTP and RTCP muxed) or two.
 *
 * gather() looks up the servers' names, then gathers; `gathered` follows once the
 * candidates are known. The peer's credentials and candidates come in one step, as SIP
 * carries them (no trickle). Datagrams that are no STUN come to `received` on the
 * context's thread, in the wake-up that read them, and only from remote addresses that
 * passed a connectivity check (libnice drops the others): a stranger's DTLS or RTP sent to
 * our port never reaches the handshake or the call. `connected` follows when every
 * component has a working pair, `failed` when one has none left.
 *
 * Not thread-safe: everything runs on the context's thread.
 */
class IceTransport
{
public:
    struct Config
    {
        bool loopbackOnly = false; ///< host candidates on 127.0.0.1 alone
        /// Further local addresses taken with loopbackOnly (a test's own network namespace,
        /// where peers that skip loopback candidates are met).
        std::vector<std::string> extraLocalAddresses;
        std::vector<IceServer> servers;
        bool relayOnly = false;
        int components = 1;
        bool controlling = true;
    };
    struct Callbacks
    {
        std::function<void(int component, const std::uint8_t *data, std::size_t size)> received;
        std::function<void()> gathered;
        std::function<void()> connected;
        std::function<void(const std::string &reason)> failed;
    };

    IceTransport(GMainContext *context, Config config, Callbacks callbacks);
    ~IceTransport();
    IceTransport(const IceTransport &) = delete;
    IceTransport &operator=(const IceTransport &) = delete;

    /// Starts gathering (false when the agent cannot).
    bool gather();
    bool isGathered() const { return m_gathered; }
    LocalIce local() const;

    /**
     * The peer's credentials and candidates ("candidate:..." lines); with none, a host
     * candidate at `fallbackAddress`:`fallbackPort` (and the next port for RTCP). False when
     * nothing usable is left.
     */
    bool setRemote(const std::string &ufrag, const std::string &password,
        const std::vector<std::string> &candidates, const std::string &fallbackAddress,
        std::uint16_t fallbackPort, std::uint16_t fallbackRtcpPort);
    void setControlling(bool controlling);
    int components() const { return m_config.components; }

    /// Sends one datagram on a component; false when it has no working pair yet.
    bool send(int component, const std::uint8_t *data, std::size_t size);

private:
    void resolveServers();
    void startGathering();
    void onStateChanged(unsigned component, unsigned state);
    static void onReceive(NiceAgent *, unsigned, unsigned component, unsigned size, char *data, void *self);

    GMainContext *m_context;
    Config m_config;
    Callbacks m_callbacks;
    NiceAgent *m_agent = nullptr;
    unsigned m_stream = 0;
    std::vector<unsigned> m_states; ///< by component, NiceComponentState
    int m_pendingLookups = 0;
    bool m_gathered = false;
    bool m_connected = false;
    bool m_failed = false;
    /// Set to false when the transport is gone: pending look-ups find out through it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qv::native
