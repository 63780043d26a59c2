// Statistics, cloud settings, version and address methods of the application back end.
#include "service.h"

namespace ls {

namespace {
const QString kBackend = QStringLiteral("/backend/jsonrpc");
}

// The handlers keep no state: each checks the shape of its parameters, if it needs any, and
// returns a fixed answer.
void registerAppArea(Service &service)
{
    service.addRpcMethod(kBackend, QStringLiteral("setTelvanoCallStatisticsRedis"),
        [](const Json &params, const HttpRequest &) {
            // A missing isQEVApp defaults to false, so it is rejected just like an explicit false.
            if (!params.contains("sip") || !params.contains("projectId")
                || params.value("isQEVApp", false) != true)
                throw RpcError(-32602, "Invalid params");
            return Json("OK");
        });
    service.addRpcMethod(
        kBackend, QStringLiteral("saveSettings"), [](const Json &params, const HttpRequest &) {
            if (!params.contains("login") || params.value("platform", "") != "windows"
                || !params.contains("settings"))
                throw RpcError(-32602, "Invalid params");
            return Json(true);
        });
    service.addRpcMethod(
        kBackend, QStringLiteral("checkVersion"), [](const Json &params, const HttpRequest &) {
            // Keys are tested in this order and the first one missing is named: with only appName
            // and version sent, the error ends in "branchName". Passing the loop also guarantees
            // that platform exists for the indexed read below, since operator[] on a const object
            // must not be given an absent key.
            for (const char *key : { "appName", "branchName", "version", "commitHash", "platform" }) {
                if (!params.contains(key))
                    throw RpcError(-32602, std::string("Invalid params: ") + key);
            }
            // The service keeps the builds of its desktop program under this one name.
            if (params["platform"] != "windows")
                throw RpcError(-32602, "Invalid params: platform");
            // The version and commit hash sent have no influence on this answer.
            return Json(false);
        });
    service.addRpcMethod(kBackend, QStringLiteral("getClientIP"),
        [](const Json &, const HttpRequest &) { return Json("127.0.0.1, 10.0.0.1"); });
}

} // namespace ls
