#include "api/api_client.h"

#include "api/api_json_parser.h"
#include "app/app_logs.h"
#include "services/network/reply_limits.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QThread>
#include <QUrlQuery>

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

const QString kMask = QStringLiteral("*****");

HttpClientError::Kind errorKindOf(ReplyLimitWatch::Passed limit)
{
    switch (limit) {
    case ReplyLimitWatch::Passed::connect:
        return HttpClientError::Kind::connectionTimeout;
    case ReplyLimitWatch::Passed::receive:
        return HttpClientError::Kind::receiveTimeout;
    case ReplyLimitWatch::Passed::deadline:
        return HttpClientError::Kind::deadline;
    case ReplyLimitWatch::Passed::size:
        return HttpClientError::Kind::answerTooLarge;
    }
    return HttpClientError::Kind::unknown;
}

QString &appFullName()
{
    static QString name = QStringLiteral("Quorvanta Telvano/") + QStringLiteral(QV_APP_VERSION);
    return name;
}

// Reads the debug proxy each time a connection is made.
class DebugProxyFactory : public QNetworkProxyFactory
{
public:
    explicit DebugProxyFactory(ApiClient::ProxySource source)
        : m_source(std::move(source))
    { }

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &) override
    {
        const QString value = m_source ? m_source().trimmed() : QString();
        const qsizetype colon = value.lastIndexOf(u':');
        if (value.isEmpty() || colon <= 0)
            return { QNetworkProxy(QNetworkProxy::NoProxy) };
        return { QNetworkProxy(
            QNetworkProxy::HttpProxy, value.left(colon), value.mid(colon + 1).toUShort()) };
    }

private:
    ApiClient::ProxySource m_source;
};

QNetworkAccessManager *newNetwork(ApiClient::ProxySource proxy)
{
    auto *network = new QNetworkAccessManager;
    network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    if (proxy)
        network->setProxyFactory(new DebugProxyFactory(std::move(proxy)));
    else
        network->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    return network;
}

// The clients of a thread share one network manager, and with it its connections: the
// areas of the service mostly live on one host, so a call reuses the connection (and the
// TLS session) another area's call opened, instead of a handshake of its own; and one
// manager runs one network thread, not one per client. It lives as long as the
// application (on its thread) or its thread.
thread_local QPointer<QNetworkAccessManager> t_sharedNetwork;

// Before the application object is gone: the manager's connections still need it to close.
void deleteSharedNetwork()
{
    delete t_sharedNetwork.data();
}

QNetworkAccessManager *sharedNetwork()
{
    if (!t_sharedNetwork) {
        QNetworkAccessManager *network = newNetwork({});
        QCoreApplication *app = QCoreApplication::instance();
        if (app && app->thread() == QThread::currentThread())
            qAddPostRoutine(deleteSharedNetwork);
        else
            QObject::connect(QThread::currentThread(), &QThread::finished, network, &QObject::deleteLater);
        t_sharedNetwork = network;
    }
    return t_sharedNetwork;
}

/// A request body that can be read once: the network layer cannot send the request again.
/// (Not a QBuffer: Qt reads a QBuffer's bytes directly and rewinds them at will.) Qt rewinds
/// a body only to send its request again; an empty one (a DELETE's) never lets it, since
/// nothing tells whether its request went out.
class OnceReadBody : public QIODevice
{
public:
    explicit OnceReadBody(QByteArray data)
        : m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }
    qint64 size() const override { return m_data.size(); }
    bool reset() override { return !m_data.isEmpty() && pos() == 0 && QIODevice::reset(); }
    /// Whether the request may have gone out with it (for an empty body, once it was handed on).
    bool wentOut() const { return m_data.isEmpty() || pos() > 0; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, m_data.size() - pos());
        if (count <= 0)
            return 0;
        std::memcpy(data, m_data.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
};

