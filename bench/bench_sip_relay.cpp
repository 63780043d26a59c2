// Call set-up through the telephony plant's media relay: our agent (WebRTC over the secure
// WebSocket) calls baresip (plain RTP over UDP, answering at once) through kamailio and
// rtpengine on loopback, as a call to a desk phone or a carrier goes through the service's
// proxy. INVITE sent to confirmed, and to the first decoded audio (the phone's tone through
// the relay), in milliseconds.

#include "media/gst_media_engine.h"
#include "media/gst_media_session.h"
#include "sip/sip_user_agent_impl.h"
#include "support/kamailio_server.h"
#include "support/sip_baresip_peer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

// Serves the Qt event loop in slices of about 5 ms between checks, so sockets and timers go on
// working while the caller waits. The condition is tested before the deadline, so one that already
// holds returns true even with ms at 0. Times read after a wait can be late by up to about one
// slice.
bool waitUntil(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void BM_SipCallSetupThroughRelay(benchmark::State &state)
{
    // Locals are destroyed in reverse order, on the early returns too: the agent goes before the
    // media engine it was built on, and the plant goes after both ends of the call.
    qv::test::KamailioServer plant(qv::test::KamailioServer::Options { .relay = true });
    if (!plant.start()) {
        state.SkipWithError(("the telephony plant did not start: " + plant.error().toStdString()).c_str());
        return;
    }
    qv::test::SipBaresipPeer phone(qv::test::SipBaresipPeer::Options { .user = QStringLiteral("benchphone"),
        .registrarPort = plant.sipPort(),
        .password = qv::test::KamailioServer::passwordFor(QStringLiteral("benchphone")),
        .codecs = QStringLiteral("opus/48000/2"),
        .autoAnswer = true });
    if (!phone.start()) {
        state.SkipWithError(("baresip did not start: " + phone.error().toStdString()).c_str());
        return;
    }
    qv::GstMediaEngine::Config config;
    config.loopbackOnly = true;
    config.testAudio = true;
    config.gatheringTimeoutMs = 1000;
    qv::GstMediaEngine media(config);
    qv::SipUserAgentImpl agent(media);
    qv::SipUserAgentSettings settings;
    settings.webSocketUrl = plant.wssUrl();
    settings.sipUri = QStringLiteral("sip:benchagent@127.0.0.1:%1").arg(plant.wssPort());
    settings.authorizationUser = QStringLiteral("benchagent");
    settings.password = qv::test::KamailioServer::passwordFor(QStringLiteral("benchagent"));
    settings.caCertificates = { plant.certificate() };
    agent.start(settings);
    // Registration is finished before the loop, so connecting and signing in stay out of the call
    // figures.
    if (!waitUntil([&] { return agent.isRegistered(); }, 10000)) {
        state.SkipWithError("the agent did not register");
        return;
    }
    double confirmedTotal = 0;
    double audioTotal = 0;
    int calls = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // The QPointer turns null if the call object is deleted during the wait, which is why the
        // condition tests it before asking for the state.
        QPointer<qv::SipCall> call = agent.call(QStringLiteral("benchphone"), {});
        if (!waitUntil(
                [&] { return call && call->sessionState() == qv::SipSessionState::confirmed; }, 10000)) {
            state.SkipWithError("call not confirmed");
            return;
        }
        const double confirmed = double(clock.nsecsElapsed()) / 1e6;
        // The count of decoded buffers exists only on the GStreamer session, and the cast gives
        // null for another kind, which ends the run as an error. The clock is not restarted, so
        // the audio time includes the time to confirmed.
        auto *gst = qobject_cast<qv::GstMediaSession *>(call->media());
        if (!gst || !waitUntil([&] { return gst->decodedBuffers() > 0; }, 10000)) {
            state.SkipWithError("no decoded audio through the relay");
            return;
        }
        const double audio = double(clock.nsecsElapsed()) / 1e6;
        // The library wants seconds and audio is in milliseconds: 250 ms is passed as 0.25.
        state.SetIterationTime(audio / 1000);
        confirmedTotal += confirmed;
        audioTotal += audio;
        ++calls;
        // The phone's count grows over the whole run, so it is read before hanging up; only a
        // close that comes after this one ends the wait.
        const int closed = phone.eventCount(QStringLiteral("CALL_CLOSED"));
        call->terminate();
        waitUntil([&] { return phone.eventCount(QStringLiteral("CALL_CLOSED")) > closed; }, 5000);
        // Lets the old pipeline go before the next call starts, so that calls do not overlap. This
        // and the wait above are not timed, and running out of time here does not fail the run.
        waitUntil([&] { return qv::GstMediaSession::livePipelines() == 0; }, 5000);
    }
    state.counters["to_confirmed_ms"] = confirmedTotal / qMax(1, calls);
    state.counters["to_first_audio_ms"] = audioTotal / qMax(1, calls);
}
// Manual time takes only what SetIterationTime was given, leaving out the hang-up. The fixed count
// holds the run to ten real calls.
BENCHMARK(BM_SipCallSetupThroughRelay)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
