// Sign-in and account methods of the application back end.
#include "demo_data.h"
#include "service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>

#include <map>

namespace ls {

namespace {

QString passwordDigest(const QString &password, const QString &timestamp);

const QString kBackend = QStringLiteral("/backend/jsonrpc");
/// The stand-in of the identity provider's authorisation page, and the service's own page
/// that the provider sends the browser back to (configuration value appQuorvanta).
const QString kAuthorizePath = QStringLiteral("/oauth/authorize");
const QString kRedirectPath = QStringLiteral("/oauth/redirect");
constexpr qint64 kCodeLifetimeSecs = 300;

// Authorisation codes handed out by the authorisation page, each bound to the nonce of the
// request that asked for it; a code answers one sign-in only.
struct IssuedCode
{
    QString nonce;
    qint64 expiresAt = 0;
};
std::map<QString, IssuedCode> &issuedCodes()
{
    static std::map<QString, IssuedCode> codes;
    return codes;
}

QString newCode()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

QByteArray htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// A page that sends the browser on to `target` at once, with a link for browsers that do not.
HttpResponse forwardPage(const QString &title, const QString &target)
{
    HttpResponse response;
    response.contentType = "text/html; charset=utf-8";
    response.body
        = "<!doctype html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" content=\"0; url="
        + htmlEscaped(target) + "\"><title>" + htmlEscaped(title) + "</title></head><body><p>"
        + htmlEscaped(title) + "</p><p><a id=\"continue\" href=\"" + htmlEscaped(target)
        + "\">Continue</a></p></body></html>\n";
    return response;
}

// Only the service's own return page on the loopback address may receive a code.
bool isOwnRedirect(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https")
        && (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost"))
        && url.path() == kRedirectPath && !url.hasQuery() && url.fragment().isEmpty();
}

// The web sign-in's authorisation page: checks the request, issues a code bound to its nonce
// and sends the browser to the return page with the code and the request's state.
HttpResponse authorize(const HttpRequest &request)
{
    const QUrlQuery &query = request.query;
    const QString nonce = query.queryItemValue(QStringLiteral("nonce"), QUrl::FullyDecoded);
    const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    if (query.queryItemValue(QStringLiteral("response_type")) != QLatin1String("code")
        || query.queryItemValue(QStringLiteral("client_id")).isEmpty() || nonce.isEmpty()
        || !isOwnRedirect(redirect))
        return HttpResponse::text("Invalid authorization request", 400);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    auto &codes = issuedCodes();
    std::erase_if(codes, [now](const auto &entry) { return entry.second.expiresAt < now; });
    const QString code = newCode();
    codes[code] = IssuedCode { nonce, now + kCodeLifetimeSecs };
    QUrl target = redirect;
    QUrlQuery answer;
    answer.addQueryItem(QStringLiteral("code"), code);
    answer.addQueryItem(
        QStringLiteral("state"), query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
    target.setQuery(answer);
    return forwardPage(QStringLiteral("Signing in"), target.toString(QUrl::FullyEncoded));
}

// The return page: hands the code to the desktop program through its URL scheme.
HttpResponse redirect(const HttpRequest &request)
{
    const QString code = request.query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty())
        return HttpResponse::text("Missing code", 400);
    QUrl target(QStringLiteral("quorvanta-oauth://auth"));
    QUrlQuery answer;
    answer.addQueryItem(QStringLiteral("code"), code);
    target.setQuery(answer);
    return forwardPage(QStringLiteral("Return to Quorvanta Telvano"), target.toString(QUrl::FullyEncoded));
}

// A web sign-in with a code of the authorisation page: the password is the digest of the
// nonce of the request that got the code. The code is used up either way.
std::optional<bool> checkIssuedCode(const QString &code, const QString &digest, const QString &timestamp)
{
    auto &codes = issuedCodes();
    const auto it = codes.find(code);
    if (it == codes.end())
        return std::nullopt;
    const IssuedCode issued = it->second;
    codes.erase(it);
    if (issued.expiresAt < QDateTime::currentSecsSinceEpoch())
        return false;
    return digest == passwordDigest(issued.nonce, timestamp);
}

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
// Gives the memberships of the agent the credentials name.
Json checkCredentials(const Json &params, const QString &realm)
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
    // The web sign-in (an issued code, or the identity-provider id) is the first demo agent's.
    QString agent = QLatin1String(demo::kLogin);
    const std::optional<bool> issuedCode = loginType == QStringLiteral("googleOauth")
        ? checkIssuedCode(login, digest, timestamp)
        : std::nullopt;
    const QString password = QString::fromLatin1(demo::kPassword);
    if (issuedCode) {
        ok = *issuedCode;
    } else if (loginType == QStringLiteral("credentials") && login == QLatin1String(demo::kLogin)) {
        ok = digest == sipDigest(login, password, realm, timestamp);
    } else if (loginType == QStringLiteral("credentials") && !demo::accountsOf(login).empty()) {
        ok = digest == passwordDigest(password, timestamp);
        agent = login;
    } else if (loginType == QStringLiteral("googleOauth") || loginType == QStringLiteral("appleOauth")) {
        ok = digest == passwordDigest(QString::fromLatin1(demo::kSocialId), timestamp);
    }
    if (!ok)
        throw RpcError(-32000, "Invalid login or password");
    return demo::accountsOf(agent);
}

} // namespace

void registerAuthArea(Service &service)
{
    const QString realm = service.options().sipRealm;
    service.addRestRoute("GET", kAuthorizePath, authorize);
    service.addRestRoute("GET", kRedirectPath, redirect);
    service.addResetHook([] { issuedCodes().clear(); });
    service.addRpcMethod(kBackend, QStringLiteral("qevApplicationGetSips"),
        [realm](const Json &params, const HttpRequest &) { return checkCredentials(params, realm); });
    service.addRpcMethod(
        kBackend, QStringLiteral("qevApplicationAuthSips"), [realm](const Json &params, const HttpRequest &) {
            const Json accounts = checkCredentials(params, realm);
            if (!params.contains("sips") || !params["sips"].is_array() || params["sips"].empty()
                || !params["sips"][0].is_string())
                throw RpcError(-32602, "Invalid params: sips");
            const QString sip = QString::fromStdString(params["sips"][0].get<std::string>());
            // Only a SIP login of the agent's own memberships gets its password.
            for (const auto &account : accounts) {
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