HttpClientError::Kind classify(QNetworkReply::NetworkError error)
{
    switch (error) {
    // The service's end closed a connection that was made: the computer's own connection works.
    case QNetworkReply::RemoteHostClosedError:
        return HttpClientError::Kind::connectionLost;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return HttpClientError::Kind::connectionError;
    // A request that may not be sent twice, on a connection lost after its body had gone out.
    case QNetworkReply::ContentReSendError:
        return HttpClientError::Kind::deliveryUnknown;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpClientError::Kind::badCertificate;
    case QNetworkReply::OperationCanceledError:
        return HttpClientError::Kind::cancelled;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return HttpClientError::Kind::receiveTimeout;
    default:
        return HttpClientError::Kind::unknown;
    }
}

const char *verbName(int verb)
{
    static const char *names[] = { "post", "put", "get", "delete" };
    return names[verb];
}

} // namespace

ApiClient::ApiClient(ProxySource proxy, QObject *parent)
    : QObject(parent)
    , m_proxy(std::move(proxy))
{
    // A client with a debug proxy keeps a manager of its own: the proxy is its own setting.
    if (m_proxy) {
        m_network = newNetwork(m_proxy);
        m_network->setParent(this);
    } else {
        m_network = sharedNetwork();
    }
}

ApiClient::~ApiClient()
{
    // A call still in flight must end (as cancelled) rather than wait for ever. Its reply is
    // aborted, and the network manager, which deletes its replies, goes only once the waiting
    // calls have taken their answers (they resume through queued signals of the replies).
    const QList<QNetworkReply *> replies = m_inFlight.values();
    if (replies.isEmpty())
        return;
    m_inFlight.clear();
    if (m_network->parent() == this) {
        m_network->setParent(nullptr);
        m_network->deleteLater();
    }
    for (QNetworkReply *reply : replies)
        reply->abort();
}

void ApiClient::setAppFullName(const QString &fullName)
{
    appFullName() = fullName;
}

QString ApiClient::userAgent()
{
    return QStringLiteral("JsSIP ") + appFullName();
}

Json ApiClient::maskBody(const Json &body)
{
    if (body.is_object()) {
        Json masked = Json::object();
        for (auto it = body.begin(); it != body.end(); ++it) {
            if (it.key() == "password" || it.key() == "apitoken")
                masked[it.key()] = toStdString(kMask);
            else
                masked[it.key()] = maskBody(it.value());
        }
        return masked;
    }
    if (body.is_array()) {
        Json masked = Json::array();
        for (const auto &item : body)
            masked.push_back(maskBody(item));
        return masked;
    }
    return body;
}

QString ApiClient::maskUrl(const QString &url)
{
    QUrl parsed(url);
    QUrlQuery query(parsed);
    if (!query.hasQueryItem(QStringLiteral("auth-key")))
        return url;
    const auto items = query.queryItems(QUrl::FullyEncoded);
    QUrlQuery masked;
    for (const auto &[key, value] : items)
        masked.addQueryItem(key, key == QStringLiteral("auth-key") ? kMask : value);
    parsed.setQuery(masked);
    return parsed.toString();
}

QMap<QString, QString> ApiClient::maskHeaders(const QMap<QString, QString> &headers)
{
    QMap<QString, QString> masked = headers;
    for (auto it = masked.begin(); it != masked.end(); ++it) {
        const QString name = it.key().toLower();
        if (name == QStringLiteral("auth-key") || name == QStringLiteral("apikey")
            || name == QStringLiteral("authorization"))
            it.value() = kMask;
    }
    return masked;
}

QString ApiClient::formatRequestTime(qint64 elapsedMs)
{
    return QStringLiteral("%1.%2").arg((elapsedMs / 1000) % 60).arg(elapsedMs % 1000);
}

