/*
 * Negotiates one call's SDP and steers its audio around a webrtcbin element. The first offer or
 * answer builds the pipeline and passes through webrtcbin; once m_established is set, later ones
 * only rewrite the stored SDP text. Each webrtcbin action carries a promise whose reply is posted
 * to the Qt thread, where a coroutine waits for it. The session may be closed or deleted during
 * such a wait, so the negotiation steps test a QPointer to it before they read members again.
 * Mute, hold and the two directions meet in applyFlow, which has to run after a change to one of
 * them.
 */
#include "media/gst_media_session.h"

#include "app/app_logs.h"
#include "media/gst_media_shared.h"
#include "media/gst_offer_check.h"
#include "media/media_device_selection.h"
#include "media/sdp_text.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

#define GST_USE_UNSTABLE_API
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <stdexcept>

namespace qv {

using namespace gst_media;

namespace {

// Limits one webrtcbin action, not the whole negotiation: setting the local description starts a
// new 5 seconds after creating it.
constexpr auto kPromiseTimeout = std::chrono::milliseconds(5000);
// The first host candidate starts this pause, so that others found just after it still get into
// the SDP.
constexpr auto kHostCandidatesPause = std::chrono::milliseconds(20);
// The Opus packets we ask the peer to send: each packet costs the same on every element and
// thread on its way, so 40 ms packets take about a fifth off a call's CPU against 20 ms ones,
// for 20 ms more delay. A peer that asks for shorter packets is sent what it asks for.
constexpr int kPreferredOpusPacketMs = 40;
// The position of a character is its telephone-event number: '0' to '9' are 0 to 9, '*' is 10, '#'
// is 11 and 'A' to 'D' are 12 to 15. Sending and receiving both index this string, so its order
// must not change.
const char kTones[] = "0123456789*#ABCD";

// Belongs to the promise, whose destroy callback deletes it. The waiter lives in a coroutine frame
// that may be gone before the promise is, hence the QPointer.
struct PromiseContext
{
    QPointer<GstSignalWaiter> waiter;
};

// Runs on whichever thread changes the promise, so it only copies the reply and posts it. An
// interrupted or expired promise comes here too and posts a null reply.
void onPromiseChanged(GstPromise *promise, gpointer data)
{
    auto *context = static_cast<PromiseContext *>(data);
    GstStructure *reply = nullptr;
    // The promise has already changed by now, so this wait returns at once and merely tells which
    // way it went. The reply stays the promise's property, and a copy is needed to outlive it.
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
        if (const GstStructure *r = gst_promise_get_reply(promise))
            reply = gst_structure_copy(r);
    }
    // Only copied on this thread; it is tested and followed on the Qt thread, where the waiter is
    // destroyed, so the two cannot overlap.
    QPointer<GstSignalWaiter> waiter = context->waiter;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [waiter, reply] {
            // finish() hands the copy to the waiter. With the waiter gone after a timeout, nobody
            // else would free it.
            if (waiter)
                waiter->finish(reply);
            else if (reply)
                gst_structure_free(reply);
        },
        Qt::QueuedConnection);
}

// Empty means success, and so does a null reply, as some actions answer without a structure. An
// error field without a readable error still gives a text, so that it is not taken for success.
QString replyError(const GstStructure *reply)
{
    if (!reply || !gst_structure_has_field(reply, "error"))
        return {};
    GError *error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error)
        g_error_free(error);
    return text;
}

QString sdpToText(const GstWebRTCSessionDescription *description)
{
    if (!description || !description->sdp)
        return {};
    gchar *text = gst_sdp_message_as_text(description->sdp);
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// The description takes over the parsed message, so the caller frees just the description. Text
// that does not parse throws and never yields null.
GstWebRTCSessionDescription *textToDescription(const QString &text, GstWebRTCSDPType type)
{
    GstSDPMessage *message = nullptr;
    if (gst_sdp_message_new_from_text(text.toUtf8().constData(), &message) != GST_SDP_OK || !message)
        throw std::runtime_error("unreadable SDP");
    return gst_webrtc_session_description_new(type, message);
}

} // namespace

