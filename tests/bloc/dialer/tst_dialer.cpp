// The dial pad's controller, made by its route provider over the telephony controller on the
// scriptable user agent: the keyboard filter of the number field, the pad's keys (typed and
// sent as DTMF during a call, as on a desk phone; a typed key only as the field shows it),
// the call key with the five-call limit and the SMS key. The keys' tones are asked of the controller's own
// key-tone player.

#include "app/app_routes.h"
#include "app/notifications/freedesktop_notifications_manager.h"
#include "bloc/dialer/dialer_bloc.h"
#include "bloc/dialer/dialer_input.h"
#include "bloc/dialer/dialer_routes.h"
#include "bloc/provider/app_context.h"
#include "services/audioplayer/key_tone_player.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/demo_sign_in.h"
#include "support/desktop_peers.h"
#include "support/local_service_fixture.h"
#include "support/voip_harness.h"

#include <QSignalSpy>
#include <QTest>

using namespace qv;
using namespace qv::test;

class TstDialer : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    DBusSession m_bus;
    TestNotificationServer m_notifications;
    std::unique_ptr<VoipHarness> m_voip;
    std::unique_ptr<RouteScope> m_scope;
    QPointer<DialerBloc> m_dialer;

    VoipHarness &voip() const { return *m_voip; }
    QString number() const { return m_dialer->state().phoneNumber; }

    /// An incoming call answered and talking.
    FakeSipCall *talking(const QString &callId)
    {
        FakeSipCall *call = voip().incoming(callId, QStringLiteral("201"));
        voip().bloc()->accept(callId);
        VoipHarness::settle();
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
        voip().lineUp();
        // several calls at once (the agent's own choice in the settings)
        voip().setSettings([](const Settings &s) {
            return s.copyWith({ .voIPSettings = s.voIPSettings().copyWith({ .declineInbound = false }) });
        });
        QPointer<VoIPBloc> bloc = voip().bloc();
        m_scope = std::make_unique<RouteScope>(m_env.context.get(),
            std::vector<Provider> {
                share<VoIPBloc>(QStringLiteral("voipBloc"), [bloc](RouteScope &) { return bloc.data(); }),
                dialerBlocProvider() });
        m_dialer = m_scope->get<DialerBloc>();
        QVERIFY(m_dialer);
    }

    void cleanup()
    {
        if (m_scope)
            runTask(m_scope->close());
        m_scope.reset();
        m_voip.reset();
        m_env.clear();
    }

    void keyboardFilter_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("caretFromEnd");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("caretAfter");
        QTest::newRow("international with brackets") << ""
                                                     << "+7 (12) 34" << 0 << "+71234" << 0;
        QTest::newRow("star keeps the star, drops the hash") << "12*34"
                                                             << "12*34#" << 0 << "12*34" << 0;
        QTest::newRow("hash alone is dropped") << "123"
                                               << "123#" << 0 << "123" << 0;
        QTest::newRow("login loses the dot") << "agent"
                                             << "agent.one" << 0 << "agentone" << 0;
        QTest::newRow("login with underscore") << "agent"
                                               << "agent_1" << 0 << "agent_1" << 0;
        QTest::newRow("pasted local number") << ""
                                             << "(012) 34" << 0 << "01234" << 0;
        QTest::newRow("caret kept from the end") << "1234"
                                                 << "12 345" << 2 << "12345" << 2;
        QTest::newRow("emptied") << "1"
                                 << "" << 0 << "" << 0;
        QTest::newRow("unchanged") << "+49"
                                   << "+49" << 1 << "+49" << 1;
        QTest::newRow("letters after plus go") << "+4"
                                               << "+4a9" << 0 << "+49" << 0;
    }

    void keyboardFilter()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(int, caretFromEnd);
        QFETCH(QString, shown);
        QFETCH(int, caretAfter);
        const DialerTypedText result = DialerInput::filterTyped(before, typed, caretFromEnd);
        QCOMPARE(result.text, shown);
        QCOMPARE(result.caretFromEnd, caretAfter);
    }

    // The pad's keys are not filtered; a digit goes to a talking call as DTMF too, and the
    // keyboard's single typed key does the same; without a call it is only typed.
    void keysTypeAndSendTones()
    {
        QVERIFY(m_dialer->keyTones());
        QSignalSpy tones(m_dialer->keyTones(), &KeyTonePlayer::toneRequested);
        m_dialer->pressDigit(QStringLiteral("1"));
        m_dialer->pressDigit(QStringLiteral("2"));
        m_dialer->pressDigit(QStringLiteral("3"));
        m_dialer->pressDigit(QStringLiteral("#"));
        VoipHarness::settle();
        QCOMPARE(number(), QStringLiteral("123#"));
        m_dialer->deleteLast();
        m_dialer->clear();
        m_dialer->pressPlus();
        VoipHarness::settle();
        QCOMPARE(number(), QStringLiteral("+"));
        // each key sounds as it is pressed; deleting, clearing and the long press of zero do not
        auto requested = [&tones] {
            QStringList keys;
            for (const auto &t : std::as_const(tones))
                keys << t.first().toString();
            return keys;
        };
        QCOMPARE(requested(), (QStringList { "1", "2", "3", "#" }));

        FakeSipCall *call = talking(QStringLiteral("A"));
        m_dialer->clear();
        m_dialer->pressDigit(QStringLiteral("5"));
        m_dialer->pressDigit(QStringLiteral("*"));
        m_dialer->typed(QStringLiteral("5*9"), 0);
        VoipHarness::settle();
        QCOMPARE(call->dtmfSent, (QStringList { "5", "*", "9" }));
        QCOMPARE(number(), QStringLiteral("5*9"));
        // a paste of several characters is no key press
        m_dialer->typed(QStringLiteral("5*9123"), 0);
        VoipHarness::settle();
        QCOMPARE(call->dtmfSent.size(), 3);
        // during the call too, typed keys included; a paste is silent
        QCOMPARE(requested(), (QStringList { "1", "2", "3", "#", "5", "*", "9" }));
    }

    // A call whose far end agreed no telephone-events cannot carry the keys: the pad still
    // types them, nothing is sent, and the agent is told so once for that call (and once
    // again for the next such call).
    void keysOnACallWithoutKeyTonesTellTheAgentOnce()
    {
        FakeSipCall *call = talking(QStringLiteral("A"));
        call->setCarriesDtmf(false);
        m_dialer->pressDigit(QStringLiteral("1"));
        m_dialer->pressDigit(QStringLiteral("2"));
        m_dialer->typed(QStringLiteral("123"), 0);
        VoipHarness::settle();
        QCOMPARE(number(), QStringLiteral("123"));
        QVERIFY(call->dtmfSent.isEmpty());
        QCOMPARE(voip().errors, QList<VoIPError> { VoIPError::noKeyTonesError });
        QVERIFY(!voipErrorText(VoIPError::noKeyTonesError).isEmpty());

        call->emitReport(SipCallEvent::ended, 200, SipOriginator::remote);
        VoipHarness::settle();
        FakeSipCall *next = talking(QStringLiteral("B"));
        next->setCarriesDtmf(false);
        m_dialer->pressDigit(QStringLiteral("4"));
        m_dialer->pressDigit(QStringLiteral("5"));
        VoipHarness::settle();
        QCOMPARE(voip().errors.size(), 2);
        next->setCarriesDtmf(true);
        m_dialer->pressDigit(QStringLiteral("6"));
        VoipHarness::settle();
        QCOMPARE(next->dtmfSent, QStringList { QStringLiteral("6") });
        QCOMPARE(voip().errors.size(), 2);
    }

    void typedKeysSendWhatTheFieldShows_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("tone"); // "" when none is sent
        QTest::newRow("digit") << "12"
                               << "123"
                               << "123"
                               << "3";
        QTest::newRow("hash the filter drops") << "123"
                                               << "123#"
                                               << "123"
                                               << "";
        QTest::newRow("hash after a star") << "12*3"
                                           << "12*3#"
                                           << "12*3"
                                           << "";
        QTest::newRow("hash after a plus") << "+49"
                                           << "+49#"
                                           << "+49"
                                           << "";
        QTest::newRow("star") << "12"
                              << "12*"
                              << "12*"
                              << "*";
        QTest::newRow("blank") << "12"
                               << "12 "
                               << "12"
                               << "";
        QTest::newRow("letter of a login") << "agent"
                                           << "agentx"
                                           << "agentx"
                                           << "";
        QTest::newRow("digit inside the number") << "1234"
                                                 << "12534"
                                                 << "12534"
                                                 << "";
    }

    // A key typed during a call goes to the call as a tone only as the field shows it: what
    // the filter drops is neither shown nor heard.
    void typedKeysSendWhatTheFieldShows()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, tone);
        FakeSipCall *call = talking(QStringLiteral("A"));
        m_dialer->setPhoneNumber(before);
        VoipHarness::settle();
        const DialerTypedText result = m_dialer->typed(typed, 0);
        VoipHarness::settle();
        QCOMPARE(result.text, shown);
        QCOMPARE(number(), shown);
        // A tone goes out through the telephony controller's queue: on a slow build it can
        // take longer than one settling.
        if (!tone.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(call->dtmfSent.size(), 1, 10000);
        QCOMPARE(call->dtmfSent, tone.isEmpty() ? QStringList {} : QStringList { tone });
    }

    void callKey()
    {
        QSignalSpy infos(m_dialer.data(), &DialerBloc::info);
        QSignalSpy alerts(m_dialer.data(), &DialerBloc::alert);
        m_dialer->call();
        QCOMPARE(infos.size(), 1);
        QCOMPARE(infos.first().first().toString(), QStringLiteral("Please fill phone number"));
        QCOMPARE(voip().agent()->placedCalls.size(), size_t(0));

        for (int i = 0; i < 4; ++i)
            voip().incoming(QStringLiteral("IN%1").arg(i), QStringLiteral("20%1").arg(i));
        QCOMPARE(voip().state().calls.size(), 4);
        m_dialer->setPhoneNumber(QStringLiteral("+4930555"));
        m_dialer->call();
        VoipHarness::settle();
        QCOMPARE(voip().agent()->placedCalls.size(), size_t(1));
        QCOMPARE(voip().agent()->placedCalls.front().target, QStringLiteral("+4930555"));
        QCOMPARE(number(), QString());
        QTRY_COMPARE(voip().state().calls.size(), 5);

        m_dialer->setPhoneNumber(QStringLiteral("+4930556"));
        m_dialer->call();
        VoipHarness::settle();
        QCOMPARE(voip().agent()->placedCalls.size(), size_t(1));
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first().first().toString(), QStringLiteral("You have reached maximum active calls"));
        QCOMPARE(number(), QStringLiteral("+4930556"));
    }

    void smsKey_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("alert"); // "" when the chat opens
        QTest::newRow("empty") << ""
                               << "Enter recipient's number";
        QTest::newRow("full") << "+12345678901"
                              << "";
        QTest::newRow("no plus") << "12345678901"
                                 << "Enter full recipient's number";
        QTest::newRow("plus zero") << "+02345678901"
                                   << "Enter full recipient's number";
    }

    void smsKey()
    {
        QFETCH(QString, typed);
        QFETCH(QString, alert);
        QSignalSpy alerts(m_dialer.data(), &DialerBloc::alert);
        AppNavigator &navigator = m_env.context->navigator();
        const int depth = navigator.depth();
        m_dialer->setPhoneNumber(typed);
        m_dialer->sms();
        if (alert.isEmpty()) {
            QCOMPARE(alerts.size(), 0);
            // the SMS chat page, with the arguments its route reads: the number, no visitor
            QCOMPARE(navigator.depth(), depth + 1);
            QCOMPARE(navigator.currentName(), QStringLiteral("SMSMessengerDialogChatView"));
            const QVariantMap arguments = navigator.current().arguments;
            QCOMPARE(arguments.value(QStringLiteral("phone")).toString(), typed);
            QCOMPARE(arguments.value(QStringLiteral("googleClientId")).toString(), QString());
        } else {
            QCOMPARE(navigator.depth(), depth);
            QCOMPARE(alerts.size(), 1);
            QCOMPARE(alerts.first().first().toString(), alert);
        }
    }
};

QTEST_GUILESS_MAIN(TstDialer)
#include "tst_dialer.moc"
