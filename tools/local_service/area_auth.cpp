// Sign-in and account methods of the application back end.
#include "demo_data.h"
#include "service.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace ls {

namespace {

const QString kBackend = QStringLiteral("/backend/jsonrpc");

QString hex(QCryptographicHash::Algorithm algorithm, const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), algorithm).toHex());
}

// The digests the program sends instead of the password.
QString sipDigest(
    const QString &login, const QString &password, const QString &realm, const QString &timestamp)
{
    return hex(QCryptographicHash::Sha256,
        hex(QCryptographicHash::Md5, login + u':' + realm + u':' + password) + timestamp);
}

QString passwordDigest(const QString &password, const QString &timestamp)
{
    return hex(QCryptographicHash::Sha256, hex(QCryptographicHash::Md5, password) + timestamp);
}

QString text(const Json &params, const char *key)
{
    if (!params.contains(key) || !params[key].is_string())
        throw RpcError(-32602, std::string("Invalid params: ") + key);
    return QString::fromStdString(params[key].get<std::string>());
}

// Checks the credentials block of a request; throws the service's error when they are wrong.
void checkCredentials(const Json &params, const QString &realm)
{
    const QString timestamp = text(params, "timestamp");
    const QString loginType = text(params, "loginType");
    if (text(params, "platform") != QStringLiteral("windows"))
        throw RpcError(-32602, "Invalid params: platform");
    if (!params.contains("data") || !params["data"].is_object())
        throw RpcError(-32602, "Invalid params: data");
    const QString login = text(params["data"], "login");
    const QString digest = text(params["data"], "password");
    const qint64 age = QDateTime::currentSecsSinceEpoch() - timestamp.toLongLong();
    if (age > 300 || age < -300)
        throw RpcError(-32001, "Request expired");
    bool ok = false;
    if (loginType == QStringLiteral("credentials") && login == QLatin1String(demo::kLogin))
        ok = digest == sipDigest(login, QString::fromLatin1(demo::kPassword), realm, timestamp);
    else if (loginType == QStringLiteral("credentials") && login == QLatin1String(demo::kEmailLogin))
        ok = digest == passwordDigest(QString::fromLatin1(demo::kPassword), timestamp);
    else if (loginType == QStringLiteral("googleOauth") || loginType == QStringLiteral("appleOauth"))
        ok = digest == passwordDigest(QString::fromLatin1(demo::kSocialId), timestamp);
    if (!ok)
        throw RpcError(-32000, "Invalid login or password");
}

} // namespace

void registerAuthArea(Service &service)
{
    const QString realm = service.options().sipRealm;
    service.addRpcMethod(
        kBackend, QStringLiteral("qevApplicationGetSips"), [realm](const Json &params, const HttpRequest &) {
            checkCredentials(params, realm);
            return demo::accounts();
        });
    service.addRpcMethod(
        kBackend, QStringLiteral("qevApplicationAuthSips"), [realm](const Json &params, const HttpRequest &) {
            checkCredentials(params, realm);
            if (!params.contains("sips") || !params["sips"].is_array() || params["sips"].empty())
                throw RpcError(-32602, "Invalid params: sips");
            const QString sip = QString::fromStdString(params["sips"][0].get<std::string>());
            for (const auto &account : demo::accounts()) {
                for (const auto &known : account["sipForQev"]) {
                    if (QString::fromStdString(known.get<std::string>()) == sip)
                        return Json::array({ { { "sip", sip.toStdString() },
                            { "qevPassword", demo::sipPassword(sip).toStdString() } } });
                }
            }
            throw RpcError(-32002, "Unknown SIP login");
        });
    service.addRpcMethod(
        kBackend, QStringLiteral("qevApplicationLogout"), [](const Json &params, const HttpRequest &) {
            if (!params.contains("sips") || !params["sips"].is_array() || !params.contains("projectId")
                || !params["projectId"].is_number_integer() || !params.contains("logoutInitiator"))
                throw RpcError(-32602, "Invalid params");
            return Json { { "logout", true } };
        });
    service.addRpcMethod(
        kBackend, QStringLiteral("getTurnCreds"), [realm](const Json &params, const HttpRequest &) {
            checkCredentials(params, realm);
            return Json::array({ { { "turnServers", Json::array({ "turn:127.0.0.1:3478" }) },
                { "turnPassword", "demo-turn-pass" },
                { "turnTtl", QDateTime::currentSecsSinceEpoch() + 3600 } } });
        });
}

} // namespace ls
