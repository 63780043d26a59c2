/*
 * Runs ICE for one media stream on a libnice agent and turns the agent's signals into plain
 * callbacks. The constructor sets up the agent, one stream and its receive hooks; gather() then
 * resolves server names asynchronously, and startGathering() runs once no look-up is pending.
 * local() reads out our half for the SDP, setRemote() feeds in the peer's, and datagrams then pass
 * through send() and onReceive(). State changes of the components are collected in one table that
 * decides when the whole transport counts as connected.
 */
#include "media/native/ice_transport.h"

#include <gio/gio.h>
#include <nice/agent.h>

#include <algorithm>

namespace qv::native {

namespace {

// What a name look-up carries to its completion, which may come after the transport is gone. Both
// raw pointers lead into the transport (`server` is an element of its configuration), so neither
// may be touched before `alive` has been checked.
struct Lookup
{
    std::shared_ptr<bool> alive;
    IceTransport *transport;
    IceServer *server;
};

// Parses without any look-up, and takes IPv4 and IPv6 literals alike. gather() uses it to see
// which servers need resolving, startGathering() to see which ones have an address by now.
bool isAddressLiteral(const std::string &host)
{
    GInetAddress *address = g_inet_address_new_from_string(host.c_str());
    if (!address)
        return false;
    g_object_unref(address);
    return true;
}

NiceRelayType relayTypeOf(IceServer::Kind kind)
{
    switch (kind) {
    case IceServer::Kind::turnTcp:
        return NICE_RELAY_TYPE_TURN_TCP;
    case IceServer::Kind::turnTls:
        return NICE_RELAY_TYPE_TURN_TLS;
    // STUN servers would land here too, but startGathering() handles them before it asks for a
    // relay type.
    default:
        return NICE_RELAY_TYPE_TURN_UDP;
    }
}

// Frees the nodes and the candidates in them; an empty list (null) is fine, as for a component the
// peer named no candidate for.
void freeCandidates(GSList *list)
{
    g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
}

} // namespace

IceTransport::IceTransport(GMainContext *context, Config config, Callbacks callbacks)
    : m_context(context)
    , m_config(std::move(config))
    , m_callbacks(std::move(callbacks))
{
    // Every loop and table below relies on 1 or 2 components: a configured 0 becomes 1, a 3
    // becomes 2.
    m_config.components = std::clamp(m_config.components, 1, 2);
    // Component numbers start at 1, so entry 0 is never used: two components make a table of
    // three.
    m_states.assign(std::size_t(m_config.components) + 1, NICE_COMPONENT_STATE_DISCONNECTED);
    m_agent = nice_agent_new_full(m_context, NICE_COMPATIBILITY_RFC5245, NICE_AGENT_OPTION_NONE);
    g_object_set(m_agent, "controlling-mode", m_config.controlling ? TRUE : FALSE, "ice-tcp", FALSE, "upnp",
        FALSE, "force-relay", m_config.relayOnly ? TRUE : FALSE, nullptr);
    // Once an agent is given local addresses it uses those alone and does not list the machine's
    // interfaces, which is what confines the candidates to loopback. An extra address that does
    // not parse is passed over.
    if (m_config.loopbackOnly) {
        NiceAddress address;
        nice_address_init(&address);
        nice_address_set_from_string(&address, "127.0.0.1");
        nice_agent_add_local_address(m_agent, &address);
        for (const std::string &extra : m_config.extraLocalAddresses) {
            NiceAddress more;
            nice_address_init(&more);
            if (nice_address_set_from_string(&more, extra.c_str()))
                nice_agent_add_local_address(m_agent, &more);
        }
    }
    m_stream = nice_agent_add_stream(m_agent, guint(m_config.components));
    g_signal_connect(m_agent, "candidate-gathering-done", G_CALLBACK(+[](NiceAgent *, guint, gpointer self) {
        auto *transport = static_cast<IceTransport *>(self);
        if (transport->m_gathered)
            return;
        // Set before the callback, so that isGathered() already answers true from within it.
        transport->m_gathered = true;
        if (transport->m_callbacks.gathered)
            transport->m_callbacks.gathered();
    }),
        this);
    // The stream number is ignored, as the agent has just the one stream.
    g_signal_connect(m_agent, "component-state-changed",
        G_CALLBACK(+[](NiceAgent *, guint, guint component, guint state, gpointer self) {
            static_cast<IceTransport *>(self)->onStateChanged(component, state);
        }),
        this);
    for (int component = 1; component <= m_config.components; ++component)
        nice_agent_attach_recv(
            m_agent, m_stream, guint(component), m_context, &IceTransport::onReceive, this);
}

IceTransport::~IceTransport()
{
    *m_alive = false;
    // The receive hooks and signal handlers hold a bare pointer to this object, so they are
    // detached before the stream is removed; otherwise the agent could still call into a destroyed
    // transport. The agent itself lives on until its asynchronous close completes, and its last
    // reference is dropped there.
    for (int component = 1; component <= m_config.components; ++component)
        nice_agent_attach_recv(m_agent, m_stream, guint(component), m_context, nullptr, nullptr);
    g_signal_handlers_disconnect_by_data(m_agent, this);
    nice_agent_remove_stream(m_agent, m_stream);
    // TURN allocations are released on the servers before the agent goes.
    nice_agent_close_async(
        m_agent, [](GObject *agent, GAsyncResult *, gpointer) { g_object_unref(agent); }, nullptr);
}

// A gathering that cannot start is reported through `failed`, not through the result, which only
// tells whether the agent and its stream exist.
bool IceTransport::gather()
{
    m_pendingLookups = 0;
    for (IceServer &server : m_config.servers) {
        if (isAddressLiteral(server.host))
            continue;
        // Counts the look-ups still open. With one literal and two names it reaches 2, and the
        // completion that brings it back to 0 starts the gathering, whichever name that was.
        ++m_pendingLookups;
        GResolver *resolver = g_resolver_get_default();
        g_resolver_lookup_by_name_async(
            resolver, server.host.c_str(), nullptr,
            [](GObject *source, GAsyncResult *result, gpointer data) {
                auto *lookup = static_cast<Lookup *>(data);
                GList *addresses = g_resolver_lookup_by_name_finish(G_RESOLVER(source), result, nullptr);
                // Only the first IPv4 address is taken, and it replaces the name in the
                // configuration. When the look-up fails or yields IPv6 alone, the name stays and
                // startGathering() skips that server. The count goes down in either case, so one
                // bad name does not hold up the others.
                if (*lookup->alive) {
                    for (GList *a = addresses; a; a = a->next) {
                        GInetAddress *address = G_INET_ADDRESS(a->data);
                        if (g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV4) {
                            gchar *text = g_inet_address_to_string(address);
                            lookup->server->host = text;
                            g_free(text);
                            break;
                        }
                    }
                    if (--lookup->transport->m_pendingLookups == 0)
                        lookup->transport->startGathering();
                }
                g_resolver_free_addresses(addresses);
                delete lookup;
            },
            new Lookup { m_alive, this, &server });
        // The running look-up keeps its own reference to the resolver.
        g_object_unref(resolver);
    }
    // No completion will come when every host was a literal, so gathering starts from here.
    // Completions are dispatched by the main loop, never from within the loop above, so this
    // cannot start it a second time.
    if (m_pendingLookups == 0)
        startGathering();
    return m_agent && m_stream > 0;
}

void IceTransport::startGathering()
{
    bool haveStun = false;
    for (const IceServer &server : m_config.servers) {
        if (!isAddressLiteral(server.host))
            continue; // its name was not found
        if (server.kind == IceServer::Kind::stun) {
            // The first STUN server with an address wins, in the order of the configuration; later
            // ones are passed over.
            if (!haveStun) // the agent takes one STUN server
                g_object_set(m_agent, "stun-server", server.host.c_str(), "stun-server-port",
                    guint(server.port), nullptr);
            haveStun = true;
            continue;
        }
        // Relays are set per component, and each call adds one, so several TURN servers can be
        // used side by side.
        for (int component = 1; component <= m_config.components; ++component)
            nice_agent_set_relay_info(m_agent, m_stream, guint(component), server.host.c_str(), server.port,
                server.username.c_str(), server.password.c_str(), relayTypeOf(server.kind));
    }
    if (!nice_agent_gather_candidates(m_agent, m_stream)) {
        m_failed = true;
        if (m_callbacks.failed)
            m_callbacks.failed("ICE gathering could not start (no network interface?)");
    }
}

LocalIce IceTransport::local() const
{
    LocalIce ice;
    gchar *ufrag = nullptr;
    gchar *password = nullptr;
    if (nice_agent_get_local_credentials(m_agent, m_stream, &ufrag, &password)) {
        ice.ufrag = ufrag;
        ice.password = password;
    }
    g_free(ufrag);
    g_free(password);
    for (int component = 1; component <= m_config.components; ++component) {
        GSList *candidates = nice_agent_get_local_candidates(m_agent, m_stream, guint(component));
        for (GSList *c = candidates; c; c = c->next) {
            gchar *line
                = nice_agent_generate_local_candidate_sdp(m_agent, static_cast<NiceCandidate *>(c->data));
            std::string text = line ? line : "";
            g_free(line);
            // SDP attribute lines come with their "a=", which LocalIce leaves out; setRemote()
            // puts it back before parsing.
            if (text.rfind("a=", 0) == 0)
                text.erase(0, 2);
            if (!text.empty())
                ice.candidates.push_back(text);
        }
        freeCandidates(candidates);
        if (NiceCandidate *chosen
            = nice_agent_get_default_local_candidate(m_agent, m_stream, guint(component))) {
            gchar address[NICE_ADDRESS_STRING_LEN];
            nice_address_to_string(&chosen->addr, address);
            const auto port = std::uint16_t(nice_address_get_port(&chosen->addr));
            // Component 1 fills both ports and component 2 then overwrites the RTCP one, so the
            // ascending order matters. Ports 5000 and 5001 give 5000 and 5001; a single component
            // on 5000 gives 5000 for both, as RTCP shares it. Without a default candidate the
            // values of LocalIce stay.
            if (component == 1) {
                ice.defaultAddress = address;
                ice.defaultPort = port;
                ice.defaultRtcpPort = port;
            } else {
                ice.defaultRtcpPort = port;
            }
            nice_candidate_free(chosen);
        }
    }
    return ice;
}

// Sorts the peer's candidates by component, hands each list to the agent and frees it. The result
// is true as soon as the agent took a candidate for one component, even if the other got none.
bool IceTransport::setRemote(const std::string &ufrag, const std::string &password,
    const std::vector<std::string> &candidates, const std::string &fallbackAddress,
    std::uint16_t fallbackPort, std::uint16_t fallbackRtcpPort)
{
    if (!nice_agent_set_remote_credentials(m_agent, m_stream, ufrag.c_str(), password.c_str()))
        return false;
    std::vector<GSList *> byComponent(std::size_t(m_config.components) + 1, nullptr);
    auto add = [&](const std::string &line) {
        NiceCandidate *candidate
            = nice_agent_parse_remote_candidate_sdp(m_agent, m_stream, ("a=" + line).c_str());
        if (!candidate)
            return; // another transport, or a name we cannot look up (mDNS)
        // The agent was made with ICE-TCP off, so only UDP candidates are kept. The bounds on the
        // component also protect the index into `byComponent`: with one component, a peer's RTCP
        // candidate (component 2) is dropped here.
        if (candidate->transport != NICE_CANDIDATE_TRANSPORT_UDP || candidate->component_id < 1
            || int(candidate->component_id) > m_config.components) {
            nice_candidate_free(candidate);
            return;
        }
        byComponent[candidate->component_id]
            = g_slist_append(byComponent[candidate->component_id], candidate);
    };
    for (const std::string &line : candidates)
        add(line);
    // Decided by component 1 alone, after filtering: a peer that listed only unusable candidates
    // gets the fallback as well, while one with a usable candidate for component 1 gets nothing
    // added for component 2.
    if (!byComponent[1] && !fallbackAddress.empty() && fallbackPort != 0) {
        // the peer named its address only in c= and m=: take it as a host candidate
        add("candidate:1 1 UDP 1 " + fallbackAddress + " " + std::to_string(fallbackPort) + " typ host");
        if (m_config.components == 2)
            add("candidate:1 2 UDP 1 " + fallbackAddress + " " + std::to_string(fallbackRtcpPort)
                + " typ host");
    }
    bool any = false;
    for (int component = 1; component <= m_config.components; ++component) {
        GSList *list = byComponent[std::size_t(component)];
        if (list && nice_agent_set_remote_candidates(m_agent, m_stream, guint(component), list) > 0)
            any = true;
        freeCandidates(list);
    }
    return any;
}

void IceTransport::setControlling(bool controlling)
{
    // Kept in step with the agent, whose role was first set from this same field.
    m_config.controlling = controlling;
    g_object_set(m_agent, "controlling-mode", controlling ? TRUE : FALSE, nullptr);
}

bool IceTransport::send(int component, const std::uint8_t *data, std::size_t size)
{
    // (the agent refuses while the component has no selected pair)
    return nice_agent_send(
               m_agent, m_stream, guint(component), guint(size), reinterpret_cast<const gchar *>(data))
        >= 0;
}

void IceTransport::onReceive(NiceAgent *, unsigned, unsigned component, unsigned size, char *data, void *self)
{
    // GLib takes a dispatched source's descriptors out of its poll and puts them back after,
    // waking its own loop each time (a write, then a round of poll for nothing): for the
    // agent's socket sources, every packet. Nothing here runs the media thread's loop again
    // from within, so the source being dispatched (the agent's, which it makes itself) may stay
    // in the poll while it is.
    if (GSource *source = g_main_current_source(); source && !g_source_get_can_recurse(source))
        g_source_set_can_recurse(source, TRUE);
    auto *transport = static_cast<IceTransport *>(self);
    if (transport->m_callbacks.received)
        transport->m_callbacks.received(int(component), reinterpret_cast<const std::uint8_t *>(data), size);
}

// Records the component's new state, then judges the transport as a whole. `failed` and
// `connected` are each reported at most once from here, however often the states go back and
// forth.
void IceTransport::onStateChanged(unsigned component, unsigned state)
{
    if (component < 1 || int(component) > m_config.components)
        return;
    m_states[component] = state;
    if (state == NICE_COMPONENT_STATE_FAILED) {
        // The flag is shared with startGathering(), so a gathering that never started is not
        // followed by a second report.
        if (!m_failed) {
            m_failed = true;
            if (m_callbacks.failed)
                m_callbacks.failed("ICE failed");
        }
        return;
    }
    // With two components, one READY and the other still connecting reports nothing; when the
    // second becomes CONNECTED, `connected` is called. Its later step to READY passes this test
    // again, and `m_connected` keeps it from being reported twice.
    const bool all = std::all_of(m_states.begin() + 1, m_states.end(),
        [](unsigned s) { return s == NICE_COMPONENT_STATE_CONNECTED || s == NICE_COMPONENT_STATE_READY; });
    if (all && !m_connected) {
        m_connected = true;
        if (m_callbacks.connected)
            m_callbacks.connected();
    }
}

} // namespace qv::native
