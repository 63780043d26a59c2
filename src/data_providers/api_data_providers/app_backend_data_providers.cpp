#include "data_providers/api_data_providers/app_backend_data_providers.h"

#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "app/app_logs.h"
#include "models/settings/settings.h"

namespace qv {

namespace {

QString endpoint()
{
    return ApiEndpoints::resolve(appConfig.stage().qevBackendApi());
}

} // namespace

QCoro::Task<bool> CallStatisticDataProvider::setQEVCallStatisticRedis(QString sipName, QString projectId)
{
    log.d(this,
        QStringLiteral("setQEVCallStatisticRedis: sipName:") + sipName + QStringLiteral(" projectId:")
            + projectId);
    try {
        Json params = Json::object();
        params["sip"] = toStdString(sipName);
        params["projectId"] = toStdString(projectId);
        params["isQEVApp"] = true;
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("setTelvanoCallStatisticsRedis"), endpoint(), params);
        const Json result = response.data.value("result", Json());
        if (result.is_boolean() && !result.get<bool>())
            co_return false;
        co_return result.is_string() && result.get<std::string>() == "OK";
    } catch (...) {
        fail(QStringLiteral("setQEVCallStatisticRedis"), std::current_exception());
    }
}

QCoro::Task<bool> CloudSettingsDataProvider::saveSettingsToCloud(QString login, Settings settings)
{
    log.d(this, QStringLiteral("saveSettingsToCloud: login:") + login + QStringLiteral(" platform:windows"));
    try {
        Json params = Json::object();
        params["login"] = toStdString(login);
        params["platform"] = "windows";
        params["settings"] = toStdString(settings.toBase64());
        params["lang"] = toStdString(settings.applicationSettings().lang());
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("saveSettings"), endpoint(), params);
        co_return JsonReader(response.data, QStringLiteral("saveSettings")).requireBool("result");
    } catch (...) {
        fail(QStringLiteral("saveSettingsToCloud"), std::current_exception());
    }
}

QCoro::Task<QString> QEVVersionAPIDataProvider::checkQEVVersion(
    QString appName, QString branchName, QString version, QString commitHash, QString platform)
{
    log.d(this,
        QStringLiteral("checkQEVVersion: appName:") + appName + QStringLiteral(" branchName:") + branchName
            + QStringLiteral(" version:") + version + QStringLiteral(" commitHash:") + commitHash
            + QStringLiteral(" platform:") + platform);
    try {
        Json params = Json::object();
        params["appName"] = toStdString(appName);
        params["branchName"] = toStdString(branchName);
        params["version"] = toStdString(version);
        params["commitHash"] = toStdString(commitHash);
        params["platform"] = toStdString(platform);
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("checkVersion"), endpoint(), params);
        const Json result = response.data.value("result", Json());
        if (result.is_boolean() && !result.get<bool>())
            co_return QStringLiteral("none");
        co_return JsonReader(result, QStringLiteral("checkVersion")).requireString("severity");
    } catch (...) {
        fail(QStringLiteral("checkQEVVersion"), std::current_exception());
    }
}

QCoro::Task<std::optional<QString>> ClientIpDataProvider::getClientIp()
{
    log.d(this, QStringLiteral("getClientIp"));
    try {
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("getClientIP"), endpoint(), Json::object());
        const Json result = response.data.value("result", Json());
        if (result.is_null())
            co_return std::nullopt;
        if (!result.is_string())
            throw std::runtime_error("getClientIP: the result is not text");
        co_return toQString(result.get<std::string>()).split(u',').first();
    } catch (...) {
        fail(QStringLiteral("getClientIp"), std::current_exception());
    }
}

} // namespace qv
