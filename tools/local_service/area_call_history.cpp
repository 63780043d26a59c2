// Call history: the project's missed calls (reports service, JSON-RPC) and the agent's own
// calls (REST call list, key in the query as the hosted service takes it). Besides a few
// seeded rows, both lists hold the calls the telephony plant carried for the agents' SIP
// lines (CallRecorder), newest first: direction, the other party's number and name, the
// talk time and the outcome.
#include "call_records.h"
#include "client_directory.h"
#include "demo_data.h"
#include "service.h"

#include <QDateTime>

#include <algorithm>
#include <memory>

namespace ls {

namespace {

const QString kReports = QStringLiteral("/reports/jsonrpc");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

/// A seeded row's time: `daysAgo` days and `minutesAgo` minutes before the service started
/// (always in the past, so that the calls of this run come first). Fixed for the service's
/// life, as the hosted service's rows are: two reads of the same list give the same rows.
std::string dateText(int daysAgo, int minutesAgo)
{
    static const QDateTime started = QDateTime::currentDateTime();
    const QDateTime at = started.addDays(-daysAgo).addSecs(-60LL * minutesAgo);
    return at.toString(kDateFormat).toStdString();
}

/// The service's outcome code of a call.
std::string disposition(const RecordedCall &call)
{
    if (call.answered)
        return "ANSWERED";
    switch (call.finalCode) {
    case 486:
    case 600:
        return "BUSY";
    case 408:
    case 480:
    case 487:
        return "NO ANSWER";
    default:
        return "FAILED";
    }
}

/// A recorded call seen from one of its ends: the agent's line `own`.
struct OwnView
{
    const RecordedCall *call = nullptr;
    QString own;
    QString other;
    bool outgoing = false;
    Json account; ///< the membership `own` belongs to
};

/// Every end of a recorded call that is an agent's line, newest call first.
std::vector<OwnView> ownViews(const CallRecorder &recorder)
{
    std::vector<OwnView> views;
    const auto &calls = recorder.finished();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        for (const bool outgoing : { true, false }) {
            OwnView view;
            view.call = &*it;
            view.outgoing = outgoing;
            view.own = outgoing ? it->caller : it->callee;
            view.other = outgoing ? it->callee : it->caller;
            view.account = demo::accountOfSip(view.own);
            if (!view.account.is_null())
                views.push_back(view);
        }
    }
    return views;
}

qint64 billsec(const RecordedCall &call)
{
    return call.answered ? std::max<qint64>(0, (call.answered->msecsTo(call.end) + 500) / 1000) : 0;
}

std::string callType(const OwnView &view)
{
    if (isStaffLine(view.other))
        return "internal";
    return view.outgoing ? "out" : "in";
}

Json myCallRow(const OwnView &view)
{
    const qint64 project = view.account["id"].get<qint64>();
    const auto person = findPersonByNumber(project, view.other);
    return Json { { "client_id", "" }, { "calldate", view.call->start.toString(kDateFormat).toStdString() },
        { "caller", (view.outgoing ? view.own : view.other).toStdString() },
        { "dst", (view.outgoing ? view.other : view.own).toStdString() },
        { "disposition", disposition(*view.call) }, { "billsec", billsec(*view.call) },
        { "call_type", callType(view) }, { "client_name", person ? person->name : std::string() },
        { "qvrta_contact_id", person && person->cardId ? *person->cardId : 0 } };
}

Json missedCallRow(const OwnView &view)
{
    const qint64 project = view.account["id"].get<qint64>();
    const auto person = findPersonByNumber(project, view.other);
    return Json { { "client_id", "" }, { "calldate", view.call->start.toString(kDateFormat).toStdString() },
        { "client", view.other.toStdString() }, { "dst", view.own.toStdString() }, { "call_type", "in" },
        { "disposition", disposition(*view.call) }, { "client_name", person ? person->name : std::string() },
        { "qvrta_contact_id", person && person->cardId ? std::to_string(*person->cardId) : "0" },
        { "scheme_name", "Demo line" } };
}

/// The rows newest first (the seeded ones among them), at most `limit` (< 0: all).
Json newestFirst(Json rows, long long limit)
{
    std::stable_sort(rows.begin(), rows.end(), [](const Json &a, const Json &b) {
        return a["calldate"].get<std::string>() > b["calldate"].get<std::string>();
    });
    if (limit >= 0 && (long long)rows.size() > limit)
        rows.erase(rows.begin() + limit, rows.end());
    return rows;
}

} // namespace

