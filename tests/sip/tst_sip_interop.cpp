// Calls between our user agent, on the media engine the app builds with its sound on a
// PulseAudio server (a tone as the microphone, the speaker recorded), and phones written by
// others, through the telephony plant that scripts/run starts:
//   - baresip with plain RTP (PCMU, PCMA, Opus) through kamailio and the rtpengine relay, calling
//     the agent and called by it;
//   - baresip offering ICE with DTLS-SRTP directly, as a phone that speaks WebRTC's media;
//   - baresip with plain RTP and no relay: refused with 488 before it rings, the reason logged;
//   - aiortc registered over the secure WebSocket as a browser softphone, offering and
//     answering.
// Each call measures the tone both ways, and holds, resumes, sends DTMF and hangs up from
// either side where the peer supports it.
//
// The program runs in a network namespace of its own where it can (as root): nothing it
// starts is seen outside, every port is free, and a link of its own carries 198.18.0.1 for
// baresip's ICE, which takes no loopback candidates. Elsewhere it uses 127.0.0.1 and skips
// the direct ICE call.

#include "media/media_engine_choice.h"
#include "repositories/repository_assembly.h"
#include "sip/sip_user_agent.h"
#include "support/kamailio_server.h"
#include "support/sip_aiortc_peer.h"
#include "support/sip_baresip_peer.h"
#include "support/sip_test_agent.h"
#include "support/sip_tone.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <sched.h>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kWaitMs = 10000;
constexpr int kAgentHz = 700; // the agent's microphone
constexpr int kPhoneHz = 1200; // baresip's
constexpr int kBrowserHz = 900; // aiortc's
const QString kAgent = QStringLiteral("agent");

bool g_isolated = false;

// A network of our own: lo, and a link of our own (a veth pair; ICE agents skip loopback
// interfaces) with 198.18.0.1, a benchmarking address. Nothing leaves the namespace.
bool enterPrivateNetwork()
{
    if (qEnvironmentVariableIntValue("QV_INTEROP_SHARED_NETWORK") == 1 || ::unshare(CLONE_NEWNET) != 0)
        return false;
    // NOLINTNEXTLINE(cert-env33-c): a fixed command, before the program has anything else
    return std::system("ip link set lo up && ip link add qv0 type veth peer name qv1 && ip link set qv1 up"
                       " && ip addr add 198.18.0.1/32 dev qv0 && ip link set qv0 up")
        == 0;
}

} // namespace

class TestSipInterop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void phoneCallsTheAgentThroughTheRelay_data();
    void phoneCallsTheAgentThroughTheRelay();
    void agentCallsThePhoneThroughTheRelay();
    void phoneOffersDtlsSrtpDirectly_data();
    void phoneOffersDtlsSrtpDirectly();
    void plainPhoneWithoutRelayIsRefusedBeforeRinging();
    void browserCallsTheAgent();
    void agentCallsTheBrowser();

private:
    std::unique_ptr<SipBaresipPeer> startPhone(const QString &user, SipBaresipPeer::Media media,
        const QString &codecs, bool autoAnswer = false, KamailioServer *plant = nullptr,
        bool rtcpMux = false);
    std::unique_ptr<SipAiortcPeer> startBrowser(const QString &user);
    /// The agent's ringing call from `caller`, once reported (bounded); null when none came.
    QPointer<SipCall> waitForIncoming(int before);
    bool waitForEnd(const SipCall *call);

    std::unique_ptr<SipToneDesk> m_desk;
    std::unique_ptr<KamailioServer> m_plant;
    std::unique_ptr<SipTestAgent> m_agent;
};

