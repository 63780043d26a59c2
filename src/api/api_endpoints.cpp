#include "api/api_endpoints.h"

#include "env/env.h"

namespace qv {

namespace {

QUrl &overrideSlot()
{
    static QUrl origin;
    return origin;
}

} // namespace

ApiEndpoints ApiEndpoints::fromEnv()
{
    return ApiEndpoints {
        .qevBackendApi = Env::qevBackendApi(),
        .wssMessageChat = Env::wssMessageChat(),
        .wssMessageNotify = Env::wssMessageNotify(),
        .sentry = Env::sentryWindows(),
    };
}

QString ApiEndpoints::moveToOrigin(const QString &address, const QUrl &origin)
{
    QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return address;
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
    return origin.isEmpty() ? fromEnv() : fromEnv().withOrigin(origin);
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
