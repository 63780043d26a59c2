// Staff, departments and custom statuses of the demo project (API v3), and the agent's
// availability (application back end). Every member's presence comes with its status data, as
// the hosted service sends it; a member whose program reported its status (catchVytSipStatus)
// is listed with that status. The control address "/control/staff" makes the staff as large
// as a benchmark asks ({"count": 5000}); a reset brings the four demo members back.
#include "client_directory.h"
#include "demo_data.h"
#include "service.h"

#include <QDateTime>

#include <map>
#include <memory>

namespace ls {

namespace {

const QString kApiV3 = QStringLiteral("/v3/jsonrpc");
const QString kBackend = QStringLiteral("/backend/jsonrpc");

void requireAuthKey(const HttpRequest &request)
{
    if (request.header("auth-key").isEmpty())
        throw RpcError(-32001, "Unauthorized");
}

void requireProject(const Json &params)
{
    if (!params.contains("projectId") || !params["projectId"].is_number_integer())
        throw RpcError(-32602, "Invalid params: projectId");
}

/// The project's custom statuses (getCustomStatuses). "Wrap-up" is the one the demo account's
/// wrap-up settings name; it carries no timer of its own, as the wrap-up lasts what those
/// settings say (30 s), not an hour.
Json customStatuses()
{
    return Json::array({ { { "id", 4 }, { "title", "Wrap-up" }, { "dndTimerValue", nullptr } },
        { { "id", 5 }, { "title", "Lunch" }, { "dndTimerValue", nullptr } },
        { { "id", 6 }, { "title", "Meeting" } } });
}

/// A member's presence as the service reports it in "statusData".
Json statusData(const std::string &type, const Json &customStatusId = Json(), const Json &updatedAt = Json())
{
    Json title = nullptr;
    if (customStatusId.is_number_integer()) {
        for (const Json &status : customStatuses()) {
            if (status["id"] == customStatusId)
                title = status["title"];
        }
    }
    return Json { { "type", type },
        { "customStatusId", customStatusId.is_null() ? Json() : Json(customStatusId.dump()) },
        { "customStatusTitle", title },
        { "updatedAt", updatedAt.is_null() ? Json("2026-12-14 09:00:00") : updatedAt } };
}

/// What the agents' programs reported last, by SIP login: the status data to list them with.
using ReportedStatuses = std::map<std::string, Json>;

Json employee(const std::string &staffId, bool online, const std::string &fio, const std::string &extension,
    const Json &departments, const Json &veskId)
{
    Json e = Json::object();
    e["staffId"] = staffId;
    e["status"] = online;
    e["fio"] = fio;
    e["email"] = "staff" + staffId + "@demo.quorvanta.test";
    e["veskId"] = veskId;
    e["extensionNumber"] = extension;
    e["directions"] = Json { { "main", Json::array({ { { "type", "sip" }, { "direction", extension } } }) },
        { "additional", Json::array({ { { "type", "phone" }, { "direction", "+4930123" + extension } } }) } };
    e["departments"] = departments;
    e["statusData"] = online ? statusData("online") : statusData("doNotDisturb", 6);
    return e;
}

/// The staff with the statuses the members' programs reported.
Json withReportedStatuses(Json staff, const ReportedStatuses &reported)
{
    for (auto &[key, member] : staff.items()) {
        const auto found = reported.find(member.value("extensionNumber", std::string()));
        if (found == reported.end())
            continue;
        member["statusData"] = found->second;
        member["status"] = found->second["type"] != "offline";
    }
    return staff;
}

} // namespace

/// The demo staff, keyed by staff member in a deliberate, non-sorted key order.
Json demoStaffList()
{
    Json staff = Json::object();
    staff["s5003"] = employee("5003", true, "Ivan Sample", "1004", Json::array({ "2" }), "vesk-5003");
    staff["s5001"] = employee("5001", true, "Alex Demo", "1001", Json::array({ "1" }), "vesk-5001");
    staff["s5002"] = employee("5002", false, "Maria Example", "1003", Json::array({ "1", "2" }), nullptr);
    staff["s5004"] = employee("5004", true, "Olga Trial", "1005", Json::array(), "vesk-5004");
    return staff;
}

bool isStaffLine(const QString &login)
{
    const Json staff = demoStaffList();
    for (const auto &[key, member] : staff.items()) {
        if (QString::fromStdString(member.value("extensionNumber", std::string())) == login)
            return true;
    }
    return !demo::accountOfSip(login).is_null();
}

/// The demo staff and `count - 4` more members of made-up names, in up to three departments.
Json largeStaffList(int count)
{
    static const char *firstNames[] = { "Anna", "Boris", "Clara", "Dmytro", "Elena", "Felix", "Galina",
        "Hugo", "Iryna", "Jonas", "Kateryna", "Lukas", "Marta", "Nils", "Olena", "Pavlo" };
    static const char *lastNames[] = { "Bondar", "Schmidt", "Kovalenko", "Weber", "Melnyk", "Fischer",
        "Shevchenko", "Wagner", "Tkachenko", "Becker", "Kravets" };
    Json staff = demoStaffList();
    for (int i = int(staff.size()); i < count; ++i) {
        const std::string id = std::to_string(20000 + i);
        const std::string name
            = std::string(firstNames[i % 16]) + " " + lastNames[i % 11] + " " + std::to_string(i);
        Json departments = i % 4 == 0 ? Json::array() : Json::array({ std::to_string(i % 3 + 1) });
        staff["s" + id] = employee(id, i % 3 != 0, name, std::to_string(30000 + i), departments,
            i % 2 ? Json("vesk-" + id) : Json(nullptr));
    }
    return staff;
}

void registerStaffArea(Service &service)
{
    // The staff answer while a benchmark asked for a larger one; null for the demo staff.
    auto large = std::make_shared<Json>();
    auto reported = std::make_shared<ReportedStatuses>();
    service.addResetHook([large, reported] {
        *large = Json();
        reported->clear();
    });
    service.addRestRoute(
        "POST", QStringLiteral("/control/staff"),
        [large](const HttpRequest &request) {
            Json body;
            try {
                body = Json::parse(request.body.toStdString());
            } catch (const std::exception &) {
                return HttpResponse::json(Json { { "error", "Invalid JSON" } }, 400);
            }
            const Json count = body.is_object() ? body.value("count", Json()) : Json();
            if (!count.is_number_integer() || count.get<int>() < 0 || count.get<int>() > 100000)
                return HttpResponse::json(Json { { "error", "count: a number of 0 to 100000" } }, 400);
            *large = count.get<int>() > 4 ? largeStaffList(count.get<int>()) : Json();
            return HttpResponse::json(Json { { "ok", true } });
        },
        false);
    service.addRpcMethod(kApiV3, QStringLiteral("getProjectStaffList"),
        [large, reported](const Json &params, const HttpRequest &request) {
            requireAuthKey(request);
            requireProject(params);
            return withReportedStatuses(large->is_null() ? demoStaffList() : *large, *reported);
        });
    service.addRpcMethod(
        kApiV3, QStringLiteral("getDepartments"), [](const Json &params, const HttpRequest &request) {
            requireAuthKey(request);
            requireProject(params);
            const std::string project = std::to_string(params["projectId"].get<long long>());
            Json list = Json::array();
            const char *names[] = { "Sales", "Support", "Front desk" };
            for (int i = 0; i < 3; ++i)
                list.push_back({ { "id", std::to_string(i + 1) }, { "name", names[i] },
                    { "project_id", project }, { "extension_number", std::to_string(200 + i) } });
            return list;
        });
    service.addRpcMethod(
        kApiV3, QStringLiteral("getCustomStatuses"), [](const Json &params, const HttpRequest &) {
            requireProject(params);
            return customStatuses();
        });
    service.addRpcMethod(
        kBackend, QStringLiteral("catchVytSipStatus"), [reported](const Json &params, const HttpRequest &) {
            if (!params.contains("projectId") || !params["projectId"].is_string() || !params.contains("sip")
                || !params["sip"].is_string() || !params.contains("vytOffline")
                || !params["vytOffline"].is_boolean())
                throw RpcError(-32602, "Invalid params");
            const Json customStatusId = params.value("customStatusId", Json());
            const Json updatedAt
                = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
            // An agent away from the phone is in one of the project's absence statuses (or in
            // do not disturb without one).
            (*reported)[params["sip"].get<std::string>()] = params["vytOffline"].get<bool>()
                ? statusData("doNotDisturb", customStatusId, updatedAt)
                : statusData("online", Json(), updatedAt);
            return Json(true);
        });
    service.addRpcMethod(
        kBackend, QStringLiteral("getActualSipStatus"), [](const Json &params, const HttpRequest &) {
            requireProject(params);
            return Json { { "statusType", "online" }, { "customStatusId", nullptr },
                { "changeStatusInitiator", "app" } };
        });
}

} // namespace ls