void gst_media::finishAfterPause(const QPointer<GstSignalWaiter> &waiter)
{
    // The waiter is also the timer's context, so a wait that ends earlier and destroys it cancels
    // the shot. The finished test covers gathering that completed during the pause.
    QTimer::singleShot(kHostCandidatesPause, waiter, [waiter] {
        if (waiter && !waiter->finished)
            waiter->finish(nullptr);
    });
}

GstMediaSession::GstMediaSession(const MediaOptions &options, const GstMediaEngine::Config &config)
    : m_options(options)
    , m_devices(options.inputDeviceId, options.outputDeviceId)
    , m_config(config)
    , m_shared(std::make_shared<Shared>())
{
    // Has to come before any other GStreamer call in the process.
    GstMediaEngine::ensureGstInitialized();
    m_shared->session = this;
    m_shared->testAudio = config.testAudio;
    m_shared->outputDevice = m_devices.output();
    // The options may leave a device empty; from here on they hold the device that m_devices
    // resolved.
    m_options.inputDeviceId = m_devices.input();
    m_options.outputDeviceId = m_devices.output();
    if (m_devices.follows())
        connect(&appMediaDevices, &MediaDeviceSelection::selectionChanged, this,
            &GstMediaSession::followDeviceChoice);
}

void GstMediaSession::followDeviceChoice()
{
    // update() tells whether the choice changed anything for this call; if not, the streams are
    // left where they are.
    if (m_closed || !m_devices.update())
        return;
    m_options.inputDeviceId = m_devices.input();
    m_options.outputDeviceId = m_devices.output();
    log.i(this, m_devices.describe());
    moveDevices(m_devices.input(), m_devices.output());
}

GstMediaSession::~GstMediaSession()
{
    close();
}

// Can run twice, once by call and again from the destructor. It wakes no coroutine: one that is
// waiting goes on after its reply or timeout and then finds m_closed set.
void GstMediaSession::close()
{
    m_closed = true;
    m_pendingTones.clear();
    // Cleared before the teardown, so that GStreamer callbacks still under way no longer find the
    // session or a waiter through the shared state.
    m_shared->session = nullptr;
    m_shared->gatheringWaiter = nullptr;
    tearDownPipeline();
}

namespace {

// Issues one webrtcbin action with a promise and waits for its reply on the Qt thread.
QCoro::Task<GstStructure *> runPromise(std::function<void(GstPromise *)> start, const char *what)
{
    // Lives in the coroutine frame, so it lasts across the wait and is destroyed however the
    // coroutine ends.
    GstSignalWaiter waiter;
    auto *context = new PromiseContext { QPointer<GstSignalWaiter>(&waiter) };
    GstPromise *promise = gst_promise_new_with_change_func(
        onPromiseChanged, context, [](gpointer data) { delete static_cast<PromiseContext *>(data); });
    // Even if webrtcbin answers inside this call, the reply is queued to the event loop and cannot
    // arrive before the wait below is set up.
    start(promise);
    if (!waiter.finished)
        co_await qCoro(&waiter, &GstSignalWaiter::done, kPromiseTimeout);
    // Interrupting runs onPromiseChanged once more, but its queued call finds the waiter already
    // destroyed by the throw below.
    if (!waiter.finished)
        gst_promise_interrupt(promise);
    gst_promise_unref(promise);
    if (!waiter.finished)
        throw std::runtime_error(std::string(what) + ": no answer from webrtcbin");
    // Takes the reply out of the waiter, so that its ownership passes to this coroutine and then
    // to the caller, who must free it. It may be null.
    GstStructure *reply = waiter.reply;
    waiter.reply = nullptr;
    const QString error = replyError(reply);
    if (!error.isEmpty()) {
        if (reply)
            gst_structure_free(reply);
        throw std::runtime_error(std::string(what) + ": " + error.toStdString());
    }
    co_return reply;
}

} // namespace

