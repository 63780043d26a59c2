// Call history: the project's missed calls (reports service, JSON-RPC) and the agent's own
// calls (REST call list, key in the query as the hosted service takes it).
#include "service.h"

#include <QDateTime>

namespace ls {

namespace {

const QString kReports = QStringLiteral("/reports/jsonrpc");

std::string dateText(int daysAgo, int hour)
{
    const QDateTime at(QDate::currentDate().addDays(-daysAgo), QTime(hour, 15, 0));
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

} // namespace

void registerCallHistoryArea(Service &service)
{
    service.addRpcMethod(kReports, QStringLiteral("getDataForMissedCallsForQEV"),
        [](const Json &params, const HttpRequest &request) {
            if (request.header("apikey").isEmpty())
                throw RpcError(-32001, "Unauthorized");
            if (!params.contains("limit") || !params["limit"].is_array() || params["limit"].size() != 2
                || !params.contains("date") || !params["date"].is_array())
                throw RpcError(-32602, "Invalid params");
            const long long limit = params["limit"][1].get<long long>();
            Json rows = Json::array();
            const char *clients[]
                = { "+493012345601", "+493012345602", "Anna Web", "+493012345604", "+493012345605" };
            for (int i = 0; i < 5 && i < limit; ++i) {
                rows.push_back(
                    { { "client_id", std::to_string(9000 + i) }, { "calldate", dateText(i, 17 - i) },
                        { "client", clients[i] }, { "dst", "1003" }, { "call_type", "incoming" },
                        { "disposition", "NO ANSWER" }, { "client_name", i == 2 ? "Anna" : "" },
                        { "qvrta_contact_id", i == 1 ? "77" : "0" }, { "scheme_name", "Main line" } });
            }
            return rows;
        });
    service.addRestRoute("GET", QStringLiteral("/api/calls/list"), [](const HttpRequest &request) {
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
            rows.push_back({ { "client_id", 9100 + i }, { "calldate", dateText(i, 12) },
                { "caller", i % 2 ? extension : "+493055500" + std::to_string(i) },
                { "dst", i % 2 ? "+493055500" + std::to_string(i) : extension },
                { "disposition", i == 3 ? "BUSY" : "ANSWERED" }, { "billsec", 30 * i },
                { "call_type", i == 2 ? "internal" : (i % 2 ? "outgoing" : "incoming") },
                { "client_name", "" }, { "qvrta_contact_id", i == 0 ? 0 : 40 + i } });
        }
        return HttpResponse::json(rows);
    });
}

} // namespace ls
