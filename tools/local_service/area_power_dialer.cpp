// The power dialer: a campaign of rows handed out one at a time, the last one marked, and the
// acknowledgement of each row's call. The second demo agent (demo::kDialerStaffId) works a
// campaign of her own, which starts over once its last row was handed out (a few seconds
// after the last row's call the service announces the numbers anew); every other staff
// member gets the shared campaign, which tests set through "POST /control/power-dialer"
// ({"rows": [{"id", "phone_number", "fio"}...]}) and read, with the rows handed out and the
// acknowledgements, through "GET /control/power-dialer".
#include "demo_data.h"
#include "service.h"

#include <QTimer>

#include <chrono>
#include <memory>

namespace ls {

namespace {

constexpr std::chrono::seconds kNewRoundDelay { 5 };

struct Campaign
{
    Json rows = Json::array();
    std::size_t next = 0;
    /// Past the end: start over (the demo's own campaign) or keep answering the last row.
    bool startsOver = false;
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
        startsOver = false;
        handedOut = Json::array();
        acks = Json::array();
    }

    void seedDialer()
    {
        seed();
        rows = demo::dialerCampaignRows();
        startsOver = true;
    }

    bool holds(qint64 id) const
    {
        for (const Json &row : rows) {
            if (row.value("id", Json()) == Json(id))
                return true;
        }
        return false;
    }
};

struct Campaigns
{
    Campaign shared;
    Campaign dialer;

    void seed()
    {
        shared.seed();
        dialer.seedDialer();
    }

    Campaign &of(const QString &staffId)
    {
        return staffId == QString::number(demo::kDialerStaffId) ? dialer : shared;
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
    auto campaigns = std::make_shared<Campaigns>();
    campaigns->seed();
    service.addResetHook([campaigns] { campaigns->seed(); });

    service.addRestRoute(
        "GET", QStringLiteral("/powerdialer/campaign-rows/staffs/"), [campaigns](const HttpRequest &request) {
            if (auto refused = refuseWithoutProject(request))
                return *refused;
            const QString staffId = request.path.section(u'/', -1);
            Campaign &campaign = campaigns->of(staffId);
            if (campaign.rows.empty())
                return HttpResponse::json(Json { { "message", "No campaign rows" } }, 404);
            if (campaign.startsOver && campaign.next >= campaign.rows.size())
                campaign.next = 0;
            const std::size_t index = std::min(campaign.next, campaign.rows.size() - 1);
            campaign.next = index + 1;
            Json row = campaign.rows[index];
            campaign.handedOut.push_back(row.at("id"));
            if (row.contains("fio") && row["fio"].is_string()) {
                QString fio = QString::fromStdString(row["fio"].get<std::string>());
                fio.replace(QStringLiteral("{staff}"), staffId);
                row["fio"] = fio.toStdString();
            }
            return HttpResponse::json(
                Json { { "campaignRow", row }, { "isLastNumber", index + 1 == campaign.rows.size() } });
        });
    service.addRestRoute("POST", QStringLiteral("/powerdialer/campaign-rows/"),
        [campaigns, &service](const HttpRequest &request) {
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
            const bool dialer = campaigns->dialer.holds(id);
            Campaign &campaign = dialer ? campaigns->dialer : campaigns->shared;
            campaign.acks.push_back(Json { { "id", id }, { "status", parts[5].toStdString() } });
            if (dialer && !campaign.rows.empty() && campaign.rows.back().value("id", Json()) == Json(id)) {
                // The campaign goes round again: its agent's dialer panel comes back.
                QTimer::singleShot(kNewRoundDelay, &service, [&service] {
                    const Json frame { { "eventid", "powerDialerHasNewNumbers" },
                        { "sipname", demo::kDialerSip } };
                    service.sendToChannel(
                        QStringLiteral("notify"), {}, QByteArray::fromStdString(frame.dump()));
                });
            }
            return HttpResponse::json(Json { { "success", true } });
        });
    service.addRestRoute(
        "POST", QStringLiteral("/control/power-dialer"),
        [campaigns](const HttpRequest &request) {
            try {
                const Json body = Json::parse(request.body.toStdString());
                const Json &rows = body.at("rows");
                if (!rows.is_array())
                    throw std::runtime_error("rows must be an array");
                Campaign &campaign = campaigns->shared;
                campaign.seed();
                campaign.rows = rows;
                return HttpResponse::json(Json { { "ok", true } });
            } catch (const std::exception &e) {
                return HttpResponse::json(Json { { "error", e.what() } }, 400);
            }
        },
        false);
    // "?staffId=N" reads that staff member's campaign.
    service.addRestRoute(
        "GET", QStringLiteral("/control/power-dialer"),
        [campaigns](const HttpRequest &request) {
            const Campaign &campaign = campaigns->of(request.query.queryItemValue(QStringLiteral("staffId")));
            return HttpResponse::json(
                Json { { "handedOut", campaign.handedOut }, { "acks", campaign.acks } });
        },
        false);
}

} // namespace ls
