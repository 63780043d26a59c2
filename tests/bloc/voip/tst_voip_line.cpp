// The telephony controller's SIP line on the scriptable user agent: registration failures and
// their retry, the sign-out on a registration conflict, the grace after a lost transport,
// reconnection (with the calls of the old agent), the start-up and URL-scheme call links,
// the forwarding scheme of SIP MESSAGE, and closing; then the line unit alone, on a
// controller stand-in that records what the line raises.

#include "app/app_deep_linking.h"
#include "app/notifications/freedesktop_notifications_manager.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_line.h"
#include "repositories/authentication_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/demo_sign_in.h"
#include "support/desktop_peers.h"
#include "support/local_service_fixture.h"
#include "support/manual_timer_source.h"
#include "support/quiet_unit_host.h"
#include "support/voip_harness.h"

#include <QTest>
#include <QUrl>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

/// A user agent whose stop fails (a transport that will not close cleanly).
class StubbornAgent : public FakeSipUserAgent
{
public:
    QCoro::Task<> stop() override
    {
        ++stopCount;
        throw std::runtime_error("the transport would not close");
        co_return;
    }
};

/// The line unit over a user agent that never starts, a manual clock and a state of its own,
/// recording the events it raises.
struct LineRig
{
    QObject owner;
    SIPUARepository sipUa { SIPUARepository::Sources {} };
    ManualTimerSource timers;
    VoIPState state;
    bool closed = false;
    QList<VoIPLine::Request> raised;
    VoIPLine line { VoIPLine::Collaborators { &sipUa, nullptr, &timers, &AppDeepLinking::instance() },
        quietUnitHost<VoIPState, VoIPLine::Request>(&owner, &state, &raised, &closed) };

    template<class E> int count() const
    {
        return int(std::count_if(raised.begin(), raised.end(),
            [](const VoIPLine::Request &request) { return std::holds_alternative<E>(request); }));
    }
};

ExtendedCall listedCall(const QString &id, const QString &number)
{
    ExtendedCall::Fields f;
    f.callId = id;
    f.number = number;
    return ExtendedCall(f);
}

} // namespace

