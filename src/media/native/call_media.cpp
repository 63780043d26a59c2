/*
 * Carries the media of one call: it gathers ICE candidates, secures each ICE component with
 * DTLS-SRTP, then moves audio between the sound port and the network. gather() comes first and
 * reports the local side. connect() then takes the peer's plan, builds the sender and receiver and
 * starts the port, while the handshakes wait for ICE to connect. Captured frames go through the
 * sender, SRTP and ICE. Incoming datagrams are sorted by kind, and the decrypted audio waits in
 * the receiver until the port asks for it. After close(), events are no longer raised.
 */
#include "media/native/call_media.h"

#include "media/native/rtp_packet.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace qv::native {

namespace {

constexpr int kReportSeconds = 5; // RTCP's usual interval for one sender
constexpr std::size_t kMaxReportSize = 200;
// Counts the CallMedia objects that exist, raised at the end of the constructor and lowered in the
// destructor. It is atomic, so live() may be read from another thread.
std::atomic<int> g_live { 0 };

} // namespace

CallMedia::CallMedia(Setup setup, Events events, std::shared_ptr<ReceiveCounters> counters)
    : m_setup(std::move(setup))
    , m_events(std::move(events))
    , m_counters(std::move(counters))
{
    const int components = m_setup.ice.components;
    for (int i = 0; i < components; ++i) {
        m_components.push_back(std::make_unique<Component>());
        // The callbacks below keep this reference, which stays valid while the vector grows
        // because each component is allocated on its own.
        Component &component = *m_components.back();
        component.id = i + 1;
        DtlsTransport::Callbacks callbacks;
        callbacks.send = [this, id = component.id](const std::uint8_t *data, std::size_t size) {
            // The DTLS transports exist before m_ice is made and outlive its reset in close(), so
            // a send can find no ICE transport and is then dropped.
            if (m_ice)
                m_ice->send(id, data, size);
        };
        callbacks.connected = [this, &component](const SrtpKeys &keys) { onSecured(component, keys); };
        callbacks.failed = [this](const std::string &reason) { fail(reason, true); };
        callbacks.closed = [this] { fail("the peer closed the media's DTLS", true); };
        component.dtls
            = std::make_unique<DtlsTransport>(m_setup.identity, m_setup.context, std::move(callbacks));
    }
    IceTransport::Callbacks ice;
    ice.received = [this](int component, const std::uint8_t *data, std::size_t size) {
        // libnice's read buffer is ours until we return: SRTP decrypts in it
        onDatagram(component, const_cast<std::uint8_t *>(data), size);
    };
    ice.gathered = [this] { reportGathered(); };
    ice.connected = [this] { onIceConnected(); };
    ice.failed = [this](const std::string &reason) { fail(reason, true); };
    m_ice = std::make_unique<IceTransport>(m_setup.context, m_setup.ice, std::move(ice));
    g_live.fetch_add(1);
}

CallMedia::~CallMedia()
{
    close();
    g_live.fetch_sub(1);
}

int CallMedia::live()
{
    return g_live.load();
}

