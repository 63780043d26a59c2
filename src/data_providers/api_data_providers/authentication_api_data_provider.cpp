/*
 * Signs the agent in and out over RPC calls and fetches the SIP password and TURN credentials.
 * login, authSips and getTurnCredentials build their requests on credentials(), which takes the
 * time, gets the digest from passwordDigest and packs both with the login; logout sends the SIP
 * logins without a digest. Those three throw when the result is not a list, and login passes its
 * accounts through sortAccounts before returning them.
 */
#include "data_providers/api_data_providers/authentication_api_data_provider.h"

#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "app/app_version.h"
#include "services/helpers/crypto_helper.h"

#include <algorithm>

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

} // namespace

AuthenticationAPIDataProvider::AuthenticationAPIDataProvider(
    std::unique_ptr<ApiClient> client, QObject *parent)
    : APIDataProvider(std::move(client), parent)
{ }

QString AuthenticationAPIDataProvider::passwordDigest(
    const QString &login, const QString &password, LoginType loginType, const QString &timestamp)
{
    // The first digest, which also takes the login and the stage's realm, is used only for the
    // credentials type and a login without an @ sign. Thus "100" with LoginType::credentials takes
    // this path, while "100@x" or another login type takes the digest made from the password and
    // timestamp.
    if (!login.contains(u'@') && loginType == LoginType::credentials)
        return getSIPEncodedPassword(login, password, appConfig.stage().sipRealm(), timestamp);
    return getPAEncodedPassword(password, timestamp);
}

Json AuthenticationAPIDataProvider::credentials(
    const QString &username, const QString &password, LoginType loginType) const
{
    // Taken once and used twice: the digest is computed with the same timestamp that is sent
    // beside it. Two separate calls could give differing values, and the digest would no longer
    // match the request.
    const QString timestamp = getTimestamp();
    Json params = Json::object();
    params["timestamp"] = toStdString(timestamp);
    params["loginType"] = toStdString(enumName(loginType));
    params["data"] = Json { { "login", toStdString(username) },
        { "password", toStdString(passwordDigest(username, password, loginType, timestamp)) } };
    params["platform"] = toStdString(platform());
    return params;
}

QList<Account> AuthenticationAPIDataProvider::sortAccounts(QList<Account> accounts)
{
    const bool allHaveSips = std::all_of(
        accounts.begin(), accounts.end(), [](const Account &a) { return !a.sipForQev().isEmpty(); });
    // An empty list also comes here, because all_of is true for it. The sort is stable, so
    // accounts with equal hosts keep the service's order.
    if (allHaveSips) {
        std::stable_sort(accounts.begin(), accounts.end(),
            [](const Account &a, const Account &b) { return a.host() > b.host(); });
        return accounts;
    }
    // Mixed lists: the accounts with SIP logins first, by descending host; the others after
    // them in the service's order. Both rules above are special cases of this one.
    std::stable_sort(accounts.begin(), accounts.end(), [](const Account &a, const Account &b) {
        // With A (host 1, SIP logins), B (no SIP logins) and C (host 2, SIP logins) the result is
        // C, A, B. Two accounts without SIP logins compare false both ways, so the stable sort
        // leaves their order alone.
        const bool aSips = !a.sipForQev().isEmpty();
        const bool bSips = !b.sipForQev().isEmpty();
        if (aSips != bSips)
            return aSips;
        return aSips && a.host() > b.host();
    });
    return accounts;
}

QCoro::Task<QList<Account>> AuthenticationAPIDataProvider::login(
    QString username, QString password, LoginType loginType)
{
    return operation(
        QStringLiteral("login"),
        QStringLiteral("login: username:") + username + QStringLiteral(" platform:") + platform(),
        [this, username, password, loginType]() -> QCoro::Task<QList<Account>> {
            const ApiResponse response
                = co_await m_scope(apiClient().rpc(QStringLiteral("qevApplicationGetSips"), endpoint(),
                    credentials(username, password, loginType)));
            // at() throws when the answer has no result, so a missing list fails the login; an
            // empty list passes and gives no accounts.
            const Json &result = response.data.at("result");
            if (!result.is_array())
                throw JsonReadError(QStringLiteral("qevApplicationGetSips"), QStringLiteral("result"),
                    QStringLiteral("is not a list"));
            QList<Account> accounts;
            // There is no catch per item: an exception from fromJson fails the whole login instead
            // of leaving that account out.
            for (const auto &item : result)
                accounts.append(Account::fromJson(item));
            co_return sortAccounts(std::move(accounts));
        },
        OnFailure::passOn);
}

