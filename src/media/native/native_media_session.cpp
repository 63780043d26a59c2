/*
 * Negotiates one call's SDP on the Qt thread and drives its CallMedia on the media thread through
 * posted tasks. The first createOffer or createAnswer runs startMedia, which builds the media and
 * suspends until onGathered delivers the local candidates; the far end's SDP then becomes a
 * CallPlan for connectMedia. Later exchanges rewrite the stored SDP and leave the transport alone.
 * Every change of direction, hold or mute ends in applyFlow, which works out from the session's
 * state what the media may send and play. Shared holders (Guard, Media, the counters) let tasks
 * and reports in flight outlive the session.
 */
#include "media/native/native_media_session.h"

#include "app/app_logs.h"
#include "media/media_device_selection.h"
#include "media/native/call_media.h"
#include "media/native/call_sdp.h"
#include "media/native/media_thread.h"
#include "media/native/pulse_audio_port.h"
#include "media/native/test_audio_port.h"
#include "media/sdp_text.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

namespace qv {

using namespace native;

// The callbacks given to the media hold this by shared pointer, so it outlives the session;
// close() clears the pointer inside, and reports still queued then find nothing to call.
struct NativeMediaSession::Guard
{
    QPointer<NativeMediaSession> session; ///< read on the Qt thread only
};

// The holder exists from the constructor on, but `call` is null until startMedia's task has run
// and again after close()'s task, so posted tasks test it before use.
struct NativeMediaSession::Media
{
    std::unique_ptr<CallMedia> call; ///< touched on the media thread only
};

namespace {

constexpr int kG711PacketMs = 20;
// Added to the gathering timeout for the wait on the Qt thread, so that the media thread's own
// timeout fires first: with the default 2000 ms the session waits 5000 ms.
constexpr auto kGatheringSlack = std::chrono::milliseconds(3000);
const char kTones[] = "0123456789*#ABCD";

// Runs `call` on the Qt thread if the session still exists.
template<class F> void toSession(const std::shared_ptr<NativeMediaSession::Guard> &guard, F call)
{
    // The call is queued on the application object because this runs on the media thread, where
    // the session pointer must not be read. The guard is looked up only once the call runs on the
    // Qt thread.
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return; // the process is ending
    QMetaObject::invokeMethod(
        application,
        [guard, call = std::move(call)]() mutable {
            if (NativeMediaSession *session = guard->session.data())
                call(session);
        },
        Qt::QueuedConnection);
}

// An exact comparison of text: other spellings of loopback, such as "::1", do not count.
bool isLoopbackHost(const QString &host)
{
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
}

// The plan's part that the far end's SDP decides, offer or answer alike: its transport, our
// DTLS role (an actpass or passive peer leaves the client's part to us, which starts the
// handshake sooner; an SDP that names no role takes the active one, RFC 4145) and the
// packet time of what we send.
CallPlan planTowards(const RemoteMedia &remote, AudioCodecKind codec)
{
    // Callers still have to fill in the codec, the payload numbers, the telephone-event clock rate
    // and the ICE role before connectMedia.
    CallPlan plan;
    plan.frameMs = codec == AudioCodecKind::opus ? remote.opusFrameMs : kG711PacketMs;
    plan.redundancy = codec == AudioCodecKind::opus && remote.opusFec;
    plan.remoteSsrcs = remote.ssrcs;
    plan.dtlsRole = remote.setup == QLatin1String("actpass") || remote.setup == QLatin1String("passive")
        ? DtlsTransport::Role::client
        : DtlsTransport::Role::server;
    plan.fingerprints = remote.fingerprints;
    plan.remoteUfrag = remote.ufrag;
    plan.remotePassword = remote.password;
    plan.remoteCandidates = remote.candidates;
    plan.remoteAddress = remote.address;
    plan.remotePort = remote.port;
    plan.remoteRtcpPort = remote.rtcpPort;
    return plan;
}

// "stun:host:port", "turn:host:port?transport=tcp", "turns:host:port"
std::optional<IceServer> serverOf(const QString &url, bool loopbackOnly)
{
    // Without a scheme before the first colon there is no telling the kind of server, so such an
    // entry is dropped.
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    const QString scheme = url.left(colon).toLower();
    QString rest = url.mid(colon + 1);
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    // The query is cut off before the port is looked for. "turn:host:3479?transport=tcp" leaves
    // "host:3479", so host "host", port 3479 and kind turnTcp.
    const QString query = rest.section(QLatin1Char('?'), 1);
    rest = rest.section(QLatin1Char('?'), 0, 0);
    IceServer server;
    const qsizetype portAt = rest.lastIndexOf(QLatin1Char(':'));
    server.host = (portAt > 0 ? rest.left(portAt) : rest).toStdString();
    // toUInt gives 0 for text that is not a number, which leads to the default port below, as a
    // missing port does.
    const uint port = portAt > 0 ? rest.mid(portAt + 1).toUInt() : 0;
    if (scheme == QLatin1String("stun"))
        server.kind = IceServer::Kind::stun;
    else if (scheme == QLatin1String("turns"))
        server.kind = IceServer::Kind::turnTls;
    else if (scheme == QLatin1String("turn"))
        server.kind = query.contains(QLatin1String("transport=tcp")) ? IceServer::Kind::turnTcp
                                                                     : IceServer::Kind::turnUdp;
    else
        return std::nullopt;
    // A port outside 1 to 65535 gives way to the default: "turn:host:70000" uses 3478,
    // "turns:host" uses 5349.
    server.port = std::uint16_t(
        port > 0 && port < 65536 ? port : (server.kind == IceServer::Kind::turnTls ? 5349 : 3478));
    // In loopback mode a server elsewhere is left out here, so the call does not reach beyond this
    // machine for its candidates.
    if (server.host.empty() || (loopbackOnly && !isLoopbackHost(QString::fromStdString(server.host))))
        return std::nullopt;
    return server;
}

// Entries that serverOf cannot read are skipped without an error, so the list may come out empty.
// The single TURN server of the options goes ahead of the further ones.
std::vector<IceServer> iceServersOf(const MediaOptions &options, bool loopbackOnly)
{
    std::vector<IceServer> servers;
    for (const QString &stun : options.stunServers) {
        if (auto server = serverOf(stun, loopbackOnly))
            servers.push_back(*server);
    }
    QList<TurnServerConfig> turns;
    if (options.turn)
        turns << *options.turn;
    turns << options.moreTurnServers;
    for (const TurnServerConfig &turn : turns) {
        if (auto server = serverOf(turn.url, loopbackOnly)) {
            // A STUN address among the TURN servers has no use for credentials and is left out.
            if (server->kind == IceServer::Kind::stun)
                continue;
            server->username = turn.username.toStdString();
            server->password = turn.credential.toStdString();
            servers.push_back(*server);
        }
    }
    return servers;
}

QString randomToken(int length)
{
    // sizeof counts the terminating zero, hence the minus one: bounded(62) picks an index from 0
    // to 61, a letter or a digit.
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString token;
    for (int i = 0; i < length; ++i)
        token += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    return token;
}

} // namespace

// Takes no devices and starts no media; that waits for the first offer or answer. The session id
// is shifted right by two bits so that it stays below 2^62 and fits a signed 64-bit number in the
// SDP.
NativeMediaSession::NativeMediaSession(const MediaOptions &options, const NativeMediaEngine::Config &config,
    std::shared_ptr<MediaThread> thread, std::shared_ptr<const DtlsIdentity> identity)
    : m_options(options)
    , m_devices(options.inputDeviceId, options.outputDeviceId)
    , m_config(config)
    , m_thread(std::move(thread))
    , m_identity(std::move(identity))
    , m_guard(std::make_shared<Guard>())
    , m_media(std::make_shared<Media>())
    , m_counters(std::make_shared<ReceiveCounters>())
    , m_heard(std::make_shared<HeardAudio>())
    , m_sessionId(QRandomGenerator::global()->generate64() >> 2)
    , m_ssrc(QRandomGenerator::global()->generate())
    , m_cname(randomToken(16))
{
    m_guard->session = this;
    // The resolved devices replace those of the options, because startMedia reads them from there.
    m_options.inputDeviceId = m_devices.input();
    m_options.outputDeviceId = m_devices.output();
    if (m_devices.follows())
        connect(&appMediaDevices, &MediaDeviceSelection::selectionChanged, this,
            &NativeMediaSession::followDeviceChoice);
}

// The options are updated even when no call runs yet, so media created later opens on the new
// devices. For media already there the posted task moves it.
void NativeMediaSession::followDeviceChoice()
{
    if (m_closed || !m_devices.update())
        return;
    m_options.inputDeviceId = m_devices.input();
    m_options.outputDeviceId = m_devices.output();
    log.i(this, m_devices.describe());
    if (!m_media)
        return;
    // (before the call's sound starts, the devices are taken when it does)
    m_thread->post(
        [media = m_media, in = m_devices.input().toStdString(), out = m_devices.output().toStdString()] {
            if (media->call)
                media->call->setDevices(in, out);
        });
}

NativeMediaSession::~NativeMediaSession()
{
    close();
}

// May be called more than once: the second time m_gathering and m_media are null and nothing is
// posted. Clearing the guard first stops reports from reaching the session while its media is
// still being torn down.
void NativeMediaSession::close()
{
    m_closed = true;
    m_guard->session = nullptr;
    // A negotiation waiting for candidates ends at once (later: never inside close()).
    if (NativeMediaWait *wait = m_gathering)
        QMetaObject::invokeMethod(
            wait, [wait] { Q_EMIT wait->done(); }, Qt::QueuedConnection);
    // The wait lives in startMedia's coroutine frame, so the pointer must not be kept past its
    // end. The queued emission has the wait as its context and is dropped if the wait is gone by
    // then.
    m_gathering = nullptr;
    if (!m_media)
        return;
    // The media is released on its own thread, after everything posted to it before.
    m_thread->post([media = std::move(m_media)] { media->call.reset(); });
}

// `controlling` is our ICE role; `components` is 1 when RTCP shares the RTP transport and 2 when
// it has its own. Throws when the session closes during the wait or no candidates arrive in time.
QCoro::Task<> NativeMediaSession::startMedia(bool controlling, int components)
{
    // Set before the first suspension, so a second first-time negotiation is refused while this
    // one waits. It stays set after a failure: the session does not start its media twice.
    m_started = true;
    IceTransport::Config ice;
    ice.loopbackOnly = m_config.loopbackOnly;
    for (const QString &address : m_config.extraLocalAddresses)
        ice.extraLocalAddresses.push_back(address.trimmed().toStdString());
    ice.servers = iceServersOf(m_options, m_config.loopbackOnly);
    ice.relayOnly = m_options.relayOnly;
    ice.components = components;
    ice.controlling = controlling;

    CallMedia::Events events;
    // The callbacks capture the guard and not `this`, as they run on the media thread, possibly
    // after the session is gone.
    const std::shared_ptr<Guard> guard = m_guard;
    events.gathered = [guard](const LocalIce &local) {
        toSession(guard, [local](NativeMediaSession *session) { session->onGathered(local); });
    };
    // The flag is read and set on the Qt thread, so remoteAudioStarted goes out at most once per
    // session.
    events.firstAudio = [guard] {
        toSession(guard, [](NativeMediaSession *session) {
            if (!session->m_remoteAudioReported) {
                session->m_remoteAudioReported = true;
                Q_EMIT session->remoteAudioStarted();
            }
        });
    };
    events.tone = [guard](char tone) {
        toSession(guard,
            [tone](NativeMediaSession *session) { Q_EMIT session->dtmfReceived(QChar::fromLatin1(tone)); });
    };
    events.failed = [guard](const std::string &reason, bool transport) {
        toSession(guard, [text = QString::fromStdString(reason), transport](NativeMediaSession *session) {
            if (transport)
                session->failAfterGrace(text);
            else
                session->fail(text);
        });
    };

    events.notice = [guard](const std::string &text) {
        toSession(guard,
            [text = QString::fromStdString(text)](NativeMediaSession *session) { log.i(session, text); });
    };

    MediaThread *thread = m_thread.get();
    // Everything the task needs is copied into it, so it does not touch the session. The raw
    // thread pointer is enough, since the task runs on that very thread.
    m_thread->post(
        [media = m_media, ice, events, counters = m_counters, heard = m_heard, thread, identity = m_identity,
            test = m_config.testAudio, processing = m_config.voiceProcessing, latency = m_config.latencyMs,
            gatherMs = m_config.gatheringTimeoutMs, input = m_options.inputDeviceId.toStdString(),
            output = m_options.outputDeviceId.toStdString(), ssrc = m_ssrc, cname = m_cname.toStdString()] {
            CallMedia::Setup setup;
            setup.context = thread->context();
            setup.ice = ice;
            setup.identity = identity;
            setup.latencyMs = latency;
            setup.ssrc = ssrc;
            setup.cname = cname;
            // Only the test port is given `heard`; with real devices soundFrames() stays 0.
            if (test)
                setup.port = std::make_unique<TestAudioPort>(thread->clock(), heard);
            else
                setup.port
                    = std::make_unique<PulseAudioPort>(thread->pulseDevices(), input, output, processing);
            media->call = std::make_unique<CallMedia>(std::move(setup), events, counters);
            media->call->gather(gatherMs);
        });

    if (m_localIce)
        co_return;
    NativeMediaWait wait;
    // Registered in time although gathering was posted above: onGathered arrives as a queued call
    // on this same thread and cannot run before the coroutine suspends.
    m_gathering = &wait;
    QPointer<NativeMediaSession> self(this);
    // Whether the signal came or the time ran out is not looked at here; m_localIce tells below.
    co_await qCoro(&wait, &NativeMediaWait::done,
        std::chrono::milliseconds(m_config.gatheringTimeoutMs) + kGatheringSlack);
    // `self` has to be tested first: the session may have been destroyed during the wait, and then
    // no member may be read.
    if (!self || m_closed)
        throw std::runtime_error("media session closed");
    m_gathering = nullptr;
    if (!m_localIce)
        throw std::runtime_error("the media did not gather its ICE candidates");
}

void NativeMediaSession::onGathered(const LocalIce &ice)
{
    // Stored before the signal, as the coroutine it resumes reads m_localIce. The wait is not
    // touched after the signal, since its frame may have ended.
    m_localIce = std::make_unique<LocalIce>(ice);
    if (m_gathering && !m_gathering->finished) {
        m_gathering->finished = true;
        Q_EMIT m_gathering->done();
    }
}

// Call only after startMedia and a check of m_closed, because close() empties m_media. The task
// that creates the call was posted earlier, so it exists when this one runs.
void NativeMediaSession::connectMedia(const CallPlan &plan)
{
    m_thread->post([media = m_media, plan] {
        if (media->call)
            media->call->connect(plan);
    });
}

// Needs m_localIce, so it may be called only after startMedia has returned. Setup role, direction
// and the peer's section details are left to the caller.
LocalMedia NativeMediaSession::localMedia() const
{
    LocalMedia local;
    local.sessionId = m_sessionId;
    local.ice = *m_localIce;
    local.fingerprint = m_identity->fingerprint();
    local.codec = m_codec;
    if (m_dtmfPayload >= 0)
        local.dtmf = { { m_dtmfPayload, m_dtmfClockRate } };
    // Only Opus carries the configured packet time; G.711 leaves it at 0.
    local.packetTimeMs = m_codec.kind == AudioCodecKind::opus ? m_config.opusPacketMs : 0;
    local.ssrc = m_ssrc;
    local.cname = m_cname;
    return local;
}

QString NativeMediaSession::establishedSdp(MediaDirection direction, bool offer) const
{
    // Starting from the last local SDP keeps the ICE credentials, fingerprint and payload numbers
    // as negotiated. Both callers store the result back, so the version grows with each exchange.
    SdpText sdp(m_localSdp);
    sdp.setDirection(direction);
    // A re-offer keeps the DTLS association with "actpass" (browsers refuse any other role in
    // an offer); our answer to a re-offer keeps the role we took. The transport stays as it is
    // whatever role the peer's SDP names then.
    sdp.setSetupRole(offer || m_dtlsRole.isEmpty() ? QStringLiteral("actpass") : m_dtlsRole);
    sdp.bumpVersion();
    return sdp.toString();
}

QCoro::Task<QString> NativeMediaSession::createOffer(MediaDirection direction)
{
    if (m_closed)
        throw std::runtime_error("media session closed");
    if (m_established) {
        m_localSdp = establishedSdp(direction, true);
        // The offered direction is kept apart from m_localDirection until the answer comes, so a
        // refusal has nothing to undo. A resume is careful the other way: m_holding stays true,
        // and the microphone silent, until the far end accepts.
        m_offeredDirection = direction;
        m_offerPending = true;
        applyFlow(); // a hold silences the microphone now, not once the far end has answered
        co_return QString(m_localSdp); // a temporary: QCoro moves from a co_returned lvalue
    }
    if (m_started)
        throw std::runtime_error("an offer is already pending");
    m_codec = AudioCodec::standard(m_config.offerCodec);
    m_dtmfPayload = 101;
    m_dtmfClockRate = m_codec.clockRate();
    // The offerer takes the controlling ICE role, and one component means RTP and RTCP share a
    // transport.
    co_await startMedia(true, 1);
    LocalMedia local = localMedia();
    // Replaces the single entry localMedia() made from the provisional payload number; the answer
    // settles which one is used.
    local.dtmf = SdpText::offeredTelephoneEvents(m_codec.clockRate());
    local.setup = QStringLiteral("actpass");
    local.direction = direction;
    m_offeredDirection = direction;
    m_localSdp = local.toSdp();
    co_return QString(m_localSdp);
}

// The offer is taken by value because the coroutine suspends, and a reference to the caller's
// string might not survive that.
QCoro::Task<QString> NativeMediaSession::createAnswer(QString remoteOffer)
{
    if (m_closed)
        throw std::runtime_error("media session closed");
    const SdpText offer(remoteOffer);
    // While we hold the call, the far end's offers (its own hold, a refresh) do not resume it.
    const MediaDirection answerDirection = SdpText::answerTo(
        offer.direction(), m_holding ? MediaDirection::sendonly : MediaDirection::sendrecv);
    if (m_established) {
        // A changed ufrag means an ICE restart. The check comes before any state changes, so a
        // refused re-offer leaves the call as it was.
        if (offer.iceUfrag() != m_remoteUfrag)
            throw std::runtime_error("the peer restarted ICE, which this media does not follow");
        m_remoteDirection = offer.direction();
        m_localDirection = answerDirection;
        m_localSdp = establishedSdp(answerDirection, false);
        applyFlow();
        co_return QString(m_localSdp);
    }
    if (m_started)
        throw std::runtime_error("a negotiation is already running");
    const RemoteMedia remote = RemoteMedia::parse(remoteOffer);
    if (!remote.codec)
        throw std::runtime_error("the offer has no audio codec of ours (Opus, PCMU, PCMA)");
    m_codec = *remote.codec;
    // -1 stands for no telephone-events, which makes isDtmfNegotiated() false and sendDtmf()
    // refuse.
    m_dtmfPayload = remote.dtmf ? remote.dtmf->payload : -1;
    m_dtmfClockRate = remote.dtmf ? remote.dtmf->clockRate : m_codec.clockRate();
    QPointer<NativeMediaSession> self(this);
    // Against a lite peer we run the checks; otherwise the offerer does.
    co_await startMedia(remote.iceLite, remote.rtcpMux ? 1 : 2);
    if (!self || m_closed)
        throw std::runtime_error("media session closed");

    CallPlan plan = planTowards(remote, m_codec.kind);
    plan.codec = m_codec;
    // An answer uses the offer's own payload number, so one entry covers both directions.
    plan.audioPayloads = { m_codec.payload };
    plan.dtmfPayload = m_dtmfPayload;
    plan.dtmfClockRate = m_dtmfClockRate;
    plan.controlling = remote.iceLite;
    connectMedia(plan);

    LocalMedia local = localMedia();
    // The role in the SDP must match the one the media was given: an offer with "actpass" makes us
    // client in the plan and "active" here.
    local.setup
        = plan.dtlsRole == DtlsTransport::Role::client ? QStringLiteral("active") : QStringLiteral("passive");
    local.proto = remote.proto;
    local.mid = remote.mid;
    local.bundle = remote.bundled;
    local.rtcpMux = remote.rtcpMux;
    local.direction = answerDirection;
    // An answer needs a section for each one in the offer, so those besides our audio are carried
    // along.
    local.rejectedSections = remote.otherSections;
    m_dtlsRole = local.setup;
    // Kept to tell a plain re-offer from an ICE restart later.
    m_remoteUfrag = offer.iceUfrag();
    m_remoteDirection = offer.direction();
    m_localDirection = answerDirection;
    m_localSdp = local.toSdp();
    m_established = true;
    applyFlow();
    co_return QString(m_localSdp);
}

QCoro::Task<> NativeMediaSession::setRemoteAnswer(QString remoteAnswer)
{
    if (m_closed)
        throw std::runtime_error("media session closed");
    const SdpText answer(remoteAnswer);
    if (m_established) {
        m_localDirection = m_offeredDirection;
        m_remoteDirection = answer.direction();
        // Offering sendonly and having it answered makes this a hold of ours; an answered sendrecv
        // ends it.
        m_holding = m_offeredDirection != MediaDirection::sendrecv;
        m_offerPending = false;
        applyFlow();
        co_return;
    }
    // An answer is no use before our offer's candidates exist, nor without an offer.
    if (!m_started || !m_localIce)
        throw std::runtime_error("no offer to answer");
    const RemoteMedia remote = RemoteMedia::parse(remoteAnswer);
    const auto payload = RemoteMedia::payloadOf(remoteAnswer, m_codec.kind);
    if (!payload)
        throw std::runtime_error("the answer does not carry the offered codec");
    const auto events = answer.answeredTelephoneEvent(m_codec.clockRate());
    m_dtmfPayload = events ? events->payload : -1;
    m_dtmfClockRate = events ? events->clockRate : m_codec.clockRate();

    CallPlan plan = planTowards(remote, m_codec.kind);
    plan.codec = { m_codec.kind, *payload }; // what the peer takes is what its SDP names
    // The two sides may number the codec differently, say 111 in our offer and 96 in the answer,
    // so both numbers go in the list.
    plan.audioPayloads = { m_codec.payload, *payload };
    plan.dtmfPayload = m_dtmfPayload;
    plan.dtmfClockRate = m_dtmfClockRate;
    plan.controlling = true;
    connectMedia(plan);

    m_dtlsRole
        = plan.dtlsRole == DtlsTransport::Role::client ? QStringLiteral("active") : QStringLiteral("passive");
    m_remoteUfrag = answer.iceUfrag();
    m_localDirection = m_offeredDirection;
    m_remoteDirection = answer.direction();
    m_established = true;
    applyFlow();
}

// m_localDirection was not changed by the offer, so clearing the flag brings back the flow from
// before it. m_localSdp keeps the refused text, whose direction and version the next exchange
// rewrites.
void NativeMediaSession::offerRefused()
{
    if (!m_offerPending)
        return;
    m_offerPending = false;
    applyFlow();
}

// For example, a far end that says sendonly or inactive takes nothing from us and so holds the
// call, while recvonly does not.
bool NativeMediaSession::isHeld() const
{
    // (a far end that answers recvonly only sends nothing itself; one that takes nothing holds)
    return m_holding || (m_offerPending && m_offeredDirection != MediaDirection::sendrecv)
        || !SdpText::receives(m_remoteDirection);
}

bool NativeMediaSession::isSending() const
{
    return !m_muted && !isHeld() && SdpText::sends(m_localDirection) && SdpText::receives(m_remoteDirection);
}

bool NativeMediaSession::isReceiving() const
{
    return m_remoteAudioEnabled && SdpText::receives(m_localDirection) && SdpText::sends(m_remoteDirection);
}

void NativeMediaSession::applyFlow()
{
    if (!m_media)
        return;
    CallMedia::Flow flow;
    // Mute is left out here, so digits can go out while the microphone is muted.
    flow.sendEvents = SdpText::sends(m_localDirection) && SdpText::receives(m_remoteDirection);
    // Muted, nothing goes out; held, silence goes out where packets went before.
    flow.sendAudio = flow.sendEvents && (isHeld() || !m_muted);
    // With sendrecv on both sides, muting turns off both sendAudio and microphone. On hold, with
    // us sendonly and the far end recvonly, sendAudio stays true and microphone is false, so
    // packets of silence go out, muted or not.
    flow.microphone = isSending();
    flow.audible = isReceiving();
    m_thread->post([media = m_media, flow] {
        if (media->call)
            media->call->setFlow(flow);
    });
}

// Works before the media exists too: the posted task then finds no call, and the applyFlow at the
// end of the negotiation brings the flag along.
void NativeMediaSession::setMuted(bool muted)
{
    m_muted = muted;
    applyFlow();
}

void NativeMediaSession::setRemoteAudioEnabled(bool enabled)
{
    m_remoteAudioEnabled = enabled;
    applyFlow();
}

// True means the tones were queued on the media thread, not that they were sent. Tones are checked
// before any is queued, so "12x" sends nothing at all; lower-case a to d are accepted.
bool NativeMediaSession::sendDtmf(const QString &tones, int durationMs, int gapMs)
{
    if (m_closed || !isDtmfNegotiated() || tones.isEmpty() || !m_media)
        return false;
    for (const QChar tone : tones) {
        if (tone.isNull() || !std::strchr(kTones, tone.toUpper().toLatin1()))
            return false;
    }
    const std::string queued = tones.toUpper().toStdString();
    // Out-of-range times are pulled to the nearest limit and not refused: a duration of 10 ms
    // becomes 40, a gap of 0 becomes 30.
    const int duration = std::clamp(durationMs, 40, 6000);
    const int gap = std::clamp(gapMs, 30, 6000);
    m_thread->post([media = m_media, queued, duration, gap] {
        if (media->call)
            media->call->queueTones(queued, duration, gap);
    });
    return true;
}

quint64 NativeMediaSession::decodedBuffers() const
{
    // The session shares ownership of the counters with the media, so they can still be read after
    // close().
    return m_counters->decoded.load();
}

quint64 NativeMediaSession::soundFrames() const
{
    return m_heard->soundFrames.load();
}

int NativeMediaSession::liveSessions()
{
    return CallMedia::live();
}

} // namespace qv
