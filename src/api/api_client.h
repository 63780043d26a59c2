#pragma once

#include "api/api_response.h"
#include "models/json.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace qv {

/**
 * @brief The only way the program speaks HTTP to the service.
 *
 * JSON bodies, fixed base headers (user agent, JSON content type), a connect time-out, an
 * idle time-out while the answer comes, an overall deadline for the whole call and a size
 * limit on the answer, one log line per request and per answer with credentials masked.
 * It counts consecutive failures (up to 3) and waits a random, growing delay before the
 * next request after a failure. The plain calls never throw; rpc() throws ApiException.
 * TLS certificates are always verified (see ApiTls for adding a trusted authority).
 */
class ApiClient : public QObject
{
    Q_OBJECT

public:
    /// Supplies the debug proxy ("host:port") when a connection is made; empty: direct.
    using ProxySource = std::function<QString()>;

    explicit ApiClient(ProxySource proxy = {}, QObject *parent = nullptr);
    ~ApiClient() override;

    QCoro::Task<ApiResponse> post(QString url, Json data);
    QCoro::Task<ApiResponse> put(QString url, Json data);
    QCoro::Task<ApiResponse> get(QString url);
    QCoro::Task<ApiResponse> deleteRequest(QString url);

    /// The plain calls for a request that changes something on the service or reaches the
    /// customer: sent once (see rpcOnce). Reads use the calls above, which the network layer
    /// may send again on a new connection.
    QCoro::Task<ApiResponse> postOnce(QString url, Json data);
    QCoro::Task<ApiResponse> putOnce(QString url, Json data);
    QCoro::Task<ApiResponse> deleteOnce(QString url);

    /// One JSON-RPC 2.0 call; throws the transport's ApiException or ErrorResponse.
    QCoro::Task<ApiResponse> rpc(QString method, QString url, Json params = Json::object());

    /// A call that must not reach the service twice (it changes something there or reaches the
    /// customer): one request per call. The network layer does not send it again by itself
    /// when the connection is lost before the answer; the call fails instead, and the caller
    /// decides. Lost once the request had gone out, it fails with DeliveryUnknown: the service
    /// may or may not have taken it.
    QCoro::Task<ApiResponse> rpcOnce(QString method, QString url, Json params = Json::object());

    /// The same call with the answer's text left undecoded (`text`, `textIsJson`), for a caller
    /// that reads a large answer itself, off the user-interface thread. Transport failures
    /// throw as in rpc(); decodeRpc() reads an answer the caller cannot.
    QCoro::Task<ApiResponse> rpcText(QString method, QString url, Json params = Json::object());
    /// What rpc() makes of the answer rpcText() returned: the decoded response, or the same
    /// failure thrown (a JSON-RPC error as ErrorResponse, a malformed body as ApiException).
    ApiResponse decodeRpc(ApiResponse answer);

    /// Adds headers to every later call of this client (same names are replaced).
    void setHeaders(const QMap<QString, QString> &headers);
    QMap<QString, QString> headers() const { return m_headers; }

    int errorCount() const { return m_errorCount; }
    bool usesProxy() const { return bool(m_proxy); }

    static constexpr std::chrono::milliseconds defaultConnectTimeout { 20000 };
    /// Once the request is sent, a call fails when no byte of the answer comes for this long
    /// (an idle time: a slow answer that keeps coming is waited for).
    static constexpr std::chrono::milliseconds defaultReceiveTimeout { 60000 };
    /// However steadily its answer comes, a call ends this long after it was sent (connect,
    /// request and answer together; the wait after earlier failures not counted), plus the time
    /// its bytes moved so far take at the floor rate below: an answer that trickles a byte at a
    /// time never passes the idle time-out, and a large one that keeps coming still finishes.
    static constexpr std::chrono::milliseconds defaultTotalTimeout { 90000 };
    /// Bytes per second that earn a call more time beyond its overall deadline: the largest
    /// answer (64 MB) coming at 16 KB/s takes a bit over an hour.
    static constexpr qint64 defaultDeadlineFloorRate = qint64(16) * 1024;
    /// The largest answer accepted, far above any real one; a larger one fails the call.
    static constexpr qint64 defaultMaxAnswerSize = qint64(64) * 1024 * 1024;

    void setConnectTimeout(std::chrono::milliseconds timeout) { m_connectTimeout = timeout; }
    void setReceiveTimeout(std::chrono::milliseconds timeout) { m_receiveTimeout = timeout; }
    void setTotalTimeout(std::chrono::milliseconds timeout) { m_totalTimeout = timeout; }
    /// 0: the overall deadline does not grow with the bytes moved.
    void setDeadlineFloorRate(qint64 bytesPerSecond) { m_deadlineFloorRate = bytesPerSecond; }
    void setMaxAnswerSize(qint64 bytes) { m_maxAnswerSize = bytes; }
    /// The unit of the delay after failures (one second; tests shorten it).
    void setDelayUnit(std::chrono::milliseconds unit) { m_delayUnit = unit; }

    /// The product part of the user agent ("JsSIP " is put in front of it).
    static void setAppFullName(const QString &fullName);
    static QString userAgent();

    /// Masks credentials in a body ("password", "apitoken" at any depth).
    static Json maskBody(const Json &body);
    /// Masks the query parameter "auth-key".
    static QString maskUrl(const QString &url);
    /// Masks the headers "auth-key", "apikey" and "Authorization".
    static QMap<QString, QString> maskHeaders(const QMap<QString, QString> &headers);
    /// "seconds mod 60" "." "milliseconds mod 1000", as the answer line carries it.
    static QString formatRequestTime(qint64 elapsedMs);

private:
    enum class Verb { post, put, get, deleteResource };
    /// How an answer's body is handed back: decoded into `data`, or as its text.
    enum class Body { decoded, text };
    /// How often the network layer may put a request on the wire.
    enum class Sending { asNeeded, once };
    QCoro::Task<ApiResponse> send(
        Verb verb, QString url, Json data, Body body = Body::decoded, Sending sending = Sending::asNeeded);
    QCoro::Task<> delayOnError();
    QCoro::Task<ApiResponse> transfer(Verb verb, QString url, Json data, Body answerForm, Sending sending);
    static Json rpcCall(const QString &method, Json params);
    static void raiseRpcError(const ApiResponse &response);
    void inspectErrorObject(const QString &verbName, const Json &answer);

    QNetworkAccessManager *m_network = nullptr;
    /// This client's calls on the wire (the manager may be shared).
    QSet<QNetworkReply *> m_inFlight;
    ProxySource m_proxy;
    QMap<QString, QString> m_headers;
    int m_errorCount = 0;
    std::chrono::milliseconds m_connectTimeout = defaultConnectTimeout;
    std::chrono::milliseconds m_receiveTimeout = defaultReceiveTimeout;
    std::chrono::milliseconds m_totalTimeout = defaultTotalTimeout;
    qint64 m_deadlineFloorRate = defaultDeadlineFloorRate;
    qint64 m_maxAnswerSize = defaultMaxAnswerSize;
    std::chrono::milliseconds m_delayUnit { 1000 };
};

} // namespace qv