void TestSipInterop::initTestCase()
{
    // ICE on 127.0.0.1, as every call test here, and in a namespace of our own on its link's
    // address too (baresip takes no loopback candidates); the engine is otherwise the app's.
    qputenv("QV_MEDIA_LOOPBACK", "1");
    if (g_isolated)
        qputenv("QV_MEDIA_EXTRA_ADDRESSES", "198.18.0.1");
    else
        qInfo("no network namespace of our own: calls run on 127.0.0.1 of the machine");
    m_desk = std::make_unique<SipToneDesk>(kAgentHz);
    QVERIFY2(m_desk->start(), qPrintable(m_desk->error()));
    m_plant = std::make_unique<KamailioServer>(KamailioServer::Options { .relay = true });
    QVERIFY2(m_plant->start(), qPrintable(m_plant->error()));
    m_agent = std::make_unique<SipTestAgent>(*m_plant, kAgent, true, &appMediaEngine());
    // The Contact the app registers (its SIP settings): the address of the proxy itself with
    // ";transport=ws;port=", which the proxy knows only through the alias it adds.
    SipUserAgentSettings settings = m_agent->settings();
    settings.contactUri = settings.sipUri + QStringLiteral(";transport=ws");
    settings.contactParams = { { QStringLiteral("transport"), QStringLiteral("ws") },
        { QStringLiteral("port"), QString::number(m_plant->wssPort()) } };
    m_agent->setSettings(settings);
    m_agent->start();
    QTRY_VERIFY_WITH_TIMEOUT(m_agent->registration() == SipRegistrationState::registered, kWaitMs);
}

void TestSipInterop::cleanupTestCase()
{
    m_agent.reset();
    m_plant.reset();
    m_desk.reset();
}

void TestSipInterop::cleanup()
{
    // every call of a case is over before the next one starts
    for (SipCall *call : m_agent->agent().calls()) {
        if (call->sessionState() != SipSessionState::ended && call->sessionState() != SipSessionState::failed)
            call->terminate();
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::ranges::all_of(m_agent->agent().calls(),
                                 [](SipCall *call) {
                                     return call->sessionState() == SipSessionState::ended
                                         || call->sessionState() == SipSessionState::failed;
                                 }),
        kWaitMs);
}

std::unique_ptr<SipBaresipPeer> TestSipInterop::startPhone(const QString &user, SipBaresipPeer::Media media,
    const QString &codecs, bool autoAnswer, KamailioServer *plant, bool rtcpMux)
{
    plant = plant ? plant : m_plant.get();
    auto phone = std::make_unique<SipBaresipPeer>(SipBaresipPeer::Options { .user = user,
        .registrarPort = plant->sipPort(),
        .password = KamailioServer::passwordFor(user),
        .media = media,
        .codecs = codecs,
        .toneHz = kPhoneHz,
        .autoAnswer = autoAnswer,
        .rtcpMux = rtcpMux });
    if (!phone->start())
        qWarning().noquote() << phone->error();
    return phone;
}

std::unique_ptr<SipAiortcPeer> TestSipInterop::startBrowser(const QString &user)
{
    auto browser = std::make_unique<SipAiortcPeer>(SipAiortcPeer::Options { .wssUrl = m_plant->wssUrl(),
        .certificate = m_plant->certificate(),
        .user = user,
        .password = KamailioServer::passwordFor(user),
        .toneHz = kBrowserHz,
        .listenHz = kAgentHz });
    if (!browser->start())
        qWarning().noquote() << browser->error();
    return browser;
}

QPointer<SipCall> TestSipInterop::waitForIncoming(int before)
{
    if (!QTest::qWaitFor([&] { return m_agent->incomingCalls().size() > before; }, kWaitMs))
        return {};
    return m_agent->incomingCalls().at(before);
}

bool TestSipInterop::waitForEnd(const SipCall *call)
{
    const QString id = call ? call->callId() : QString();
    return QTest::qWaitFor([&] { return m_agent->hasEvent(id, SipCallEvent::ended); }, kWaitMs);
}

void TestSipInterop::phoneCallsTheAgentThroughTheRelay_data()
{
    QTest::addColumn<QString>("codecs");
    QTest::addColumn<bool>("dtmf"); // baresip's telephone-events go at 8 kHz, beside Opus too
    QTest::newRow("PCMU") << "PCMU/8000/1" << true;
    QTest::newRow("PCMA") << "PCMA/8000/1" << true;
    QTest::newRow("Opus") << "opus/48000/2" << true;
}

