#pragma once

#include "http_message.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

class QWebSocket;
class QTcpSocket;

namespace ls {

/// A JSON-RPC error answer that a method handler throws.
struct RpcError : std::runtime_error
{
    RpcError(int code, const std::string &message)
        : std::runtime_error(message)
        , code(code)
    { }
    int code;
};

/// A planned misbehaviour of one JSON-RPC method or REST route, set through the control interface.
/// Only a delay or a delivery: the normal answer, sent late or in that way.
struct Fault
{
    std::optional<int> httpStatus; ///< answer with this status (body: `rawBody` or an empty object)
    std::optional<Json> rpcError; ///< answer with this JSON-RPC error object
    std::optional<Json> result; ///< answer with this result instead of the normal one
    std::optional<QByteArray> rawBody; ///< answer with this body as it is
    QByteArray contentType = "application/json; charset=utf-8";
    int delayMs = 0;
    bool drop = false; ///< close the connection without an answer (the request is not handled)
    /// handle the request (the service keeps what it was told), then close the connection
    /// without the answer: the caller cannot know that it arrived
    bool dropAnswer = false;
    Delivery delivery; ///< how the answer goes out (in pieces, cut off, with a false length)
    int times = -1; ///< how many requests it applies to; -1: until reset

    static Fault fromJson(const Json &json);
};

/// One open WebSocket event channel.
struct ChannelConnection
{
    QString channel; ///< "notify" or "chat"
    QString id;
    QPointer<QWebSocket> socket;
    QPointer<QTcpSocket> transport;
    Json handshakeHeaders;
};

/**
 * @brief The state and method tables of the local service.
 *
 * Each area (sign-in, application calls, error reports, control, and later the domain APIs)
 * registers its JSON-RPC methods and REST routes here from a file of its own.
 */
class Service : public QObject
{
    Q_OBJECT

public:
    using RpcHandler = std::function<Json(const Json &params, const HttpRequest &request)>;
    using RestHandler = std::function<HttpResponse(const HttpRequest &request)>;

    struct Options
    {
        QString sipRealm = QStringLiteral("127.0.0.1");
        /// The UDP port on 127.0.0.1 where the telephony plant mirrors its SIP messages (0: a
        /// free one); none: the call history holds no recorded calls.
        std::optional<quint16> callReportsPort;
    };

    explicit Service(Options options, QObject *parent = nullptr);

    const Options &options() const { return m_options; }

    /// A JSON-RPC method on an endpoint path ("/backend/jsonrpc").
    void addRpcMethod(const QString &path, const QString &method, RpcHandler handler);
    /// A REST route: exact method and path prefix ("GET", "/minicrm/clients").
    void addRestRoute(
        const QByteArray &method, const QString &pathPrefix, RestHandler handler, bool logged = true);

    /// Answers one HTTP request (WebSocket upgrades never come here).
    HttpResponse handle(const HttpRequest &request);

    // Control state
    void setFault(const QString &key, const Fault &fault) { m_faults[key] = fault; }
    void reset();
    /// Runs on every reset, after the service's own state is cleared (areas restore their seeds).
    void addResetHook(std::function<void()> hook) { m_resetHooks.push_back(std::move(hook)); }
    /// An attachment the media storage took for a dialogue: the messenger shows it as the
    /// agent's message, as the hosted service does.
    struct UploadedMedia
    {
        std::string dialogId;
        std::string mediaId;
        std::string fileName;
        std::string contentType;
        qint64 size = 0;
    };
    void addUploadHook(std::function<void(const UploadedMedia &)> hook)
    {
        m_uploadHooks.push_back(std::move(hook));
    }
    void uploaded(const UploadedMedia &media)
    {
        for (const auto &hook : m_uploadHooks)
            hook(media);
    }
    const Json &requestLog() const { return m_requests; }
    Json &errorReports() { return m_errorReports; }

    // Event channels
    void addChannel(ChannelConnection connection);
    QList<ChannelConnection> &channels() { return m_channels; }
    /// Sends a text frame to every open connection of a channel (and id, when given).
    int sendToChannel(const QString &channel, const QString &id, const QByteArray &frame);
    int dropChannel(const QString &channel, const QString &id);
    int freezeChannel(const QString &channel, const QString &id);
    Json channelsJson();

private:
    std::optional<Fault> takeFault(const QString &key);
    HttpResponse handleRpc(const HttpRequest &request, const std::map<QString, RpcHandler> &methods);
    HttpResponse answerRpc(const Json &call, const Json &id, const QString &method,
        const HttpRequest &request, const std::map<QString, RpcHandler> &methods);

    Options m_options;
    std::map<QString, std::map<QString, RpcHandler>> m_rpc;
    struct Route
    {
        QByteArray method;
        QString prefix;
        RestHandler handler;
        bool logged;
    };
    std::vector<Route> m_routes;
    std::map<QString, Fault> m_faults;
    Json m_requests = Json::array();
    Json m_errorReports = Json::array();
    QList<ChannelConnection> m_channels;
    std::vector<std::function<void()>> m_resetHooks;
    std::vector<std::function<void(const UploadedMedia &)>> m_uploadHooks;
};

// The areas; each registers its part of the service.
void registerAuthArea(Service &service);
void registerAppArea(Service &service);
void registerErrorReportsArea(Service &service);
void registerControlArea(Service &service);
// Domain areas (one file each).
void registerStaffArea(Service &service);
/// Gives the port where it takes the plant's SIP copies (0: none).
quint16 registerCallHistoryArea(Service &service);
void registerPowerDialerArea(Service &service);
void registerInsideInfoArea(Service &service);
void registerMiniCrmArea(Service &service);
void registerMessengerArea(Service &service);
void registerMediaArea(Service &service);

} // namespace ls
