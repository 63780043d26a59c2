// The contact-book controller as the main page's route makes it, over the application's
// repositories and the local service: the first load, the common search (restartable, the
// clients searched by the service, employees and departments filtered for display), paging
// with a search, the employee filters with their reload through the cache, the tabs, removing
// a client, refreshing the employees, and events that arrive in a state that cannot take them.

#include "bloc/contact_book/contact_book_bloc.h"
#include "bloc/contact_book/contact_book_routes.h"
#include "bloc/provider/app_context.h"
#include "bloc/provider/route_scope.h"
#include "repositories/user_repository.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace qv;
using namespace qv::test;

class TstContactBookBloc : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    std::unique_ptr<RouteScope> m_scope;
    /// Every state the controller published, in order.
    QList<ContactBookState> m_states;

    ContactBookBloc *bloc() { return m_scope->get<ContactBookBloc>(); }
    const ContactBookLoadedState &loaded() { return std::get<ContactBookLoadedState>(bloc()->state()); }
    bool isLoaded() { return bloc()->stateIs<ContactBookLoadedState>(); }
    int rpcCount(const char *method) { return int(m_service.rpcCalls(QString::fromLatin1(method)).size()); }
    int clientRequests()
    {
        int count = 0;
        for (const Json &request : m_service.requests())
            count += request.value("path", std::string()) == "/minicrm/contacts" ? 1 : 0;
        return count;
    }
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(bloc()->runningHandlers() == 0, 15000); }

    /// Makes the controller as the main page's route does and waits for its first load.
    void start()
    {
        m_scope = std::make_unique<RouteScope>(
            m_env.context.get(), std::vector<Provider> { contactBookBlocProvider() });
        connect(bloc(), &BlocBase::stateChanged, this, [this] { m_states.push_back(bloc()->state()); });
        QTRY_VERIFY_WITH_TIMEOUT(isLoaded(), 15000);
        settle();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }

    void cleanupTestCase() { m_service.stop(); }

    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        m_states.clear();
    }

    void cleanup()
    {
        if (m_scope)
            runTask(m_scope->close());
        m_scope.reset();
        m_env.clear();
    }

    // Loading, then the book with fresh filters; the view lists the agent first, marks the own
    // row, and gives every tab its rows.
    void firstLoad()
    {
        start();
        QCOMPARE(m_states.size(), 1);
        const ContactBookLoadedState &state = loaded();
        const User user = *m_env.context->repository<UserRepository>()->getUser();
        QCOMPARE(state.extensionNumber, user.extensionNumber());
        QCOMPARE(state.host, user.host());
        QVERIFY(state.onlyOnline);
        QVERIFY(state.onlyDepartments.isEmpty());
        QCOMPARE(state.search, QString());
        QCOMPARE(state.currentMainTabIndex, 0);
        QCOMPARE(state.contactBook.employees().size(), 4);
        QCOMPARE(state.contactBook.departments().size(), 3);
        QCOMPARE(state.contactBook.clients().clients().size(), 50);
        QVERIFY(!state.employeesError && !state.departmentsError && !state.clientsError);

        const ContactBookViewState &view = bloc()->viewState();
        QCOMPARE(view.status, ContactBookViewState::Status::loaded);
        QCOMPARE(view.employees.size(), state.filteredEmployees().size());
        // The agent's own entry (the service marks it; its extension is another of the agent's
        // lines here) is the agent's own row; the colleagues' rows are not.
        QVERIFY(view.employees.first().isCurrentUser);
        QVERIFY(view.employees.first().extensionNumber != user.extensionNumber());
        QVERIFY(view.employees.first().isOwn && view.employees.first().isDisabled);
        for (qsizetype i = 1; i < view.employees.size(); ++i)
            QCOMPARE(
                view.employees.at(i).isOwn, view.employees.at(i).extensionNumber == user.extensionNumber());
        QCOMPARE(view.clients.size(), 50);
        QVERIFY(view.hasNextPage);
        QCOMPARE(view.clientsTotal, 130.0);
    }

    // Under the online filter every colleague shows the presence the service sends, none of
    // them offline: the agent's own row, once the program reported the agent online, reads
    // online; a colleague in an absence status shows it.
    void presenceUnderTheOnlineFilter_data()
    {
        QTest::addColumn<QString>("fio");
        QTest::addColumn<int>("badge");
        QTest::addColumn<QString>("title");
        QTest::newRow("the agent") << "Alex Demo" << int(StatusDataType::online) << "Online";
        QTest::newRow("a colleague online") << "Ivan Sample" << int(StatusDataType::online) << "Online";
        QTest::newRow("a colleague in a meeting")
            << "Maria Example" << int(StatusDataType::doNotDisturb) << "Meeting";
    }

    void presenceUnderTheOnlineFilter()
    {
        QFETCH(QString, fio);
        QFETCH(int, badge);
        QFETCH(QString, title);
        QCOMPARE(runTask(m_env.context->repository<UserRepository>()->sendVytSipStatus(std::nullopt)),
            StatusReport::accepted);
        start();
        QVERIFY(loaded().onlyOnline);
        const ContactBookViewState &view = bloc()->viewState();
        QCOMPARE(view.employees.size(), 4);
        QVERIFY(view.employees.first().isCurrentUser);
        for (const ContactBookEmployeeItem &employee : view.employees) {
            QVERIFY2(employee.hasStatus, qPrintable(employee.fio));
            QVERIFY2(employee.badgeType != int(StatusDataType::offline), qPrintable(employee.fio));
            if (employee.fio != fio)
                continue;
            QCOMPARE(employee.badgeType, badge);
            QCOMPARE(employee.statusTitle, title);
            QVERIFY(employee.presenceColor != QColor(0xFFEB5757));
        }
    }

    // Two searches in quick succession: only the second one's result is shown.
    void searchRestarts()
    {
        start();
        QVERIFY(m_service.setFault(
            QStringLiteral("GET /minicrm/contacts"), Json { { "delayMs", 400 }, { "times", 1 } }));
        m_states.clear();
        bloc()->search(QStringLiteral("Felix"));
        QTest::qWait(50);
        bloc()->search(QStringLiteral("Marta Kovalenko"));
        QTRY_COMPARE_WITH_TIMEOUT(loaded().search, QStringLiteral("Marta Kovalenko"), 15000);
        settle();
        QTest::qWait(500);
        for (const ContactBookState &state : m_states)
            QVERIFY(std::get<ContactBookLoadedState>(state).search != QStringLiteral("Felix"));
        QCOMPARE(loaded().contactBook.clients().totalItems(), 1);
    }

    // Clients are searched by the service, employees and departments filtered for display.
    void searchFilters_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("clients");
        QTest::addColumn<int>("employees");
        QTest::addColumn<int>("departments");
        QTest::newRow("name of a client") << "Marta Kovalenko" << 1 << 0 << 0;
        QTest::newRow("name of an employee") << "alex" << 0 << 1 << 0;
        QTest::newRow("extension (a client's number holds it too)") << "1004" << 1 << 1 << 0;
        QTest::newRow("department") << "support" << 0 << 0 << 1;
        QTest::newRow("empty") << "" << 50 << 4 << 3;
    }

    void searchFilters()
    {
        QFETCH(QString, search);
        start();
        bloc()->setOnlyOnline(false);
        settle();
        bloc()->search(search);
        QTRY_COMPARE_WITH_TIMEOUT(loaded().search, search, 15000);
        settle();
        const ContactBookViewState &view = bloc()->viewState();
        QTEST(int(view.clients.size()), "clients");
        QTEST(int(view.employees.size()), "employees");
        QTEST(int(view.departments.size()), "departments");
        QCOMPARE(view.allDepartments.size(), 3);
    }

    // A search refreshes the whole book, as a load does: the clients found show first, beside
    // the colleagues held, then the staff and departments read afresh follow, so a colleague
    // who went offline meanwhile leaves the online list; a part that had failed is read again.
    void searchRefreshesTheStaff_data()
    {
        QTest::addColumn<bool>("staffFailed");
        QTest::newRow("staff held") << false;
        QTest::newRow("staff had failed") << true;
    }

    void searchRefreshesTheStaff()
    {
        QFETCH(bool, staffFailed);
        if (staffFailed)
            QVERIFY(m_service.setFault(
                QStringLiteral("getProjectStaffList"), Json { { "httpStatus", 500 }, { "times", 1 } }));
        start();
        QCOMPARE(loaded().employeesError.has_value(), staffFailed);
        const auto shownNames = [](const ContactBookLoadedState &state) {
            QStringList names;
            for (const Employee &employee : state.filteredEmployees())
                names << employee.fio();
            return names;
        };
        // Ivan Sample goes offline; the staff answer is otherwise the demo project's.
        const auto member = [](const char *id, const char *fio, const char *extension, Json departments,
                                Json veskId, bool offline) {
            return Json { { "staffId", id }, { "status", !offline }, { "fio", fio },
                { "email", std::string("staff") + id + "@demo.quorvanta.test" },
                { "veskId", std::move(veskId) }, { "extensionNumber", extension },
                { "directions",
                    { { "main", Json::array({ { { "type", "sip" }, { "direction", extension } } }) },
                        { "additional", Json::array() } } },
                { "departments", std::move(departments) },
                { "statusData",
                    offline ? Json { { "type", "offline" }, { "customStatusId", nullptr },
                        { "customStatusTitle", nullptr }, { "updatedAt", "2026-12-15 09:00:00" } }
                            : Json(nullptr) } };
        };
        Json staff = Json::object();
        staff["s5003"] = member("5003", "Ivan Sample", "1004", Json::array({ "2" }), "vesk-5003", true);
        staff["s5001"] = member("5001", "Alex Demo", "1001", Json::array({ "1" }), "vesk-5001", false);
        staff["s5002"] = member("5002", "Maria Example", "1003", Json::array({ "1", "2" }), nullptr, false);
        staff["s5004"] = member("5004", "Olga Trial", "1005", Json::array(), "vesk-5004", false);
        QVERIFY(m_service.setFault(QStringLiteral("getProjectStaffList"), Json { { "result", staff } }));
        const int staffReads = rpcCount("getProjectStaffList");
        const int departments = rpcCount("getDepartments");
        const int clients = clientRequests();
        m_states.clear();
        bloc()->search(QStringLiteral("ivan"));
        QTRY_COMPARE_WITH_TIMEOUT(loaded().search, QStringLiteral("ivan"), 15000);
        settle();
        QCOMPARE(rpcCount("getProjectStaffList"), staffReads + 1);
        QCOMPARE(rpcCount("getDepartments"), departments + 1);
        QCOMPARE(clientRequests(), clients + 1);
        QVERIFY(!loaded().employeesError);
        QCOMPARE(loaded().contactBook.employees().size(), 4);
        QCOMPARE(shownNames(loaded()), QStringList());
        QVERIFY(bloc()->viewState().employees.isEmpty());
        // The clients came first, beside the colleagues held.
        QVERIFY(m_states.size() >= 2);
        const auto &first = std::get<ContactBookLoadedState>(m_states.first());
        QCOMPARE(first.search, QStringLiteral("ivan"));
        QCOMPARE(first.employeesError.has_value(), staffFailed);
        QCOMPARE(
            shownNames(first), staffFailed ? QStringList() : QStringList { QStringLiteral("Ivan Sample") });
    }

    // A further page with a search active is read fresh with the text and appended.
    void pagingWithSearch()
    {
        start();
        bloc()->search(QStringLiteral("38044123"));
        QTRY_COMPARE_WITH_TIMEOUT(loaded().search, QStringLiteral("38044123"), 15000);
        settle();
        QCOMPARE(loaded().contactBook.clients().clients().size(), 50);
        const int staff = rpcCount("getProjectStaffList");
        bloc()->loadNextPage();
        QTRY_COMPARE_WITH_TIMEOUT(loaded().contactBook.clients().clients().size(), 100, 15000);
        settle();
        QCOMPARE(loaded().search, QStringLiteral("38044123"));
        QCOMPARE(rpcCount("getProjectStaffList"), staff);
        bloc()->loadNextPage();
        QTRY_COMPARE_WITH_TIMEOUT(loaded().contactBook.clients().clients().size(), 130, 15000);
        settle();
        QVERIFY(!bloc()->viewState().hasNextPage);
        const int requests = clientRequests();
        bloc()->loadNextPage();
        settle();
        QCOMPARE(clientRequests(), requests);
    }

    // The online filter shows at once, then reloads through the cache: within five seconds of
    // the last read nothing is requested. A load with a search text bypasses the cache.
    void filtersReloadThroughTheCache()
    {
        start();
        const int staff = rpcCount("getProjectStaffList");
        bloc()->setOnlyOnline(false);
        QVERIFY(!loaded().onlyOnline);
        settle();
        QCOMPARE(rpcCount("getProjectStaffList"), staff);

        bloc()->setDepartmentFilter(QStringLiteral("none"), true);
        QVERIFY(loaded().onlyDepartments.contains(QStringLiteral("none")));
        settle();
        QStringList names;
        for (const auto &employee : bloc()->viewState().employees)
            names << employee.fio;
        QCOMPARE(names, QStringList { QStringLiteral("Olga Trial") });

        bloc()->setDepartmentFilter(QStringLiteral("1"), true);
        settle();
        QCOMPARE(bloc()->viewState().employees.size(), 3);
        bloc()->setDepartmentFilter(QStringLiteral("none"), false);
        settle();
        QCOMPARE(bloc()->viewState().employees.size(), 2);
        QCOMPARE(rpcCount("getProjectStaffList"), staff);

        bloc()->search(QStringLiteral("Alex"));
        settle();
        const int afterSearch = rpcCount("getProjectStaffList");
        bloc()->reload();
        settle();
        QCOMPARE(rpcCount("getProjectStaffList"), afterSearch + 1);
        QCOMPARE(loaded().search, QStringLiteral("Alex"));
        QCOMPARE(loaded().onlyDepartments, QSet<QString> { QStringLiteral("1") });
    }

    // A load with the loading state starts again from fresh filters and tabs.
    void reloadShowingLoading()
    {
        start();
        bloc()->setOnlyOnline(false);
        bloc()->changeMainTab(2);
        settle();
        QCOMPARE(loaded().currentMainTabIndex, 2);
        m_states.clear();
        bloc()->reloadShowingLoading();
        settle();
        QVERIFY(std::holds_alternative<ContactBookLoadingState>(m_states.value(0)));
        QVERIFY(loaded().onlyOnline);
        QCOMPARE(loaded().currentMainTabIndex, 0);
    }

    // A removed client disappears at once; a failed delete is shown as the error state and
    // the removal stays; events other than load and search change nothing there.
    void removeClient()
    {
        start();
        const qint64 id = *loaded().contactBook.clients().clients().first().id();
        bloc()->removeClient(double(id));
        QCOMPARE(loaded().contactBook.clients().clients().size(), 49);
        settle();
        QVERIFY(isLoaded());
        QCOMPARE(loaded().contactBook.clients().totalItems(), 129);
        QVERIFY(loaded().contactBook.clients().clients().first().id() != std::optional<qint64>(id));

        QVERIFY(
            m_service.setFault(QStringLiteral("DELETE /minicrm/contacts/"), Json { { "httpStatus", 500 } }));
        const qint64 other = *loaded().contactBook.clients().clients().first().id();
        m_states.clear();
        bloc()->removeClient(double(other));
        settle();
        const ContactBookLoadedState removed = std::get<ContactBookLoadedState>(m_states.value(0));
        QVERIFY(removed.contactBook.clients().clients().first().id() != std::optional<qint64>(other));
        QVERIFY(bloc()->stateIs<ContactBookErrorState>());
        QVERIFY(!std::get<ContactBookErrorState>(bloc()->state()).message.isEmpty());
        QCOMPARE(bloc()->viewState().status, ContactBookViewState::Status::error);

        const ContactBookState error = bloc()->state();
        bloc()->changeMainTab(1);
        bloc()->setOnlyOnline(false);
        bloc()->refreshEmployees();
        settle();
        QCOMPARE(bloc()->state(), error);

        bloc()->reload();
        QTRY_VERIFY_WITH_TIMEOUT(isLoaded(), 15000);
    }

    // A part that fails leaves the state loaded with that part's error text.
    void partErrorKeepsTheBook()
    {
        QVERIFY(m_service.setFault(QStringLiteral("getDepartments"),
            Json { { "rpcError", { { "code", -32000 }, { "message", "Departments are unavailable" } } } }));
        start();
        QVERIFY(loaded().departmentsError.has_value());
        QVERIFY(bloc()->viewState().hasDepartmentsError);
        QVERIFY(!bloc()->viewState().hasEmployeesError);
        QCOMPARE(loaded().contactBook.employees().size(), 4);
    }

    void refreshEmployeesAndTabs()
    {
        start();
        const int staff = rpcCount("getProjectStaffList");
        bloc()->refreshEmployees();
        settle();
        QCOMPARE(rpcCount("getProjectStaffList"), staff + 1);
        QCOMPARE(loaded().contactBook.employees().size(), 4);
        bloc()->changeMainTab(1);
        settle();
        QCOMPARE(loaded().currentMainTabIndex, 1);
        QCOMPARE(bloc()->viewState().currentMainTabIndex, 1);
    }

    // Back online: the plain reload. Closed: nothing more is published.
    void onlineAndClose()
    {
        start();
        m_states.clear();
        bloc()->search(QStringLiteral("Marta Kovalenko"));
        settle();
        const int staff = rpcCount("getProjectStaffList");
        bloc()->onInternetOnline();
        settle();
        QCOMPARE(rpcCount("getProjectStaffList"), staff + 1);
        runTask(bloc()->close());
        bloc()->reload();
        QCOMPARE(bloc()->runningHandlers(), 0);
    }

    // The telephony controller hears every loaded state.
    void tellsTheTelephonyController()
    {
        start();
        int heard = 0;
        QObject receiver;
        const auto connection = bloc()->subscribeLoaded(&receiver, [&heard] { ++heard; });
        bloc()->changeMainTab(1);
        settle();
        QCOMPARE(heard, 1);
        QObject::disconnect(connection);
    }
};

QTEST_GUILESS_MAIN(TstContactBookBloc)
#include "tst_contact_book_bloc.moc"