class TstVoipLine : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    DBusSession m_bus;
    TestNotificationServer m_notifications;
    std::unique_ptr<VoipHarness> m_voip;

    VoipHarness &voip() const { return *m_voip; }

    /// A call from 201, answered.
    FakeSipCall *talkingCall()
    {
        FakeSipCall *call = voip().incoming(QStringLiteral("A"), QStringLiteral("201"));
        VoipHarness::settle(40);
        voip().bloc()->accept(QStringLiteral("A"));
        VoipHarness::settle(40);
        call->emitReport(SipCallEvent::confirmed);
        VoipHarness::settle(40);
        return call;
    }

    int historyRequests()
    {
        int count = 0;
        for (const Json &request : m_service.requests()) {
            if (request.value("path", std::string()).find("/api/calls/list") != std::string::npos)
                ++count;
        }
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QString error;
        QVERIFY2(openDesktopPeers(m_bus, m_notifications, m_service, &error), qPrintable(error));
    }

    void cleanupTestCase() { closeDesktopPeers(m_service); }

    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        m_voip = std::make_unique<VoipHarness>(*m_env.context);
    }

    void cleanup()
    {
        m_voip.reset();
        m_env.clear();
    }

    // First of all (no controller has asked for links yet): the link the application was
    // started with is called once the line first connects, and never again.
    void startUpCallLinkIsCalledOnce()
    {
        appDeepLinking.dispatch(QUrl(QStringLiteral("tel:+49 30 555 0100")));
        QVERIFY(appDeepLinking.getInitialNumber());
        voip().start();
        QVERIFY(voip().agent()->placedCalls.empty());
        voip().agent()->emitTransport(SipTransportState::connected);
        VoipHarness::settle(20);
        QCOMPARE(voip().agent()->placedCalls.size(), size_t(1));
        QCOMPARE(voip().agent()->placedCalls[0].target, *appDeepLinking.getInitialNumber());
        voip().agent()->emitTransport(SipTransportState::disconnected);
        voip().agent()->emitTransport(SipTransportState::connecting);
        voip().agent()->emitTransport(SipTransportState::connected);
        VoipHarness::settle(20);
        QCOMPARE(voip().agent()->placedCalls.size(), size_t(1));

        // The controller of a later sign-in does not dial it again.
        voip().close();
        voip().start();
        voip().lineUp();
        QVERIFY(voip().agent()->placedCalls.empty());
    }

    // Call and listen-in links reach the controller while it is open, and nothing after it
    // closed (sign-out).
    void urlSchemeLinks()
    {
        voip().start();
        voip().lineUp();
        appDeepLinking.dispatch(QUrl(QStringLiteral("qvtel:+4930555010")));
        VoipHarness::settle(20);
        QCOMPARE(voip().agent()->placedCalls.size(), size_t(1));
        QVERIFY(voip().state().isAutoRouteToCallView);
        voip().lastPlaced()->emitReport(SipCallEvent::failed, 487, SipOriginator::local);
        VoipHarness::settle(20);

        appDeepLinking.dispatch(QUrl(QStringLiteral("qvspy://listen?number=301&spyId=spy-77&clientId=c-5")));
        VoipHarness::settle(20);
        QCOMPARE(voip().agent()->placedCalls.size(), size_t(2));
        const auto &spy = voip().agent()->placedCalls[1];
        QCOMPARE(spy.target, QStringLiteral("spychannel"));
        QCOMPARE(spy.options.extraHeaders.value(0).second, QByteArray("spy-77"));
        QCOMPARE(voip().state().spyClientId, std::optional<QString>("c-5"));
        QCOMPARE(voip().state().calls.first().type(), ExtendedCallTypes::deepLinkSpy);

        QPointer<FakeSipUserAgent> agent = voip().agent();
        voip().close();
        appDeepLinking.dispatch(QUrl(QStringLiteral("tel:555")));
        VoipHarness::settle(20);
        QVERIFY(!agent || agent->placedCalls.size() == 2);
    }

    // A failed registration is retried by a full reconnection 60 s after the last failure,
    // unless a registration succeeds first.
    void registrationRetry_data()
    {
        QTest::addColumn<QList<int>>("failuresAtSeconds");
        QTest::addColumn<int>("registeredAtSecond"); ///< -1: never
        QTest::addColumn<int>("reconnectAtSecond"); ///< -1: none within two minutes
        QTest::newRow("one failure") << QList<int> { 0 } << -1 << 60;
        QTest::newRow("registered within the minute") << QList<int> { 0 } << 30 << -1;
        QTest::newRow("three failures 10 s apart") << QList<int> { 0, 10, 20 } << -1 << 80;
    }

    void registrationRetry()
    {
        QFETCH(QList<int>, failuresAtSeconds);
        QFETCH(int, registeredAtSecond);
        QFETCH(int, reconnectAtSecond);
        voip().start();
        voip().agent()->emitTransport(SipTransportState::connected);
        int reconnectedAt = -1;
        for (int second = 0; second <= 120; ++second) {
            if (failuresAtSeconds.contains(second))
                voip().agent()->emitRegistration(
                    SipRegistrationState::failed, 503, QStringLiteral("Unavailable"));
            if (second == registeredAtSecond)
                voip().agent()->emitRegistration(SipRegistrationState::registered, 200);
            VoipHarness::settle(0);
            if (reconnectedAt < 0 && voip().agents.size() > 1)
                reconnectedAt = second;
            if (second < 120)
                voip().timers.advance(1000ms);
        }
        QCOMPARE(reconnectedAt < 0 ? -1 : reconnectedAt, reconnectAtSecond);
        QCOMPARE(voip().agents.size(), reconnectAtSecond < 0 ? 1 : 2);
        QCOMPARE(voip().state().kamailioRegistrationStatus,
            registeredAtSecond >= 0 ? KamailioRegistrationStatus::registered
                                    : KamailioRegistrationStatus::failed);
    }

    // Another device holds the registration (409): the agent is signed out, nothing retries.
    void registrationConflictSignsOut()
    {
        voip().start();
        voip().lineUp();
        voip().agent()->emitRegistration(SipRegistrationState::failed, 409, QStringLiteral("Conflict"));
        VoipHarness::settle(20);
        QVERIFY(!voip().bloc()->isRegistrationRetryPending());
        QTRY_VERIFY(!m_env.context->repository<UserRepository>()->getUser());
        QCOMPARE(m_service.rpcCalls(QStringLiteral("qevApplicationLogout")).size(), 1);
        voip().timers.advance(120s);
        QCOMPARE(voip().agents.size(), 1);
    }

    // A transport lost with calls gives them 10 s; a connection within them keeps the calls,
    // none ends them all. Without calls only the status changes.
    void transportLoss_data()
    {
        QTest::addColumn<bool>("withCall");
        QTest::addColumn<int>("reconnectAfterMs"); ///< -1: no reconnection
        QTest::addColumn<bool>("callEnded");
        QTest::newRow("call, no reconnection: ended after 10 s") << true << -1 << true;
        QTest::newRow("call, reconnected after 8 s: kept") << true << 8000 << false;
        QTest::newRow("no call: no timer") << false << -1 << false;
    }

    void transportLoss()
    {
        QFETCH(bool, withCall);
        QFETCH(int, reconnectAfterMs);
        voip().start();
        voip().lineUp();
        FakeSipCall *call = withCall ? talkingCall() : nullptr;
        voip().agent()->emitTransport(SipTransportState::disconnected, false, QStringLiteral("1006"));
        VoipHarness::settle(0);
        QCOMPARE(voip().state().kamailioTransportStatus, KamailioTransportStatus::disconnected);
        QCOMPARE(voip().bloc()->isTransportLossTimerPending(), withCall);
        if (reconnectAfterMs >= 0) {
            voip().timers.advance(std::chrono::milliseconds(reconnectAfterMs));
            voip().agent()->emitTransport(SipTransportState::connecting);
            voip().agent()->emitTransport(SipTransportState::connected);
            VoipHarness::settle(0);
            QCOMPARE(voip().state().kamailioTransportStatus, KamailioTransportStatus::connected);
        }
        voip().timers.advance(9999ms - std::chrono::milliseconds(std::max(0, reconnectAfterMs)));
        if (withCall)
            QCOMPARE(voip().state().calls.size(), 1);
        voip().timers.advance(20000ms);
        VoipHarness::settle(20);
        QFETCH(bool, callEnded);
        if (withCall) {
            QCOMPARE(voip().state().calls.isEmpty(), callEnded);
            QCOMPARE(!call->terminations.isEmpty(), callEnded);
        }
    }

    // A disconnection this side made (stop, reconnection) changes nothing.
    void ownDisconnectionIsIgnored()
    {
        voip().start();
        voip().lineUp();
        voip().agent()->emitTransport(SipTransportState::disconnected, true);
        VoipHarness::settle(0);
        QCOMPARE(voip().state().kamailioTransportStatus, KamailioTransportStatus::connected);
    }

    // A full reconnection while a call is listed ends that call (its agent is gone) with its
    // history refresh, and the new agent takes the line.
    void reconnectionEndsTheCallsOfTheOldAgent()
    {
        voip().start();
        voip().lineUp();
        talkingCall();
        QPointer<FakeSipUserAgent> old = voip().agent();
        const int history = historyRequests();
        voip().bloc()->reconnect();
        VoipHarness::settle(40);
        QCOMPARE(voip().agents.size(), 2);
        QVERIFY(!old || old->stopCount == 1);
        QVERIFY(voip().agent()->isStarted());
        QVERIFY(voip().state().calls.isEmpty());
        QVERIFY(voip().state().callingCalls.isEmpty());
        QCOMPARE(voip().state().activeCall->extendedStatus(), ExtendedCallStatuses::ended);
        QCOMPARE(voip().state().lastEndedConversationCallId, std::optional<QString>("A"));
        QTRY_VERIFY(historyRequests() > history);
        voip().timers.advance(3000ms);
        QVERIFY(voip().state().isCloseCallView);
    }

    // An old agent that fails to stop is still forgotten: the reconnection brings a new line.
    void failedStopStillBringsTheLineBack()
    {
        voip().makeAgent = [] { return std::make_unique<StubbornAgent>(); };
        voip().start();
        voip().lineUp();
        voip().makeAgent = [] { return std::make_unique<FakeSipUserAgent>(); };
        voip().bloc()->reconnect();
        VoipHarness::settle(40);
        QCOMPARE(voip().agents.size(), 2);
        QVERIFY(voip().agent()->isStarted());
        QVERIFY(voip().sipUa()->userAgent() == voip().agent());
        voip().agent()->emitTransport(SipTransportState::connected);
        voip().agent()->emitRegistration(SipRegistrationState::registered, 200);
        VoipHarness::settle(0);
        QCOMPARE(voip().state().kamailioRegistrationStatus, KamailioRegistrationStatus::registered);
    }

    // The forwarding scheme of a SIP MESSAGE ("scheme": Base64 of UTF-8 text) goes to the
    // call reported last; a body that cannot be read is dropped.
    void forwardingSchemeMessage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("withCalls");
        QTest::addColumn<QString>("scheme"); ///< "" when none is set
        const QByteArray text = QStringLiteral("Main line → Sales").toUtf8().toBase64();
        QTest::newRow("member list") << QByteArray("\"scheme\":\"" + text + "\",\"x\":1") << true
                                     << QStringLiteral("Main line → Sales");
        QTest::newRow("no calls listed") << QByteArray("\"scheme\":\"" + text + "\"") << false << "";
        QTest::newRow("not a member list") << QByteArray("scheme=" + text) << true << "";
        QTest::newRow("not Base64") << QByteArray("\"scheme\":\"***\"") << true << "";
        QTest::newRow("not UTF-8") << QByteArray("\"scheme\":\"" + QByteArray("\xff\xfe").toBase64() + "\"")
                                   << true << "";
        QTest::newRow("a number") << QByteArray("\"scheme\":5") << true << "";
        QTest::newRow("no scheme") << QByteArray("\"other\":\"x\"") << true << "";
        QTest::newRow("empty body") << QByteArray() << true << "";
        QTest::newRow("a second object") << QByteArray("\"a\":1},{\"scheme\":\"" + text + "\"") << true << "";
    }

    void forwardingSchemeMessage()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, withCalls);
        QFETCH(QString, scheme);
        voip().setSettings([](const Settings &s) {
            return s.copyWith({ .voIPSettings = s.voIPSettings().copyWith({ .declineInbound = false }) });
        });
        voip().start();
        voip().lineUp();
        if (withCalls) {
            voip().incoming(QStringLiteral("A"), QStringLiteral("201"));
            voip().incoming(QStringLiteral("B"), QStringLiteral("202"));
            QTRY_COMPARE(voip().state().activeCall->callId(), QStringLiteral("B"));
        }
        SipIncomingMessage message;
        message.from = QStringLiteral("sip:pbx@127.0.0.1");
        message.contentType = "text/plain";
        message.body = body;
        voip().agent()->simulateMessage(message);
        VoipHarness::settle(20);
        if (!withCalls) {
            QVERIFY(voip().state().calls.isEmpty());
            return;
        }
        QCOMPARE(
            voip().state().calls.value(QStringLiteral("B"))->forwardingScheme().value_or(QString()), scheme);
        QCOMPARE(voip().state().activeCallItem().forwardingScheme(), scheme);
        QVERIFY(!voip().state().calls.value(QStringLiteral("A"))->forwardingScheme());
    }

    // Closing cancels every timer and stops the line: no reconnection, no end of the calls, no
    // close of the call page afterwards; the caller data is forgotten.
    void closingCancelsEverything()
    {
        voip().start();
        voip().lineUp();
        talkingCall();
        voip().agent()->emitRegistration(SipRegistrationState::failed, 503);
        voip().agent()->emitTransport(SipTransportState::disconnected);
        VoipHarness::settle(0);
        QVERIFY(voip().bloc()->isRegistrationRetryPending());
        QVERIFY(voip().bloc()->isTransportLossTimerPending());
        QPointer<FakeSipUserAgent> agent = voip().agent();
        QPointer<RecordingPlayer> player = voip().player;
        QVERIFY(m_env.context->repository<TelephonyDataStoreRepository>()->size() > 0);
        voip().close();
        QVERIFY(!agent || agent->stopCount == 1);
        QVERIFY(!player || player->disposed);
        QCOMPARE(m_env.context->repository<TelephonyDataStoreRepository>()->size(), 0);
        QCOMPARE(voip().timers.pendingTimers(), 0);
        voip().timers.advance(120s);
        QCOMPARE(voip().agents.size(), 1);
        if (agent) {
            agent->emitRegistration(SipRegistrationState::failed, 503);
            agent->emitTransport(SipTransportState::disconnected);
        }
        QCOMPARE(voip().timers.pendingTimers(), 0);
    }

    // The line alone reads the same messages: the scheme goes to the call listed last.
    void lineReadsTheForwardingScheme_data() { forwardingSchemeMessage_data(); }

    void lineReadsTheForwardingScheme()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, withCalls);
        QFETCH(QString, scheme);
        LineRig rig;
        if (withCalls) {
            rig.state.calls = rig.state.calls.with(listedCall(QStringLiteral("A"), QStringLiteral("201")));
            rig.state.calls = rig.state.calls.with(listedCall(QStringLiteral("B"), QStringLiteral("202")));
        }
        SipIncomingMessage message;
        message.from = QStringLiteral("sip:pbx@127.0.0.1");
        message.body = body;
        rig.line.message(message);
        if (scheme.isEmpty()) {
            QVERIFY(rig.raised.isEmpty());
            return;
        }
        QCOMPARE(rig.raised.size(), 1);
        const auto set = std::get<voip_internal::SetForwardingSchemeToCallVoIPEvent>(rig.raised.first());
        QCOMPARE(set.callId, QStringLiteral("B"));
        QCOMPARE(set.forwardingScheme, scheme);
    }

    // The line alone: a failed registration arms the retry, a success or a conflict drops
    // it, and the retry asks for a reconnection while the agent is not registered.
    void lineRetriesAFailedRegistration()
    {
        using voip_internal::TransportRegistrationStatusChangedEvent;
        LineRig rig;
        rig.line.registrationReport({ SipRegistrationState::failed, 403, QStringLiteral("Forbidden") });
        QCOMPARE(rig.count<TransportRegistrationStatusChangedEvent>(), 1);
        QVERIFY(rig.line.isRegistrationRetryPending());
        rig.timers.advance(59s);
        QCOMPARE(rig.count<ReconnectVoIPEvent>(), 0);
        rig.timers.advance(1s);
        QCOMPARE(rig.count<ReconnectVoIPEvent>(), 1);

        rig.line.registrationReport({ SipRegistrationState::failed, 503, QString() });
        QVERIFY(rig.line.isRegistrationRetryPending());
        rig.line.registrationReport({ SipRegistrationState::registered, 200, QString() });
        QVERIFY(!rig.line.isRegistrationRetryPending());
        QCOMPARE(std::get<TransportRegistrationStatusChangedEvent>(rig.raised.last()).status,
            KamailioRegistrationStatus::registered);

        rig.line.registrationReport({ SipRegistrationState::failed, 409, QStringLiteral("Conflict") });
        QVERIFY(!rig.line.isRegistrationRetryPending());
        rig.line.registrationReport({ SipRegistrationState::failed, 403, QString() });
        rig.line.stop();
        QVERIFY(!rig.line.isRegistrationRetryPending());
        rig.timers.advance(60s);
        QCOMPARE(rig.count<ReconnectVoIPEvent>(), 1);

        rig.closed = true;
        const qsizetype before = rig.raised.size();
        rig.line.registrationReport({ SipRegistrationState::failed, 403, QString() });
        QCOMPARE(rig.raised.size(), before);
    }

    // The line alone: each transport report raises its event; a disconnection this side
    // made raises none, and nothing is raised once the controller has closed.
    void lineHearsTheTransport()
    {
        LineRig rig;
        rig.line.transportReport({ SipTransportState::connecting, false, QString() });
        rig.line.transportReport({ SipTransportState::connected, false, QString() });
        rig.line.transportReport({ SipTransportState::disconnected, true, QString() });
        QCOMPARE(rig.count<voip_internal::TransportDisconnectedEvent>(), 0);
        rig.line.transportReport({ SipTransportState::disconnected, false, QStringLiteral("gone") });
        QCOMPARE(rig.raised.size(), 3);
        QVERIFY(std::holds_alternative<voip_internal::TransportConnectingEvent>(rig.raised[0]));
        QVERIFY(std::holds_alternative<voip_internal::TransportConnectedEvent>(rig.raised[1]));
        QVERIFY(std::holds_alternative<voip_internal::TransportDisconnectedEvent>(rig.raised[2]));
        rig.closed = true;
        rig.line.transportReport({ SipTransportState::connected, false, QString() });
        QCOMPARE(rig.raised.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TstVoipLine)
#include "tst_voip_line.moc"
