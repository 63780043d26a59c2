// The power dialer: the agent's next campaign row and the acknowledgement of a call.
#include "service.h"

namespace ls {

namespace {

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
    service.addRestRoute(
        "GET", QStringLiteral("/powerdialer/campaign-rows/staffs/"), [](const HttpRequest &request) {
            if (auto refused = refuseWithoutProject(request))
                return *refused;
            const QString staffId = request.path.section(u'/', -1);
            return HttpResponse::json(
                Json { { "campaignRow",
                           { { "id", 15 }, { "phone_number", "+49 30 1234 5678" },
                               { "fio", "Clara Campaign (staff " + staffId.toStdString() + ")" } } },
                    { "isLastNumber", false } });
        });
    service.addRestRoute(
        "POST", QStringLiteral("/powerdialer/campaign-rows/"), [](const HttpRequest &request) {
            if (auto refused = refuseWithoutProject(request))
                return *refused;
            const QStringList parts = request.path.split(u'/');
            // /powerdialer/campaign-rows/<id>/ack/<status>
            if (parts.size() != 6 || parts[4] != u"ack" || (parts[5] != u"ok" && parts[5] != u"fail"))
                return HttpResponse::json(Json { { "message", "Not found" } }, 404);
            return HttpResponse::json(Json { { "success", true } });
        });
}

} // namespace ls