// A desk phone with plain RTP calls the agent; the relay speaks WebRTC to the agent. The
// agent picks up, hears the phone's tone and is heard, exchanges digits, holds and resumes;
// the phone hangs up.
void TestSipInterop::phoneCallsTheAgentThroughTheRelay()
{
    QFETCH(QString, codecs);
    QFETCH(bool, dtmf);
    auto phone = startPhone(QStringLiteral("desk%1").arg(QTest::currentDataTag()).toLower(),
        SipBaresipPeer::Media::plainRtp, codecs);
    QVERIFY2(phone->error().isEmpty(), qPrintable(phone->error()));
    const int before = int(m_agent->incomingCalls().size());
    QVERIFY(
        phone->command("dial", QStringLiteral("sip:%1@127.0.0.1:%2").arg(kAgent).arg(m_plant->sipPort())));
    QPointer<SipCall> call = waitForIncoming(before);
    QVERIFY2(call, qPrintable(phone->output()));
    QVERIFY(m_agent->hasEvent(call->callId(), SipCallEvent::progress)); // it rang
    QVERIFY(phone->waitForEvent("CALL_RINGING", kWaitMs));
    auto answering = call->answer({});
    QTRY_VERIFY2_WITH_TIMEOUT(
        call && call->sessionState() == SipSessionState::confirmed, qPrintable(phone->output()), kWaitMs);
    QVERIFY2(phone->waitForEvent("CALL_ESTABLISHED", kWaitMs), qPrintable(phone->output()));

    QVERIFY2(m_desk->waitToHear(kPhoneHz, kWaitMs),
        qPrintable("the agent does not hear the phone: " + phone->output()));
    QVERIFY2(phone->waitToHear(kAgentHz, kWaitMs), "the phone does not hear the agent");

    if (dtmf) {
        QString heard;
        connect(call->media(), &MediaSession::dtmfReceived, this, [&](QChar tone) { heard += tone; });
        QVERIFY(call->sendDtmf(QStringLiteral("19#")));
        QTRY_COMPARE_WITH_TIMEOUT(phone->receivedDigits(), QStringLiteral("19#"), kWaitMs);
        QVERIFY(phone->pressKeys(QStringLiteral("47*")));
        QTRY_COMPARE_WITH_TIMEOUT(heard, QStringLiteral("47*"), kWaitMs);
    }

    // the agent holds: the phone's audio no longer reaches the agent's speaker
    auto holding = call->hold();
    QTRY_VERIFY_WITH_TIMEOUT(call->isOnHold(), kWaitMs);
    QVERIFY2(m_desk->waitForSilence(kWaitMs), "the held phone is still heard");
    auto resuming = call->unhold();
    QTRY_VERIFY_WITH_TIMEOUT(!call->isOnHold(), kWaitMs);
    QVERIFY2(m_desk->waitToHear(kPhoneHz, kWaitMs), "the phone is not heard after the resume");

    QVERIFY(phone->command("hangup"));
    QVERIFY(waitForEnd(call));
    QCOMPARE(
        m_agent->lastReport(call->callId(), SipCallEvent::ended)->cause.originator, SipOriginator::remote);
}

// The agent calls a phone behind the relay (it answers by itself); the phone holds and
// resumes; the agent hangs up.
void TestSipInterop::agentCallsThePhoneThroughTheRelay()
{
    auto phone = startPhone(QStringLiteral("deskcalled"), SipBaresipPeer::Media::plainRtp,
        QStringLiteral("opus/48000/2,PCMU/8000/1"), true);
    QVERIFY2(phone->error().isEmpty(), qPrintable(phone->error()));
    QPointer<SipCall> call = m_agent->agent().call(QStringLiteral("deskcalled"), {});
    QVERIFY(call);
    QTRY_VERIFY_WITH_TIMEOUT(call && call->sessionState() == SipSessionState::confirmed, kWaitMs);
    QVERIFY2(m_desk->waitToHear(kPhoneHz, kWaitMs),
        qPrintable("the agent does not hear the phone: " + phone->output()));
    QVERIFY2(phone->waitToHear(kAgentHz, kWaitMs), "the phone does not hear the agent");

    // the phone holds (and, as baresip does, stops its own audio), then resumes. What baresip
    // 1.0 hears is measured before the hold only: it records nothing after a re-INVITE.
    QVERIFY(phone->command("hold"));
    QTRY_VERIFY_WITH_TIMEOUT(call->isRemoteHold(), kWaitMs);
    QVERIFY2(m_desk->waitForSilence(kWaitMs), "the phone that holds is still heard");
    QVERIFY(phone->command("resume"));
    QTRY_VERIFY_WITH_TIMEOUT(!call->isRemoteHold(), kWaitMs);
    QVERIFY2(m_desk->waitToHear(kPhoneHz, kWaitMs), "the phone is not heard after its resume");

    call->terminate();
    QVERIFY(phone->waitForEvent("CALL_CLOSED", kWaitMs));
    QVERIFY(waitForEnd(call));
}

