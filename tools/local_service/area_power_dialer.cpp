// The power dialer: a campaign of rows handed out one at a time, the last one marked, and the
// acknowledgement of each row's call. Tests set the campaign through
// "POST /control/power-dialer" ({"rows": [{"id", "phone_number", "fio"}...]}) and read the
// rows handed out and the acknowledgements with "GET /control/power-dialer".
#include "service.h"

#include <memory>

namespace ls {

namespace {

struct Campaign
{
    Json rows = Json::array();
    std::size_t next = 0;
    Json handedOut = Json::array();
    Json acks = Json::array();

    void seed()
    {
        rows = Json::array({
            Json { { "id", 15 }, { "phone_number", "+49 30 1234 5678" },
                { "fio", "Clara Campaign (staff {staff})" } },
            Json { { "id", 16 }, { "phone_number", "+49 30 1234 5679" }, { "fio", nullptr } },
            Json { { "id", 17 }, { "phone_number", "+49 (30) 1234-5680" }, { "fio", "Last Row" } },
        });
        next = 0;
        handedOut = Json::array();
        acks = Json::array();
    }
};

std::optional<HttpResponse> refuseWithoutProject(const HttpRequest &request)
{
    if (request.header("auth-key").isEmpty())
        return HttpResponse::json(Json { { "message", "Unauthorized" } }, 401);
    if (request.header("x-project-id").isEmpty())
        return HttpResponse::json(Json { { "message", "x-project-id is missing" } }, 400);
    return std::nullopt;
}

} // namespace

void registerPowerDialerArea(Service &service)
{
    auto campaign = std::make_shared<Campaign>();
    campaign->seed();
    service.addResetHook([campaign] { campaign->seed(); });

    service.addRestRoute(
        "GET", QStringLiteral("/powerdialer/campaign-rows/staffs/"), [campaign](const HttpRequest &request) {
            if (auto refused = refuseWithoutProject(request))
                return *refused;
            if (campaign->rows.empty())
                return HttpResponse::json(Json { { "message", "No campaign rows" } }, 404);
            // Past the end the service keeps answering with the last row.
            const std::size_t index = std::min(campaign->next, campaign->rows.size() - 1);
            campaign->next = index + 1;
            Json row = campaign->rows[index];
            campaign->handedOut.push_back(row.at("id"));
            if (row.contains("fio") && row["fio"].is_string()) {
                QString fio = QString::fromStdString(row["fio"].get<std::string>());
                fio.replace(QStringLiteral("{staff}"), request.path.section(u'/', -1));
                row["fio"] = fio.toStdString();
            }
            return HttpResponse::json(
                Json { { "campaignRow", row }, { "isLastNumber", index + 1 == campaign->rows.size() } });
        });
    service.addRestRoute(
        "POST", QStringLiteral("/powerdialer/campaign-rows/"), [campaign](const HttpRequest &request) {
            if (auto refused = refuseWithoutProject(request))
                return *refused;
            const QStringList parts = request.path.split(u'/');
            // /powerdialer/campaign-rows/<id>/ack/<status>
            if (parts.size() != 6 || parts[4] != u"ack" || (parts[5] != u"ok" && parts[5] != u"fail"))
                return HttpResponse::json(Json { { "message", "Not found" } }, 404);
            bool numeric = false;
            const qint64 id = parts[3].toLongLong(&numeric);
            if (!numeric)
                return HttpResponse::json(Json { { "message", "Not found" } }, 404);
            campaign->acks.push_back(Json { { "id", id }, { "status", parts[5].toStdString() } });
            return HttpResponse::json(Json { { "success", true } });
        });
    service.addRestRoute(
        "POST", QStringLiteral("/control/power-dialer"),
        [campaign](const HttpRequest &request) {
            try {
                const Json body = Json::parse(request.body.toStdString());
                campaign->seed();
                campaign->rows = body.at("rows");
                if (!campaign->rows.is_array())
                    throw std::runtime_error("rows must be an array");
                return HttpResponse::json(Json { { "ok", true } });
            } catch (const std::exception &e) {
                return HttpResponse::json(Json { { "error", e.what() } }, 400);
            }
        },
        false);
    service.addRestRoute(
        "GET", QStringLiteral("/control/power-dialer"),
        [campaign](const HttpRequest &) {
            return HttpResponse::json(
                Json { { "handedOut", campaign->handedOut }, { "acks", campaign->acks } });
        },
        false);
}

} // namespace ls