void ApiClient::setHeaders(const QMap<QString, QString> &headers)
{
    QStringList parts;
    const auto masked = maskHeaders(headers);
    for (auto it = masked.begin(); it != masked.end(); ++it)
        parts << it.key() + QStringLiteral(": ") + it.value();
    log.d(this, QStringLiteral("setHeaders: headers:{") + parts.join(QStringLiteral(", ")) + u'}');
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        // Header names are case-insensitive: a new value replaces any spelling of the name.
        for (auto existing = m_headers.begin(); existing != m_headers.end();) {
            if (existing.key().compare(it.key(), Qt::CaseInsensitive) == 0)
                existing = m_headers.erase(existing);
            else
                ++existing;
        }
        m_headers.insert(it.key(), it.value());
    }
}

QCoro::Task<ApiResponse> ApiClient::post(QString url, Json data)
{
    return send(Verb::post, std::move(url), std::move(data));
}

QCoro::Task<ApiResponse> ApiClient::put(QString url, Json data)
{
    return send(Verb::put, std::move(url), std::move(data));
}

QCoro::Task<ApiResponse> ApiClient::get(QString url)
{
    return send(Verb::get, std::move(url), Json());
}

QCoro::Task<ApiResponse> ApiClient::deleteRequest(QString url)
{
    return send(Verb::deleteResource, std::move(url), Json());
}

QCoro::Task<ApiResponse> ApiClient::postOnce(QString url, Json data)
{
    return send(Verb::post, std::move(url), std::move(data), Body::decoded, Sending::once);
}

QCoro::Task<ApiResponse> ApiClient::putOnce(QString url, Json data)
{
    return send(Verb::put, std::move(url), std::move(data), Body::decoded, Sending::once);
}

QCoro::Task<ApiResponse> ApiClient::deleteOnce(QString url)
{
    return send(Verb::deleteResource, std::move(url), Json(), Body::decoded, Sending::once);
}

QCoro::Task<> ApiClient::delayOnError()
{
    log.d(this, QStringLiteral("_delayOnError"));
    if (m_errorCount <= 0)
        co_return;
    const int r = int(QRandomGenerator::global()->bounded(2 * m_errorCount));
    co_await QCoro::sleepFor(m_delayUnit * (1 + r));
}

QCoro::Task<ApiResponse> ApiClient::send(Verb verb, QString url, Json data, Body body, Sending sending)
{
    const QString name = QString::fromLatin1(verbName(int(verb)));
    const bool hasBody = verb == Verb::post || verb == Verb::put;
    const QString shownUrl = maskUrl(url);
    // A body is serialised for the log lines only when they are written anywhere.
    const QString shownBody = hasBody && log.isLogging() ? toQString(maskBody(data).dump()) : QString();
    const QString firstLine = name + QStringLiteral(" >> url:") + shownUrl
        + (hasBody ? QStringLiteral(" data:") + shownBody : QString());
    log.d(this, firstLine);
    QPointer<ApiClient> self(this);
    try {
        co_await delayOnError();
        if (!self)
            throw HttpClientError(HttpClientError::Kind::cancelled, QStringLiteral("client gone"));
        QElapsedTimer timer;
        timer.start();
        ApiResponse response = co_await transfer(verb, url, data, body, sending);
        if (!self)
            throw HttpClientError(HttpClientError::Kind::cancelled, QStringLiteral("client gone"));
        QString answerLine = name + QStringLiteral(" << url:") + shownUrl + QStringLiteral(" time:")
            + formatRequestTime(timer.elapsed());
        if (verb == Verb::post)
            answerLine += QStringLiteral(" data:") + shownBody;
        log.d(this, answerLine);
        m_errorCount = 0;
        if (hasBody && body == Body::decoded)
            inspectErrorObject(name, response.data);
        co_return response;
    } catch (...) {
        const auto failure = std::current_exception();
        log.e(self ? LogWho(this) : LogWho("ApiClient"), firstLine + QStringLiteral(" error"),
            LogError::withStack(failure));
        if (self && m_errorCount < 3)
            ++m_errorCount;
        ApiResponse response;
        response.error(failure);
        co_return response;
    }
}

