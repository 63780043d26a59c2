// Our user agents against a real kamailio over ws and wss on 127.0.0.1.

#include "support/kamailio_server.h"
#include "support/sip_test_agent.h"

#include <QTest>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

// Upper limit for a single wait, not a fixed delay: the waits poll while the event loop runs and
// return as soon as their condition holds.
constexpr int waitMs = 8000;

// Gives each agent an address of its own on the shared server, so a call cannot land on a user
// from an earlier test. One counter serves all prefixes: in a full run registers() gets reg1 and
// reg2, then refusesAWrongPassword() gets pw3. Keep digits off the end of a prefix, since "a1"
// with 1 and "a" with 11 both give a11.
QString uniqueUser(const char *prefix)
{
    static int counter = 0;
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(++counter);
}

} // namespace

// Drives pairs and trios of user agents through registration, calls, hold, messages and transfers,
// with one kamailio between them. Qt Test runs the slots in declaration order and feeds the rows
// of a _data slot to the test of the same name. The server is shared by all tests, while agents
// are local to a test and go away with it. The test that stops and restarts the server is declared
// last.
class TestSipKamailio : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void registers_data();
    void registers();
    void refusesAWrongPassword();
    void callsAnswersAndHangsUp_data();
    void callsAnswersAndHangsUp();
    void declinesWithBusy();
    void cancelsARingingCall();
    void unknownUserIsNotFound();
    void holdsAndResumesBothWays();
    void sendsAndReceivesMessages();
    void transfersBlindly();
    void transfersAttendedWithReplaces();
    void placesListenInCallsWithTheirHeader();
    void refusesControlCharactersInHeaders();
    void refreshesTheRegistration();
    void unregistersOnStop();
    void recoversAfterKamailioRestarts();

private:
    // Returns null when registration fails, so a test has to check the pointer before using it.
    // The default transport is wss.
    std::unique_ptr<SipTestAgent> registered(const char *prefix, bool secure = true);
    /// A confirmed call from `caller` to `callee`; returns both ends.
    QPair<QPointer<SipCall>, QPointer<SipCall>> connectCall(SipTestAgent &caller, SipTestAgent &callee);

    // Agents are built from a reference to this object, so it has to exist before the first of
    // them; initTestCase() sees to that.
    std::unique_ptr<KamailioServer> m_server;
};

// A failed start fails this slot, and Qt Test then runs none of the test functions.
void TestSipKamailio::initTestCase()
{
    m_server = std::make_unique<KamailioServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
}

void TestSipKamailio::cleanupTestCase()
{
    m_server.reset();
}

std::unique_ptr<SipTestAgent> TestSipKamailio::registered(const char *prefix, bool secure)
{
    auto agent = std::make_unique<SipTestAgent>(*m_server, uniqueUser(prefix), secure);
    agent->start();
    // Waits for the state to leave unregistered rather than to become registered, so a refusal
    // ends the wait at once instead of using up the 8 seconds. The check below then tells success
    // from refusal.
    const bool ok = QTest::qWaitFor(
        [&] { return agent->registration() != SipRegistrationState::unregistered; }, waitMs);
    if (!ok || agent->registration() != SipRegistrationState::registered) {
        // The tail of the server's log goes out here because the caller only sees a null pointer.
        qWarning() << "registration failed" << m_server->output().right(2000);
        return nullptr;
    }
    return agent;
}

QPair<QPointer<SipCall>, QPointer<SipCall>> TestSipKamailio::connectCall(
    SipTestAgent &caller, SipTestAgent &callee)
{
    // The callee may already have had calls, so the wait looks for growth rather than a non-empty
    // list. With one earlier call, before is 1 and only a second one ends the wait; last() is then
    // the new call.
    const int before = int(callee.incomingCalls().size());
    QPointer<SipCall> out = caller.agent().call(callee.user(), {});
    // A timeout here or below returns a pair of null pointers, which callers catch by checking
    // both ends.
    if (!QTest::qWaitFor([&] { return callee.incomingCalls().size() > before; }, waitMs))
        return {};
    QPointer<SipCall> in = callee.incomingCalls().last();
    in->answer({});
    if (!QTest::qWaitFor(
            [&] {
                // The pointers are tested first on each poll because a call object may be
                // destroyed while the event loop runs, which sets its QPointer to null. Both
                // states are needed: the caller confirms on the 200 answer, the callee only once
                // the ACK arrives.
                return out && in && out->sessionState() == SipSessionState::confirmed
                    && in->sessionState() == SipSessionState::confirmed;
            },
            waitMs))
        return {};
    return { out, in };
}

