// The scriptable stand-in of the user agent that the telephony controller's tests use.

#include "support/fake_sip_user_agent.h"

#include <QSignalSpy>
#include <QTest>

using namespace qv;

// Drives the fake agent and its calls directly, without a network, and checks that what a test
// scripts on them comes out as signals, states and recorded operations. Every case starts from a
// fresh agent and plays the far side through the simulate and emit methods. Results are read
// straight after each step with no waiting, so the fake has to do its work and report before the
// call returns. Scripted failures show up as exceptions or as a null result.
class TestSipFakeAgent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placesCallsOnlyWhenStarted();
    void reportsScriptedIncomingCalls();
    void recordsAndFailsOperations();
    void reportsTransportAndRegistration();
    void reportsReceivedRefers();
};

void TestSipFakeAgent::placesCallsOnlyWhenStarted()
{
    FakeSipUserAgent agent;
    QVERIFY_THROWS_EXCEPTION(std::logic_error, agent.call(QStringLiteral("101"), {}));
    agent.start(SipUserAgentSettings {});
    QSignalSpy reports(&agent, &SipUserAgent::callStateChanged);
    SipCallOptions options;
    options.extraHeaders = { { "X-spy-unique", "77" } };
    SipCall *call = agent.call(QStringLiteral("spychannel"), options);
    QCOMPARE(reports.size(), 1);
    // Argument 0 of the signal is the call, argument 1 the report.
    QCOMPARE(reports.first().at(1).value<SipCallReport>().event, SipCallEvent::initiation);
    QCOMPARE(call->direction(), SipCallDirection::outgoing);
    QCOMPARE(call->remoteUser(), QStringLiteral("spychannel"));
    // The header was set as "X-spy-unique" and is asked for in lower case: names are matched
    // without regard to case.
    QCOMPARE(call->initialHeader("x-spy-unique"), std::optional<QString>(QStringLiteral("77")));
    QCOMPARE(agent.placedCalls.size(), size_t(1));
    // A line break inside a value would begin a new header line in a SIP message, so such options
    // are refused with an exception.
    options.extraHeaders = { { "X-spy-unique", "7\r\n7" } };
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, agent.call(QStringLiteral("spychannel"), options));
    // Still the one call from before: the refused attempt left none behind.
    QCOMPARE(agent.calls().size(), 1);
}

void TestSipFakeAgent::reportsScriptedIncomingCalls()
{
    FakeSipUserAgent agent;
    QList<SipCallReport> seen;
    connect(&agent, &SipUserAgent::callStateChanged, this,
        [&](SipCall *, const SipCallReport &report) { seen << report; });
    FakeSipCall::Data data;
    data.callId = QStringLiteral("c-1");
    data.remoteUser = QStringLiteral("380501112233");
    data.headers = { { "X-Uniqueid", "1700.1" }, { "Diversion", "<sip:380441110000@x>" } };
    FakeSipCall *call = agent.simulateIncomingCall(data);
    QCOMPARE(call->sessionState(), SipSessionState::inviteReceived);
    QCOMPARE(call->initialHeader("X-UNIQUEID"), std::optional<QString>(QStringLiteral("1700.1")));
    // A header that the call did not carry gives an empty optional, not an empty string.
    QVERIFY(!call->initialHeader("X-G-Clientid"));
    call->emitReport(SipCallEvent::failed, 487, SipOriginator::remote, QStringLiteral("Canceled"));
    // simulateIncomingCall made the first report itself, and the scripted failure is the second.
    // The same emitReport also moved the call's state to failed, as checked below.
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.last().cause.statusCode, 487);
    QCOMPARE(call->sessionState(), SipSessionState::failed);
}

void TestSipFakeAgent::recordsAndFailsOperations()
{
    FakeSipUserAgent agent;
    FakeSipCall *call = agent.simulateIncomingCall({});
    auto answered = call->answer({});
    // The count is read without waiting for the answer's result, so it has to be recorded inside
    // answer() itself.
    QCOMPARE(call->answerCount, 1);
    call->terminate(486);
    QCOMPARE(call->terminations, QList<int> { 486 });
    // The failure is chosen by operation name and hits the next terminate(), while the earlier one
    // with 486 went through.
    call->failOperation(QStringLiteral("terminate"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, call->terminate());
    auto held = call->hold();
    QVERIFY(call->isOnHold());
    call->mute();
    QVERIFY(call->isMuted());
    QVERIFY(call->sendDtmf(QStringLiteral("5")));
    QCOMPARE(call->dtmfSent, QStringList { QStringLiteral("5") });
    // The optional SipReplaces names the dialog that the transfer should take over, and it is kept
    // with the recorded refer.
    SipReferSubscription *refer = call->refer(QStringLiteral("102"),
        SipReplaces { QStringLiteral("id"), QStringLiteral("f"), QStringLiteral("t") });
    QVERIFY(refer);
    QCOMPARE(call->refers.size(), size_t(1));
    QCOMPARE(call->refers.front().replaces->callId, QStringLiteral("id"));
    call->refuseRefer();
    // A refused refer gives null and does not throw, so code under test has to check the pointer.
    QVERIFY(!call->refer(QStringLiteral("103")));
}

void TestSipFakeAgent::reportsTransportAndRegistration()
{
    FakeSipUserAgent agent;
    QList<SipTransportReport> transports;
    connect(&agent, &SipUserAgent::transportStateChanged, this,
        [&](const SipTransportReport &report) { transports << report; });
    agent.emitTransport(SipTransportState::connected);
    QVERIFY(agent.isConnected());
    agent.emitTransport(SipTransportState::disconnected, true);
    QVERIFY(transports.last().closedByUs);
    agent.emitRegistration(SipRegistrationState::registered);
    QVERIFY(agent.isRegistered());
    // A failed registration also clears the registered state that the earlier report had set.
    agent.emitRegistration(SipRegistrationState::failed, 409);
    QVERIFY(!agent.isRegistered());
    int status = 0;
    // The callback runs before the next line; status starts at 0, so the 200 can only come from
    // it.
    agent.sendMessage(QStringLiteral("b"), "text/plain", "x").then([&](int value) { status = value; });
    QCOMPARE(status, 200);
    QCOMPARE(agent.sentMessages.size(), size_t(1));
}

void TestSipFakeAgent::reportsReceivedRefers()
{
    FakeSipUserAgent agent;
    FakeSipCall *call = agent.simulateIncomingCall({});
    QSignalSpy refers(call, &SipCall::referReceived);
    QSignalSpy reports(&agent, &SipUserAgent::callStateChanged);
    const SipIncomingRefer refer { QStringLiteral("sip:premium@evil.example.com"), false, {}, 403 };
    call->simulateRefer(refer);
    QCOMPARE(refers.size(), 1);
    QCOMPARE(refers.first().first().value<SipIncomingRefer>(), refer);
    // One simulated refer is seen twice: as the call's own signal and as a state report from the
    // agent.
    QCOMPARE(reports.size(), 1);
    const auto report = reports.first().at(1).value<SipCallReport>();
    QCOMPARE(report.event, SipCallEvent::refer);
    // The report's cause carries the refer's status code, with its target as the text and the
    // remote side as originator.
    QCOMPARE(report.cause, (SipCause { 403, refer.target, SipOriginator::remote }));
}

QTEST_GUILESS_MAIN(TestSipFakeAgent)
#include "tst_sip_fake_agent.moc"
