// Decoding of large service answers into domain records: the staff list and one page of
// chat messages. Reports time per answer and the JSON bytes decoded per second.

#include "models/contact_book/employee.h"
#include "models/messenger/messenger_dialog_chat.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using qv::Json;

/// A staff-list answer: an object of `count` employees keyed by staff id.
std::string staffListText(int count)
{
    Json result = Json::object();
    for (int n = 0; n < count; ++n) {
        const std::string id = std::to_string(n);
        // The remainders mix the field values across records. Employee 4 has status true, a null
        // veskId, "doNotDisturb" with the title "Lunch" and department "4"; employee 3 has status
        // false, "vesk-3", "online" and a null title. Unset values are written as null rather than
        // left out, so each record has the same keys.
        Json employee {
            { "staffId", id },
            { "status", n % 3 != 0 },
            { "fio", "Employee Number " + id },
            { "email", "employee" + id + "@example.com" },
            { "veskId", n % 2 ? Json("vesk-" + id) : Json() },
            { "extensionNumber", std::to_string(100 + n) },
            { "directions",
                { { "main", Json::array({ { { "type", "sip" }, { "direction", "sip" + id } } }) },
                    { "additional",
                        Json::array({ { { "type", "phone" }, { "direction", "+38050" + id } } }) } } },
            { "departments", Json::array({ std::to_string(n % 20) }) },
            { "statusData",
                { { "type", n % 4 ? "online" : "doNotDisturb" }, { "customStatusId", nullptr },
                    { "customStatusTitle", n % 4 ? Json() : Json("Lunch") },
                    { "updatedAt", "2024-03-05 09:05:00" } } },
        };
        result[id] = std::move(employee);
    }
    return result.dump();
}

/// A message-history answer with `count` messages, every fifth with an attachment.
std::string chatPageText(int count)
{
    Json messages = Json::array();
    for (int n = 0; n < count; ++n) {
        // Messages 0, 50, 100 and so on are system ones, and the direction alternates between 0
        // and 1. Date and session are the same throughout.
        Json message {
            { "message_id", n },
            { "text", "Message text number " + std::to_string(n) + " with a few more words in it" },
            { "system", n % 50 == 0 },
            { "auto_closed", false },
            { "timestamp",
                { { "date", "2024-03-05 09:05:00.000000" }, { "timezone_type", 3 }, { "timezone", "UTC" } } },
            { "direction", n % 2 },
            { "dialog_session_id", "session-1" },
        };
        // A page of 1000 messages gets 200 attachments. Multiples of 50 are also multiples of 5,
        // so each system message carries one too. The file name keeps its space percent-encoded,
        // as in "photo%205.jpg" for message 5.
        if (n % 5 == 0) {
            message["media"] = Json::array({ {
                { "id", "media-" + std::to_string(n) },
                { "file_name", "photo%20" + std::to_string(n) + ".jpg" },
                { "file_type", "image" },
                { "mime_type", "image/jpeg" },
                { "size", 123456 },
                { "status", 1 },
                { "thumbnail", true },
            } });
        }
        messages.push_back(std::move(message));
    }
    // The message array is moved in, not copied, and the finished object lives only until dump()
    // has returned its text.
    return Json {
        { "messages", std::move(messages) }, { "client", "Client" }, { "fio", "Client Name" },
        { "phone", "+380501234567" }, { "smsNumber", nullptr }, { "needIntroduce", false },
        { "isLastMessages", false }
    }.dump();
}

// Times the parse and the reading of records together. BM_ParseStaffList runs on the same text, so
// subtracting its time leaves roughly the cost of the records.
void BM_DecodeStaffList(benchmark::State &state)
{
    const std::string text = staffListText(int(state.range(0)));
    for (auto _ : state) {
        const Json answer = Json::parse(text);
        QList<qv::Employee> employees;
        // Reserved from the parsed object's size, so the list doesn't reallocate while it fills
        // and its growth stays out of the figure.
        employees.reserve(qsizetype(answer.size()));
        // Iterating a JSON object this way yields its values without their keys, so fromJson sees
        // the staff id only through the record's own "staffId" field.
        for (const auto &item : answer)
            employees.append(qv::Employee::fromJson(item, 7));
        benchmark::DoNotOptimize(employees);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    // A plain counter, not divided by time or iterations: it shows the size of one answer.
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_DecodeStaffList)->Arg(10000)->Unit(benchmark::kMillisecond);

// The parse alone: the ordered JSON keeps keys in a list, so a large object costs more
// to build than its records do to read.
void BM_ParseStaffList(benchmark::State &state)
{
    const std::string text = staffListText(int(state.range(0)));
    // The parsed value is a temporary, so destroying it is timed along with building it.
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseStaffList)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DecodeChatPage(benchmark::State &state)
{
    const std::string text = chatPageText(int(state.range(0)));
    for (auto _ : state) {
        // Parsing happens inside the loop, so the time covers the whole way from text to chat. The
        // dialogue id is passed separately because the answer's text doesn't contain it.
        const auto chat = qv::MessengerDialogChat::fromJson(Json::parse(text), QStringLiteral("dialog-1"));
        benchmark::DoNotOptimize(chat);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_DecodeChatPage)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