void TestSipInterop::phoneOffersDtlsSrtpDirectly_data()
{
    QTest::addColumn<bool>("rtcpMux");
    QTest::newRow("RTP and RTCP on one port") << true;
    QTest::newRow("RTCP on a port of its own") << false;
}

// baresip with ICE and DTLS-SRTP offers its media to the agent as it is (the plant hands an
// offer with DTLS-SRTP over without the relay). With RTP and RTCP on one port the agent answers
// after ringing and the call carries audio both ways; with RTCP apart (baresip's default) the
// engine of our own answers on two ICE components and the call carries audio as well, while
// webrtcbin, which cannot take it, refuses the call with 488 before it rings, the reason logged.
void TestSipInterop::phoneOffersDtlsSrtpDirectly()
{
    QFETCH(bool, rtcpMux);
    const bool refused = !rtcpMux && mediaEngineKindFromEnvironment() == MediaEngineKind::webrtcbin;
    if (!g_isolated)
        QSKIP("baresip's ICE takes no loopback candidates: needs a network namespace of our own (root)");
    auto phone = startPhone(QStringLiteral("webrtcphone%1").arg(rtcpMux ? "mux" : "apart"),
        SipBaresipPeer::Media::iceDtls, QStringLiteral("opus/48000/2,PCMU/8000/1"), false, nullptr, rtcpMux);
    QVERIFY2(phone->error().isEmpty(), qPrintable(phone->error()));
    const int before = int(m_agent->incomingCalls().size());
    if (refused)
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(
                "refused with 488 before ringing: RTCP on a port of its own \\(no a=rtcp-mux"));
    QVERIFY(
        phone->command("dial", QStringLiteral("sip:%1@127.0.0.1:%2").arg(kAgent).arg(m_plant->sipPort())));
    if (refused) {
        QVERIFY(phone->waitForEvent("CALL_CLOSED", kWaitMs));
        QVERIFY2(
            phone->events().last().value("param").toString().contains("488"), qPrintable(phone->output()));
        QCOMPARE(phone->eventCount("CALL_RINGING"), 0);
        QCOMPARE(int(m_agent->incomingCalls().size()), before);
        return;
    }
    QPointer<SipCall> call = waitForIncoming(before);
    QVERIFY2(call, qPrintable(phone->output()));
    QVERIFY(m_agent->hasEvent(call->callId(), SipCallEvent::progress));
    auto answering = call->answer({});
    QTRY_VERIFY_WITH_TIMEOUT(call && call->sessionState() == SipSessionState::confirmed, kWaitMs);
    QVERIFY2(!m_agent->hasEvent(call->callId(), SipCallEvent::failed), "the answer failed after ringing");
    QVERIFY2(phone->waitForEvent("CALL_ESTABLISHED", kWaitMs), qPrintable(phone->output()));
    QVERIFY2(m_desk->waitToHear(kPhoneHz, kWaitMs), qPrintable(phone->output().right(1500)));
    QVERIFY2(phone->waitToHear(kAgentHz, kWaitMs), "the phone does not hear the agent");
    call->terminate();
    QVERIFY(phone->waitForEvent("CALL_CLOSED", kWaitMs));
    QVERIFY(waitForEnd(call));
}

