// The contact pages' controller made by the client page's route, against the local mini-CRM:
// what a colleague's rows allow in each mode, which of a client's links may open, and
// removing a client (a refused removal is reported and leaves the page open).
#include "app/app_routes.h"
#include "bloc/contact_book/contact_book_bloc.h"
#include "bloc/contact_book/contact_book_pages.h"
#include "bloc/contact_book/contact_book_routes.h"
#include "bloc/contact_page/contact_page_controller.h"
#include "bloc/contact_page/contact_page_routes.h"
#include "bloc/inside_info/inside_info_routes.h"
#include "bloc/inside_info_crm/inside_info_crm_bloc.h"
#include "bloc/provider/app_context.h"
#include "bloc/provider/route_scope.h"
#include "repositories/telephony_data_store_repository.h"
#include "support/demo_sign_in.h"
#include "support/domain_api_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace qv;

namespace {

// Milliseconds, and only an upper bound: the waits that take it end as soon as their condition
// holds, so a large value costs time only when a test fails.
constexpr int kWait = 20000;

// The messenger link is the client's only direction, so it is row 0 of the client's page; the link
// test taps that index. The default id 1001 is the one that the removal tests expect in the DELETE
// path and in the opener's callback.
Client clientWith(const QString &messenger, std::optional<qint64> id = 1001)
{
    Client::Fields f;
    f.id = id;
    f.fullName = QStringLiteral("Anna Bondar");
    ClientContact::Fields link;
    link.atId = QStringLiteral("/contact_directions/3");
    link.id = 3;
    link.type = ClientContactType::messenger;
    link.name = QStringLiteral("telegram");
    link.value = messenger;
    f.contactDirections = ClientContacts({}, {}, { ClientContact(link) });
    return Client(f);
}

// Gives three rows in a fixed order: the extension 1003, then the SIP name, then the contact of
// unknown type. The expected lists in colleagueRowsByMode_data are matched to the rows by index,
// so a contact added here needs a further entry in each list.
Employee colleague()
{
    Employee::Fields e;
    e.fio = QStringLiteral("Maria Example");
    e.extensionNumber = QStringLiteral("1003");
    e.directions = EmployeeContacts({ EmployeeContact(EmployeeContactType::sip, QStringLiteral("maria")) },
        { EmployeeContact(EmployeeContactType::unknown, QStringLiteral("x-42")) });
    return Employee(e);
}

} // namespace

class TestContactPage : public QObject
{
    Q_OBJECT

    test::LocalServiceFixture m_service;
    test::SignInEnvironment m_env;
    // Holds the scope of the test that is running. A scope kept here is closed by cleanup() even
    // when a failed check returns early, which a local scope is not.
    std::unique_ptr<RouteScope> m_scope;

    // The controller comes out of the client route's own provider list, so the test also covers
    // that wiring. It is looked up by name and then cast, which gives null if the provider holds
    // another type. Use the pointer only while m_scope lives: a second call replaces the scope.
    ContactPageController *makeController()
    {
        m_scope = std::make_unique<RouteScope>(m_env.context.get(), contactPageClientRoute().providers);
        return qobject_cast<ContactPageController *>(
            m_scope->lookup(QStringLiteral("contactPageController")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }
    void cleanupTestCase() { m_service.stop(); }
    // Each test starts from a reset service and a rebuilt environment. The sign-in comes last
    // because it works on the repository of the environment that rebuild() has just prepared.
    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        test::signInDemoAgent(*m_env.repository);
    }
    void cleanup()
    {
        // Tests that build their arguments by hand make no scope, hence the check. Closing is a
        // task that has to run to its end before the scope is destroyed, and the scope was made on
        // m_env's context, so the environment is cleared last.
        if (m_scope)
            test::runTask(m_scope->close());
        m_scope.reset();
        m_env.clear();
    }

    // The two flags act separately: the title follows isTransferCall alone, while isCurrentUser
    // switches off dialling for every row whatever the other flag says. A contact of unknown type
    // can be dialled only in a transfer, which is why the third value differs between "main tab"
    // and "transfer".
    void colleagueRowsByMode_data()
    {
        QTest::addColumn<bool>("isCurrentUser");
        QTest::addColumn<bool>("isTransferCall");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<bool>>("dialable"); // extension, SIP, unknown
        QTest::newRow("main tab") << false << false << "Contact Info" << QList<bool> { true, true, false };
        QTest::newRow("agent's own page")
            << true << false << "Contact Info" << QList<bool> { false, false, false };
        QTest::newRow("transfer") << false << true << "Transfer to" << QList<bool> { true, true, true };
        QTest::newRow("agent's own page, transfer")
            << true << true << "Transfer to" << QList<bool> { false, false, false };
    }

    void colleagueRowsByMode()
    {
        QFETCH(bool, isCurrentUser);
        QFETCH(bool, isTransferCall);
        QFETCH(QString, title);
        QFETCH(QList<bool>, dialable);
        const ContactPageArgs args(colleague(), isCurrentUser, isTransferCall);
        QCOMPARE(args.title(), title);
        const QList<ContactPageRow> rows = args.rows();
        QCOMPARE(rows.size(), 3); // no e-mail row without an address
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(args.canDial(rows[i]), dialable[i]);
    }

    // The agent's own page, opened from the contact book, offers neither a call nor a
    // transfer in any mode: the own entry is the one the service marks as the current user's,
    // whose extension (the demo agent's "1001" in the staff list) need not be the account's
    // ("201"). A colleague's page dials.
    void ownPageFromTheContactBookNeverDials_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("isTransferCall");
        QTest::addColumn<bool>("isNewCall");
        QTest::addColumn<bool>("own");
        QTest::newRow("own, main tab") << "1001" << false << false << true;
        QTest::newRow("own, transfer") << "1001" << true << false << true;
        QTest::newRow("own, new call") << "1001" << false << true << true;
        QTest::newRow("colleague, main tab") << "1003" << false << false << false;
        QTest::newRow("colleague, transfer") << "1003" << true << false << false;
    }