// Running out of time is no error: the caller goes on with the candidates found so far. With
// untilComplete the early end after the first host candidates is ruled out.
QCoro::Task<> GstMediaSession::waitForGathering(bool untilComplete)
{
    // No await lies between this reading and the registration of the waiter, so a completion
    // posted to the Qt thread meanwhile is handled only once the waiter is in place.
    GstWebRTCICEGatheringState state;
    g_object_get(m_webrtc, "ice-gathering-state", &state, nullptr);
    if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        co_return;
    GstSignalWaiter waiter;
    m_gatheringMayEndEarly = m_hostCandidatesOnly && !untilComplete;
    m_shared->gatheringWaiter = &waiter;
    // Candidates that came before this wait will not be announced again, so the pause has to be
    // started here.
    if (m_gatheringMayEndEarly && m_localCandidates > 0)
        finishAfterPause(&waiter);
    QPointer<GstMediaSession> self(this);
    co_await qCoro(&waiter, &GstSignalWaiter::done, std::chrono::milliseconds(m_config.gatheringTimeoutMs));
    if (!self)
        co_return;
    // The waiter is about to go out of scope, and the shared state must not keep its address.
    m_shared->gatheringWaiter = nullptr;
    m_gatheringMayEndEarly = false;
    if (!waiter.finished)
        log.w(this, QStringLiteral("ICE gathering did not complete in time; the SDP goes out as it is"));
}