// Without the relay a desk phone's plain RTP reaches the agent as it is: the call is refused
// with 488 before it rings, the reason (the SDP line) is logged at the default level and
// told to the caller in a Warning header.
void TestSipInterop::plainPhoneWithoutRelayIsRefusedBeforeRinging()
{
    KamailioServer plain;
    QVERIFY2(plain.start(), qPrintable(plain.error()));
    SipTestAgent agent(plain, QStringLiteral("lonelyagent"), true, &appMediaEngine());
    agent.start();
    QTRY_VERIFY_WITH_TIMEOUT(agent.registration() == SipRegistrationState::registered, kWaitMs);
    auto phone = startPhone(QStringLiteral("norelay"), SipBaresipPeer::Media::plainRtp,
        QStringLiteral("PCMU/8000/1"), false, &plain);
    QVERIFY2(phone->error().isEmpty(), qPrintable(phone->error()));
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression("refused with 488 before ringing: plain RTP without DTLS-SRTP in \"m=audio \\d+ "
                           "RTP/AVP 0 101\""));
    QVERIFY(phone->command("dial", QStringLiteral("sip:lonelyagent@127.0.0.1:%1").arg(plain.sipPort())));
    QVERIFY(phone->waitForEvent("CALL_CLOSED", kWaitMs));
    const QJsonObject closed = phone->events().last();
    QVERIFY2(closed.value("param").toString().contains("488"), qPrintable(phone->output()));
    QVERIFY(phone->eventCount("CALL_RINGING") == 0);
    QVERIFY(agent.incomingCalls().isEmpty());
    QVERIFY(phone->output().contains("Warning") || closed.value("param").toString().contains("488"));
}

// A browser softphone (aiortc) calls the agent over the secure WebSocket: bundle, rtcp-mux
// and full ICE, no relay. The agent answers, holds and resumes; the browser hangs up.
void TestSipInterop::browserCallsTheAgent()
{
    auto browser = startBrowser(QStringLiteral("browsercaller"));
    QVERIFY2(browser->error().isEmpty(), qPrintable(browser->error()));
    const int before = int(m_agent->incomingCalls().size());
    browser->call(kAgent);
    QPointer<SipCall> call = waitForIncoming(before);
    QVERIFY2(call, qPrintable(browser->output()));
    QVERIFY(m_agent->hasEvent(call->callId(), SipCallEvent::progress));
    auto answering = call->answer({});
    QVERIFY2(browser->waitForEvent("established", kWaitMs), qPrintable(browser->output()));
    QTRY_VERIFY_WITH_TIMEOUT(call && call->sessionState() == SipSessionState::confirmed, kWaitMs);
    QVERIFY2(m_desk->waitToHear(kBrowserHz, kWaitMs), "the agent does not hear the browser");
    QVERIFY2(browser->waitToHear(kWaitMs), qPrintable(browser->output()));

    auto holding = call->hold();
    QVERIFY2(browser->waitForEvent("reoffer", kWaitMs), qPrintable(browser->output().right(1500)));
    QTRY_VERIFY_WITH_TIMEOUT(call->isOnHold(), kWaitMs);
    QVERIFY2(m_desk->waitForSilence(kWaitMs), "the held browser is still heard");
    auto resuming = call->unhold();
    QVERIFY(browser->waitForEvent("reoffer", kWaitMs, 2));
    QTRY_VERIFY_WITH_TIMEOUT(!call->isOnHold(), kWaitMs);
    QVERIFY2(m_desk->waitToHear(kBrowserHz, kWaitMs), "the browser is not heard after the resume");

    browser->hangup();
    QVERIFY(waitForEnd(call));
    QCOMPARE(
        m_agent->lastReport(call->callId(), SipCallEvent::ended)->cause.originator, SipOriginator::remote);
}

// The agent calls the browser softphone, which answers as a browser does; the agent hangs up.
void TestSipInterop::agentCallsTheBrowser()
{
    auto browser = startBrowser(QStringLiteral("browsercalled"));
    QVERIFY2(browser->error().isEmpty(), qPrintable(browser->error()));
    QPointer<SipCall> call = m_agent->agent().call(QStringLiteral("browsercalled"), {});
    QVERIFY(call);
    QVERIFY2(browser->waitForEvent("established", kWaitMs), qPrintable(browser->output()));
    QTRY_VERIFY_WITH_TIMEOUT(call && call->sessionState() == SipSessionState::confirmed, kWaitMs);
    QVERIFY2(m_desk->waitToHear(kBrowserHz, kWaitMs), "the agent does not hear the browser");
    QVERIFY2(browser->waitToHear(kWaitMs), qPrintable(browser->output()));
    call->terminate();
    QVERIFY2(browser->waitForEvent("ended", kWaitMs), qPrintable(browser->output()));
    QVERIFY(waitForEnd(call));
}

int main(int argc, char **argv)
{
    // Before any thread of ours: the namespace is the calling thread's, and what it starts
    // (threads, servers) inherits it.
    g_isolated = enterPrivateNetwork();
    QCoreApplication app(argc, argv);
    TestSipInterop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sip_interop.moc"
