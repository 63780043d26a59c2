// The receiver of error reports (the envelope endpoint of the error-reporting service).
#include "service.h"

namespace ls {

// Takes POSTed error envelopes below one path prefix and keeps path, authorization header and body
// in the service's errorReports list; a path without the envelope ending gets 404 and a missing
// key 401, both before anything is stored, and the answer's id is a fixed text.
void registerErrorReportsArea(Service &service)
{
    service.addRestRoute(
        "POST", QStringLiteral("/errors/api/"),
        [&service](const HttpRequest &request) {
            if (!request.path.endsWith(QStringLiteral("/envelope/")))
                return HttpResponse::json(Json { { "detail", "unknown endpoint" } }, 404);
            if (!request.header("x-sentry-auth").contains("sentry_key="))
                return HttpResponse::json(Json { { "detail", "missing authorization" } }, 401);
            service.errorReports().push_back(Json { { "path", request.path.toStdString() },
                { "auth", request.header("x-sentry-auth").toStdString() },
                { "envelope", request.body.toStdString() } });
            return HttpResponse::json(Json { { "id", "accepted" } });
        },
        false);
}

} // namespace ls
