// Decode time of the largest realistic domain answers. The "Provider" benchmarks go the
// whole way through a provider against the local service (HTTPS on loopback, the client's
// parse, the provider's reading): a staff list of 5,000 members keyed by member, a mini-CRM
// page of 50 cards and a 25-message history page with media. The others time the parse and
// the reading of the same staff text alone.
#include "api/api_endpoints.h"
#include "api/api_json_parser.h"
#include "api/api_tls.h"
#include "bench_local_service.h"
#include "data_providers/api_data_providers/employees_api_data_provider.h"
#include "data_providers/api_data_providers/messenger_api_data_provider.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace qv;

namespace {

// Builds the result object keyed by member. For i = 0 the key is "s10000", the status is true and
// veskId is null; for i = 1 they are "s10001", false and "vesk-10001". The ids differ for every i,
// so no entry overwrites another and the object holds exactly `count` members.
Json staffAnswer(int count)
{
    Json staff = Json::object();
    for (int i = 0; i < count; ++i) {
        const std::string id = std::to_string(10000 + i);
        staff["s" + id] = Json { { "staffId", id }, { "status", i % 3 == 0 }, { "fio", "Member " + id },
            { "email", "m" + id + "@demo.quorvanta.test" }, { "veskId", i % 2 ? Json("vesk-" + id) : Json() },
            { "extensionNumber", std::to_string(1000 + i) },
            { "directions",
                { { "main",
                      Json::array({ { { "type", "sip" }, { "direction", std::to_string(1000 + i) } } }) },
                    { "additional",
                        Json::array({ { { "type", "phone" }, { "direction", "+4930555" + id } } }) } } },
            { "departments", Json::array({ "1", "2" }) } };
    }
    return staff;
}

// The static is built on the first call and then shared, so the reference stays valid while
// benchmarks run. The decoding benchmarks take it before their loop, which keeps the building out
// of their time.
const std::string &staffText()
{
    static const std::string text
        = Json { { "jsonrpc", "2.0" }, { "id", "1" }, { "result", staffAnswer(5000) } }.dump();
    return text;
}

/// Runs a task to its end on the event loop (bounded); its value or its failure.
template<class T> T await(QCoro::Task<T> task, int timeoutMs = 60000)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    // The captures live in the closure object and not in the coroutine frame, so `runner` has to
    // stay a named local while the coroutine is suspended; calling a temporary lambda would leave
    // the coroutine with dangling captures.
    auto runner = [&]() -> QCoro::Task<> {
        try {
            value = co_await std::move(task);
        } catch (...) {
            // The task returned by runner() is dropped, so a failure is carried out through
            // `error` and rethrown to the caller below.
            error = std::current_exception();
        }
        done = true;
    };
    runner();
    QDeadlineTimer deadline(timeoutMs);
    // Network replies are delivered through this thread's event loop and a benchmark runs no loop
    // of its own, so events are pumped here until the coroutine sets `done` or the deadline
    // passes.
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!done)
        throw std::runtime_error("the call did not finish in time");
    if (error)
        std::rethrow_exception(error);
    // Reached only with `done` set and no error, so the optional holds a value.
    return std::move(*value);
}

using bench::BenchLocalService;

/// key: a JSON-RPC method; the fault's "result" replaces the normal answer.
bool setFault(BenchLocalService &service, const QString &key, const Json &fault)
{
    return service.control(
        QStringLiteral("/control/fault"), Json { { "key", toStdString(key) }, { "fault", fault } });
}

