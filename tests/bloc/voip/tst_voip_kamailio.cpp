// Two telephony controllers, each made by the main page's provider over a store of its own,
// on real user agents of ours registered at a kamailio on 127.0.0.1 with the real media
// engine (loopback ICE, test tones): a call rings, is accepted through the notification's
// button, held, resumed and ended with audio flowing; the call limit declines a seventh
// caller; a registrar restart during a call leaves both lists true; blind transfers to a
// third agent and to nobody (the call stays), an attended transfer with Replaces, a listen-in
// call with its header, and a call and its tones from the dial pad.

#include "bloc/dialer/dialer_bloc.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "bloc/voip/voip_events.h"
#include "media/gst_media_engine.h"
#include "media/gst_media_session.h"
#include "support/kamailio_desk.h"
#include "support/kamailio_server.h"
#include "support/media_loopback.h"
#include "support/sip_test_agent.h"

#include <QTest>

#include <memory>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

constexpr int waitMs = 10000;

GstMediaSession *gstMedia(const KamailioDesk &desk, const QString &callId)
{
    SipCall *call = desk.sipCall(callId);
    return call ? qobject_cast<GstMediaSession *>(call->media()) : nullptr;
}

} // namespace

class TstVoipKamailio : public QObject
{
    Q_OBJECT

private:
    KamailioDeskPeers m_peers;
    std::unique_ptr<KamailioServer> m_server;
    std::unique_ptr<GstMediaEngine> m_media;
    std::unique_ptr<KamailioDesk> m_a;
    std::unique_ptr<KamailioDesk> m_b;
    std::unique_ptr<KamailioDesk> m_c; ///< a third agent, for the tests that need one
    int m_users = 0;

    QString nextUser() { return QStringLiteral("46%1").arg(++m_users, 2, 10, QLatin1Char('0')); }

    /// A calls B; returns the call's id once it rings at B with its notification shown.
    QString ringB()
    {
        const int shown = int(m_peers.notifications.received.size());
        m_a->bloc->callNumber(m_b->user);
        if (!QTest::qWaitFor([&] { return m_b->state().calls.size() == 1; }, waitMs))
            return {};
        if (!QTest::qWaitFor([&] { return m_peers.notifications.received.size() > shown; }, waitMs))
            return {};
        return m_b->state().calls.first().callId();
    }

