// The call page end to end on a real X server: the application signed in through its own
// assembly, its line a real user agent of ours registered at a kamailio on 127.0.0.1 with the
// real media engine (loopback ICE, test tones). A second agent calls in; the page opens by
// itself, the agent answers, holds and resumes, sends tones from the page's dial pad, opens
// the SMS chat and the client form through their routes, and hangs up; the page closes three
// seconds later.

#include "app/app_routes.h"
#include "bloc/contact_page_client_action/contact_page_args.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "media/gst_media_engine.h"
#include "media/gst_media_session.h"
#include "repositories/user_repository.h"
#include "support/kamailio_line_agent.h"
#include "support/kamailio_server.h"
#include "support/main_page_window.h"
#include "support/media_loopback.h"
#include "support/sip_test_agent.h"
#include "support/test_support.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int waitMs = 10000;
const QString kLine = QStringLiteral("4711");
const QString kCaller = QStringLiteral("380507654321");

} // namespace

class TstXvfbCallPageKamailio : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<KamailioServer> m_server;
    std::unique_ptr<GstMediaEngine> m_media;
    MainPageWindow m_app { QStringLiteral("call-page-sip") };
    std::unique_ptr<SipTestAgent> m_caller;
    QPointer<SipCall> m_call;

    QStringList routes() const { return m_app.navigator()->names(); }
    bool shown(const char *name) const { return m_app.item(QString::fromLatin1(name)) != nullptr; }
    QString text(const char *name) const
    {
        QQuickItem *item = m_app.item(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QString();
    }

    void press(const char *name)
    {
        QVERIFY2(m_app.click(QString::fromLatin1(name)), name);
        QTest::qWait(60);
    }

    const VoIPState &line() const { return m_app.voip()->state(); }

    bool lineUp() const
    {
        return m_app.voip() && line().kamailioTransportStatus == KamailioTransportStatus::connected
            && line().kamailioRegistrationStatus == KamailioRegistrationStatus::registered;
    }

    bool talking() const
    {
        return line().activeCall && line().activeCall->extendedStatus() == ExtendedCallStatuses::progress;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<KamailioServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
        m_media = std::make_unique<GstMediaEngine>(loopbackMediaConfig());
        m_app.setUserAgentFactory(
            [this] { return std::make_unique<KamailioLineAgent>(*m_media, *m_server, kLine); });
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        QTRY_VERIFY_WITH_TIMEOUT(lineUp(), waitMs);
        m_caller = std::make_unique<SipTestAgent>(*m_server, kCaller, true, m_media.get());
        m_caller->start();
        QTRY_COMPARE_WITH_TIMEOUT(m_caller->registration(), SipRegistrationState::registered, waitMs);
    }

    void cleanupTestCase()
    {
        if (m_call)
            m_call->terminate();
        m_caller.reset();
        m_app.close();
        m_server.reset();
        m_media.reset();
    }

    // The caller's INVITE rings through the registrar: the page opens blue with the caller's
    // number, "Connecting" and the waiting time.
    void aCallRingsInAndThePageOpens()
    {
        // Without a CRM integration the contact buttons open the client form. The controller
        // reads the stored agent when a call rings in (after the main page's own refresh).
        auto *users = m_app.environment().context->repository<UserRepository>();
        Json stored = users->getUser()->toJson();
        stored["crmIntegrationExists"] = false;
        runTask(users->setUser(User::fromJson(stored)));
        m_call = m_caller->agent().call(kLine, {});
        QVERIFY(m_call);
        QTRY_COMPARE_WITH_TIMEOUT(routes(), (QStringList { AppRoutes::core, "CallView" }), waitMs);
        QTRY_VERIFY(shown("action_Pick up call"));
        QCOMPARE(text("callStatus"), QStringLiteral("Connecting"));
        QVERIFY2(text("callDuration").startsWith(QStringLiteral("Waiting ... : ")),
            qPrintable(text("callDuration")));
        QVERIFY(shown("callQevPanel"));
        m_app.grab(QStringLiteral("ringing"));
    }

    void answerFromThePage()
    {
        press("action_Pick up call");
        QTRY_VERIFY_WITH_TIMEOUT(m_caller->hasEvent(m_call->callId(), SipCallEvent::confirmed), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(talking(), waitMs);
        QTRY_VERIFY(shown("action_Pause"));
        QCOMPARE(text("callStatus"), QStringLiteral("Progress"));
        // the conversation's own clock, not the waiting time
        QTRY_VERIFY_WITH_TIMEOUT(
            text("callDuration").contains(QRegularExpression(QStringLiteral("^00 min\\s+0[1-9] sec\\s*$"))),
            5000);
        m_app.grab(QStringLiteral("talking"));
    }

    void holdAndResumeReachTheCaller()
    {
        press("action_Pause");
        QTRY_VERIFY_WITH_TIMEOUT(m_call->isRemoteHold(), waitMs);
        QTRY_VERIFY(shown("action_Play"));
        QVERIFY(line().activeCall->isOnHold());
        m_app.grab(QStringLiteral("on-hold"));
        press("action_Play");
        QTRY_VERIFY_WITH_TIMEOUT(!m_call->isRemoteHold(), waitMs);
        QTRY_VERIFY(shown("action_Pause"));
        QVERIFY(!line().activeCall->isOnHold());
    }

    // The keys of the page's dial pad arrive at the caller as telephone-events.
    void dialPadTonesReachTheCaller()
    {
        auto *media = qobject_cast<GstMediaSession *>(m_call->media());
        QVERIFY(media);
        QString received;
        connect(media, &MediaSession::dtmfReceived, this, [&received](QChar tone) { received += tone; });
        press("dialpadControl");
        QTRY_VERIFY(shown("dialerSheet"));
        for (const char *key : { "dialerKey1", "dialerKey5", "dialerKey#" }) {
            press(key);
            QTest::qWait(400); // one tone at a time, as fingers press them
        }
        QTRY_COMPARE_WITH_TIMEOUT(received, QStringLiteral("15#"), waitMs);
        press("dialerSheetClose");
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView" }));
    }

    // "Send SMS" opens the SMS chat with the caller's number; back on the call page
    // "Create contact" offers the choice and opens the client form on a new client with it,
    // or the contact book's client picker.
    void smsAndClientFormOpenThroughTheirRoutes()
    {
        press("action_Send SMS");
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView", "SMSMessengerDialogChatView" }));
        QCOMPARE(m_app.navigator()->current().arguments.value(QStringLiteral("phone")).toString(), kCaller);
        QTRY_VERIFY(shown("smsMessengerDialogChatView"));
        m_app.grab(QStringLiteral("sms-chat"));
        QVERIFY(m_app.navigator()->pop());
        QTRY_VERIFY(shown("createContactControl"));

        QVERIFY(!line().user.crmIntegrationExists());
        press("createContactControl");
        QTRY_VERIFY2(
            shown("createContactSheet"), qPrintable(routes().join(' ') + " / " + text("snackBarMessage")));
        QTest::qWait(300);
        m_app.grab(QStringLiteral("create-contact-sheet"));
        press("createNewContact");
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView", "ContactPageClientActionView" }));
        const auto args = m_app.navigator()
                              ->current()
                              .arguments.value(QStringLiteral("args"))
                              .value<ContactPageClientActionArgs>();
        QVERIFY(args.isCreate());
        QVERIFY(args.isDisabledSaveBtn());
        QVERIFY(args.client());
        QCOMPARE(args.client()->mainContact()->value(), kCaller);
        QTRY_VERIFY(shown("fullNameField"));
        m_app.grab(QStringLiteral("client-form"));
        QVERIFY(m_app.navigator()->pop());
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView" }));

        // "Add to existing" hands the number to the contact book's client picker.
        press("createContactControl");
        QTRY_VERIFY(shown("createContactSheet"));
        QTest::qWait(300);
        press("addToExisting");
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView", "ContactBookPickClientSheet" }));
        QCOMPARE(m_app.navigator()->current().arguments.value(QStringLiteral("phone")).toString(), kCaller);
        QTRY_VERIFY(shown("contactBookPickClientSheet"));
        m_app.grab(QStringLiteral("pick-client"));
        QVERIFY(m_app.navigator()->pop());
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView" }));
        QVERIFY(talking());
    }

    void hangUpEndsTheCallAndThePageCloses()
    {
        QTRY_VERIFY(shown("action_Hangup call"));
        press("action_Hangup call");
        QTRY_VERIFY_WITH_TIMEOUT(m_caller->hasEvent(m_call->callId(), SipCallEvent::ended), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(line().calls.isEmpty(), waitMs);
        m_app.grab(QStringLiteral("ended"));
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList { AppRoutes::core }, 6000);
    }
};

QTEST_MAIN(TstXvfbCallPageKamailio)
#include "tst_xvfb_call_page_kamailio.moc"