QCoro::Task<ApiResponse> ApiClient::transfer(
    Verb verb, QString url, Json data, Body answerForm, Sending sending)
{
    QNetworkRequest request { QUrl(url) };
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setRawHeader("Content-Type", "application/json; charset=UTF-8");
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    request.setTransferTimeout(0);

    QNetworkReply *reply = nullptr;
    QPointer<OnceReadBody> onceBody;
    const QByteArray body
        = verb == Verb::post || verb == Verb::put ? QByteArray::fromStdString(data.dump()) : QByteArray();
    if (sending == Sending::once && verb != Verb::get) {
        // Qt sends a request again on a new connection when the old one closes before the
        // answer (whatever its method); a body that cannot be read a second time makes that
        // fail instead. A DELETE gets an empty one for it. (A read needs none.)
        auto *once = new OnceReadBody(body);
        if (verb == Verb::post)
            reply = m_network->post(request, once);
        else if (verb == Verb::put)
            reply = m_network->put(request, once);
        else
            reply = m_network->sendCustomRequest(request, "DELETE", once);
        once->setParent(reply);
        onceBody = once;
    } else {
        switch (verb) {
        case Verb::post:
            reply = m_network->post(request, body);
            break;
        case Verb::put:
            reply = m_network->put(request, body);
            break;
        case Verb::get:
            reply = m_network->get(request);
            break;
        case Verb::deleteResource:
            reply = m_network->deleteResource(request);
            break;
        }
    }
    m_inFlight.insert(reply);
    QObject::connect(reply, &QObject::destroyed, this, [this, reply] { m_inFlight.remove(reply); });

    // The connect time-out runs until the request is on the wire; from then on the receive
    // time-out runs afresh whenever bytes of the answer arrive, so that a slow but steady
    // answer completes and a stalled one ends; the whole call still ends by its deadline. An
    // answer that announces or reaches more than the size limit is abandoned at once.
    ReplyLimitWatch *limits = ReplyLimitWatch::watch(
        reply, { m_connectTimeout, m_receiveTimeout, m_totalTimeout, m_maxAnswerSize, m_deadlineFloorRate });

    QPointer<QNetworkReply> alive(reply);
    co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    if (!alive)
        throw HttpClientError(HttpClientError::Kind::cancelled, QStringLiteral("%1: client gone").arg(url));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(
        reply, [](QNetworkReply *r) { r->deleteLater(); });
    limits->stop();

    ApiResponse response;
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    response.httpStatus = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (const auto abandoned = limits->abandoned())
        throw HttpClientError(errorKindOf(*abandoned), url + QStringLiteral(": ") + limits->reason());
    if (response.httpStatus != 0 && (response.httpStatus < 200 || response.httpStatus > 299))
        throw HttpClientError(HttpClientError::Kind::badResponse,
            QStringLiteral("%1: status %2").arg(url).arg(response.httpStatus), response.httpStatus);
    if (reply->error() != QNetworkReply::NoError) {
        // The head of the answer had come: the connection ended in the middle of the answer,
        // which says nothing about the computer's own connection.
        HttpClientError::Kind kind = classify(reply->error());
        const bool lost
            = kind == HttpClientError::Kind::connectionLost || kind == HttpClientError::Kind::connectionError;
        // A call sent once whose connection went before any answer, once its request had gone
        // out: whether the service took it, nobody here can tell. (A connection that failed
        // otherwise took the request only when some of its body was read.)
        const bool wentOut = onceBody
            && (kind == HttpClientError::Kind::connectionLost ? onceBody->wentOut() : onceBody->pos() > 0);
        if (lost && response.httpStatus == 0 && wentOut)
            kind = HttpClientError::Kind::deliveryUnknown;
        if (kind == HttpClientError::Kind::deliveryUnknown)
            throw HttpClientError(kind,
                QStringLiteral("%1: the connection was lost after the request went out (%2)")
                    .arg(url, reply->errorString()));
        if (lost && response.httpStatus != 0)
            throw HttpClientError(HttpClientError::Kind::incompleteAnswer,
                QStringLiteral("%1: the answer was cut off (%2)").arg(url, reply->errorString()));
        throw HttpClientError(kind, url + QStringLiteral(": ") + reply->errorString());
    }

    QByteArray answer = reply->readAll();
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString().toLower();
    if (answerForm == Body::text) {
        response.text = std::move(answer);
        response.textIsJson = contentType.contains(QStringLiteral("json"));
        co_return response;
    }
    // An empty body stays text whatever its type: get and delete accept it, and post and put
    // fail on it when they inspect the answer.
    if (contentType.contains(QStringLiteral("json")) && !answer.trimmed().isEmpty())
        response.data = ApiJsonParser::parse(answer); // a malformed body throws: UnexpectedError
    else
        response.data = answer.toStdString();
    co_return response;
}

