// Decode time of the largest realistic domain answers: a staff list of 5,000 members keyed
// by staff member, read in the service's key order with the own entry moved to the front.
#include "data_providers/api_data_providers/employees_api_data_provider.h"

#include <benchmark/benchmark.h>

using namespace qv;

namespace {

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

void BM_DomainStaffListDecode5000(benchmark::State &state)
{
    // The JSON text as it arrives, parsed and read in each iteration.
    const std::string text
        = Json { { "jsonrpc", "2.0" }, { "id", "1" }, { "result", staffAnswer(5000) } }.dump();
    for (auto _ : state) {
        const Json answer = Json::parse(text);
        const QList<Employee> staff = EmployeesAPIDataProvider::readStaff(answer.at("result"), 12500);
        benchmark::DoNotOptimize(staff.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DomainStaffListDecode5000)->Unit(benchmark::kMillisecond);

} // namespace