// Two things can end the gathering, ICE itself or this timer, and whichever comes first reports.
// On a timeout the event carries what local() holds by then. A timeout of zero or less becomes 1
// ms.
void CallMedia::gather(int timeoutMs)
{
    m_gatherTimeout = g_timeout_source_new(guint(std::max(1, timeoutMs)));
    g_source_set_callback(
        m_gatherTimeout,
        [](gpointer self) {
            static_cast<CallMedia *>(self)->reportGathered();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(m_gatherTimeout, m_setup.context);
    if (!m_ice->gather())
        fail("ICE could not start", true);
}

void CallMedia::reportGathered()
{
    // Attaching gave the context its own reference besides ours, so the source is both destroyed
    // and unreferenced. Clearing the pointer keeps close() from releasing it twice.
    if (m_gatherTimeout) {
        g_source_destroy(m_gatherTimeout);
        g_source_unref(m_gatherTimeout);
        m_gatherTimeout = nullptr;
    }
    if (m_gatherReported || m_closed)
        return;
    // Set before the event is raised, so that a later timeout or ICE callback cannot report a
    // second time.
    m_gatherReported = true;
    if (m_events.gathered)
        m_events.gathered(m_ice->local());
}

// Takes effect once: the plan is stored before anything can fail, so a second call does nothing
// even after a failed first one.
void CallMedia::connect(const CallPlan &plan)
{
    if (m_plan || m_closed)
        return;
    m_plan = plan;
    m_ice->setControlling(plan.controlling);
    if (!m_ice->setRemote(plan.remoteUfrag, plan.remotePassword, plan.remoteCandidates, plan.remoteAddress,
            plan.remotePort, plan.remoteRtcpPort)) {
        fail("the peer offered no ICE candidate we can use", true);
        return;
    }
    const int rate = plan.codec.clockRate();
    // For example, 40 ms at 48000 Hz gives 40 * 48000 / 1000 = 1920 samples.
    m_frameSamples = plan.frameMs * rate / 1000;
    m_sender = std::make_unique<RtpSender>(plan.codec, plan.dtmfPayload, m_setup.ssrc, plan.dtmfClockRate);
    m_sender->setRedundancy(plan.redundancy);
    RtpReceiver::Callbacks heard;
    heard.firstAudio = [this] {
        if (!m_closed && m_events.firstAudio)
            m_events.firstAudio();
    };
    heard.tone = [this](char tone) {
        if (!m_closed && m_events.tone)
            m_events.tone(tone);
    };
    m_receiver = std::make_unique<RtpReceiver>(
        plan.codec, plan.audioPayloads, plan.dtmfPayload, m_setup.latencyMs, std::move(heard), m_counters);
    // Either role starts once ICE has a checked path: before that nothing the handshake
    // gets can be known to come from the peer. (A hello from the peer's checked address
    // that comes first is kept for it.)
    if (m_iceConnected) {
        for (const auto &component : m_components)
            component->dtls->start(plan.dtlsRole, plan.fingerprints);
    }
    AudioPort::Callbacks audio;
    audio.captured = [this](const std::int16_t *pcm, int samples) { onCaptured(pcm, samples); };
    audio.play = [this](std::int16_t *pcm, int samples) { m_receiver->play(pcm, samples, m_flow.audible); };
    audio.failed = [this](const std::string &reason) { fail(reason, false); };
    audio.notice = [this](const std::string &text) {
        if (!m_closed && m_events.notice)
            m_events.notice(text);
    };
    // The port starts last because its callbacks use m_sender and m_receiver without checking
    // them.
    m_setup.port->start({ rate, m_frameSamples }, std::move(audio));
}

// The counterpart of the check in connect(): whichever of the plan and the ICE connection comes
// second starts the handshakes.
void CallMedia::onIceConnected()
{
    m_iceConnected = true;
    if (!m_plan || m_closed)
        return;
    for (const auto &component : m_components)
        component->dtls->start(m_plan->dtlsRole, m_plan->fingerprints);
}

void CallMedia::onSecured(Component &component, const SrtpKeys &keys)
{
    component.srtp.setExpectedSsrcs(m_plan->remoteSsrcs);
    if (!component.srtp.start(keys)) {
        fail("the SRTP keys are not usable", true);
        return;
    }
    // Microphone frames wait for every component: with two, nothing is sent while only the first
    // has its keys.
    m_secure = std::all_of(
        m_components.begin(), m_components.end(), [](const auto &c) { return c->srtp.isReady(); });
}

void CallMedia::onDatagram(int id, std::uint8_t *data, std::size_t size)
{
    if (m_closed || id < 1 || id > int(m_components.size()))
        return;
    // Component ids count from 1, the vector from 0.
    Component &component = *m_components[std::size_t(id - 1)];
    switch (classifyDatagram(data, size)) {
    case DatagramKind::dtls:
        component.dtls->receive(data, size);
        return;
    case DatagramKind::rtp:
        // Audio is taken from component 1 only, and a packet that fails to decrypt never reaches
        // the receiver.
        if (id == 1 && m_receiver && component.srtp.unprotectRtp(data, size))
            m_receiver->onPacket(data, size);
        return;
    case DatagramKind::rtcp:
        // A BYE does not end the call, the signalling does; the report on what we send sets
        // how much FEC it carries.
        if (component.srtp.unprotectRtcp(data, size) && m_sender)
            m_sender->onReport(data, size);
        return;
    default:
        return;
    }
}

void CallMedia::onCaptured(const std::int16_t *pcm, int samples)
{
    if (!m_secure || m_closed)
        return;
    if (!m_flow.microphone) {
        // The packets go on (the relay and the far end's NAT keep the path), with nothing of the
        // microphone in them: what the agent says to another call never reaches a held one.
        if (m_silence.size() < std::size_t(samples))
            m_silence.assign(std::size_t(samples), 0);
        pcm = m_silence.data();
    }
    m_sender->frame(
        pcm, samples, m_flow.sendAudio, m_flow.sendEvents, [this](std::uint8_t *packet, std::size_t size) {
            if (m_components.front()->srtp.protectRtp(packet, size))
                m_ice->send(1, packet, size);
        });
    m_samplesToReport -= samples;
    if (m_samplesToReport <= 0) {
        // Counted in captured samples, not by a timer: at 48000 Hz that is 240000 samples, or 125
        // frames of 1920.
        m_samplesToReport = kReportSeconds * m_plan->codec.clockRate();
        sendReport();
    }
}

void CallMedia::sendReport()
{
    Component &component = rtcpComponent();
    const std::size_t size
        = writeRtcpReport(m_out, kMaxReportSize, m_sender->report(), m_receiver->reception(), m_setup.cname);
    // Protecting changes the length, so the size sent is the one protectRtcp() leaves here.
    std::size_t protectedSize = size;
    if (size > 0 && component.srtp.protectRtcp(m_out, protectedSize))
        m_ice->send(component.id, m_out, protectedSize);
}

void CallMedia::setFlow(const Flow &flow)
{
    m_flow = flow;
}

void CallMedia::queueTones(const std::string &tones, int durationMs, int gapMs)
{
    // Tones queued before connect() has made the sender are dropped.
    if (m_sender)
        m_sender->queueTones(tones, durationMs, gapMs, m_frameSamples);
}

void CallMedia::setDevices(const std::string &input, const std::string &output)
{
    if (m_setup.port && !m_closed)
        m_setup.port->setDevices(input, output);
}

// Only the first failure is reported, and none after close(). `transport` is true for ICE, DTLS
// and SRTP failures, false for the sound port's. Nothing is torn down here; that takes close().
void CallMedia::fail(const std::string &reason, bool transport)
{
    if (m_closed || m_failed)
        return;
    m_failed = true;
    if (m_events.failed)
        m_events.failed(reason, transport);
}

void CallMedia::close()
{
    if (m_closed)
        return;
    // Set first, so that callbacks raised during the teardown below find the call closed and
    // report nothing.
    m_closed = true;
    if (m_gatherTimeout) {
        g_source_destroy(m_gatherTimeout);
        g_source_unref(m_gatherTimeout);
        m_gatherTimeout = nullptr;
    }
    if (m_setup.port)
        m_setup.port->stop();
    // DTLS closes while m_ice still exists, so anything it sends on closing can still go out; the
    // ICE transport therefore goes last.
    for (const auto &component : m_components)
        component->dtls->close();
    m_ice.reset();
}

} // namespace qv::native