QCoro::Task<QString> AuthenticationAPIDataProvider::authSips(QString username, QString password,
    QStringList sips, LoginType loginType, qint64 projectId, std::optional<QString> veskId)
{
    return operation(QStringLiteral("authSips"),
        QStringLiteral("authSips: username:") + username + QStringLiteral(" projectId:")
            + QString::number(projectId) + QStringLiteral(" veskId:")
            + veskId.value_or(QStringLiteral("null")),
        [this, username, password, sips, loginType]() -> QCoro::Task<QString> {
            Json params = credentials(username, password, loginType);
            // The request is assembled anew so that sips is set ahead of platform and data. The
            // timestamp and the digest inside data come from the same params and must stay a pair.
            Json ordered = Json::object();
            ordered["timestamp"] = params["timestamp"];
            ordered["loginType"] = params["loginType"];
            Json sipList = Json::array();
            for (const auto &sip : sips)
                sipList.push_back(toStdString(sip));
            ordered["sips"] = sipList;
            ordered["platform"] = toStdString(platform());
            ordered["data"] = params["data"];
            const ApiResponse response = co_await m_scope(
                apiClient().rpc(QStringLiteral("qevApplicationAuthSips"), endpoint(), ordered));
            const Json &result = response.data.at("result");
            // The empty check has to come before at(0). Only the first item is read, however many
            // SIP logins were sent.
            if (!result.is_array() || result.empty())
                throw JsonReadError(QStringLiteral("qevApplicationAuthSips"), QStringLiteral("result"),
                    QStringLiteral("is empty"));
            co_return JsonReader(result.at(0), QStringLiteral("qevApplicationAuthSips"))
                .requireString("qevPassword");
        });
}

QCoro::Task<bool> AuthenticationAPIDataProvider::logout(
    QStringList sips, qint64 projectId, LogoutInitiator initiator)
{
    return operation(QStringLiteral("logout"),
        QStringLiteral("logout: projectId:") + QString::number(projectId)
            + QStringLiteral(" logoutInitiator:") + enumName(initiator),
        [this, sips, projectId, initiator]() -> QCoro::Task<bool> {
            Json sipList = Json::array();
            for (const auto &sip : sips)
                sipList.push_back(toStdString(sip));
            Json params = Json::object();
            params["sips"] = sipList;
            params["projectId"] = projectId;
            params["logoutInitiator"] = toStdString(enumName(initiator));
            const ApiResponse response = co_await m_scope(
                apiClient().rpcOnce(QStringLiteral("qevApplicationLogout"), endpoint(), params));
            co_return JsonReader(response.data.at("result"), QStringLiteral("qevApplicationLogout"))
                .requireBool("logout");
        });
}

QCoro::Task<Json> AuthenticationAPIDataProvider::getTurnCredentials(
    QString username, QString password, LoginType loginType)
{
    return operation(QStringLiteral("getTurnCredentials"),
        QStringLiteral("getTurnCredentials: username:") + username + QStringLiteral(" platform:")
            + platform(),
        [this, username, password, loginType]() -> QCoro::Task<Json> {
            const ApiResponse response = co_await m_scope(apiClient().rpc(
                QStringLiteral("getTurnCreds"), endpoint(), credentials(username, password, loginType)));
            // value() gives null when the key is missing, so that case reaches the check below and
            // is reported with the type name "null".
            const Json result = response.data.value("result", Json());
            // The order matters: result[0] on a constant array has no bounds check, so the list
            // must be known to be non-empty first. An empty list is reported with the type name
            // "array".
            if (!result.is_array() || result.empty() || !result[0].is_object())
                throw std::runtime_error(
                    std::string("Unexpected result format from getTurnCredentials: ") + result.type_name());
            co_return result[0];
        });
}

} // namespace qv
