// The telephony controller's call state machine on the scriptable user agent: reports and
// actions in, listed calls, sounds, notifications and presentation errors out; the call
// limits, the accept guard, the call-page close and the call clock on a clock the test moves.

#include "app/notifications/freedesktop_notifications_manager.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_events.h"
#include "repositories/user_repository.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "support/voip_harness.h"

#include <QHash>
#include <QRegularExpression>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

std::optional<SipCallEvent> callEvent(const QString &name)
{
    static const QHash<QString, SipCallEvent> events {
        { "initiation", SipCallEvent::initiation },
        { "connecting", SipCallEvent::connecting },
        { "progress", SipCallEvent::progress },
        { "accepted", SipCallEvent::accepted },
        { "confirmed", SipCallEvent::confirmed },
        { "ended", SipCallEvent::ended },
        { "failed", SipCallEvent::failed },
        { "muted", SipCallEvent::muted },
        { "unmuted", SipCallEvent::unmuted },
        { "hold", SipCallEvent::hold },
        { "unhold", SipCallEvent::unhold },
    };
    const auto it = events.constFind(name);
    return it == events.cend() ? std::nullopt : std::optional(*it);
}

} // namespace

class TstVoipCalls : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    DBusSession m_bus;
    TestNotificationServer m_notifications;
    std::unique_ptr<VoipHarness> m_voip;
    QHash<QString, QPointer<FakeSipCall>> m_calls; ///< label → call
    QHash<QString, QString> m_labels; ///< call id → label

    VoipHarness &voip() const { return *m_voip; }

    QString label(const QString &id) const { return m_labels.value(id, id); }

    /// "A:connecting B:progress" for the listed calls.
    QString listed(const CallList &calls) const
    {
        QStringList parts;
        for (const ExtendedCall &call : calls)
            parts << label(call.callId()) + QLatin1Char(':') + enumName(call.extendedStatus());
        return parts.join(QLatin1Char(' '));
    }

    QString active() const
    {
        const auto &call = voip().state().activeCall;
        return call ? label(call->callId()) + QLatin1Char(':') + enumName(call->extendedStatus())
                    : QStringLiteral("-");
    }

    /// "shown 201", "closed 201" for the notification server's calls since `from`.
    QStringList notificationsSince(int shownFrom, int closedFrom) const
    {
        QStringList events;
        static const QRegularExpression number(QStringLiteral("from (\\S+)$"));
        for (int i = shownFrom; i < m_notifications.received.size(); ++i)
            events << QStringLiteral("shown ") + number.match(m_notifications.received[i].body).captured(1);
        for (int i = closedFrom; i < m_notifications.closed.size(); ++i) {
            for (const auto &shown : m_notifications.received) {
                if (shown.id == m_notifications.closed[i])
                    events << QStringLiteral("closed ") + number.match(shown.body).captured(1);
            }
        }
        return events;
    }

    void run(const QString &step)
    {
        const QStringList w = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString &verb = w.value(0);
        VoIPBloc *bloc = voip().bloc();
        if (verb == "in") {
            m_calls[w[1]] = voip().incoming(w[1], w[2]);
            m_labels[w[1]] = w[1];
        } else if (verb == "out" || verb == "dial" || verb == "spy") {
            const size_t placed = voip().agent()->placedCalls.size();
            if (verb == "spy") {
                bloc->add(voip_internal::SpyCallTheNumberVoipEvent {
                    w[2], w[3], ExtendedCallTypes::deepLinkSpy, QStringLiteral("client-7") });
            } else {
                bloc->add(CallTheNumberVoipEvent { w[2], QString(),
                    verb == "out" ? ExtendedCallTypes::outgoing : ExtendedCallTypes::powerDialer });
            }
            if (voip().agent()->placedCalls.size() > placed) {
                FakeSipCall *call = voip().lastPlaced();
                m_calls[w[1]] = call;
                m_labels[call->callId()] = w[1];
            }
        } else if (verb == "accept") {
            bloc->add(AcceptCallControlVoIPEvent { m_calls[w[1]]->callId(), true });
        } else if (verb == "decline") {
            bloc->add(DeclineCallControlVoIPEvent { m_calls[w[1]]->callId(), true });
        } else if (verb == "end") {
            bloc->add(EndCallControlVoIPEvent { m_calls[w[1]]->callId(), false });
        } else if (verb == "hold") {
            bloc->add(HoldCallControlVoipEvent { m_calls[w[1]]->callId() });
        } else if (verb == "unhold") {
            bloc->add(UnholdCallControlVoipEvent { m_calls[w[1]]->callId() });
        } else if (verb == "dnd") {
            const User user = voip().state().user.copyWith({ .appStatus = AppStatus::dndStatus() });
            bloc->add(UpdateUserVoIPEvent { user });
        } else if (verb == "wait") {
            voip().timers.advance(std::chrono::milliseconds(w[1].toInt()));
        } else {
            // "L event [code] [remote|local|system]"
            FakeSipCall *call = m_calls.value(verb);
            QVERIFY2(call, qPrintable(step));
            const auto event = callEvent(w.value(1));
            QVERIFY2(event, qPrintable(step));
            SipOriginator originator = SipOriginator::remote;
            if (w.value(3) == "local")
                originator = SipOriginator::local;
            else if (w.value(3) == "system")
                originator = SipOriginator::system;
            call->emitReport(*event, w.value(2).toInt(), originator);
        }
        VoipHarness::settle(40);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QString error;
        QVERIFY2(m_bus.start(&error), qPrintable(error));
        QDBusConnection services = m_bus.connect(QStringLiteral("notification-server"));
        QVERIFY(m_notifications.registerOn(services));
        appNotify.setBus(m_bus.connect(QStringLiteral("app")));
        runTask(appNotify.ensureInitialized());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }

    void cleanupTestCase()
    {
        runTask(appNotify.dispose());
        m_service.stop();
    }

    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        m_calls.clear();
        m_labels.clear();
        m_notifications.received.clear();
        m_notifications.closed.clear();
        m_voip = std::make_unique<VoipHarness>(*m_env.context);
    }

    void cleanup()
    {
        m_voip.reset();
        m_env.clear();
    }

    // One report (or action) on a controller brought to a state by the setup steps: the
    // listed calls, the active call, the sounds, the notifications and the presentation
    // errors it leads to (sounds and errors of that step alone, delayed stops included).
    void stateMachine_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("declineInbound");
        QTest::addColumn<bool>("callSounds");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QString>("callingCalls");
        QTest::addColumn<QString>("activeCall");
        QTest::addColumn<QStringList>("sounds");
        QTest::addColumn<QStringList>("notifications");
        QTest::addColumn<QStringList>("errors");

        const QStringList none;
        const QStringList ring { "in A 201" };
        const QStringList talking { "in A 201", "accept A", "A confirmed" };
        const QStringList dialling { "out B 301" };

        QTest::newRow("idle: an incoming call rings")
            << none << "in A 201" << true << true << "A:connecting"
            << "A:connecting"
            << "A:connecting" << QStringList { "play ringtone.mp3 loop" } << QStringList { "shown 201" }
            << none;
        QTest::newRow("do not disturb: an incoming call is declined silently")
            << QStringList { "dnd" } << "in A 201" << true << true << "A:progress"
            << ""
            << "-" << none << none << none;
        QTest::newRow("ringing: the answered call talks, the ringtone stops")
            << QStringList { "in A 201", "accept A" } << "A confirmed" << true << true << "A:progress"
            << ""
            << "A:progress" << QStringList { "stop" } << none << none;
        QTest::newRow("ringing: the caller gives up, the ringtone stops half a second later")
            << ring << "A failed 487" << true << true << ""
            << ""
            << "A:ended" << QStringList { "stop" } << QStringList { "closed 201" } << none;
        QTest::newRow("two ringing: one caller gives up, the other call rings on")
            << QStringList { "in A 201", "in C 202" } << "A failed 487" << false << true << "C:connecting"
            << "C:connecting"
            << "C:connecting" << none << QStringList { "closed 201" } << none;
        QTest::newRow("talking, decline inbound: a new incoming call is declined")
            << talking << "in C 202" << true << true << "A:progress C:progress"
            << ""
            << "A:progress" << none << none << none;
        QTest::newRow("talking: a new incoming call rings when inbound calls are not declined")
            << talking << "in C 202" << false << true << "A:progress C:connecting"
            << "C:connecting"
            << "C:connecting" << QStringList { "play ringtone.mp3 loop" } << QStringList { "shown 202" }
            << none;
        QTest::newRow("talking: the declined second call fails, the active call stays")
            << QStringList { "in A 201", "accept A", "A confirmed", "in C 202" } << "C failed 486 local"
            << true << true << "A:progress"
            << ""
            << "A:progress" << none << none << none;
        QTest::newRow("dialling: 180 plays the ringing tone")
            << dialling << "B progress 180" << true << true << "B:connecting"
            << "B:init"
            << "B:init" << QStringList { "play ringing.mp3 loop" } << none << none;
        QTest::newRow("dialling: 183 stops the ringing tone (early media)")
            << QStringList { "out B 301", "B progress 180" } << "B progress 183" << true << true
            << "B:connecting"
            << "B:init"
            << "B:init" << QStringList { "stop" } << none << none;
        QTest::newRow("dialling: the answer plays the start beep for half a second")
            << QStringList { "out B 301", "B progress 180" } << "B confirmed" << true << true << "B:progress"
            << ""
            << "B:progress" << QStringList { "playAsset beep-start.wav", "stop" } << none << none;
        QTest::newRow("dialling, call sounds off: the answer only stops the ringing tone")
            << QStringList { "out B 301", "B progress 180" } << "B confirmed" << true << false << "B:progress"
            << ""
            << "B:progress" << QStringList { "stop" } << none << none;
        QTest::newRow("dialling: busy plays the busy tone and no end beep")
            << dialling << "B failed 486 remote" << true << true << ""
            << ""
            << "B:busy" << QStringList { "play busy.wav" } << none << none;
        QTest::newRow("talking out: the far end hangs up, the end beep plays")
            << QStringList { "out B 301", "B confirmed" } << "B ended 0 remote" << true << true << ""
            << ""
            << "B:ended" << QStringList { "stop", "playAsset beep-end.wav", "stop" } << none << none;
        QTest::newRow("listen-in refused with 404: one connect error")
            << QStringList { "spy S 55 spy-42" } << "S failed 404" << true << true << ""
            << ""
            << "S:ended" << none << none << QStringList { "connectToSpyError" };
        QTest::newRow("listen-in refused with 603: one connect error")
            << QStringList { "spy S 55 spy-42" } << "S failed 603" << true << true << ""
            << ""
            << "S:ended" << none << none << QStringList { "connectToSpyError" };
        QTest::newRow("a second listen-in while one is listed")
            << QStringList { "spy S 55 spy-42" } << "spy T 56 spy-43" << true << true << "S:init"
            << "S:init"
            << "S:init" << none << none << QStringList { "spyCallExistError" };
        QTest::newRow("a listen-in without a digit in its id")
            << none << "spy S 55 spy" << true << true << ""
            << ""
            << "-" << none << none << QStringList { "connectToSpyError" };
        QTest::newRow("ringing, then active: the abandoned call gives the first remaining call back")
            << QStringList { "in A 201", "in C 202" } << "C failed 487" << false << true << "A:connecting"
            << "A:connecting"
            << "A:connecting" << none << QStringList { "closed 202" } << none;
    }

    void stateMachine()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, step);
        QFETCH(bool, declineInbound);
        QFETCH(bool, callSounds);
        voip().setSettings([&](const Settings &s) {
            return s.copyWith({
                .notificationsAndSoundsSettings = s.notificationsAndSoundsSettings().copyWith(
                    { .isCallSoundNotificationEnabled = callSounds }),
                .voIPSettings = s.voIPSettings().copyWith({ .declineInbound = declineInbound }),
            });
        });
        voip().start();
        voip().lineUp();
        for (const QString &s : setup) {
            run(s);
            if (QTest::currentTestFailed())
                return;
        }
        voip().timers.advance(600ms);
        voip().player->take();
        voip().errors.clear();
        const int shown = m_notifications.received.size();
        const int closed = m_notifications.closed.size();

        run(step);
        voip().timers.advance(600ms);
        VoipHarness::settle(40);

        QTEST(listed(voip().state().calls), "calls");
        QTEST(listed(voip().state().callingCalls), "callingCalls");
        QTEST(active(), "activeCall");
        QTEST(voip().player->take(), "sounds");
        QTEST(notificationsSince(shown, closed), "notifications");
        QStringList errors;
        for (VoIPError error : std::as_const(voip().errors))
            errors << enumName(error);
        QTEST(errors, "errors");
    }
};

QTEST_GUILESS_MAIN(TstVoipCalls)
#include "tst_voip_calls.moc"