    // The arguments are not built by hand here: the book is loaded from the service,
    // openEmployee() puts the page on the navigator, and the test reads back what that route
    // carries. This checks how the book decides isCurrentUser, as well as what canDial() makes of
    // it.
    void ownPageFromTheContactBookNeverDials()
    {
        QFETCH(QString, extension);
        QFETCH(bool, isTransferCall);
        QFETCH(bool, isNewCall);
        QFETCH(bool, own);
        m_scope = std::make_unique<RouteScope>(
            m_env.context.get(), std::vector<Provider> { contactBookBlocProvider() });
        auto *book = m_scope->get<ContactBookBloc>();
        QVERIFY(book);
        book->reload();
        // The load is asynchronous, and openEmployee() looks the extension up in the loaded book,
        // so the page must not be opened before this state is reached.
        QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<ContactBookLoadedState>(book->state()), kWait);
        AppNavigator &navigator = m_env.context->navigator();
        navigator.replaceAll(AppRoutes::core);
        const int page
            = ContactBookPages::openEmployee(&navigator, book, extension, isTransferCall, isNewCall);
        QVERIFY(page > 0);
        const ContactPageArgs args
            = navigator.route(page).arguments.value(QStringLiteral("args")).value<ContactPageArgs>();
        QCOMPARE(args.employee().extensionNumber(), extension);
        QCOMPARE(args.isCurrentUser(), own);
        const QList<ContactPageRow> rows = args.rows();
        // Without a minimum of rows the loop below could pass having checked nothing.
        QVERIFY(rows.size() >= 2);
        for (const ContactPageRow &row : rows) {
            // The expected value of the check below holds for numbers and SIP names; an e-mail row
            // is not something to dial in any mode, so it is left out.
            if (row.kind == u"email")
                continue;
            QVERIFY2(args.canDial(row) == !own, qPrintable(row.kind + u' ' + row.value));
        }
    }

    // A client's page leads to the caller information of that client: its CRM panel is
    // headed by the client's own name (the clients of the contact book's first page, as the
    // mini-CRM lists them).
    void visitorInfoShowsTheClientsOwnRecord_data()
    {
        QTest::addColumn<QString>("fullName");
        QTest::newRow("Anna Bondar") << "Anna Bondar";
        QTest::newRow("Marta Kovalenko (who writes in the messenger)") << "Marta Kovalenko";
    }

    void visitorInfoShowsTheClientsOwnRecord()
    {
        QFETCH(QString, fullName);
        // This scope is local because makeController() fills m_scope later in the test, and both
        // must be alive together.
        auto book = std::make_unique<RouteScope>(
            m_env.context.get(), std::vector<Provider> { contactBookBlocProvider() });
        auto *bloc = book->get<ContactBookBloc>();
        QVERIFY(bloc);
        bloc->reload();
        QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<ContactBookLoadedState>(bloc->state()), kWait);
        // Keeps a copy of the client, so it stays valid whatever the bloc does with its state
        // afterwards. If two clients had the same name, the later one would be taken.
        std::optional<Client> client;
        for (const Client &listed :
            std::get<ContactBookLoadedState>(bloc->state()).contactBook.clients().clients()) {
            if (listed.fullName() == fullName)
                client = listed;
        }
        QVERIFY(client);
        // Marta has no visitor id in the demo: her page's visitor button is grey; her card's
        // number and id lead to the same page.
        Client::Fields fields = client->fields();
        if (!fields.googleClientId)
            fields.googleClientId = QStringLiteral("GA1.1.test");
        const ContactPageClientArgs args(Client(fields), false);

        auto *controller = makeController();
        AppNavigator &navigator = m_env.context->navigator();
        navigator.replaceAll(AppRoutes::core);
        controller->openVisitorInfo(args);
        QCOMPARE(navigator.currentName(), AppRoutes::insideInfo);
        const InsideInfoArgs info
            = navigator.current().arguments.value(QStringLiteral("args")).value<InsideInfoArgs>();
        QVERIFY(info.hasNumber());

        // The navigator has only recorded the route, so the test builds the providers of the
        // caller information page itself and feeds them the arguments found on that route.
        auto page = std::make_unique<RouteScope>(m_env.context.get(), insideInfoRoute().providers);
        auto *crm = page->get<InsideInfoCRMBloc>();
        QVERIFY(crm);
        // as the page's panel asks
        crm->request(info.numberText(), info.idText(), info.leadIdText(), info.externalIdText());
        // Both conditions are needed before the content is read: the status must be loaded and no
        // handler may still be at work that could change it.
        QTRY_VERIFY_WITH_TIMEOUT(
            crm->state().status == InsideInfoCRMState::Status::loaded && crm->runningHandlers() == 0, kWait);
        QCOMPARE(crm->content().title, fullName);
        test::runTask(page->close());
        test::runTask(book->close());
    }

    // Only the https link is passed on. The other three schemes would run a script, open a local
    // file or start another program, and each of them must end in an alert.
    void clientLinksOpenOnlyForWebAndMail_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("opens");
        QTest::newRow("web") << "https://t.me/anna_bondar" << true;
        QTest::newRow("script") << "javascript:alert(document.cookie)" << false;
        QTest::newRow("local file") << "file:///home/agent/.ssh/id_rsa" << false;
        QTest::newRow("custom handler") << "tg://resolve?domain=anna" << false;
    }

    void clientLinksOpenOnlyForWebAndMail()
    {
        QFETCH(QString, value);
        QFETCH(bool, opens);
        auto *controller = makeController();
        QSignalSpy links(controller, &ContactPageController::openLink);
        QSignalSpy alerts(controller, &ContactPageController::alert);
        controller->tapClientRow(ContactPageClientArgs(clientWith(value), false), 0);
        QCOMPARE(links.count(), opens ? 1 : 0);
        QCOMPARE(alerts.count(), opens ? 0 : 1);
    }

    void removedClientClosesThePages()
    {
        auto *controller = makeController();
        AppNavigator &navigator = m_env.context->navigator();
        navigator.replaceAll(AppRoutes::core);
        const ContactPageClientArgs args(clientWith(QStringLiteral("@anna")), false);
        QList<qint64> removed;
        // The stack is now two deep, the core page and the client's page, so the depth of 1
        // awaited below means that just the client's page has closed.
        openContactPageClient(navigator, args, this, [&removed](qint64 id) { removed.append(id); });
        // Puts one entry into the telephony store, so that the size of 0 checked after the removal
        // shows that it was dropped and not that the store was empty all along.
        m_env.context->repository<TelephonyDataStoreRepository>()->setTelephonyData(
            QStringLiteral("+380441230000"), TelephonyData::dummy(QStringLiteral("Anna")));
        QSignalSpy infos(controller, &ContactPageController::info);
        controller->removeClient(args);
        QTRY_COMPARE_WITH_TIMEOUT(navigator.depth(), 1, kWait);
        QCOMPARE(infos.count(), 1);
        // The opener hears which client has gone, so that its list drops it.
        QCOMPARE(removed, QList<qint64> { 1001 });
        QCOMPARE(m_env.context->repository<TelephonyDataStoreRepository>()->size(), 0);
        // Counts every request under this client's path, whatever its verb, so neither a repeated
        // DELETE nor an extra read of the card would pass.
        const Json deletes = test::requestsUnder(m_service, QStringLiteral("/minicrm/contacts/1001"));
        QCOMPARE(int(deletes.size()), 1);
    }

    // A removal the mini-CRM refused must not look like a success.
    void refusedRemovalIsShownAsFailed()
    {
        auto *controller = makeController();
        AppNavigator &navigator = m_env.context->navigator();
        navigator.replaceAll(AppRoutes::core);
        const ContactPageClientArgs args(clientWith(QStringLiteral("@anna")), false);
        QList<qint64> removed;
        openContactPageClient(navigator, args, this, [&removed](qint64 id) { removed.append(id); });
        // The fault is matched by verb and path prefix, so it hits the DELETE of client 1001 and
        // leaves other requests to the contacts alone.
        QVERIFY(
            m_service.setFault(QStringLiteral("DELETE /minicrm/contacts/"), Json { { "httpStatus", 500 } }));
        QSignalSpy alerts(controller, &ContactPageController::alert);
        QSignalSpy infos(controller, &ContactPageController::info);
        controller->removeClient(args);
        // wait() counts only a signal emitted after it is called, which works because the refusal
        // has to come back from the service first.
        QVERIFY(alerts.wait(kWait));
        QCOMPARE(alerts.first().first().toString(), QStringLiteral("Failed to delete contact"));
        QCOMPARE(infos.count(), 0);
        QCOMPARE(navigator.depth(), 2);
        // The busy flag must drop after a failure too, since the page stays open and the agent can
        // go on using it.
        QVERIFY(!controller->removing());
        // Left by its back arrow afterwards, the page names no removed client.
        navigator.pop();
        QVERIFY(removed.isEmpty());
    }
};

// The class has Q_OBJECT and is declared in a .cpp file, so the moc output has to be included
// after it; without that include the test does not link.
QTEST_MAIN(TestContactPage)
#include "tst_contact_page.moc"
