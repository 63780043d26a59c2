/*
 * Hands out the service addresses of the active build stage, or the same ones moved to another
 * origin. One process-wide override, empty until set, decides this: while it holds a URL,
 * current() and resolve() swap in its host and port.
 */
#include "api/api_endpoints.h"

#include "app/app_config.h"

namespace qv {

namespace {

QUrl &overrideSlot()
{
    static QUrl origin;
    return origin;
}

} // namespace

ApiEndpoints ApiEndpoints::fromStage()
{
    return ApiEndpoints {
        .qevBackendApi = appConfig.stage().qevBackendApi(),
        .wssMessageChat = appConfig.stage().wssMessageChat(),
        .wssMessageNotify = appConfig.stage().wssMessageNotify(),
        .sentry = appConfig.stage().sentryWindows(),
    };
}

QString ApiEndpoints::moveToOrigin(const QString &address, const QUrl &origin)
{
    QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return address;
    // Scheme, path and query stay. With an origin on port 8080 the address gets 8080; an origin
    // without a port gives -1, which clears the address's own port.
    url.setHost(origin.host());
    url.setPort(origin.port());
    return url.toString();
}

ApiEndpoints ApiEndpoints::withOrigin(const QUrl &origin) const
{
    ApiEndpoints moved = *this;
    moved.qevBackendApi = moveToOrigin(qevBackendApi, origin);
    moved.wssMessageChat = moveToOrigin(wssMessageChat, origin);
    moved.wssMessageNotify = moveToOrigin(wssMessageNotify, origin);
    moved.sentry = moveToOrigin(sentry, origin);
    return moved;
}

ApiEndpoints ApiEndpoints::current()
{
    const QUrl origin = overrideSlot();
    // The stage must be set even under an override, which replaces only host and port.
    return origin.isEmpty() ? fromStage() : fromStage().withOrigin(origin);
}

void ApiEndpoints::setOriginOverride(const QUrl &origin)
{
    overrideSlot() = origin;
}

QUrl ApiEndpoints::originOverride()
{
    return overrideSlot();
}

QString ApiEndpoints::resolve(const QString &configured)
{
    const QUrl origin = overrideSlot();
    return origin.isEmpty() ? configured : moveToOrigin(configured, origin);
}

} // namespace qv
