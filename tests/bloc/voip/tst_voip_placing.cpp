// Placing calls and moving them on the scriptable user agent: a call asked for while the
// line is not registered is refused with its own message; a blind transfer ends the agent's
// leg only once the target took the call and keeps the call when the REFER fails; an
// attended transfer picks the session that refers and the dialog it replaces by direction, and
// once accepted ends the agent's leg that carried the REFER, and only that one.

#include "app/notifications/freedesktop_notifications_manager.h"
#include "bloc/voip/voip_events.h"
#include "bloc/voip/voip_placing.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/demo_sign_in.h"
#include "support/desktop_peers.h"
#include "support/local_service_fixture.h"
#include "support/voip_harness.h"

#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

class TstVoipPlacing : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    DBusSession m_bus;
    TestNotificationServer m_notifications;
    std::unique_ptr<VoipHarness> m_voip;

    VoipHarness &voip() const { return *m_voip; }

    /// An incoming call from `user`, answered and confirmed: the active, talking call.
    FakeSipCall *talkingIncoming(const QString &callId, const QString &user)
    {
        FakeSipCall *call = voip().incoming(callId, user);
        voip().bloc()->accept(callId);
        if (!QTest::qWaitFor([call] { return call->answerCount > 0; }, 5000))
            qWarning("talkingIncoming: the call was not answered");
        VoipHarness::settle(); // the accept finishes setting the call up
        call->emitReport(SipCallEvent::accepted);
        call->emitReport(SipCallEvent::confirmed);
        const bool talking = QTest::qWaitFor(
            [this, callId] {
                const auto &active = voip().state().activeCall;
                return active && active->callId() == callId
                    && active->extendedStatus() == ExtendedCallStatuses::progress;
            },
            5000);
        if (!talking)
            qWarning("talkingIncoming: the call is not the active, talking call");
        return call;
    }

    /// A call the agent placed to `number`, answered by the far end.
    FakeSipCall *talkingOutgoing(const QString &number)
    {
        voip().bloc()->callNumber(number);
        VoipHarness::settle();
        FakeSipCall *call = voip().lastPlaced();
        if (!call)
            return nullptr;
        call->emitReport(SipCallEvent::progress, 180);
        call->emitReport(SipCallEvent::accepted);
        call->emitReport(SipCallEvent::confirmed);
        VoipHarness::settle();
        return call;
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
        voip().start();
    }

    void cleanup()
    {
        m_voip.reset();
        m_env.clear();
    }

    // No line yet (the transport still connecting), and the line lost: nothing is dialled
    // and the agent reads why; with the line up the same request places the call.
    void dialingNeedsTheLine()
    {
        voip().bloc()->callNumber(QStringLiteral("+4930123"));
        VoipHarness::settle();
        QCOMPARE(voip().agent()->placedCalls.size(), size_t(0));
        QCOMPARE(voip().errors, QList<VoIPError> { VoIPError::lineNotReadyError });

        voip().lineUp();
        voip().bloc()->callNumber(QStringLiteral("+4930123"));
        VoipHarness::settle();
        QCOMPARE(voip().agent()->placedCalls.size(), size_t(1));
        QCOMPARE(voip().agent()->placedCalls.front().target, QStringLiteral("+4930123"));
        QCOMPARE(voip().errors.size(), 1);

        voip().agent()->emitTransport(SipTransportState::disconnected);
        VoipHarness::settle();
        voip().bloc()->callNumber(QStringLiteral("+4930124"));
        VoipHarness::settle();
        QCOMPARE(voip().agent()->placedCalls.size(), size_t(1));
        QCOMPARE(voip().errors.size(), 2);
        QCOMPARE(voip().errors.last(), VoIPError::lineNotReadyError);
        QVERIFY(!voipErrorText(VoIPError::lineNotReadyError).isEmpty());
    }

    void blindTransfer_data()
    {
        QTest::addColumn<QString>("outcome"); // accepted, failed (after a 202), rejected (the REFER), refused
        QTest::addColumn<int>("status"); // of the failure
        QTest::addColumn<bool>("legEnds");
        QTest::addColumn<VoIPError>("told");
        QTest::newRow("target answers") << "accepted" << 200 << true << VoIPError::transferError;
        QTest::newRow("target busy") << "failed" << 486 << false << VoIPError::transferBusyError;
        QTest::newRow("target busy everywhere") << "failed" << 600 << false << VoIPError::transferBusyError;
        QTest::newRow("target declines") << "failed" << 603 << false << VoIPError::transferDeclinedError;
        QTest::newRow("no such number") << "failed" << 404 << false << VoIPError::transferNotFoundError;
        QTest::newRow("target never answers") << "failed" << 408 << false << VoIPError::transferNoAnswerError;
        QTest::newRow("target unavailable") << "failed" << 480 << false << VoIPError::transferNoAnswerError;
        QTest::newRow("no NOTIFY in time") << "failed" << 0 << false << VoIPError::transferNoAnswerError;
        QTest::newRow("the target's network fails") << "failed" << 503 << false << VoIPError::transferError;
        QTest::newRow("the customer's phone refuses the REFER")
            << "rejected" << 405 << false << VoIPError::transferRefusedError;
        QTest::newRow("the REFER goes unanswered") << "rejected" << 408 << false << VoIPError::transferError;
        QTest::newRow("no REFER possible") << "refused" << 0 << false << VoIPError::transferError;
    }

    // The customer is never dropped by a transfer that did not happen: the agent's leg ends
    // when the target took the call, and otherwise the call stays listed, active and talking,
    // with the reason shown.
    void blindTransfer()
    {
        QFETCH(QString, outcome);
        QFETCH(int, status);
        QFETCH(bool, legEnds);
        QFETCH(VoIPError, told);
        voip().lineUp();
        FakeSipCall *call = talkingIncoming(QStringLiteral("A"), QStringLiteral("201"));
        QVERIFY(voip().state().activeCall);
        QCOMPARE(voip().state().activeCall->callId(), QStringLiteral("A"));
        if (outcome == "refused")
            call->refuseRefer();

        voip().bloc()->blindTransfer(QStringLiteral("305"));
        VoipHarness::settle();
        if (outcome != "refused") {
            QCOMPARE(call->refers.size(), size_t(1));
            QCOMPARE(call->refers.front().target, QStringLiteral("305"));
            QVERIFY(!call->refers.front().replaces);
            // nothing ends while the REFER is still open
            QVERIFY(call->terminations.isEmpty());
            SipReferSubscription *subscription = call->refers.front().subscription;
            QVERIFY(subscription);
            if (outcome != "rejected") {
                Q_EMIT subscription->requestAccepted();
                Q_EMIT subscription->progress(180);
            }
            VoipHarness::settle();
            QVERIFY(call->terminations.isEmpty());
            if (outcome == "accepted")
                Q_EMIT subscription->accepted();
            else
                Q_EMIT subscription->failed(status);
            VoipHarness::settle();
        }

        QCOMPARE(!call->terminations.isEmpty(), legEnds);
        QCOMPARE(voip().errors, legEnds ? QList<VoIPError> {} : QList<VoIPError> { told });
        QVERIFY(!voipErrorText(told).isEmpty());
        if (!legEnds) {
            QCOMPARE(voip().state().calls.size(), 1);
            QVERIFY(voip().state().activeCall);
            QCOMPARE(voip().state().activeCall->callId(), QStringLiteral("A"));
            QCOMPARE(voip().state().activeCall->extendedStatus(), ExtendedCallStatuses::progress);
        }
    }

    void blindTransferWithoutACallOnlyLogs()
    {
        voip().lineUp();
        voip().bloc()->blindTransfer(QStringLiteral("305"));
        VoipHarness::settle();
        QVERIFY(voip().errors.isEmpty());
        QVERIFY(voip().state().calls.isEmpty());
    }

    // The agent called the target (outgoing) and holds the customer (incoming): the REFER
    // goes on the customer's call and replaces the outgoing dialog with the agent's From tag
    // as from-tag; a failed REFER leaves both calls and shows the failure.
    void attendedTransferBetweenIncomingAndOutgoing()
    {
        voip().lineUp();
        FakeSipCall *customer = talkingIncoming(QStringLiteral("C"), QStringLiteral("201"));
        voip().bloc()->hold(QStringLiteral("C"));
        VoipHarness::settle();
        FakeSipCall *target = talkingOutgoing(QStringLiteral("305"));
        QVERIFY(target);
        QVERIFY(voip().state().activeCall);
        QCOMPARE(voip().state().activeCall->callId(), target->callId());

        voip().bloc()->attendedTransfer(QStringLiteral("C"));
        VoipHarness::settle();
        QCOMPARE(target->refers.size(), size_t(0));
        QCOMPARE(customer->refers.size(), size_t(1));
        const FakeSipCall::Refer &refer = customer->refers.front();
        QVERIFY(refer.replaces);
        QCOMPARE(refer.replaces->callId, target->callId());
        QCOMPARE(refer.replaces->fromTag, target->fromTag());
        QCOMPARE(refer.replaces->toTag, target->toTag());
        QCOMPARE(refer.target, target->remoteUser());
        QCOMPARE(refer.extraHeaders.size(), 1);
        QCOMPARE(refer.extraHeaders.first().first, QByteArray("Referred-By"));
        QVERIFY(refer.extraHeaders.first().second.startsWith("<sip:201@"));

        Q_EMIT refer.subscription->requestAccepted();
        Q_EMIT refer.subscription->failed(486);
        VoipHarness::settle();
        QCOMPARE(voip().state().calls.size(), 2);
        QVERIFY(customer->terminations.isEmpty() && target->terminations.isEmpty());
        QCOMPARE(voip().errors, QList<VoIPError> { VoIPError::transferBusyError });
    }

    void attendedTransferAcceptedEndsTheReferLeg_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("the target ends the replaced dialog first") << "target ends";
        QTest::newRow("the acceptance comes first") << "accepted first";
        QTest::newRow("the agent took another call") << "another call";
        QTest::newRow("the target keeps the replaced dialog") << "target keeps";
    }

    // Once the REFER is accepted the agent leaves the call then active, the customer's leg
    // that carried the REFER: the target ends the replaced dialog itself, and a call the
    // agent took meanwhile stays. A target that took the customer's call as a new one (it
    // knows no Replaces) keeps the replaced dialog: the agent ends it after the grace.
    void attendedTransferAcceptedEndsTheReferLeg()
    {
        QFETCH(QString, meanwhile);
        voip().setSettings([](const Settings &s) {
            return s.copyWith({ .voIPSettings = s.voIPSettings().copyWith({ .declineInbound = false }) });
        });
        voip().lineUp();
        FakeSipCall *customer = talkingIncoming(QStringLiteral("C"), QStringLiteral("201"));
        voip().bloc()->hold(QStringLiteral("C"));
        VoipHarness::settle();
        FakeSipCall *target = talkingOutgoing(QStringLiteral("305"));
        QVERIFY(target);
        const QString targetId = voip().state().activeCall->callId();
        voip().bloc()->attendedTransfer(QStringLiteral("C"));
        VoipHarness::settle();
        QCOMPARE(customer->refers.size(), size_t(1));
        FakeSipCall *other = nullptr;
        if (meanwhile == "another call") {
            other = talkingIncoming(QStringLiteral("D"), QStringLiteral("202"));
            QCOMPARE(voip().state().activeCall->callId(), QStringLiteral("D"));
        }
        if (meanwhile != "accepted first" && meanwhile != "target keeps") {
            target->emitReport(SipCallEvent::ended, 200, SipOriginator::remote);
            VoipHarness::settle();
            QVERIFY(!voip().state().calls.value(targetId));
        }
        if (meanwhile == "target ends") {
            QVERIFY(voip().state().activeCall);
            QCOMPARE(voip().state().activeCall->callId(), QStringLiteral("C"));
        }

        Q_EMIT customer->refers.front().subscription->accepted();
        VoipHarness::settle();
        QCOMPARE(customer->terminations.size(), 1);
        QVERIFY2(target->terminations.isEmpty(), "the replaced dialog is the target's to end");
        if (meanwhile == "accepted first") {
            target->emitReport(SipCallEvent::ended, 200, SipOriginator::remote);
            VoipHarness::settle();
        }
        voip().timers.advance(VoIPPlacing::replacedLegGrace - 1ms);
        VoipHarness::settle();
        QVERIFY(target->terminations.isEmpty());
        voip().timers.advance(1ms);
        VoipHarness::settle();
        QCOMPARE(target->terminations.size(), meanwhile == "target keeps" ? 1 : 0);
        if (other) {
            QVERIFY(other->terminations.isEmpty());
            QVERIFY(voip().state().calls.value(QStringLiteral("D")));
        }
        QVERIFY(voip().errors.isEmpty());
        if (meanwhile == "target keeps") {
            target->emitReport(SipCallEvent::ended, 200, SipOriginator::local);
            VoipHarness::settle();
        }
        customer->emitReport(SipCallEvent::ended, 200, SipOriginator::local);
        VoipHarness::settle();
        QCOMPARE(voip().state().calls.size(), other ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TstVoipPlacing)
#include "tst_voip_placing.moc"
