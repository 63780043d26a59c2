/*
 * Sends four small requests to the application back end and turns their loosely typed answers into
 * plain results. The work of each method sits in a coroutine lambda handed to operation with a
 * name and a descriptive text; the lambda builds the parameters, awaits the call through m_scope
 * and reads the answer. Three of the methods read through resultOf, which makes a missing result
 * look like a null one.
 */
#include "data_providers/api_data_providers/app_backend_data_providers.h"

#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "app/app_version.h"
#include "models/settings/settings.h"

namespace qv {

namespace {

QString endpoint()
{
    return ApiEndpoints::resolve(appConfig.stage().qevBackendApi());
}

QString platform()
{
    return AppVersion::platformName();
}

/// The answer's "result", null when it has none.
const Json &resultOf(const ApiResponse &response)
{
    // Static, because a reference is returned and a local value would be gone before the caller
    // reads it. When the key exists the reference points into response, so the caller must keep
    // the response alive while using the result.
    static const Json null;
    const auto found = response.data.find("result");
    return found == response.data.end() ? null : *found;
}

} // namespace

QCoro::Task<bool> CallStatisticDataProvider::setQEVCallStatisticRedis(QString sipName, QString projectId)
{
    // The method returns the task without awaiting it, so its parameters may be gone while the
    // lambda is still suspended; hence the captures by value.
    return operation(QStringLiteral("setQEVCallStatisticRedis"),
        QStringLiteral("setQEVCallStatisticRedis: sipName:") + sipName + QStringLiteral(" projectId:")
            + projectId,
        [this, sipName, projectId]() -> QCoro::Task<bool> {
            Json params = Json::object();
            params["sip"] = toStdString(sipName);
            params["projectId"] = toStdString(projectId);
            params["isQEVApp"] = true;
            const ApiResponse response = co_await m_scope(
                apiClient().rpcOnce(QStringLiteral("setTelvanoCallStatisticsRedis"), endpoint(), params));
            const Json &result = resultOf(response);
            if (result.is_boolean() && !result.get<bool>())
                co_return false;
            // Only the exact text "OK" gives true. A result that is true, a number, null or
            // missing gives false, not an error.
            co_return result.is_string() && result.get<std::string>() == "OK";
        });
}

QCoro::Task<bool> CloudSettingsDataProvider::saveSettingsToCloud(QString login, Settings settings)
{
    return operation(QStringLiteral("saveSettingsToCloud"),
        QStringLiteral("saveSettingsToCloud: login:") + login + QStringLiteral(" platform:") + platform(),
        [this, login, settings]() -> QCoro::Task<bool> {
            Json params = Json::object();
            params["login"] = toStdString(login);
            params["platform"] = toStdString(platform());
            params["settings"] = toStdString(settings.toBase64());
            params["lang"] = toStdString(settings.applicationSettings().lang());
            const ApiResponse response
                = co_await m_scope(apiClient().rpcOnce(QStringLiteral("saveSettings"), endpoint(), params));
            // Reads from the whole answer and not through resultOf, so a missing result reaches
            // the reader as missing and not as null.
            co_return JsonReader(response.data, QStringLiteral("saveSettings")).requireBool("result");
        });
}

// The platform parameter hides the file's platform() function here, so the value sent is the
// caller's.
QCoro::Task<QString> QEVVersionAPIDataProvider::checkQEVVersion(
    QString appName, QString branchName, QString version, QString commitHash, QString platform)
{
    return operation(QStringLiteral("checkQEVVersion"),
        QStringLiteral("checkQEVVersion: appName:") + appName + QStringLiteral(" branchName:") + branchName
            + QStringLiteral(" version:") + version + QStringLiteral(" commitHash:") + commitHash
            + QStringLiteral(" platform:") + platform,
        [this, appName, branchName, version, commitHash, platform]() -> QCoro::Task<QString> {
            Json params = Json::object();
            params["appName"] = toStdString(appName);
            params["branchName"] = toStdString(branchName);
            params["version"] = toStdString(version);
            params["commitHash"] = toStdString(commitHash);
            params["platform"] = toStdString(platform);
            const ApiResponse response
                = co_await m_scope(apiClient().rpc(QStringLiteral("checkVersion"), endpoint(), params));
            const Json &result = resultOf(response);
            // A result of false becomes "none"; anything else, null included, goes to the reader,
            // which looks for "severity".
            if (result.is_boolean() && !result.get<bool>())
                co_return QStringLiteral("none");
            co_return JsonReader(result, QStringLiteral("checkVersion")).requireString("severity");
        });
}

QCoro::Task<std::optional<QString>> ClientIpDataProvider::getClientIp()
{
    return operation(QStringLiteral("getClientIp"), QStringLiteral("getClientIp"),
        [this]() -> QCoro::Task<std::optional<QString>> {
            const ApiResponse response = co_await m_scope(
                apiClient().rpc(QStringLiteral("getClientIP"), endpoint(), Json::object()));
            const Json &result = resultOf(response);
            if (result.is_null())
                co_return std::nullopt;
            if (!result.is_string())
                throw std::runtime_error("getClientIP: the result is not text");
            // An answer of "a,b" gives "a"; blanks are not trimmed. An empty text splits into one
            // empty part, so first() has an element and the caller gets an empty text, not
            // nullopt.
            co_return toQString(result.get<std::string>()).split(u',').first();
        });
}

} // namespace qv