// Creates a description, edits its text, sets it on webrtcbin, waits for candidates and reads the
// result back. The order matters: gathering starts with the local description, and the candidates
// show up only in the one read back. remoteEvents counts for an answer only; without it the answer
// gets no telephone-event added.
QCoro::Task<QString> GstMediaSession::negotiateLocal(
    bool offer, std::optional<TelephoneEventFormat> remoteEvents)
{
    QPointer<GstMediaSession> self(this);
    const char *action = offer ? "create-offer" : "create-answer";
    GstElement *webrtc = m_webrtc;
    // Actions are named locals: g++ 12 destroys temporaries of a co_await expression twice.
    std::function<void(GstPromise *)> create
        = [webrtc, action](GstPromise *promise) { g_signal_emit_by_name(webrtc, action, nullptr, promise); };
    GstStructure *reply = co_await runPromise(create, action);
    // self must be tested first, because m_closed is itself a member of the session that may be
    // gone.
    if (!self || m_closed) {
        gst_structure_free(reply);
        throw std::runtime_error("media session closed");
    }
    GstWebRTCSessionDescription *description = nullptr;
    if (reply)
        gst_structure_get(
            reply, offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    if (reply)
        gst_structure_free(reply);
    if (!description)
        throw std::runtime_error(std::string(action) + ": no description");
    SdpText sdp(sdpToText(description));
    gst_webrtc_session_description_free(description);

    // webrtcbin builds its payload map from the local description: the events must be in it.
    if (offer) {
        for (const TelephoneEventFormat &events : SdpText::offeredTelephoneEvents(m_codec.clockRate()))
            sdp.addTelephoneEvent(events.payload, events.clockRate);
    } else if (remoteEvents) {
        sdp.addTelephoneEvent(remoteEvents->payload, remoteEvents->clockRate);
    }

    GstWebRTCSessionDescription *local
        = textToDescription(sdp.toString(), offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER);
    std::function<void(GstPromise *)> setLocal = [webrtc, local](GstPromise *promise) {
        g_signal_emit_by_name(webrtc, "set-local-description", local, promise);
    };
    reply = co_await runPromise(setLocal, "set-local-description");
    gst_webrtc_session_description_free(local);
    if (reply)
        gst_structure_free(reply);
    if (!self || m_closed)
        throw std::runtime_error("media session closed");

    co_await waitForGathering();
    if (!self || m_closed)
        throw std::runtime_error("media session closed");
    // Read back from webrtcbin, since the text set above was made before gathering and has no
    // candidates.
    QString text = currentLocalSdp();
    if (!text.contains(QLatin1String("a=candidate:"))) {
        // The early end came before the description took the candidates: wait for all.
        co_await waitForGathering(true);
        if (!self || m_closed)
            throw std::runtime_error("media session closed");
        text = currentLocalSdp();
    }
    if (text.isEmpty())
        throw std::runtime_error("no local description");
    SdpText complete(text);
    complete.useDefaultCandidate();
    co_return complete.toString();
}

// Gives an empty string while webrtcbin has no local description. The property returns a copy,
// which is freed here.
QString GstMediaSession::currentLocalSdp() const
{
    GstWebRTCSessionDescription *gathered = nullptr;
    g_object_get(m_webrtc, "local-description", &gathered, nullptr);
    QString text = sdpToText(gathered);
    if (gathered)
        gst_webrtc_session_description_free(gathered);
    return text;
}

// sdp is a reference and is read only before the first wait; code added after the wait must not
// use it unless it takes a copy.
QCoro::Task<> GstMediaSession::applyRemote(const QString &sdp, bool isOffer)
{
    QPointer<GstMediaSession> self(this);
    GstWebRTCSessionDescription *remote
        = textToDescription(sdp, isOffer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER);
    GstElement *webrtc = m_webrtc;
    GstStructure *reply = nullptr;
    try {
        std::function<void(GstPromise *)> setRemote = [webrtc, remote](GstPromise *promise) {
            g_signal_emit_by_name(webrtc, "set-remote-description", remote, promise);
        };
        reply = co_await runPromise(setRemote, "set-remote-description");
    } catch (...) {
        // webrtcbin does not take over the description passed with the signal, so a failed action
        // has to free it just as a successful one does.
        gst_webrtc_session_description_free(remote);
        throw;
    }
    gst_webrtc_session_description_free(remote);
    if (reply)
        gst_structure_free(reply);
    if (!self || m_closed)
        throw std::runtime_error("media session closed");
}

// Both first exchanges call this after applyRemote, as the candidates in the remote description
// have to be known before their end is announced.
void GstMediaSession::endRemoteCandidates()
{
    // A SIP peer puts all its candidates into its SDP. Said so, the ICE agent ends its checks
    // when they conclude; otherwise it keeps waiting for more and wakes every 20 ms for the
    // whole call.
    if (m_webrtc)
        g_signal_emit_by_name(m_webrtc, "add-ice-candidate", 0u, "");
}

// Changes nothing in the session; callers store the result in m_localSdp. Each new SDP thus builds
// on the last one and its version keeps rising, even after a refused re-offer, which tells the
// peer that the description changed.
QString GstMediaSession::establishedSdp(MediaDirection direction, bool offer) const
{
    SdpText sdp(m_localSdp);
    sdp.setDirection(direction);
    // A re-offer keeps the DTLS association with "actpass" (browsers refuse any other role in
    // an offer); the answerer keeps its role, and so does our answer to a re-offer.
    if (offer)
        sdp.setSetupRole(QStringLiteral("actpass"));
    else if (!m_dtlsRole.isEmpty())
        sdp.setSetupRole(m_dtlsRole);
    sdp.bumpVersion();
    return sdp.toString();
}

// Before the call is established this negotiates through webrtcbin; afterwards it returns at once
// with a rewritten SDP and leaves the transport alone. Only a re-offer sets m_offerPending, so
// offerRefused does nothing about a first offer.
QCoro::Task<QString> GstMediaSession::createOffer(MediaDirection direction)
{
    if (m_closed)
        throw std::runtime_error("media session closed");
    if (m_established) {
        m_localSdp = establishedSdp(direction, true);
        m_offeredDirection = direction;
        m_offerPending = true;
        applyFlow(); // a hold silences the microphone now, not once the far end has answered
        co_return QString(m_localSdp); // a temporary: QCoro moves from a co_returned lvalue
    }
    // A pipeline without m_established means that the first exchange has begun and is not
    // finished; a second one on the same webrtcbin is not possible.
    if (m_pipeline)
        throw std::runtime_error("an offer is already pending");
    const AudioCodec codec = AudioCodec::standard(m_config.offerCodec);
    const TelephoneEventFormat events = SdpText::offeredTelephoneEvents(codec.clockRate()).first();
    // Provisional until the answer: isDtmfNegotiated also asks for m_established, so no tone goes
    // out with this payload type before the peer agreed to one.
    m_dtmfPayload = events.payload;
    buildPipeline(codec, events);
    QString sdp = co_await negotiateLocal(true, std::nullopt);
    // Direction and packet time go only into the text for the peer; webrtcbin keeps the
    // description it was given.
    SdpText text(sdp);
    text.setDirection(direction);
    if (m_codec.kind == AudioCodecKind::opus)
        text.setPacketTime(kPreferredOpusPacketMs);
    m_offeredDirection = direction;
    m_localSdp = text.toString();
    co_return QString(m_localSdp); // a temporary: QCoro moves from a co_returned lvalue
}

QCoro::Task<QString> GstMediaSession::createAnswer(QString remoteOffer)
{
    if (m_closed)
        throw std::runtime_error("media session closed");
    const SdpText offer(remoteOffer);
    // While we hold the call, the far end's offers (its own hold, a refresh) do not resume it.
    const MediaDirection answerDirection = SdpText::answerTo(
        offer.direction(), m_holding ? MediaDirection::sendonly : MediaDirection::sendrecv);
    if (m_established) {
        // A new ICE user fragment means new transport credentials, and this branch only edits text
        // without telling webrtcbin. Going on would promise a transport that is not there.
        if (offer.iceUfrag() != m_remoteUfrag)
            throw std::runtime_error("the peer restarted ICE, which this media does not follow");
        m_remoteDirection = offer.direction();
        m_localDirection = answerDirection;
        m_localSdp = establishedSdp(answerDirection, false);
        applyFlow();
        co_return QString(m_localSdp); // a temporary: QCoro moves from a co_returned lvalue
    }
    if (m_pipeline)
        throw std::runtime_error("a negotiation is already running");
    // Comes before anything is built, so a refused offer leaves no pipeline behind, and before the
    // chosen codec is dereferenced untested.
    if (const QString refusal = GstOfferCheck::refusal(remoteOffer); !refusal.isEmpty())
        throw std::runtime_error(refusal.toStdString());
    const auto codec = offer.answerCodec();
    const auto events = offer.telephoneEventFor(codec->clockRate());
    // With -1 isDtmfNegotiated stays false and sendDtmf refuses. The pipeline still gets a format,
    // the first of our own, because its DTMF branch is built either way.
    m_dtmfPayload = events ? events->payload : -1;
    // Set before the pipeline is built. An offerer learns this value only from the answer, when
    // the encoder already runs, and therefore goes through setOpusFrame.
    m_opusFrameMs = offer.opusSendFrameMs();
    buildPipeline(*codec, events.value_or(SdpText::offeredTelephoneEvents(codec->clockRate()).first()));
    QPointer<GstMediaSession> self(this);
    co_await applyRemote(GstOfferCheck::forWebrtc(remoteOffer), true);
    QString sdp = co_await negotiateLocal(false, events);
    if (!self)
        throw std::runtime_error("media session closed");
    endRemoteCandidates();
    SdpText answer(GstOfferCheck::fitAnswer(sdp, remoteOffer));
    if (m_codec.kind == AudioCodecKind::opus)
        answer.setPacketTime(kPreferredOpusPacketMs);
    // The role that our answer took is kept, so that answers to later re-offers repeat it.
    m_dtlsRole = answer.setupRole();
    m_remoteUfrag = offer.iceUfrag();
    m_remoteDirection = offer.direction();
    m_localDirection = answer.direction();
    m_localSdp = answer.toString();
    m_established = true;
    applyFlow();
    co_return QString(m_localSdp); // a temporary: QCoro moves from a co_returned lvalue
}

QCoro::Task<> GstMediaSession::setRemoteAnswer(QString remoteAnswer)
{
    if (m_closed)
        throw std::runtime_error("media session closed");
    const SdpText answer(remoteAnswer);
    if (m_established) {
        m_localDirection = m_offeredDirection;
        m_remoteDirection = answer.direction();
        // Set by what we offered, not by what came back: an accepted sendonly offer holds the
        // call, an accepted sendrecv one resumes it.
        m_holding = m_offeredDirection != MediaDirection::sendrecv;
        m_offerPending = false;
        applyFlow();
        co_return;
    }
    if (!m_pipeline)
        throw std::runtime_error("no offer to answer");
    if (const QString refusal = GstOfferCheck::refusal(remoteAnswer); !refusal.isEmpty())
        throw std::runtime_error(refusal.toStdString());
    QPointer<GstMediaSession> self(this);
    // Takes everything after the first colon, so a line with "mid:audio0" gives "audio0". It lets
    // the answer be matched to the media section we offered.
    const QString ourMid
        = SdpText(m_localSdp).attributeLine(QStringLiteral("mid")).section(QLatin1Char(':'), 1);
    co_await applyRemote(GstOfferCheck::forWebrtc(remoteAnswer, ourMid), false);
    if (!self)
        co_return;
    endRemoteCandidates();
    setOpusFrame(answer.opusSendFrameMs());
    const QString theirRole = answer.setupRole();
    // The two roles must be opposite: a passive peer waits, so we are active, and an active peer
    // makes us passive.
    m_dtlsRole = theirRole == QLatin1String("passive") ? QStringLiteral("active") : QStringLiteral("passive");
    m_remoteUfrag = answer.iceUfrag();
    // The events go as the answer names them: at the codec's rate or, for most phones, at 8 kHz.
    const auto events = answer.answeredTelephoneEvent(m_codec.clockRate());
    m_dtmfPayload = events ? events->payload : -1;
    // The DTMF source was built with the first format we offered, and the peer may have picked
    // another payload type or clock.
    if (events)
        useTelephoneEvents(*events);
    m_localDirection = m_offeredDirection;
    m_remoteDirection = answer.direction();
    m_established = true;
    applyFlow();
}

// The directions and m_holding were not touched by the re-offer, so dropping the pending flag
// alone brings back the earlier flow: after a refused hold the microphone is heard again.
void GstMediaSession::offerRefused()
{
    if (!m_offerPending)
        return;
    m_offerPending = false;
    applyFlow();
}

// A hold of ours counts from the moment it is offered, while a resume counts only once answered,
// since m_holding stays set until then. The microphone is thus silenced early and opened late.
bool GstMediaSession::isHeld() const
{
    // (a far end that answers recvonly only sends nothing itself; one that takes nothing holds)
    return m_holding || (m_offerPending && m_offeredDirection != MediaDirection::sendrecv)
        || !SdpText::receives(m_remoteDirection);
}

// Tells whether real microphone sound goes out. Packets may flow while this is false, as they do
// with silence on a held call.
bool GstMediaSession::isSending() const
{
    return !m_muted && !isHeld() && SdpText::sends(m_localDirection) && SdpText::receives(m_remoteDirection);
}

bool GstMediaSession::isReceiving() const
{
    return m_remoteAudioEnabled && SdpText::receives(m_localDirection) && SdpText::sends(m_remoteDirection);
}

// Works out the whole state anew, so it can be called at any time; elements not built yet are
// skipped. For example, with our hold just offered and both directions still sendrecv, the valve
// stays open and the volume is muted, so silence goes out, muted or not. If the peer holds with
// sendonly, it takes nothing and the valve closes.
void GstMediaSession::applyFlow()
{
    // Muted, nothing goes out; held, silence goes out where packets went before.
    const bool packets
        = SdpText::sends(m_localDirection) && SdpText::receives(m_remoteDirection) && (isHeld() || !m_muted);
    if (m_sendValve)
        g_object_set(m_sendValve, "drop", packets ? FALSE : TRUE, nullptr);
    if (m_sendSilence)
        g_object_set(m_sendSilence, "mute", isSending() ? FALSE : TRUE, nullptr);
    // The playing side is built later, when a stream appears, so playDrop records the wanted state
    // even while there is no valve. The lock keeps the flag and the valve consistent between
    // threads.
    std::lock_guard lock(m_shared->playMutex);
    m_shared->playDrop = !isReceiving();
    if (m_shared->playValve)
        g_object_set(m_shared->playValve, "drop", m_shared->playDrop ? TRUE : FALSE, nullptr);
}

void GstMediaSession::setMuted(bool muted)
{
    m_muted = muted;
    applyFlow();
}

void GstMediaSession::setRemoteAudioEnabled(bool enabled)
{
    m_remoteAudioEnabled = enabled;
    applyFlow();
}

quint64 GstMediaSession::decodedBuffers() const
{
    return m_shared->decoded.load();
}

bool GstMediaSession::sendDtmf(const QString &tones, int durationMs, int gapMs)
{
    if (m_closed || !isDtmfNegotiated() || !m_dtmfSource || tones.isEmpty())
        return false;
    for (const QChar tone : tones) {
        if (!std::strchr(kTones, tone.toUpper().toLatin1()) || tone.isNull())
            return false;
    }
    // Tones are added behind those still waiting. If one is playing, its timers pick these up, and
    // starting another chain would overlap them.
    m_pendingTones += tones.toUpper();
    // Both times are shared by the whole queue, so a new call also changes them for tones still
    // waiting. A requested 10 ms becomes 40 ms.
    m_toneDurationMs = std::clamp(durationMs, 40, 6000);
    m_toneGapMs = std::clamp(gapMs, 30, 6000);
    if (!m_toneActive)
        sendNextTone();
    return true;
}

// Plays one tone and calls itself again after the gap until the queue is empty. With 100 ms tones
// and 70 ms gaps, "12" starts '1' at 0 ms, stops it at 100 ms and starts '2' at 170 ms.
// m_toneActive stays set through the last gap, so a tone added then keeps its distance.
void GstMediaSession::sendNextTone()
{
    if (m_closed || m_pendingTones.isEmpty() || !m_dtmfSource) {
        m_toneActive = false;
        return;
    }
    m_toneActive = true;
    const char tone = m_pendingTones.at(0).toLatin1();
    m_pendingTones.remove(0, 1);
    const int number = int(std::strchr(kTones, tone) - kTones);
    auto sendEvent = [this](int digit, bool start) {
        GstStructure *s = gst_structure_new("dtmf-event", "type", G_TYPE_INT, 1, "number", G_TYPE_INT, digit,
            "volume", G_TYPE_INT, 25, "start", G_TYPE_BOOLEAN, start ? TRUE : FALSE, nullptr);
        GstPad *pad = gst_element_get_static_pad(m_dtmfSource, "src");
        // The event takes over the structure and the pad takes over the event, so only the pad
        // reference is released here.
        gst_pad_send_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, s));
        gst_object_unref(pad);
    };
    sendEvent(number, true);
    // The session is the context of both timers, so deleting it cancels them; closing does not,
    // hence the test inside.
    QTimer::singleShot(m_toneDurationMs, this, [this, sendEvent, number] {
        if (m_closed || !m_dtmfSource)
            return;
        sendEvent(number, false);
        QTimer::singleShot(m_toneGapMs, this, [this] { sendNextTone(); });
    });
}

// Numbers past the 16 tones, which telephone-events can also carry, are dropped. Event 11, for
// instance, is reported as '#'.
void GstMediaSession::onDtmfEvent(int number)
{
    if (m_closed || number < 0 || number >= int(std::strlen(kTones)))
        return;
    Q_EMIT dtmfReceived(QChar::fromLatin1(kTones[number]));
}

} // namespace qv
