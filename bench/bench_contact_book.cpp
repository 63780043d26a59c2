// Contact book benchmarks: the controller as the main page's route makes it, over the
// application's repositories against the local service holding 5,000 employees and 10,000
// mini-CRM clients. Time from the controller being made to its first loaded state (cache
// empty), the search as the agent types a name (each keystroke's search, the one the search
// box sends once its 750 ms delay has run out, to the published state and the rows the view
// reads: the clients found, then the staff read afresh), and the resident memory the loaded
// book adds.

#include "bloc/contact_book/contact_book_bloc.h"
#include "bloc/contact_book/contact_book_routes.h"
#include "bloc/provider/app_context.h"
#include "repositories/contact_book_repository.h"
#include "support/core_harness.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kEmployees = 5000;
constexpr int kClients = 10000;

/// One signed-in desk whose project has `employees` colleagues and `clients` mini-CRM clients.
struct BookDesk
{
    LocalServiceFixture service;
    SignInEnvironment env;
    QString error;

    BookDesk(int employees, int clients)
    {
        if (!env.useTemporaryHome() || !service.start()) {
            error = QStringLiteral("the local service did not start: ") + service.errorText();
            return;
        }
        env.rebuild();
        signInDemoAgent(*env.appRepository());
        const Json staff
            = service.control("POST", QStringLiteral("/control/staff"), Json { { "count", employees } });
        const Json crm
            = service.control("POST", QStringLiteral("/control/minicrm"), Json { { "clients", clients } });
        if (!staff.value("ok", false) || !crm.value("ok", false))
            error = QStringLiteral("the service did not take the project's size");
    }

    ~BookDesk()
    {
        env.clear();
        service.stop();
    }

    std::unique_ptr<RouteScope> open()
    {
        return std::make_unique<RouteScope>(
            env.context.get(), std::vector<Provider> { contactBookBlocProvider() });
    }

    /// The next read goes to the service again, as on the first opening of the main page.
    void forgetCache() { env.context->repository<ContactBookRepository>()->dispose(); }
};

const ContactBookLoadedState *loadedOf(ContactBookBloc *bloc)
{
    return std::get_if<ContactBookLoadedState>(&bloc->state());
}

bool loadedWithStaff(ContactBookBloc *bloc)
{
    const ContactBookLoadedState *loaded = loadedOf(bloc);
    return loaded && loaded->contactBook.employees().size() >= kEmployees
        && !loaded->contactBook.clients().clients().isEmpty();
}

/// Resident memory of this process in KiB (Linux).
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// From the controller being made (the route's reload sent) to its first loaded state with the
// whole staff and the first clients page; the contact book's cache is empty each time.
void BM_ContactBookFirstState(benchmark::State &state)
{
    BookDesk desk(kEmployees, kClients);
    if (!desk.error.isEmpty()) {
        state.SkipWithError(qPrintable(desk.error));
        return;
    }
    for (auto _ : state) {
        auto scope = desk.open();
        ContactBookBloc *bloc = scope->get<ContactBookBloc>();
        if (!CoreHarness::settleUntil([&] { return loadedWithStaff(bloc); }, 30000)) {
            state.SkipWithError("the contact book did not load");
            break;
        }
        state.PauseTiming();
        runTask(scope->close());
        scope.reset();
        desk.forgetCache();
        CoreHarness::settle(5);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ContactBookFirstState)->Unit(benchmark::kMillisecond)->UseRealTime();

// The agent types a client's name into the search box: each keystroke of three characters or
// more sends the search (after the box's delay, which is not timed). With `withStaff` false the
// time runs to the loaded state showing the clients found for that text with the view's rows
// made (the colleagues still those held); with true, on to the state with the staff and
// departments read afresh, the search's last. Between keystrokes the search is let finish, as
// the box's delay lets it. The typed texts cycle over one name.
void searchKeystroke(benchmark::State &state, bool withStaff)
{
    BookDesk desk(kEmployees, kClients);
    if (!desk.error.isEmpty()) {
        state.SkipWithError(qPrintable(desk.error));
        return;
    }
    auto scope = desk.open();
    ContactBookBloc *bloc = scope->get<ContactBookBloc>();
    if (!CoreHarness::settleUntil([&] { return loadedWithStaff(bloc); }, 30000)) {
        state.SkipWithError("the contact book did not load");
        return;
    }
    const QString name = QStringLiteral("Marta Kovalenko 1234");
    QStringList typed;
    for (qsizetype length = 3; length <= name.size(); ++length)
        typed << name.left(length);
    qsizetype next = 0;
    for (auto _ : state) {
        const QString &text = typed.at(next++ % typed.size());
        bloc->search(text);
        QElapsedTimer waited;
        waited.start();
        const auto shown = [&] {
            const ContactBookLoadedState *loaded = loadedOf(bloc);
            return loaded && loaded->search == text && (!withStaff || bloc->runningHandlers() == 0);
        };
        while (!shown() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!shown()) {
            state.SkipWithError("the search was not shown");
            break;
        }
        benchmark::DoNotOptimize(bloc->viewState().employees.size());
        state.PauseTiming();
        CoreHarness::settleUntil([&] { return bloc->runningHandlers() == 0; }, 10000);
        // The rest of the search box's delay: what the last answers left behind is done with.
        CoreHarness::settle(100);
        state.ResumeTiming();
    }
    state.counters["employeesShown"] = double(bloc->viewState().employees.size());
    state.counters["clientsShown"] = double(bloc->viewState().clients.size());
    runTask(scope->close());
}

void BM_ContactBookSearchKeystroke(benchmark::State &state)
{
    searchKeystroke(state, false);
}
BENCHMARK(BM_ContactBookSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContactBookSearchKeystrokeWithStaff(benchmark::State &state)
{
    searchKeystroke(state, true);
}
BENCHMARK(BM_ContactBookSearchKeystrokeWithStaff)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident memory that the loaded contact book adds to the signed-in process (the counter
// "rssGrowthKiB"); the time is that of one load.
void BM_ContactBookMemory(benchmark::State &state)
{
    BookDesk desk(kEmployees, kClients);
    if (!desk.error.isEmpty()) {
        state.SkipWithError(qPrintable(desk.error));
        return;
    }
    CoreHarness::settle(50);
    qint64 growth = 0;
    for (auto _ : state) {
        const qint64 before = residentKiB();
        auto scope = desk.open();
        ContactBookBloc *bloc = scope->get<ContactBookBloc>();
        if (!CoreHarness::settleUntil([&] { return loadedWithStaff(bloc); }, 30000)) {
            state.SkipWithError("the contact book did not load");
            break;
        }
        growth = residentKiB() - before;
        state.PauseTiming();
        runTask(scope->close());
        scope.reset();
        desk.forgetCache();
        CoreHarness::settle(5);
        state.ResumeTiming();
    }
    state.counters["rssGrowthKiB"] = double(growth);
}
BENCHMARK(BM_ContactBookMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
