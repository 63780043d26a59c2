// What the call page opens, through the call page's own route providers over the telephony
// controller on the scriptable user agent: the contact rule (a CRM integration only says so,
// a known client opens in the client form, an unknown caller is offered the choice), the new
// client made of the caller's number, the SMS chat with the caller, and the call's CRM data
// handed to the page's CRM panel once per change.
#include "app/app_routes.h"
#include "bloc/call/call_page_actions.h"
#include "bloc/call/call_routes.h"
#include "bloc/contact_page_client_action/contact_page_args.h"
#include "bloc/inside_info_crm/inside_info_crm_bloc.h"
#include "bloc/provider/app_context.h"
#include "repositories/user_repository.h"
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
using namespace std::chrono_literals;

namespace {

// Builds the call a page action receives. An empty clientId or a contactId of 0 or less leaves
// that field unset, which is how the tests describe a caller without a visitor id or an unknown
// caller.
VoIPCall callOf(const QString &number, const QString &clientId, qint64 contactId)
{
    ExtendedCall::Fields f;
    f.callId = QStringLiteral("c-1");
    f.number = number;
    if (!clientId.isEmpty())
        f.clientId = clientId;
    if (contactId > 0)
        f.contactId = contactId;
    return VoIPCall(ExtendedCall(f), 0);
}

} // namespace

