// CRM caller data and visitors on the site (platform integration), and visitor insight
// (analytics service).
#include "service.h"

#include <QDateTime>

namespace ls {

namespace {

const QString kIntegration = QStringLiteral("/integration/jsonrpc");
const QString kAnalytics = QStringLiteral("/analytics/jsonrpc");

Json visitor(const std::string &clientId, const std::string &name, int minutesAgo)
{
    const qint64 at = QDateTime::currentSecsSinceEpoch() - minutesAgo * 60;
    return Json { { "fio", name }, { "userfield", "utm_source=newsletter" }, { "pages", "3" },
        { "current_page", "https://shop.demo.quorvanta.test/pricing" }, { "calldate", std::to_string(at) },
        { "client_id", clientId }, { "session_duration", 60 * minutesAgo }, { "qvrtaContactId", nullptr } };
}

} // namespace

void registerInsideInfoArea(Service &service)
{
    service.addRpcMethod(
        kIntegration, QStringLiteral("getCallerDataFromCRM"), [](const Json &params, const HttpRequest &) {
            if (!params.contains("projectId") || !params.contains("callerId"))
                throw RpcError(-32602, "Invalid params");
            const std::string lead = params.value("leadId", std::string());
            return Json { { "id", lead.empty() ? 301 : 302 }, { "firstName", "Petra" },
                { "lastName", "Caller" }, { "contactLink", "https://crm.demo.quorvanta.test/contact/301" },
                { "dealLink", "" },
                { "leadLink", lead.empty() ? "" : "https://crm.demo.quorvanta.test/lead/" + lead },
                { "integrationIsActive", true }, { "crmDataIsPresent", true } };
        });
    service.addRpcMethod(
        kIntegration, QStringLiteral("getRealtimeUsers"), [](const Json &params, const HttpRequest &) {
            if (!params.contains("projectId"))
                throw RpcError(-32602, "Invalid params");
            Json visitors = Json::object();
            visitors["v-88"] = visitor("88", "Web visitor 88", 3);
            visitors["v-12"] = visitor("12", "Web visitor 12", 9);
            visitors["v-40"] = visitor("40", "", 1);
            return visitors;
        });
    service.addRpcMethod(
        kAnalytics, QStringLiteral("getQevOstrelData"), [](const Json &params, const HttpRequest &request) {
            if (request.header("apikey").isEmpty())
                throw RpcError(-32001, "Unauthorized");
            const std::string clientId = params.value("clientId", std::string());
            if (clientId == "unknown")
                throw RpcError(32404, "Client not found");
            return Json { { "device", "desktop" }, { "browser", "Firefox" }, { "city", "Berlin" },
                { "countryIso", "DE" }, { "source", "google" }, { "medium", "cpc" }, { "campaign", "winter" },
                { "countOfPagesViews", 12 }, { "totalCalls", 2 }, { "sessionsForPeriod", 3 },
                { "topPageviews", Json::array() } };
        });
}

} // namespace ls