quint16 registerCallHistoryArea(Service &service)
{
    auto *recorder = new CallRecorder(&service);
    service.addResetHook([recorder] { recorder->clear(); });
    const quint16 port
        = service.options().callReportsPort ? recorder->listen(*service.options().callReportsPort) : 0;

    service.addRpcMethod(kReports, QStringLiteral("getDataForMissedCallsForQEV"),
        [recorder](const Json &params, const HttpRequest &request) {
            if (request.header("apikey").isEmpty())
                throw RpcError(-32001, "Unauthorized");
            if (!params.contains("limit") || !params["limit"].is_array() || params["limit"].size() != 2
                || !params["limit"][1].is_number_integer() || !params.contains("date")
                || !params["date"].is_array() || params["date"].size() != 2 || !params["date"][0].is_number()
                || !params["date"][1].is_number() || !params.contains("projectId")
                || !params["projectId"].is_number_integer() || !params.contains("userId")
                || !params["userId"].is_number_integer())
                throw RpcError(-32602, "Invalid params");
            const long long limit = params["limit"][1].get<long long>();
            Json rows = Json::array();
            const char *clients[]
                = { "+493012345601", "+493012345602", "Anna Web", "+493012345604", "+493012345605" };
            for (int i = 0; i < 5 && i < limit; ++i) {
                rows.push_back(
                    { { "client_id", std::to_string(9000 + i) }, { "calldate", dateText(i, 30 + 60 * i) },
                        { "client", clients[i] }, { "dst", "1003" }, { "call_type", "in" },
                        { "disposition", "NO ANSWER" }, { "client_name", i == 2 ? "Anna" : "" },
                        { "qvrta_contact_id", i == 1 ? "77" : "0" }, { "scheme_name", "Main line" } });
            }
            const qint64 from = params["date"][0].get<qint64>();
            const qint64 to = params["date"][1].get<qint64>();
            for (const OwnView &view : ownViews(*recorder)) {
                const qint64 at = view.call->start.toSecsSinceEpoch();
                if (!view.outgoing && !view.call->answered && at >= from && at <= to
                    && view.account["id"] == params["projectId"]
                    && view.account["userId"] == params["userId"])
                    rows.push_back(missedCallRow(view));
            }
            return newestFirst(std::move(rows), limit);
        });
    service.addRestRoute("GET", QStringLiteral("/api/calls/list"), [recorder](const HttpRequest &request) {
        if (request.query.queryItemValue(QStringLiteral("auth-key")).isEmpty())
            return HttpResponse::json(Json { { "error", { { "message", "auth-key is missing" } } } }, 200);
        const QString filters = request.query.queryItemValue(QStringLiteral("filters"), QUrl::FullyDecoded);
        if (!filters.startsWith(QStringLiteral("employee_number=")))
            return HttpResponse::json(Json { { "error", { { "message", "filters are missing" } } } }, 200);
        bool ok = false;
        const int limit = request.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        Json rows = Json::array();
        const std::string extension = filters.mid(16).toStdString();
        for (int i = 0; i < 4 && (!ok || i < limit); ++i) {
            rows.push_back({ { "client_id", 9100 + i }, { "calldate", dateText(i, 45) },
                { "caller", i % 2 ? extension : "+493055500" + std::to_string(i) },
                { "dst", i % 2 ? "+493055500" + std::to_string(i) : extension },
                { "disposition", i == 3 ? "BUSY" : "ANSWERED" }, { "billsec", 30 * i },
                { "call_type", i == 2 ? "internal" : (i % 2 ? "out" : "in") }, { "client_name", "" },
                { "qvrta_contact_id", i == 0 ? 0 : 40 + i } });
        }
        // The calls of the agent's lines from the day given on (the extension names the agent).
        const QDate from
            = QDate::fromString(request.query.queryItemValue(QStringLiteral("from")), Qt::ISODate);
        for (const OwnView &view : ownViews(*recorder)) {
            if (view.account["extensionNumber"] == extension
                && (!from.isValid() || view.call->start.date() >= from))
                rows.push_back(myCallRow(view));
        }
        return HttpResponse::json(newestFirst(std::move(rows), ok ? limit : -1));
    });
    // The calls as the service learnt them: {"open": [...], "finished": [...]}.
    service.addRestRoute(
        "GET", QStringLiteral("/control/calls"),
        [recorder](const HttpRequest &) {
            const auto toJson = [](const RecordedCall &call) {
                return Json { { "callId", call.callId.toStdString() },
                    { "caller", call.caller.toStdString() }, { "callee", call.callee.toStdString() },
                    { "start", call.start.toString(Qt::ISODateWithMs).toStdString() },
                    { "answered",
                        call.answered ? Json(call.answered->toString(Qt::ISODateWithMs).toStdString())
                                      : Json() },
                    { "end", call.end.toString(Qt::ISODateWithMs).toStdString() },
                    { "code", call.finalCode } };
            };
            Json open = Json::array();
            for (const auto &[id, call] : recorder->open())
                open.push_back(toJson(call));
            Json finished = Json::array();
            for (const RecordedCall &call : recorder->finished())
                finished.push_back(toJson(call));
            return HttpResponse::json(Json { { "open", open }, { "finished", finished } });
        },
        false);
    return port;
}

} // namespace ls
