#pragma once

// A local service for one test program: started on a free port of 127.0.0.1 with a
// certificate made for it, trusted by the program's TLS configuration, stopped at the end.
//
//   LocalServiceFixture service;
//   QVERIFY2(service.start(), qPrintable(service.errorText()));
//   // every configured address now points at service.origin()
//   service.setFault("qevApplicationGetSips", {{"httpStatus", 503}});
//   service.sendEvent("notify", {{"eventid", "autoDndNotification"}});
//   service.stop();  // also done by the destructor
//
// The control calls wait (bounded) for the service's answer; they return null on failure.

#include "models/json.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QTest>

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace qv::test {

/// A port on 127.0.0.1 where nothing listens (it was free a moment ago).
quint16 closedPort();

/**
 * Runs a task to its end on the event loop (bounded by `timeoutMs`) and gives its result or
 * throws its exception. Unlike QCoro::waitFor it also copes with a task that finishes or
 * fails before its first suspension. Throws std::runtime_error on the time-out.
 */
template<class T> T runTask(QCoro::Task<T> task, int timeoutMs = 60000)
{
    struct Outcome
    {
        bool done = false;
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    };
    auto outcome = std::make_shared<Outcome>();
    auto runner = [](QCoro::Task<T> inner, std::shared_ptr<Outcome> out) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out->value = true;
            } else {
                out->value = co_await std::move(inner);
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    };
    runner(std::move(task), outcome);
    QDeadlineTimer deadline(timeoutMs);
    while (!outcome->done && !deadline.hasExpired())
        QTest::qWait(5);
    if (!outcome->done)
        throw std::runtime_error("runTask: the task did not finish in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

class LocalServiceFixture
{
public:
    LocalServiceFixture();
    ~LocalServiceFixture();

    /// Makes the certificate, starts the service and points ApiEndpoints at it (setting the
    /// production build stage when none is set yet); with `trust` false the certificate
    /// stays untrusted and ApiEndpoints unchanged.
    bool start(bool trust = true);
    /// The port start() listens on (0, the default: a free one). Only a program whose service
    /// address is built in (the application itself, in a network of its own) needs this.
    void setPort(quint16 port) { m_fixedPort = port; }
    /// Set before start(): the service lists the calls of the telephony plant whose SIP copies
    /// reach it on callReportsPort() (KamailioServer::Options::callReportsPort).
    void takeCallReports() { m_callReports = true; }
    /// The UDP port of the plant's SIP copies (0 without takeCallReports()).
    quint16 callReportsPort() const { return m_callReportsPort; }
    void stop();
    /// Starts the service again after stop(), on the port it had (a service coming back).
    bool restart();
    bool isRunning() const;

    quint16 port() const { return m_port; }
    /// "https://127.0.0.1:<port>"
    QUrl origin() const;
    QString url(const QString &path) const;
    const QString &errorText() const { return m_error; }
    /// The PEM file of the certificate the service presents.
    QString certificateFile() const;

    // Control interface
    Json control(const QByteArray &verb, const QString &path, const Json &body = Json());
    /// key: a JSON-RPC method name, or "VERB /path/prefix" for a REST route.
    bool setFault(const QString &key, const Json &fault);
    bool reset();
    /// Every request the service got since the last reset (method, path, query, headers, body).
    Json requests();
    /// The requests whose JSON-RPC method is `method`, their bodies parsed.
    Json rpcCalls(const QString &method);
    int sendEvent(const QString &channel, const Json &frame, const QString &id = {});
    /// Closes ("close") or stalls ("freeze": pings go unanswered) the channel's connections.
    int dropChannel(const QString &channel, const QString &mode = QStringLiteral("close"));
    Json channels();
    Json errorReports();
    /// Waits until `count` connections of the channel are open (bounded by `timeoutMs`).
    bool waitForChannels(const QString &channel, int count, int timeoutMs = 10000);

private:
    bool makeCertificate();

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    quint16 m_restartPort = 0; // 0: any free port
    quint16 m_fixedPort = 0;
    bool m_callReports = false;
    quint16 m_callReportsPort = 0; // kept by a restart
    bool m_trusted = false;
    QString m_error;
};

} // namespace qv::test