// The service, the bus and the notification server are opened once for the run, while the context,
// the telephony harness and the page scope are made anew for each case. A case calls openPage
// first and then works through m_actions or a controller taken from m_scope.
class TstCallPageActions : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    DBusSession m_bus;
    TestNotificationServer m_notifications;
    std::unique_ptr<VoipHarness> m_voip;
    // Declared after m_voip and so destroyed before it, the same order as in cleanup: the scope's
    // providers hand out the harness's controller.
    std::unique_ptr<RouteScope> m_scope;
    // Belongs to the scope; the QPointer turns null when the object is destroyed.
    QPointer<CallPageActions> m_actions;

    AppNavigator &navigator() const { return m_env.context->navigator(); }

    /// The call page's providers over a telephony controller made for an agent with or
    /// without a CRM integration.
    void openPage(bool crm)
    {
        // Takes the signed-in user through JSON to change one flag and keep the rest. The result
        // is stored before the harness is built, so the telephony controller starts with the
        // wanted setting.
        auto *users = m_env.context->repository<UserRepository>();
        Json stored = users->getUser()->toJson();
        stored["crmIntegrationExists"] = crm;
        runTask(users->setUser(User::fromJson(stored)));
        m_voip = std::make_unique<VoipHarness>(*m_env.context);
        m_voip->start();
        m_voip->lineUp();
        // Captured by value in the provider below; as a QPointer it yields null, not a dangling
        // address, if the controller has gone.
        QPointer<VoIPBloc> bloc = m_voip->bloc();
        // Stands in for the opener's scope: it hands out the harness's existing controller under
        // the name "voipBloc". The route's own providers are appended after it.
        std::vector<Provider> providers { share<VoIPBloc>(
            QStringLiteral("voipBloc"), [bloc](RouteScope &) { return bloc.data(); }) };
        for (const Provider &provider : callViewRoute().providers)
            providers.push_back(provider);
        m_scope = std::make_unique<RouteScope>(m_env.context.get(), std::move(providers));
        m_actions = m_scope->get<CallPageActions>();
        QVERIFY(m_actions);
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
        // The service outlives the cases, so it is reset before each one. The sign-in comes after
        // the rebuild because it works on the new context's repository, and openPage needs the
        // user it leaves there.
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
    }

    void cleanup()
    {
        // The scope is null when a case never opened the page. Otherwise its close is awaited
        // while the telephony controller and the context still exist; then the scope, the harness
        // and the context go, users before what they use.
        if (m_scope)
            runTask(m_scope->close());
        m_scope.reset();
        m_voip.reset();
        m_env.clear();
    }

    // The route names what the page is given: the opener's controllers and its own.
    void theRouteProvidesThePanelsAndTheActions()
    {
        // The names are checked on the route description alone; the scope built afterwards shows
        // that the CRM panel's controller can really be obtained.
        const RouteSpec route = callViewRoute();
        for (const char *name : { "voipBloc", "coreBloc", "navigator", "callPageActions", "insideInfoCRMBloc",
                 "insideInfoQEVBloc" })
            QVERIFY2(route.viewProperties.contains(QString::fromLatin1(name)), name);
        openPage(false);
        QVERIFY(m_scope->get<InsideInfoCRMBloc>());
    }

    void contactRule_data()
    {
        QTest::addColumn<bool>("crm");
        QTest::addColumn<qint64>("contactId");
        // One line describing the outcome: "alert" and its text, "choose" with number and visitor
        // id, or "edit" with contact id and number.
        QTest::addColumn<QString>("expected");
        // Both CRM rows expect the same alert, with contact id 0 and with 77: the integration flag
        // decides before the contact is looked at.
        QTest::newRow("CRM integration, unknown caller") << true << qint64(0) << "alert Not implement";
        QTest::newRow("CRM integration, known client") << true << qint64(77) << "alert Not implement";
        QTest::newRow("known client: edit") << false << qint64(77) << "edit 77 380501234567";
        QTest::newRow("unknown caller: choose") << false << qint64(0) << "choose 380501234567 cid-1";
    }

    void contactRule()
    {
        QFETCH(bool, crm);
        QFETCH(qint64, contactId);
        QFETCH(QString, expected);
        openPage(crm);
        // Collects outcomes of every kind in one list, so comparing it with a single entry fails
        // both when nothing happened and when two things did.
        QStringList seen;
        connect(
            m_actions, &CallPageActions::alert, this, [&seen](const QString &t) { seen << "alert " + t; });
        connect(m_actions, &CallPageActions::chooseContactAction, this,
            [&seen](const QString &number, const QString &clientId) {
                seen << "choose " + number + " " + clientId;
            });
        // An opened page emits neither signal, so it is recognised by the navigator's stack
        // growing.
        const int depth = navigator().depth();
        m_actions->contact(callOf(QStringLiteral("380501234567"), QStringLiteral("cid-1"), contactId));
        if (navigator().depth() > depth) {
            const RouteEntry page = navigator().current();
            QCOMPARE(page.name, QStringLiteral("ContactPageClientActionView"));
            const auto args
                = page.arguments.value(QStringLiteral("args")).value<ContactPageClientActionArgs>();
            QCOMPARE(args.kind(), ContactPageClientActionArgs::Kind::edit);
            QVERIFY(!args.crmIntegrationExists());
            QVERIFY(!args.isDisabledSaveBtn());
            QCOMPARE(args.callerBloc(), m_voip->bloc());
            // The fallbacks -1 and "none" make a missing id or number visible in the comparison.
            // With both set, the entry reads "edit 77 380501234567".
            seen << QStringLiteral("edit %1 %2")
                        .arg(args.id().value_or(-1))
                        .arg(args.number().value_or("none"));
        }
        QCOMPARE(seen, QStringList { expected });
    }

    // "Create new contact": a new client around the number; a short number (an extension)
    // gets no visitor id.
    void createContact_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("visitorId");
        QTest::newRow("client number") << "380501234567"
                                       << "cid-1";
        // The visitor id is expected to be empty although the test passes "cid-1" for this row
        // too.
        QTest::newRow("extension") << "20145"
                                   << "";
    }

    void createContact()
    {
        QFETCH(QString, number);
        QFETCH(QString, visitorId);
        openPage(false);
        m_actions->createContact(number, QStringLiteral("cid-1"));
        const RouteEntry page = navigator().current();
        QCOMPARE(page.name, QStringLiteral("ContactPageClientActionView"));
        const auto args = page.arguments.value(QStringLiteral("args")).value<ContactPageClientActionArgs>();
        QVERIFY(args.isCreate());
        // Saving starts disabled for a new client, unlike the edit form in contactRule, where it
        // is enabled.
        QVERIFY(args.isDisabledSaveBtn());
        QVERIFY(!args.crmIntegrationExists());
        QCOMPARE(args.callerBloc(), m_voip->bloc());
        QVERIFY(args.client());
        const Client &client = *args.client();
        QCOMPARE(client.fullName(), QString());
        // An unset id and an empty one both compare equal to the empty string expected for an
        // extension.
        QCOMPARE(client.googleClientId().value_or(QString()), visitorId);
        // The new client is placed in the project of the agent held in the telephony state.
        QCOMPARE(client.projectId(), m_voip->state().user.id());
        const std::optional<ClientContact> phone = client.mainContact();
        QVERIFY(phone);
        QCOMPARE(phone->type(), ClientContactType::phone);
        QCOMPARE(phone->value(), number);
        QCOMPARE(phone->name(), QStringLiteral("work"));
        QVERIFY(phone->isNew());
    }

    void sendSms_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("visitorId");
        // Spaces, brackets and dashes are removed and the leading plus stays. The extension in the
        // next row goes through unchanged.
        QTest::newRow("formatted client number") << "+38 (050) 123-45-67"
                                                 << "+380501234567"
                                                 << "cid-1";
        QTest::newRow("extension") << "201"
                                   << "201"
                                   << "";
    }

    void sendSms()
    {
        QFETCH(QString, number);
        QFETCH(QString, phone);
        QFETCH(QString, visitorId);
        openPage(false);
        m_actions->sendSms(callOf(number, QStringLiteral("cid-1"), 0));
        const RouteEntry page = navigator().current();
        QCOMPARE(page.name, QStringLiteral("SMSMessengerDialogChatView"));
        QCOMPARE(page.arguments.value(QStringLiteral("phone")).toString(), phone);
        // A missing argument converts to an empty string, so the extension row accepts both an
        // absent and an empty visitor id.
        QCOMPARE(page.arguments.value(QStringLiteral("googleClientId")).toString(), visitorId);
    }

    // The CRM data the call carries reaches the panel when it changes, not at each tick of
    // the call's clock.
    void theCallsCrmDataReachesThePanelOncePerChange()
    {
        openPage(false);
        auto *panel = m_scope->get<InsideInfoCRMBloc>();
        QSignalSpy changes(panel, &InsideInfoCRMBloc::contentChanged);
        // The number matters: the CRM event further down finds its call by this number, not by the
        // id "A".
        FakeSipCall *call = m_voip->incoming(QStringLiteral("A"), QStringLiteral("380501234567"));
        QVERIFY(call);
        VoipHarness::settle();
        m_voip->bloc()->accept(QStringLiteral("A"));
        VoipHarness::settle();
        // The reports take the accepted call on to confirmed, so that the data arrives during a
        // running conversation.
        call->emitReport(SipCallEvent::accepted);
        call->emitReport(SipCallEvent::confirmed);
        VoipHarness::settle();
        // Counted after the call is up, so panel changes caused by setting it up are left out.
        const int before = int(changes.size());
        CRMCallData::Fields fields;
        fields.id = 9;
        fields.firstName = QStringLiteral("Petra");
        fields.leadLink = QStringLiteral("https://crm.example/lead/9");
        fields.crmDataIsPresent = true;
        m_voip->bloc()->add(
            SetCrmDataToCallVoIPEvent { QStringLiteral("380501234567"), CRMCallData(fields) });
        // Waits for the first change, since the data may reach the panel after add has returned.
        QTRY_COMPARE(int(changes.size()), before + 1);
        // Moves the harness's timers by 3 s without waiting in real time. The call's clock ticks
        // meanwhile with the CRM data unchanged, so the count must stay at before + 1.
        m_voip->timers.advance(3s);
        VoipHarness::settle();
        QCOMPARE(int(changes.size()), before + 1);
    }
};

QTEST_MAIN(TstCallPageActions)
#include "tst_call_page_actions.moc"