void BM_DomainStaffListDecode5000(benchmark::State &state)
{
    // The JSON text as it arrives, parsed as ordered JSON (plain parse) and read.
    const std::string &text = staffText();
    for (auto _ : state) {
        const Json answer = Json::parse(text);
        const QList<Employee> staff = EmployeesAPIDataProvider::readStaff(answer.at("result"), 12500);
        benchmark::DoNotOptimize(staff.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DomainStaffListDecode5000)->Unit(benchmark::kMillisecond);

// Only the parser differs from the benchmark above, so the gap between the two figures is the
// parser's.
void BM_DomainStaffListDecode5000LinearParse(benchmark::State &state)
{
    // The same with the answer parser the client uses (linear in the number of keys).
    const std::string &text = staffText();
    for (auto _ : state) {
        const Json answer = ApiJsonParser::parse(text);
        const QList<Employee> staff = EmployeesAPIDataProvider::readStaff(answer.at("result"), 12500);
        benchmark::DoNotOptimize(staff.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DomainStaffListDecode5000LinearParse)->Unit(benchmark::kMillisecond);

void BM_DomainStaffListParseOnly5000(benchmark::State &state)
{
    const std::string &text = staffText();
    // Argument 0 takes the plain parse and 1 the client's. Taking this time from that of the
    // matching decode benchmark leaves roughly the cost of readStaff().
    const bool linear = state.range(0) == 1;
    for (auto _ : state) {
        const Json answer = linear ? ApiJsonParser::parse(text) : Json::parse(text);
        benchmark::DoNotOptimize(answer.size());
    }
    state.SetLabel(linear ? "linear parse" : "plain ordered parse");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DomainStaffListParseOnly5000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DomainProviderStaffList5000(benchmark::State &state)
{
    BenchLocalService *service = BenchLocalService::instance();
    // The 5,000-member answer is handed to the service before the loop, so making and posting it
    // is not timed.
    if (!service
        || !setFault(
            *service, QStringLiteral("getProjectStaffList"), Json { { "result", staffAnswer(5000) } })) {
        state.SkipWithError("the local service is not available");
        return;
    }
    EmployeesAPIDataProvider provider;
    for (auto _ : state) {
        const QList<Employee> staff = await(provider.getEmployeesList(
            101, QStringLiteral("1001"), QStringLiteral("demo-kong-key-101"), 12500));
        // A short list marks the run as failed, so that a partial answer cannot pass for a fast
        // one.
        if (staff.size() != 5000)
            state.SkipWithError("the staff list is not complete");
    }
    // The service is shared with the benchmarks that run later, so the same key is posted once
    // more, now with a count of 0 and no result.
    setFault(*service, QStringLiteral("getProjectStaffList"), Json { { "times", 0 } });
    // Counted from the text built here, the same staff in its JSON-RPC envelope, and not from the
    // bytes received.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(staffText().size()));
}
BENCHMARK(BM_DomainProviderStaffList5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DomainProviderMiniCrmPage50(benchmark::State &state)
{
    BenchLocalService *service = BenchLocalService::instance();
    if (!service) {
        state.SkipWithError("the local service is not available");
        return;
    }
    MiniCrmAPIDataProvider provider;
    Account::Fields account;
    account.id = 101;
    account.userId = 42;
    // The access is fetched once, before the loop, because the User built below takes it; only the
    // page requests are timed.
    const MiniCrmAccess access
        = await(provider.getAccess(QStringLiteral("42"), QStringLiteral("demo-api-token")));
    const User user = User::fromAccount(Account(account), AppStatus(), QStringLiteral("agent"), QString(),
        QString(), QStringLiteral("1001"), std::nullopt, access, LoginType::credentials);
    for (auto _ : state) {
        const ClientsData page = await(provider.getClientsList(2, QString(), user));
        if (page.clients().size() != 50)
            state.SkipWithError("the page does not hold 50 cards");
    }
}
BENCHMARK(BM_DomainProviderMiniCrmPage50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DomainProviderMessengerHistory25(benchmark::State &state)
{
    if (!BenchLocalService::instance()) {
        state.SkipWithError("the local service is not available");
        return;
    }
    MessengerAPIDataProvider provider;
    for (auto _ : state) {
        const MessengerDialogChat chat = await(provider.getMessages(QStringLiteral("d-1001"), std::nullopt));
        // Only an empty page fails the run; the number of messages is not compared with 25.
        if (chat.messages().isEmpty())
            state.SkipWithError("the history page is empty");
    }
}
BENCHMARK(BM_DomainProviderMessengerHistory25)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