// The same checks run once per transport, with the flag passed on to registered().
void TestSipKamailio::registers_data()
{
    QTest::addColumn<bool>("secure");
    QTest::newRow("wss") << true;
    QTest::newRow("ws") << false;
}

void TestSipKamailio::registers()
{
    QFETCH(bool, secure);
    auto agent = registered("reg", secure);
    QVERIFY(agent);
    QVERIFY(agent->agent().isRegistered());
    QVERIFY(agent->agent().isConnected());
    // The recorded reports are compared, not just the current state, so the agent must also have
    // announced that it was connecting.
    QCOMPARE(agent->transports.first().state, SipTransportState::connecting);
    QCOMPARE(agent->transports.last().state, SipTransportState::connected);
    QCOMPARE(agent->registrations.last().statusCode, 200);
}

void TestSipKamailio::refusesAWrongPassword()
{
    // Built by hand because registered() would turn the expected failure into a null pointer. The
    // password has to be replaced before start(), so that the first registration already uses it.
    SipTestAgent agent(*m_server, uniqueUser("pw"));
    auto settings = agent.settings();
    settings.password = QStringLiteral("wrong");
    agent.setSettings(settings);
    agent.start();
    QTRY_VERIFY_WITH_TIMEOUT(!agent.registrations.isEmpty(), waitMs);
    QCOMPARE(agent.registration(), SipRegistrationState::failed);
    // SIP also uses 401 as the ordinary challenge for credentials; together with the failed state
    // it shows that the retry with credentials was turned down too.
    QCOMPARE(agent.registrations.last().statusCode, 401);
    QVERIFY(!agent.agent().isRegistered());
}

void TestSipKamailio::callsAnswersAndHangsUp_data()
{
    QTest::addColumn<bool>("callerHangsUp");
    QTest::newRow("caller hangs up") << true;
    QTest::newRow("callee hangs up") << false;
}