void ApiClient::inspectErrorObject(const QString &verbName, const Json &answer)
{
    if (!answer.is_object())
        throw std::runtime_error("the answer is not a JSON object");
    const auto it = answer.find("error");
    if (it == answer.end() || it->is_null())
        return;
    const Json &error = *it;
    if (error.is_object() && error.contains("code")) {
        const std::optional<qint64> code = wholeNumberOf(error["code"]);
        if (code == 32404 || code == -32000) {
            if (log.isLogging())
                log.d(this, verbName + QStringLiteral(" error ignored:") + toQString(error.dump()));
            return;
        }
    }
    QString message;
    if (error.is_object() && error.contains("message") && error["message"].is_string())
        message = toQString(error["message"].get<std::string>());
    log.w(this, verbName + QStringLiteral(" error:") + message);
}

Json ApiClient::rpcCall(const QString &method, Json params)
{
    Json body = Json::object();
    body["id"] = "1";
    body["jsonrpc"] = "2.0";
    body["method"] = toStdString(method);
    body["params"] = params.is_null() ? Json::object() : std::move(params);
    return body;
}

void ApiClient::raiseRpcError(const ApiResponse &response)
{
    if (response.status == ApiResponseStatus::error)
        response.exception->raise();
    const auto it = response.data.find("error");
    if (it != response.data.end() && !it->is_null()) {
        JsonReader error(*it, QStringLiteral("JsonRpcError"));
        const auto message = error.optNullableString("message");
        const auto code = error.optNullableInt("code");
        throw ErrorResponse(message.value_or(QStringLiteral("Unknown error")), code);
    }
}

QCoro::Task<ApiResponse> ApiClient::rpc(QString method, QString url, Json params)
{
    Json body = rpcCall(method, std::move(params));
    ApiResponse response = co_await post(std::move(url), std::move(body));
    raiseRpcError(response);
    co_return response;
}

QCoro::Task<ApiResponse> ApiClient::rpcOnce(QString method, QString url, Json params)
{
    Json body = rpcCall(method, std::move(params));
    ApiResponse response
        = co_await send(Verb::post, std::move(url), std::move(body), Body::decoded, Sending::once);
    raiseRpcError(response);
    co_return response;
}

QCoro::Task<ApiResponse> ApiClient::rpcText(QString method, QString url, Json params)
{
    Json body = rpcCall(method, std::move(params));
    ApiResponse response = co_await send(Verb::post, std::move(url), std::move(body), Body::text);
    if (response.status == ApiResponseStatus::error)
        response.exception->raise();
    co_return response;
}

ApiResponse ApiClient::decodeRpc(ApiResponse answer)
{
    // As send() and rpc() do with a decoded answer.
    try {
        if (answer.textIsJson && !answer.text.trimmed().isEmpty())
            answer.data = ApiJsonParser::parse(answer.text);
        else
            answer.data = answer.text.toStdString();
        answer.text.clear();
        inspectErrorObject(QStringLiteral("post"), answer.data);
    } catch (...) {
        const auto failure = std::current_exception();
        log.e(this, QStringLiteral("post << decode error"), LogError::withStack(failure));
        if (m_errorCount < 3)
            ++m_errorCount;
        answer.error(failure);
    }
    raiseRpcError(answer);
    return answer;
}

} // namespace qv