    static bool talking(const KamailioDesk &desk, const QString &id) { return desk.talking(id); }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_peers.open(&error), qPrintable(error));
        m_server = std::make_unique<KamailioServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
        m_media = std::make_unique<GstMediaEngine>(loopbackMediaConfig());
    }

    void cleanupTestCase()
    {
        m_server.reset();
        m_peers.close();
    }

    void init()
    {
        QVERIFY(m_peers.service.reset());
        m_a = std::make_unique<KamailioDesk>();
        m_b = std::make_unique<KamailioDesk>();
        m_a->user = nextUser();
        m_b->user = nextUser();
        m_a->open(*m_media, *m_server);
        m_b->open(*m_media, *m_server);
        QVERIFY(m_a->bloc && m_b->bloc);
        QTRY_VERIFY_WITH_TIMEOUT(m_a->isUp() && m_b->isUp(), waitMs);
    }

    void cleanup()
    {
        for (KamailioDesk *desk : { m_a.get(), m_b.get(), m_c.get() }) {
            if (desk)
                desk->closeController();
        }
        // The history refreshes of the last ended calls finish before their repositories go.
        QTest::qWait(1000);
        for (KamailioDesk *desk : { m_a.get(), m_b.get(), m_c.get() }) {
            if (desk)
                desk->clear();
        }
        m_a.reset();
        m_b.reset();
        m_c.reset();
    }

    /// The call the agent at `desk` has with `number`, talking (none otherwise).
    static std::optional<ExtendedCall> talkingWith(const KamailioDesk &desk, const QString &number)
    {
        return desk.talkingWith(number);
    }

    void blindTransfer_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("to a third agent") << true;
        QTest::newRow("to nobody") << false;
    }

    // B talks with A and transfers A blindly: to a registered third agent C, A is called by
    // C's number and B's leg ends once C answered; to a number nobody has, the REFER fails,
    // B keeps talking with A and is told that the number does not exist.
    void blindTransfer()
    {
        QFETCH(bool, reachable);
        QString target = QStringLiteral("4699");
        if (reachable) {
            m_c = std::make_unique<KamailioDesk>();
            m_c->user = nextUser();
            m_c->open(*m_media, *m_server);
            QTRY_VERIFY_WITH_TIMEOUT(m_c->isUp(), waitMs);
            target = m_c->user;
        }
        QList<VoIPError> errors;
        connect(m_b->bloc, &VoIPBloc::voipError, this, [&errors](VoIPError error) { errors << error; });
        const QString id = ringB();
        QVERIFY(!id.isEmpty());
        m_b->bloc->accept(id);
        QTRY_VERIFY_WITH_TIMEOUT(talking(*m_b, id) && talking(*m_a, id), waitMs);

        m_b->bloc->blindTransfer(target);
        if (reachable) {
            QTRY_COMPARE_WITH_TIMEOUT(m_c->state().calls.size(), 1, waitMs);
            const ExtendedCall atC = m_c->state().calls.first();
            QCOMPARE(atC.number(), m_a->user);
            // B's leg waits for C's answer
            QVERIFY(talking(*m_b, id));
            m_c->bloc->accept(atC.callId());
            QTRY_VERIFY_WITH_TIMEOUT(talking(*m_c, atC.callId()) && talkingWith(*m_a, m_c->user), waitMs);
            QTRY_VERIFY_WITH_TIMEOUT(m_b->state().calls.isEmpty(), waitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!m_a->state().calls.value(id), waitMs);
            QVERIFY(errors.isEmpty());
            m_c->bloc->end(atC.callId());
            QTRY_VERIFY_WITH_TIMEOUT(m_a->state().calls.isEmpty() && m_c->state().calls.isEmpty(), waitMs);
        } else {
            // the customer's phone tried and the proxy knows no such number: the agent is told so
            QTRY_VERIFY_WITH_TIMEOUT(errors.contains(VoIPError::transferNotFoundError), waitMs);
            QTest::qWait(500);
            QVERIFY(talking(*m_b, id) && talking(*m_a, id));
            QCOMPARE(m_b->state().calls.size(), 1);
            m_b->bloc->end(id);
            QTRY_VERIFY_WITH_TIMEOUT(m_a->state().calls.isEmpty() && m_b->state().calls.isEmpty(), waitMs);
        }
    }

    // B talks with A, holds A, calls C and joins them: the REFER with Replaces goes on A's
    // (incoming) call and replaces B's dialog with C; A and C end up talking, B with no call.
    void attendedTransferJoinsTheOtherTwo()
    {
        m_c = std::make_unique<KamailioDesk>();
        m_c->user = nextUser();
        m_c->open(*m_media, *m_server);
        QTRY_VERIFY_WITH_TIMEOUT(m_c->isUp(), waitMs);
        const QString withA = ringB();
        QVERIFY(!withA.isEmpty());
        m_b->bloc->accept(withA);
        QTRY_VERIFY_WITH_TIMEOUT(talking(*m_b, withA) && talking(*m_a, withA), waitMs);
        m_b->bloc->hold(withA);
        QTRY_VERIFY_WITH_TIMEOUT(m_b->state().calls.value(withA)->isOnHold(), waitMs);

        m_b->bloc->callNumber(m_c->user);
        QTRY_COMPARE_WITH_TIMEOUT(m_c->state().calls.size(), 1, waitMs);
        const QString withC = m_c->state().calls.first().callId();
        m_c->bloc->accept(withC);
        QTRY_VERIFY_WITH_TIMEOUT(talking(*m_b, withC) && talking(*m_c, withC), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_b->state().activeCall ? m_b->state().activeCall->callId() : QString(), withC, waitMs);

        m_b->bloc->attendedTransfer(withA);
        QTRY_VERIFY_WITH_TIMEOUT(talkingWith(*m_a, m_c->user) && talkingWith(*m_c, m_a->user), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_b->state().calls.isEmpty(), waitMs);
        const std::optional<ExtendedCall> joined = talkingWith(*m_a, m_c->user);
        QVERIFY(joined);
        m_a->bloc->end(joined->callId());
        QTRY_VERIFY_WITH_TIMEOUT(m_a->state().calls.isEmpty() && m_c->state().calls.isEmpty(), waitMs);
    }

    // A dials B on the dial pad; once they talk, the digits B presses on its pad arrive at A
    // as telephone-events.
    void dialPadCallsAndSendsTones()
    {
        DialerBloc *dialerA = m_a->dialer();
        DialerBloc *dialerB = m_b->dialer();
        QVERIFY(dialerA && dialerB);

        dialerA->setPhoneNumber(m_b->user);
        dialerA->call();
        QTRY_COMPARE_WITH_TIMEOUT(m_b->state().calls.size(), 1, waitMs);
        const QString id = m_b->state().calls.first().callId();
        QTRY_COMPARE(dialerA->state().phoneNumber, QString());
        m_b->bloc->accept(id);
        QTRY_VERIFY_WITH_TIMEOUT(talking(*m_b, id) && talking(*m_a, id), waitMs);
        GstMediaSession *atA = gstMedia(*m_a, id);
        GstMediaSession *atB = gstMedia(*m_b, id);
        QVERIFY(atA && atB);
        QTRY_VERIFY_WITH_TIMEOUT(atB->isDtmfNegotiated(), waitMs);
        QString received;
        connect(atA, &MediaSession::dtmfReceived, this, [&received](QChar tone) { received += tone; });
        for (const QString &key : { QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("#") }) {
            dialerB->pressDigit(key);
            QTest::qWait(400); // one tone at a time, as fingers press them
        }
        QTRY_COMPARE_WITH_TIMEOUT(received, QStringLiteral("15#"), waitMs);
        QTRY_COMPARE(dialerB->state().phoneNumber, QStringLiteral("15#"));

        m_a->bloc->end(id);
        QTRY_VERIFY_WITH_TIMEOUT(m_a->state().calls.isEmpty() && m_b->state().calls.isEmpty(), waitMs);
    }

    // A listen-in request calls the user "spychannel" with the listen-in id in its header.
    void listenInCarriesItsHeader()
    {
        SipTestAgent spychannel(*m_server, QStringLiteral("spychannel"));
        spychannel.start();
        QTRY_COMPARE_WITH_TIMEOUT(spychannel.registration(), SipRegistrationState::registered, waitMs);
        m_a->bloc->add(voip_internal::SpyCallTheNumberVoipEvent { QStringLiteral("301"),
            QStringLiteral("spy-4711"), ExtendedCallTypes::deepLinkSpy, QStringLiteral("c-9") });
        QTRY_COMPARE_WITH_TIMEOUT(spychannel.incomingCalls().size(), 1, waitMs);
        QPointer<SipCall> call = spychannel.incomingCalls().first();
        QVERIFY(call);
        QCOMPARE(call->initialHeader("X-spy-unique"), std::optional<QString>(QStringLiteral("spy-4711")));
        QTRY_COMPARE_WITH_TIMEOUT(m_a->state().calls.size(), 1, waitMs);
        QCOMPARE(m_a->state().calls.first().type(), ExtendedCallTypes::deepLinkSpy);
        call->terminate(486);
        QTRY_VERIFY_WITH_TIMEOUT(m_a->state().calls.isEmpty(), waitMs);
    }

    // The agent accepts from the notification; hold and resume reach the far end; the audio
    // flows both ways and again after the resume; the end empties both lists.
    void acceptHoldResumeEnd()
    {
        const QString id = ringB();
        QVERIFY(!id.isEmpty());
        const ReceivedNotification shown = m_peers.notifications.received.last();
        QVERIFY(shown.actions.contains(QStringLiteral("accept")));
        QCOMPARE(m_a->state().calls.size(), 1);
        QCOMPARE(m_a->state().calls.first().callId(), id);

        m_peers.notifications.invokeAction(shown.id, QStringLiteral("accept"));
        QTRY_VERIFY_WITH_TIMEOUT(talking(*m_b, id) && talking(*m_a, id), waitMs);
        GstMediaSession *atA = gstMedia(*m_a, id);
        GstMediaSession *atB = gstMedia(*m_b, id);
        QVERIFY(atA && atB);
        // 20 ms frames: 25 buffers are half a second of decoded audio
        QTRY_VERIFY_WITH_TIMEOUT(atA->decodedBuffers() > 25 && atB->decodedBuffers() > 25, waitMs);

        m_b->bloc->hold(id);
        QTRY_VERIFY_WITH_TIMEOUT(m_b->state().activeCallItem().onHold(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_a->state().calls.value(id)->isRemoteHold(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!atB->isReceiving(), waitMs);

        m_b->bloc->unhold(id);
        QTRY_VERIFY_WITH_TIMEOUT(!m_b->state().activeCallItem().onHold(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_a->state().calls.value(id)->isRemoteHold(), waitMs);
        const quint64 before = atB->decodedBuffers();
        QTRY_VERIFY_WITH_TIMEOUT(atB->decodedBuffers() > before + 10, waitMs);

        m_b->bloc->end(id);
        QTRY_VERIFY_WITH_TIMEOUT(m_a->state().calls.isEmpty() && m_b->state().calls.isEmpty(), waitMs);
        QCOMPARE(m_b->state().lastEndedConversationCallId, std::optional<QString>(id));
        m_a->timers.advance(3000ms);
        m_b->timers.advance(3000ms);
        QVERIFY(m_a->state().isCloseCallView && m_b->state().isCloseCallView);
    }

    // Six callers at once all ring; with six listed the seventh is answered busy; the
    // listed calls leave the list as their callers hang up.
    void theCallLimitDeclinesTheSeventhCaller()
    {
        std::vector<std::unique_ptr<SipTestAgent>> callers;
        QList<QPointer<SipCall>> placed;
        for (int n = 1; n <= 7; ++n) {
            auto caller = std::make_unique<SipTestAgent>(*m_server, nextUser());
            caller->start();
            QTRY_COMPARE_WITH_TIMEOUT(caller->registration(), SipRegistrationState::registered, waitMs);
            placed << caller->agent().call(m_b->user, {});
            const QString callId = placed.last()->callId();
            if (n <= 6) {
                QTRY_COMPARE_WITH_TIMEOUT(m_b->state().calls.size(), n, waitMs);
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(caller->hasEvent(callId, SipCallEvent::failed), waitMs);
                QCOMPARE(caller->lastReport(callId, SipCallEvent::failed)->cause.statusCode, 486);
                QCOMPARE(m_b->state().calls.size(), 6);
            }
            callers.push_back(std::move(caller));
        }
        for (int n = 0; n < 6; ++n) {
            if (placed[n])
                placed[n]->terminate();
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_b->state().calls.isEmpty() && m_b->state().callingCalls.isEmpty(), waitMs);
    }

    // The registrar goes away during a call: both controllers see the line drop, the calls
    // end when it is not back within the grace, the line comes back by itself and carries
    // the next call; nothing stale is left listed.
    void registrarRestartDuringACall()
    {
        const QString id = ringB();
        QVERIFY(!id.isEmpty());
        m_b->bloc->accept(id);
        QTRY_VERIFY_WITH_TIMEOUT(talking(*m_b, id) && talking(*m_a, id), waitMs);

        m_server->stop();
        QTRY_VERIFY_WITH_TIMEOUT(m_a->state().kamailioTransportStatus == KamailioTransportStatus::disconnected
                && m_b->state().kamailioTransportStatus == KamailioTransportStatus::disconnected,
            waitMs);
        QVERIFY(m_a->bloc->isTransportLossTimerPending() && m_b->bloc->isTransportLossTimerPending());
        QCOMPARE(m_a->state().calls.size(), 1);
        m_a->timers.advance(10000ms);
        m_b->timers.advance(10000ms);
        QTRY_VERIFY_WITH_TIMEOUT(m_a->state().calls.isEmpty() && m_b->state().calls.isEmpty(), waitMs);

        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
        QTRY_VERIFY_WITH_TIMEOUT(m_a->isUp() && m_b->isUp(), 3 * waitMs);
        QVERIFY(m_a->state().calls.isEmpty() && m_b->state().calls.isEmpty());

        const QString next = ringB();
        QVERIFY(!next.isEmpty());
        QVERIFY(next != id);
        m_b->bloc->decline(next);
        QTRY_VERIFY_WITH_TIMEOUT(m_a->state().calls.isEmpty() && m_b->state().calls.isEmpty(), waitMs);
    }
};

QTEST_GUILESS_MAIN(TstVoipKamailio)
#include "tst_voip_kamailio.moc"