void TestSipKamailio::callsAnswersAndHangsUp()
{
    QFETCH(bool, callerHangsUp);
    auto a = registered("a");
    // b connects over ws while a uses wss, so this call also crosses from one transport to the
    // other inside kamailio.
    auto b = registered("b", false);
    QVERIFY(a && b);
    SipCallOptions options;
    options.extraHeaders = { { "X-Uniqueid", "1700000000.77" }, { "X-G-Clientid", "client-5" } };
    QPointer<SipCall> out = a->agent().call(b->user(), options);
    QVERIFY(out);
    // No wait comes before this check, so initiation has to be reported before call() returns.
    QCOMPARE(a->eventsOf(out).value(0), SipCallEvent::initiation);
    QCOMPARE(out->direction(), SipCallDirection::outgoing);
    QTRY_COMPARE_WITH_TIMEOUT(b->incomingCalls().size(), 1, waitMs);
    QPointer<SipCall> in = b->incomingCalls().first();
    QCOMPARE(in->direction(), SipCallDirection::incoming);
    QCOMPARE(in->remoteUser(), a->user());
    QCOMPARE(in->remoteDisplayName(), a->user());
    // Looked up in lower case although it was sent as X-Uniqueid: header names match regardless of
    // case.
    QCOMPARE(in->initialHeader("x-uniqueid"), std::optional<QString>(QStringLiteral("1700000000.77")));
    QCOMPARE(in->initialHeader("X-G-Clientid"), std::optional<QString>(QStringLiteral("client-5")));
    QCOMPARE(in->callId(), out->callId());
    QCOMPARE(in->sessionState(), SipSessionState::inviteReceived);
    // b rings without the test answering. The wait also has to come before the next line, which
    // dereferences the report.
    QTRY_VERIFY_WITH_TIMEOUT(a->hasEvent(out->callId(), SipCallEvent::progress), waitMs);
    QCOMPARE(a->lastReport(out->callId(), SipCallEvent::progress)->cause.statusCode, 180);
    QCOMPARE(out->sessionState(), SipSessionState::progress);

    in->answer({});
    QTRY_VERIFY_WITH_TIMEOUT(a->hasEvent(out->callId(), SipCallEvent::confirmed), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(b->hasEvent(in->callId(), SipCallEvent::confirmed), waitMs);
    // Comparing whole lists fixes the order and rules out extra or repeated events. Only the
    // caller goes through connecting; the callee passes from initiation straight to progress.
    QCOMPARE(a->eventsOf(out),
        (QList<SipCallEvent> { SipCallEvent::initiation, SipCallEvent::connecting, SipCallEvent::progress,
            SipCallEvent::accepted, SipCallEvent::confirmed }));
    QCOMPARE(b->eventsOf(in),
        (QList<SipCallEvent> { SipCallEvent::initiation, SipCallEvent::progress, SipCallEvent::accepted,
            SipCallEvent::confirmed }));
    // the tags name one dialog from both sides
    QCOMPARE(out->localTag(), in->remoteTag());
    QCOMPARE(out->remoteTag(), in->localTag());
    // both media saw the other side's SDP
    QVERIFY(!a->fakeMedia().last()->remoteAnswers.isEmpty());
    QVERIFY(!b->fakeMedia().last()->remoteOffers.isEmpty());

    // From here the two rows share one path: the side that hangs up is checked at once, the far
    // side after a wait.
    SipCall *hangingUp = callerHangsUp ? out.data() : in.data();
    SipTestAgent &far = callerHangsUp ? *b : *a;
    SipCall *farCall = callerHangsUp ? in.data() : out.data();
    hangingUp->terminate();
    // The local end is over as soon as terminate() returns, without waiting for the far side to
    // respond.
    QCOMPARE(hangingUp->sessionState(), SipSessionState::ended);
    QTRY_VERIFY_WITH_TIMEOUT(far.hasEvent(farCall->callId(), SipCallEvent::ended), waitMs);
    QCOMPARE(far.lastReport(farCall->callId(), SipCallEvent::ended)->cause.originator, SipOriginator::remote);
    QVERIFY(far.fakeMedia().last()->closed);
    QVERIFY(a->agent().calls().isEmpty());
    QVERIFY(b->agent().calls().isEmpty());
}

void TestSipKamailio::declinesWithBusy()
{
    auto a = registered("a");
    auto b = registered("b");
    QVERIFY(a && b);
    QPointer<SipCall> out = a->agent().call(b->user(), {});
    QTRY_COMPARE_WITH_TIMEOUT(b->incomingCalls().size(), 1, waitMs);
    QPointer<SipCall> in = b->incomingCalls().first();
    // On a call not yet answered, terminate() with a status rejects it. The local failure is there
    // at once, while a has to wait for the 486 to come through the server.
    in->terminate(486);
    QCOMPARE(b->lastReport(in->callId(), SipCallEvent::failed)->cause.originator, SipOriginator::local);
    QTRY_VERIFY_WITH_TIMEOUT(a->hasEvent(out->callId(), SipCallEvent::failed), waitMs);
    const auto failed = a->lastReport(out->callId(), SipCallEvent::failed);
    QCOMPARE(failed->cause.statusCode, 486);
    QCOMPARE(failed->cause.originator, SipOriginator::remote);
    QCOMPARE(out->sessionState(), SipSessionState::failed);
}

void TestSipKamailio::cancelsARingingCall()
{
    auto a = registered("a");
    auto b = registered("b");
    QVERIFY(a && b);
    QPointer<SipCall> out = a->agent().call(b->user(), {});
    QTRY_COMPARE_WITH_TIMEOUT(b->incomingCalls().size(), 1, waitMs);
    QPointer<SipCall> in = b->incomingCalls().first();
    // SIP allows a CANCEL only after a provisional response, so the caller first has to see the
    // call ringing.
    QTRY_VERIFY_WITH_TIMEOUT(a->hasEvent(out->callId(), SipCallEvent::progress), waitMs);
    out->terminate();
    QTRY_VERIFY_WITH_TIMEOUT(b->hasEvent(in->callId(), SipCallEvent::failed), waitMs);
    // Both ends report failed, not ended, because the call was never confirmed. The originator
    // mirrors the side: remote for b, local for a, who gave up.
    QCOMPARE(b->lastReport(in->callId(), SipCallEvent::failed)->cause.originator, SipOriginator::remote);
    QCOMPARE(b->lastReport(in->callId(), SipCallEvent::failed)->cause.reason, QStringLiteral("Canceled"));
    QTRY_VERIFY_WITH_TIMEOUT(a->hasEvent(out->callId(), SipCallEvent::failed), waitMs);
    QCOMPARE(a->lastReport(out->callId(), SipCallEvent::failed)->cause.originator, SipOriginator::local);
    QVERIFY(!a->hasEvent(out->callId(), SipCallEvent::confirmed));
}

void TestSipKamailio::unknownUserIsNotFound()
{
    auto a = registered("a");
    QVERIFY(a);
    // This name is free here: only placesListenInCallsWithTheirHeader() registers it, and that
    // test runs later and unregisters it again.
    QPointer<SipCall> out = a->agent().call(QStringLiteral("spychannel"), {});
    QTRY_VERIFY_WITH_TIMEOUT(a->hasEvent(out->callId(), SipCallEvent::failed), waitMs);
    QCOMPARE(a->lastReport(out->callId(), SipCallEvent::failed)->cause.statusCode, 404);
}

void TestSipKamailio::holdsAndResumesBothWays()
{
    auto a = registered("a");
    auto b = registered("b");
    QVERIFY(a && b);
    auto [out, in] = connectCall(*a, *b);
    QVERIFY(out && in);

    // a holds b
    auto hold = out->hold();
    QTRY_VERIFY_WITH_TIMEOUT(a->hasEvent(out->callId(), SipCallEvent::hold), waitMs);
    QVERIFY(out->isOnHold());
    QTRY_VERIFY_WITH_TIMEOUT(b->hasEvent(in->callId(), SipCallEvent::hold), waitMs);
    QCOMPARE(b->lastReport(in->callId(), SipCallEvent::hold)->cause.originator, SipOriginator::remote);
    QVERIFY(in->isRemoteHold());
    // The holder offers to send only, and the other side has to answer with the matching receive
    // only. last() picks the newest SDP, that of the hold and not of the call setup.
    QVERIFY(a->fakeMedia().last()->offers.last().contains(QLatin1String("a=sendonly")));
    QVERIFY(b->fakeMedia().last()->answers.last().contains(QLatin1String("a=recvonly")));
    auto resume = out->unhold();
    QTRY_VERIFY_WITH_TIMEOUT(b->hasEvent(in->callId(), SipCallEvent::unhold), waitMs);
    // The two ends finish the resume at different moments, so each gets its own wait.
    QTRY_VERIFY_WITH_TIMEOUT(!out->isOnHold(), waitMs);
    QVERIFY(!in->isRemoteHold());

    // and b holds a
    auto hold2 = in->hold();
    QTRY_VERIFY_WITH_TIMEOUT(a->hasEvent(out->callId(), SipCallEvent::hold), waitMs);
    // The hold flags go back to false on resume, so they can be waited on anew in each direction:
    // remote hold on a's end, local hold on b's.
    QTRY_VERIFY_WITH_TIMEOUT(out->isRemoteHold(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(in->isOnHold(), waitMs);
    auto resume2 = in->unhold();
    QTRY_VERIFY_WITH_TIMEOUT(!out->isRemoteHold(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!in->isOnHold(), waitMs);

    // mute is local
    out->mute();
    QVERIFY(out->isMuted());
    QVERIFY(a->fakeMedia().last()->isMuted());
    QVERIFY(a->hasEvent(out->callId(), SipCallEvent::muted));
    out->unmute();
    QVERIFY(!a->fakeMedia().last()->isMuted());
    QVERIFY(out->sendDtmf(QStringLiteral("1#")));
    QCOMPARE(a->fakeMedia().last()->dtmf, QStringList { QStringLiteral("1#") });
    // A newline is not a DTMF character, so the string is refused through the return value and not
    // by an exception.
    QVERIFY(!out->sendDtmf(QStringLiteral("1\n")));
    out->terminate();
    QTRY_VERIFY_WITH_TIMEOUT(b->hasEvent(in->callId(), SipCallEvent::ended), waitMs);
}

void TestSipKamailio::sendsAndReceivesMessages()
{
    auto a = registered("a");
    auto b = registered("b");
    QVERIFY(a && b);
    const QByteArray body = "\"scheme\":\"0KHRhdC10LzQsA==\"";
    // Starts at -1, which is no SIP status, so a reply still outstanding cannot pass for one. The
    // continuation writes through a reference, so the variable must outlive it; the wait below
    // keeps it in scope until the status arrives.
    int sent = -1;
    a->agent().sendMessage(b->user(), "text/plain", body).then([&](int status) { sent = status; });
    QTRY_COMPARE_WITH_TIMEOUT(b->messages.size(), 1, waitMs);
    QCOMPARE(b->messages.first().body, body);
    QCOMPARE(b->messages.first().fromUser, a->user());
    QCOMPARE(b->messages.first().contentType, QByteArray("text/plain"));
    QTRY_COMPARE_WITH_TIMEOUT(sent, 200, waitMs);

    int nowhere = -1;
    // An unknown recipient comes back as an ordinary status, through the same continuation as a
    // delivered message.
    a->agent().sendMessage(QStringLiteral("nobody-here"), "text/plain", "x").then([&](int status) {
        nowhere = status;
    });
    QTRY_COMPARE_WITH_TIMEOUT(nowhere, 404, waitMs);
}

void TestSipKamailio::transfersBlindly()
{
    auto a = registered("a");
    auto b = registered("b");
    auto c = registered("c");
    QVERIFY(a && b && c);
    auto [ab, ba] = connectCall(*a, *b);
    QVERIFY(ab && ba);
    // a asks b, over their existing call, to call c. The new call is therefore b's, and a only
    // follows its outcome through the subscription.
    QPointer<SipReferSubscription> refer = ab->refer(c->user());
    QVERIFY(refer);
    // Two separate stages: requestAccepted means b took the REFER, accepted that c answered the
    // resulting call. The signals are connected after refer() returns, which is early enough
    // because replies arrive through the event loop, and that next runs in the wait below.
    bool requestAccepted = false;
    bool accepted = false;
    connect(refer, &SipReferSubscription::requestAccepted, this, [&] { requestAccepted = true; });
    connect(refer, &SipReferSubscription::accepted, this, [&] { accepted = true; });
    QTRY_VERIFY_WITH_TIMEOUT(requestAccepted, waitMs);
    QVERIFY(b->hasEvent(ba->callId(), SipCallEvent::refer));
    // b calls c on its own
    QTRY_COMPARE_WITH_TIMEOUT(c->incomingCalls().size(), 1, waitMs);
    QPointer<SipCall> cb = c->incomingCalls().first();
    QCOMPARE(cb->remoteUser(), b->user());
    QVERIFY(cb->initialHeader("Referred-By").has_value());
    cb->answer({});
    QTRY_VERIFY_WITH_TIMEOUT(accepted, waitMs);
    // The test hangs up nothing here: the call between a and b ends by itself once the transfer
    // succeeds, leaving b with its call to c alone.
    QTRY_VERIFY_WITH_TIMEOUT(b->hasEvent(ba->callId(), SipCallEvent::ended), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(c->hasEvent(cb->callId(), SipCallEvent::confirmed), waitMs);
    QCOMPARE(ab->sessionState(), SipSessionState::ended);
    QVERIFY(a->agent().calls().isEmpty());
    QCOMPARE(b->agent().calls().size(), 1);
    cb->terminate();
}

void TestSipKamailio::transfersAttendedWithReplaces()
{
    auto a = registered("a");
    auto b = registered("b");
    auto c = registered("c");
    QVERIFY(a && b && c);
    // So ab is b's end and ba is a's, the reverse of transfersBlindly().
    auto [ab, ba] = connectCall(*b, *a); // b called a: a's side is incoming
    QVERIFY(ab && ba);
    auto holding = ba->hold();
    QTRY_VERIFY_WITH_TIMEOUT(ba->isOnHold(), waitMs);
    auto [ac, ca] = connectCall(*a, *c);
    QVERIFY(ac && ca);

    // the REFER goes on the incoming call and replaces the outgoing one
    const SipReplaces replaces { ac->callId(), ac->localTag(), ac->remoteTag() };
    QCOMPARE(replaces.fromTag, ac->fromTag());
    const QByteArray referredBy = "<sip:" + ba->remoteUser().toUtf8() + "@127.0.0.1>";
    QPointer<SipReferSubscription> refer
        = ba->refer(ac->remoteUser(), replaces, { { "Referred-By", referredBy } });
    QVERIFY(refer);
    bool accepted = false;
    connect(refer, &SipReferSubscription::accepted, this, [&] { accepted = true; });
    // c takes b's call in place of a's, by itself
    QTRY_COMPARE_WITH_TIMEOUT(c->incomingCalls().size(), 2, waitMs);
    QPointer<SipCall> cb = c->incomingCalls().last();
    QCOMPARE(cb->replacesCallId(), ca->callId());
    QTRY_VERIFY_WITH_TIMEOUT(accepted, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(c->hasEvent(cb->callId(), SipCallEvent::confirmed), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(a->hasEvent(ac->callId(), SipCallEvent::ended), waitMs);
    // c hangs up the replaced call, hence the remote originator at a.
    QCOMPARE(a->lastReport(ac->callId(), SipCallEvent::ended)->cause.originator, SipOriginator::remote);
    QCOMPARE(ca->sessionState(), SipSessionState::ended);
    // a leaves the remaining call as the controller does when the REFER is accepted
    ba->terminate();
    QTRY_VERIFY_WITH_TIMEOUT(b->hasEvent(ab->callId(), SipCallEvent::ended), waitMs);
    QVERIFY(a->agent().calls().isEmpty());
    QCOMPARE(b->agent().calls().size(), 1);
    QCOMPARE(c->agent().calls().size(), 1);
    // The one call left at b and the one at c share a Call-ID, so the two are really talking to
    // each other.
    QCOMPARE(b->agent().calls().first()->callId(), cb->callId());
    QCOMPARE(cb->remoteUser(), b->user());
    cb->terminate();
}

void TestSipKamailio::placesListenInCallsWithTheirHeader()
{
    auto a = registered("a");
    QVERIFY(a);
    // A fixed name instead of uniqueUser(), because the call below dials it literally.
    SipTestAgent spy(*m_server, QStringLiteral("spychannel"));
    spy.start();
    QTRY_COMPARE_WITH_TIMEOUT(spy.registration(), SipRegistrationState::registered, waitMs);
    SipCallOptions options;
    options.extraHeaders = { { "X-spy-unique", "4711" } };
    QPointer<SipCall> out = a->agent().call(QStringLiteral("spychannel"), options);
    QTRY_COMPARE_WITH_TIMEOUT(spy.incomingCalls().size(), 1, waitMs);
    QCOMPARE(spy.incomingCalls().first()->initialHeader("X-spy-unique"),
        std::optional<QString>(QStringLiteral("4711")));
    out->terminate();
    // Stopping unregisters the fixed name, and the wait lets that finish before the agent is
    // destroyed.
    auto stopping = spy.agent().stop();
    QTRY_VERIFY_WITH_TIMEOUT(stopping.isReady(), waitMs);
}

void TestSipKamailio::refusesControlCharactersInHeaders()
{
    auto a = registered("a");
    QVERIFY(a);
    SipCallOptions options;
    // A line break in a value would start a new header in the SIP message, so call() has to throw.
    // The same holds for the dialled user, where a full address in angle brackets is refused as
    // well.
    options.extraHeaders = { { "X-spy-unique", "1\r\nVia: SIP/2.0/WS evil" } };
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, a->agent().call(QStringLiteral("spychannel"), options));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, a->agent().call(QStringLiteral("b\r\nX: y"), {}));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, a->agent().call(QStringLiteral("<sip:b@x>"), {}));
    // The refused attempts must leave no half-made call behind.
    QVERIFY(a->agent().calls().isEmpty());
    // The target is valid this time; the exception comes from the agent never having been started.
    SipTestAgent idle(*m_server, uniqueUser("idle"));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, idle.agent().call(QStringLiteral("b"), {}));
}

void TestSipKamailio::refreshesTheRegistration()
{
    SipTestAgent agent(*m_server, uniqueUser("refresh"));
    auto settings = agent.settings();
    // Short enough to see refreshes within the test. It has to be set before start() to apply to
    // the first registration.
    settings.registerExpires = std::chrono::seconds(4);
    agent.setSettings(settings);
    agent.start();
    QTRY_COMPARE_WITH_TIMEOUT(agent.registration(), SipRegistrationState::registered, waitMs);
    QCOMPARE(agent.agent().registrationCount(), 1);
    // refreshed at half of the 4 s, twice within 5 s
    QTRY_VERIFY_WITH_TIMEOUT(agent.agent().registrationCount() >= 3, 7000);
    QCOMPARE(agent.registration(), SipRegistrationState::registered);
}

void TestSipKamailio::unregistersOnStop()
{
    auto a = registered("a");
    auto b = registered("b");
    QVERIFY(a && b);
    auto stopping = b->agent().stop();
    QTRY_VERIFY_WITH_TIMEOUT(stopping.isReady(), waitMs);
    QCOMPARE(b->registration(), SipRegistrationState::unregistered);
    QCOMPARE(b->transports.last().state, SipTransportState::disconnected);
    // Tells a deliberate stop from a lost connection; recoversAfterKamailioRestarts() checks the
    // opposite value.
    QVERIFY(b->transports.last().closedByUs);
    QVERIFY(!b->agent().isStarted());
    // the registrar forgot b at once
    QPointer<SipCall> out = a->agent().call(b->user(), {});
    // The 404 shows that stop() removed the registration, since a user still on record would be
    // tried instead of reported as not found.
    QTRY_VERIFY_WITH_TIMEOUT(a->hasEvent(out->callId(), SipCallEvent::failed), waitMs);
    QCOMPARE(a->lastReport(out->callId(), SipCallEvent::failed)->cause.statusCode, 404);
}

void TestSipKamailio::recoversAfterKamailioRestarts()
{
    auto a = registered("a");
    QVERIFY(a);
    // Taken before the stop, so the later comparison proves that the loss added a report of its
    // own.
    const int reports = int(a->transports.size());
    m_server->stop();
    QTRY_COMPARE_WITH_TIMEOUT(a->transport(), SipTransportState::disconnected, waitMs);
    QVERIFY(!a->transports.last().closedByUs);
    QVERIFY(a->transports.size() > reports);
    QVERIFY(!a->agent().isRegistered());
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    // the next attempt comes within the 5 s recovery interval
    QTRY_COMPARE_WITH_TIMEOUT(a->transport(), SipTransportState::connected, 8000);
    // Nobody calls start() again: the agent has to reconnect and then register by itself, in that
    // order.
    QTRY_COMPARE_WITH_TIMEOUT(a->registration(), SipRegistrationState::registered, waitMs);
    auto b = registered("b");
    QVERIFY(b);
    // The call goes to a, not from it, so it only arrives if the restarted server has a's new
    // registration.
    auto [out, in] = connectCall(*b, *a);
    QVERIFY(out && in);
    out->terminate();
}

// Runs on a QCoreApplication, which gives the waits an event loop without needing a display. The
// moc include after it is required because a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSipKamailio)
#include "tst_sip_kamailio.moc"
