// The HTTP client over real sockets: the wire form of every call, the answers it accepts,
// every error kind it turns failures into, the credentials it keeps out of log lines, the
// debug proxy and the delay after failures. Every wait is bounded (runTask, deadlines).
#include "api/api_client.h"
#include "api/api_exception.h"
#include "app/app_debug.h"
#include "app/app_logs.h"
#include "data_providers/api_data_providers/api_data_provider.h"
#include "repositories/repository_assembly.h"
#include "support/backend_test_servers.h"
#include "support/console_capture.h"
#include "support/local_service_fixture.h"
#include "support/paced_http_server.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <limits>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Upper bound in milliseconds for one call driven by runTask. It lies well above the 8 s time-outs
// the transport tests set, so those end a call first.
constexpr int kCallTimeoutMs = 20000;
// Stands for "no code" in the test tables, whose column is a plain qint64. jsonRpcErrors() turns
// it back into an empty optional before comparing.
constexpr qint64 kNoCode = std::numeric_limits<qint64>::min();
// Handed to ApiClient once in initTestCase(); wireForm() expects it in the user-agent header
// behind the "JsSIP " prefix.
const QString kFullName = QStringLiteral("windows Quorvanta Telvano 9.8.7 main 0123456789abcdef");

/// What a call came to: the kind of the error ("" when it completed) and what it carried.
struct Outcome
{
    QString kind;
    QString message;
    // Filled by callRpc() from an ErrorResponse. outcomeOf() leaves it empty, even for a failed
    // call.
    std::optional<qint64> code;
    Json data;
    int errorCount = 0;
};

// Runs one plain call to its end and returns the response without throwing for a failed request.
// The body reaches post and put only; get ignores it, and a verb that is none of these three is
// sent as a delete.
ApiResponse callPlain(ApiClient &client, const QString &verb, const QString &url, const Json &body)
{
    if (verb == QStringLiteral("post"))
        return test::runTask(client.post(url, body), kCallTimeoutMs);
    if (verb == QStringLiteral("put"))
        return test::runTask(client.put(url, body), kCallTimeoutMs);
    if (verb == QStringLiteral("get"))
        return test::runTask(client.get(url), kCallTimeoutMs);
    return test::runTask(client.deleteRequest(url), kCallTimeoutMs);
}

// Flattens a finished response for comparison. The failure count is read from the client at this
// moment, so the function has to be called before the client makes another call. A failed response
// without an exception gets a kind text of its own, which makes the comparison fail readably
// instead of dereferencing null.
Outcome outcomeOf(const ApiResponse &response, const ApiClient &client)
{
    Outcome out;
    out.errorCount = client.errorCount();
    if (response.isCompleted()) {
        out.data = response.data;
        return out;
    }
    if (!response.exception) {
        out.kind = QStringLiteral("error without exception");
        return out;
    }
    out.kind = response.exception->kindName();
    out.message = response.exception->message();
    return out;
}

// An rpc call; a failure that is not yet an ApiException is converted the way the data
// providers do it and its kind is prefixed with "converted:".
Outcome callRpc(ApiClient &client, const QString &method, const QString &url, const Json &params)
{
    Outcome out;
    try {
        out.data = test::runTask(client.rpc(method, url, params), kCallTimeoutMs).data;
    } catch (const ErrorResponse &e) {
        // This handler stands ahead of the one for ApiException because it alone copies the
        // service's code; the general handler would lose it.
        out.kind = e.kindName();
        out.message = e.message();
        out.code = e.code();
    } catch (const ApiException &e) {
        out.kind = e.kindName();
        out.message = e.message();
    } catch (const std::exception &) {
        // std::current_exception() yields the failure only while a handler is running, so the
        // conversion has to happen inside this block. The prefix lets a test tell a kind thrown by
        // rpc() itself from one that came out of the conversion.
        ApiResponse converted;
        converted.error(std::current_exception());
        out.kind = QStringLiteral("converted:") + converted.exception->kindName();
        out.message = converted.exception->message();
    }
    // Reached after success and after each handler above, so the count is taken in both cases.
    // Something thrown that does not derive from std::exception would leave the function instead.
    out.errorCount = client.errorCount();
    return out;
}

/// A JSON-RPC answer of about `size` bytes (a result text fills it up).
std::string padded(int size)
{
    const std::string head = "{\"jsonrpc\":\"2.0\",\"id\":\"1\",\"result\":\"";
    const std::string tail = "\"}";
    // The envelope takes 38 characters, 36 in the head and 2 in the tail, so padded(2000) holds
    // 1962 times x. A size below 38 is not reached: the fill is then empty and the answer stays 38
    // bytes long.
    return head + std::string(std::size_t(std::max(0, size - int(head.size() + tail.size()))), 'x') + tail;
}

/// A fault that answers with `body` as it is (JSON content type).
QString rawBodyFault(const char *body)
{
    // Building the fault as Json escapes the quotes inside the body, so broken or unusual text
    // survives the trip to the service unchanged.
    return toQString(Json { { "rawBody", body } }.dump());
}

QString str(const Json &json, const char *key)
{
    // A missing key or a value that is not a text gives an empty string, so a wrong answer shows
    // up as a failed comparison and not as an exception. The check with contains() has to come
    // first, because a const Json must not be indexed with a key it lacks.
    return json.contains(key) && json[key].is_string() ? toQString(json[key].get<std::string>()) : QString();
}

} // namespace

// Each test talks to one local service that lives for the whole run, and reads the log back from
// the captured console. Faults set on the service make it misbehave for chosen requests. The
// service, the log and appDebug are shared by all test functions, so init() clears the faults and
// marks the console, and a test that changes appDebug has to put it back.
class TestBackendApiClient : public QObject
{
    Q_OBJECT

private:
    test::LocalServiceFixture m_service;
    QTemporaryDir m_home;
    test::ConsoleCapture m_console;
    // Length of the captured console text when the current test function or data row began;
    // newLines() cuts off everything before it.
    qsizetype m_consoleMark = 0;

    // The query is appended as it is and has to bring its own question mark. The echo address
    // answers with what it received, such as method, path, query, headers and body, which is how
    // the tests see the wire form.
    QString echoUrl(const QString &query = {}) const
    {
        return m_service.url(QStringLiteral("/control/echo")) + query;
    }
    QString backendUrl() const { return m_service.url(QStringLiteral("/backend/jsonrpc")); }

    QString consoleText()
    {
        // The log is flushed first so that lines it has not yet written out are part of the text
        // that is read.
        qv::log.flush();
        return m_console.read();
    }
    /// The console lines written since the current test function began.
    QStringList newLines() { return consoleText().mid(m_consoleMark).split(u'\n', Qt::SkipEmptyParts); }
    // Gives the first line that contains the text, or an empty string when there is none. Callers
    // use the empty result as "was not logged".
    static QString lineWith(const QStringList &lines, const QString &text)
    {
        for (const auto &line : lines) {
            if (line.contains(text))
                return line;
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The home and configuration folders are moved into the temporary directory before debug
        // logging is switched on, so that code looking them up through the environment does not
        // touch the real ones.
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/.config")).toUtf8());
        // The capture starts before logging is enabled; lines written earlier would go to the real
        // console and be missing from the text the tests search.
        QVERIFY(m_console.start());
        appDebug.setDebugMode(DebugLevel::user);
        test::runTask(qv::log.enableDebugLogging(), 10000);
        QVERIFY(qv::log.isWriting());
        // This is set on the class and not on one object, so a single call here serves the clients
        // that the tests create later.
        ApiClient::setAppFullName(kFullName);
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }

    void init()
    {
        // Runs before each test function and each data row. Without the reset, a fault left by one
        // row, such as a delay or an HTTP status, would hit the next one.
        QVERIFY(m_service.reset());
        // The mark is taken after the reset, so whatever was logged up to then does not count as
        // output of the test.
        m_consoleMark = consoleText().size();
    }

    void cleanupTestCase()
    {
        // The service goes first and the log is flushed while the capture still runs, so the last
        // lines end up in the captured text.
        m_service.stop();
        qv::log.flush();
        m_console.stop();
    }

    void wireForm_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("httpMethod");
        QTest::addColumn<QString>("sentBody");

        // The members are deliberately out of alphabetical order and the text is not plain ASCII.
        // As the same string is expected back, the row fails if the client sorts the keys or
        // escapes the letters.
        const QString body = QString::fromUtf8(R"({"zeta":1,"alpha":{"list":[1,"two",null]},"text":"é ü"})");
        QTest::newRow("post") << "post" << QString() << body << "POST" << body;
        QTest::newRow("put") << "put" << QString() << body << "PUT" << body;
        QTest::newRow("get with query") << "get"
                                        << "?project=101&page=2" << QString() << "GET" << QString();
        QTest::newRow("delete") << "delete"
                                << "?id=7" << QString() << "DELETE" << QString();
        // An rpc call is a post whose body wraps the parameters in a JSON-RPC 2.0 envelope. The id
        // is the text "1", not a number, and the parameters keep their order.
        QTest::newRow("rpc, named params")
            << "rpc" << QString() << R"({"login":"agent","ids":[1,2]})"
            << "POST"
            << R"({"id":"1","jsonrpc":"2.0","method":"getThings","params":{"login":"agent","ids":[1,2]}})";
        // An empty body column makes wireForm() leave the parameters argument out; the client then
        // has to send an empty object and not drop the member.
        QTest::newRow("rpc, default params")
            << "rpc" << QString() << QString() << "POST"
            << R"({"id":"1","jsonrpc":"2.0","method":"getThings","params":{}})";
    }

    void wireForm()
    {
        QFETCH(QString, verb);
        QFETCH(QString, query);
        QFETCH(QString, body);
        QFETCH(QString, httpMethod);
        QFETCH(QString, sentBody);

        ApiClient client;
        QVERIFY(!client.usesProxy());
        Json echoed;
        if (verb == QStringLiteral("rpc")) {
            // The two branches differ in whether the third argument is given at all, so the
            // default parameters are tested as a caller would use them.
            auto task = body.isEmpty()
                ? client.rpc(QStringLiteral("getThings"), echoUrl())
                : client.rpc(QStringLiteral("getThings"), echoUrl(), Json::parse(body.toStdString()));
            // rpc() reports a failure by throwing, unlike the plain verbs, so there is no status
            // to check here: a failed call ends the test through the exception.
            echoed = test::runTask(std::move(task), kCallTimeoutMs).data;
        } else {
            const Json data = body.isEmpty() ? Json() : Json::parse(body.toStdString());
            const ApiResponse response = callPlain(client, verb, echoUrl(query), data);
            QVERIFY2(response.isCompleted(), qPrintable(outcomeOf(response, client).kind));
            echoed = response.data;
        }
        QCOMPARE(str(echoed, "method"), httpMethod);
        QCOMPARE(str(echoed, "path"), QStringLiteral("/control/echo"));
        // mid(1) takes off the question mark, which belongs to the address and not to the query
        // the service reports: "?id=7" is compared as "id=7". An empty query stays empty.
        QCOMPARE(str(echoed, "query"), query.mid(1));
        QCOMPARE(str(echoed, "body"), sentBody);
        // The service reports header names in lower case, so the lookups below use that spelling
        // whatever the client sent.
        const Json &headers = echoed["headers"];
        QCOMPARE(str(headers, "user-agent"), QStringLiteral("JsSIP ") + kFullName);
        QCOMPARE(str(headers, "content-type"), QStringLiteral("application/json; charset=UTF-8"));
        QCOMPARE(client.errorCount(), 0);

        // One line before and one after the call, at debug level.
        const QStringList lines = newLines();
        // rpc goes out through the post path and is logged under that name.
        const QString name = verb == QStringLiteral("rpc") ? QStringLiteral("post") : verb;
        // The arrows tell the two lines apart: ">>" precedes the request and "<<" the answer,
        // which also carries the time the call took.
        const QString before = lineWith(lines, name + QStringLiteral(" >> url:") + echoUrl(query));
        const QString after
            = lineWith(lines, name + QStringLiteral(" << url:") + echoUrl(query) + QStringLiteral(" time:"));
        QVERIFY2(!before.isEmpty(), qPrintable(lines.join(u'\n')));
        QVERIFY2(!after.isEmpty(), qPrintable(lines.join(u'\n')));
        QVERIFY(before.startsWith(AppLogs::levelLabel(LogLevel::debug)));
        if (name == QStringLiteral("post") || name == QStringLiteral("put"))
            QVERIFY2(before.contains(QStringLiteral(" data:")), qPrintable(before));
        // The answer line of post repeats the request body; the others carry none.
        QCOMPARE(after.contains(QStringLiteral(" data:")), name == QStringLiteral("post"));
    }

    void addedHeadersStayOnTheirClient()
    {
        // Two clients exist side by side, so headers kept in shared state would show up on the
        // second one at the end of the test.
        ApiClient client;
        ApiClient other;
        client.setHeaders({ { QStringLiteral("auth-key"), QStringLiteral("first-key") },
            { QStringLiteral("x-project-id"), QStringLiteral("101") } });
        Json echoed = callPlain(client, QStringLiteral("get"), echoUrl(), Json()).data;
        QCOMPARE(str(echoed["headers"], "auth-key"), QStringLiteral("first-key"));
        QCOMPARE(str(echoed["headers"], "x-project-id"), QStringLiteral("101"));

        // A later call without setHeaders sends them again; a new value replaces the old one
        // whatever the spelling of the name.
        echoed = callPlain(client, QStringLiteral("post"), echoUrl(), Json::object()).data;
        QCOMPARE(str(echoed["headers"], "auth-key"), QStringLiteral("first-key"));
        // Only one of the two names is given here. The checks below show that setHeaders() merges
        // into what is there: the key is replaced and the project id stays.
        client.setHeaders({ { QStringLiteral("Auth-Key"), QStringLiteral("second-key") } });
        echoed = callPlain(client, QStringLiteral("put"), echoUrl(), Json::object()).data;
        QCOMPARE(str(echoed["headers"], "auth-key"), QStringLiteral("second-key"));
        QCOMPARE(str(echoed["headers"], "x-project-id"), QStringLiteral("101"));
        // Two entries and not three: "Auth-Key" took the place of "auth-key" instead of being
        // stored next to it.
        QCOMPARE(client.headers().size(), 2);

        // Headers never pass to another client.
        echoed = callPlain(other, QStringLiteral("get"), echoUrl(), Json()).data;
        QVERIFY(!echoed["headers"].contains("auth-key"));
        QVERIFY(!echoed["headers"].contains("x-project-id"));
    }

    void answerBodies_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("data");

        // Without a contentType member the body goes out as JSON; the next fault names text/plain
        // to get the other case.
        const QString list = QString::fromUtf8(R"({"rawBody":"[1,2,3]"})");
        const QString text = QString::fromUtf8(R"({"rawBody":"plain words","contentType":"text/plain"})");
        const QString empty = QString::fromUtf8(R"({"rawBody":""})");
        const QString broken = rawBodyFault("{\"result\": [1,");
        const QString errorObject = rawBodyFault(R"({"error":{"code":5,"message":"m"}})");
        // get and delete accept any readable answer. A list is kept as it is, and a plain text or
        // an empty body becomes a JSON string, which is why the expected dump carries its own
        // quotes.
        QTest::newRow("get, JSON list") << "get" << list << ""
                                        << "[1,2,3]";
        QTest::newRow("delete, JSON list") << "delete" << list << ""
                                           << "[1,2,3]";
        QTest::newRow("get, text") << "get" << text << ""
                                   << R"("plain words")";
        QTest::newRow("get, empty JSON body") << "get" << empty << ""
                                              << R"("")";
        QTest::newRow("delete, empty JSON body") << "delete" << empty << ""
                                                 << R"("")";
        // The broken body stops in the middle of a list. Lenient as get is about the shape of an
        // answer, JSON that cannot be parsed is still an error.
        QTest::newRow("get, malformed JSON") << "get" << broken << "UnexpectedError"
                                             << "";
        // post and put ask for more than get: the answer has to be a JSON object. A list, a text
        // and an empty body, all fine for get, are errors here and raise the failure count.
        QTest::newRow("post, JSON list") << "post" << list << "UnexpectedError"
                                         << "";
        QTest::newRow("put, JSON list") << "put" << list << "UnexpectedError"
                                        << "";
        QTest::newRow("post, text") << "post" << text << "UnexpectedError"
                                    << "";
        QTest::newRow("post, empty JSON body") << "post" << empty << "UnexpectedError"
                                               << "";
        QTest::newRow("put, empty JSON body") << "put" << empty << "UnexpectedError"
                                              << "";
        QTest::newRow("post, malformed JSON") << "post" << broken << "UnexpectedError"
                                              << "";
        // The error object only logs: the plain call completes.
        QTest::newRow("post, error object") << "post" << errorObject << ""
                                            << R"({"error":{"code":5,"message":"m"}})";
        QTest::newRow("put, error object") << "put" << errorObject << ""
                                           << R"({"error":{"code":5,"message":"m"}})";
    }

    void answerBodies()
    {
        QFETCH(QString, verb);
        QFETCH(QString, fault);
        QFETCH(QString, kind);
        QFETCH(QString, data);

        // A fault for a plain address is keyed by the method in capitals, a blank and the path,
        // for example "DELETE /control/echo". The key has to match the verb under test or the
        // normal echo would answer.
        const QString key = verb.toUpper() + QStringLiteral(" /control/echo");
        QVERIFY(m_service.setFault(key, Json::parse(fault.toStdString())));
        ApiClient client;
        // Json::object() serves as the body for all verbs; callPlain() drops it for get and
        // delete.
        const Outcome outcome = outcomeOf(callPlain(client, verb, echoUrl(), Json::object()), client);
        QCOMPARE(outcome.kind, kind);
        // Each row uses a new client, so the count is exactly 1 after a refused answer and 0 after
        // an accepted one.
        QCOMPARE(outcome.errorCount, kind.isEmpty() ? 0 : 1);
        if (kind.isEmpty())
            QCOMPARE(toQString(outcome.data.dump()), data);
        else
            QCOMPARE(outcome.message, QStringLiteral("Unexpected error occurred"));
    }

    void deeplyNestedAnswers_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("depth"); // lists nested inside the answer object
        QTest::addColumn<QString>("kind");
        // The answer object is the first level: maxJsonDepth levels in all are accepted.
        QTest::newRow("result at the depth limit") << "result" << (maxJsonDepth - 1) << "";
        // One list more than the row above: maxJsonDepth lists inside the object make maxJsonDepth
        // + 1 levels, the first depth that is refused.
        QTest::newRow("result one level beyond") << "result" << maxJsonDepth << "UnexpectedError";
        // Far beyond the limit, where code that descends once per level could run out of stack.
        // The row expects an ordinary error and a program that goes on.
        QTest::newRow("result nested 100,000 deep") << "result" << 100000 << "UnexpectedError";
        QTest::newRow("JSON-RPC error nested 100,000 deep") << "error" << 100000 << "UnexpectedError";
    }

    void deeplyNestedAnswers()
    {
        QFETCH(QString, member);
        QFETCH(int, depth);
        QFETCH(QString, kind);
        // The lists are nested in each other and empty at the core: a depth of 3 gives [[[]]],
        // which with the surrounding object makes four levels.
        const std::string body = "{\"jsonrpc\":\"2.0\",\"id\":\"1\",\"" + member.toStdString()
            + "\":" + std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']') + "}";
        QVERIFY(m_service.setFault(QStringLiteral("POST /control/echo"), Json { { "rawBody", body } }));
        ApiClient client;
        const Outcome outcome = callRpc(client, QStringLiteral("getClientIP"), echoUrl(), Json::object());
        QCOMPARE(outcome.kind, kind);
        // rpc() hands back the whole answer object, so the list is looked up under its "result"
        // member.
        if (kind.isEmpty())
            QVERIFY(outcome.data.at("result").is_array());
    }

    void jsonRpcErrors_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("code"); // kNoCode: none
        QTest::addColumn<QString>("logLine"); // "ignored", "warning" or ""

        const qint64 none = kNoCode;
        // The last column names the log line expected for the row: "ignored" is a debug line,
        // "warning" a warning, and empty means neither. The error reaches the caller all the same;
        // codes -32000 and 32404 differ from others in the log level alone.
        QTest::newRow("code -32000, logged at debug only")
            << R"({"rpcError":{"code":-32000,"message":"Invalid to"}})"
            << "ErrorResponse"
            << "Invalid to" << qint64(-32000) << "ignored";
        QTest::newRow("code 32404, logged at debug only")
            << R"({"rpcError":{"code":32404,"message":"Not here"}})"
            << "ErrorResponse"
            << "Not here" << qint64(32404) << "ignored";
        QTest::newRow("other code, warning") << R"({"rpcError":{"code":5,"message":"Nope"}})"
                                             << "ErrorResponse"
                                             << "Nope" << qint64(5) << "warning";
        QTest::newRow("no message") << R"({"rpcError":{"code":12}})"
                                    << "ErrorResponse"
                                    << "Unknown error" << qint64(12) << "warning";
        // A member that is null has to behave like one that is absent: the message falls back to
        // "Unknown error" here, and the code stays empty in the "null code" row.
        QTest::newRow("null message") << R"({"rpcError":{"code":12,"message":null}})"
                                      << "ErrorResponse"
                                      << "Unknown error" << qint64(12) << "warning";
        QTest::newRow("no code") << R"({"rpcError":{"message":"Nope"}})"
                                 << "ErrorResponse"
                                 << "Nope" << none << "warning";
        QTest::newRow("null code") << R"({"rpcError":{"code":null,"message":"Nope"}})"
                                   << "ErrorResponse"
                                   << "Nope" << none << "warning";
        // The presence of an error object makes the call fail, even with nothing in it. Message
        // and code then both take their fallbacks.
        QTest::newRow("empty error object") << R"({"rpcError":{}})"
                                            << "ErrorResponse"
                                            << "Unknown error" << none << "warning";
        QTest::newRow("error null counts as none")
            << rawBodyFault(R"({"jsonrpc":"2.0","id":"1","result":"ok","error":null})") << ""
            << "" << none << "";
        // An answer with neither member counts as completed: rpc() does not insist on a result, so
        // a caller that needs one has to check for it.
        QTest::newRow("no result, no error") << rawBodyFault(R"({"jsonrpc":"2.0","id":"1"})") << ""
                                             << "" << none << "";
        // From here on the error member itself is malformed. rpc() then fails with something that
        // is not an ApiException, and callRpc() takes its converting branch. The warning is still
        // expected, so the service's answer is logged before the failure.
        QTest::newRow("message not text") << R"({"rpcError":{"code":5,"message":7}})"
                                          << "converted:UnableToProcess"
                                          << "Unable to process the data" << none << "warning";
        QTest::newRow("code not an integer") << R"({"rpcError":{"code":"x","message":"m"}})"
                                             << "converted:UnableToProcess"
                                             << "Unable to process the data" << none << "warning";
        QTest::newRow("fractional code") << R"({"rpcError":{"code":1.5,"message":"m"}})"
                                         << "converted:UnableToProcess"
                                         << "Unable to process the data" << none << "warning";
        QTest::newRow("error is a text")
            << rawBodyFault(R"({"jsonrpc":"2.0","id":"1","error":"boom"})") << "converted:UnableToProcess"
            << "Unable to process the data" << none << "warning";
    }

    void jsonRpcErrors()
    {
        QFETCH(QString, fault);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(qint64, code);
        QFETCH(QString, logLine);

        // For JSON-RPC requests to the backend address the fault is keyed by the method name, not
        // by verb and path. The name here therefore has to equal the one passed to callRpc()
        // below.
        QVERIFY(m_service.setFault(QStringLiteral("getClientIP"), Json::parse(fault.toStdString())));
        ApiClient client;
        const Outcome outcome = callRpc(client, QStringLiteral("getClientIP"), backendUrl(), Json::object());
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.message, message);
        // The sentinel from the table becomes an empty optional, so "no code" is compared as
        // absent and not as a very small number.
        QCOMPARE(outcome.code, code == kNoCode ? std::optional<qint64>() : std::optional<qint64>(code));
        // The post itself completed: the failure counter is untouched.
        QCOMPARE(outcome.errorCount, 0);
        if (kind.isEmpty()) {
            // Derived from the fault text: of the two rows that complete, one contains "result"
            // and the other does not.
            const bool hasResult = fault.contains(QStringLiteral("result"));
            QCOMPARE(outcome.data.contains("result"), hasResult);
            if (hasResult)
                QCOMPARE(outcome.data["result"].get<std::string>(), std::string("ok"));
        }

        const QStringList lines = newLines();
        const QString ignored = lineWith(lines, QStringLiteral("post error ignored:"));
        // The colon directly after "error" keeps the two searches apart, as an ignored error is
        // logged with the word "ignored" in between.
        const QString warning = lineWith(lines, QStringLiteral("post error:"));
        QCOMPARE(!ignored.isEmpty(), logLine == QStringLiteral("ignored"));
        QCOMPARE(!warning.isEmpty(), logLine == QStringLiteral("warning"));
        if (!ignored.isEmpty()) {
            QVERIFY(ignored.startsWith(AppLogs::levelLabel(LogLevel::debug)));
            // The debug line has to show the code in its JSON form, such as "code":-32000, so that
            // an ignored error can still be traced.
            QVERIFY2(ignored.contains(QStringLiteral("\"code\":%1").arg(code)), qPrintable(ignored));
        }
        if (!warning.isEmpty()) {
            QVERIFY2(warning.startsWith(AppLogs::levelLabel(LogLevel::warning)), qPrintable(warning));
            // Two groups are left out: malformed errors, which have no usable message, and rows
            // with the fallback text, which the service did not send.
            if (kind == QStringLiteral("ErrorResponse") && message != QStringLiteral("Unknown error"))
                QVERIFY2(warning.contains(QStringLiteral("post error:") + message), qPrintable(warning));
        }
    }

    void httpStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");

        const QString unauthorized = QStringLiteral("Unauthorized request error occurred");
        const QString unexpected = QStringLiteral("Unexpected error occurred");
        // 400, 401 and 403 share one kind. Statuses without a kind of their own, such as 402, 418,
        // 502 and 504, end as UnexpectedError, so the class of a status (4xx or 5xx) does not
        // decide the kind.
        QTest::newRow("400") << 400 << "UnauthorizedRequest" << unauthorized;
        QTest::newRow("401") << 401 << "UnauthorizedRequest" << unauthorized;
        QTest::newRow("402") << 402 << "UnexpectedError" << unexpected;
        QTest::newRow("403") << 403 << "UnauthorizedRequest" << unauthorized;
        QTest::newRow("404") << 404 << "NotFound"
                             << "Not found request error occurred";
        QTest::newRow("408") << 408 << "RequestTimeout"
                             << "Connection request timeout";
        QTest::newRow("409") << 409 << "Conflict"
                             << "Error due to a conflict";
        QTest::newRow("418") << 418 << "UnexpectedError" << unexpected;
        QTest::newRow("429") << 429 << "TooManyRequests"
                             << "Too many requests";
        QTest::newRow("500") << 500 << "InternalServerError"
                             << "Internal Server Error";
        QTest::newRow("502") << 502 << "UnexpectedError" << unexpected;
        QTest::newRow("503") << 503 << "ServiceUnavailable"
                             << "Service unavailable";
        QTest::newRow("504") << 504 << "UnexpectedError" << unexpected;
    }

    void httpStatuses()
    {
        QFETCH(int, status);
        QFETCH(QString, kind);
        QFETCH(QString, message);

        // A JSON-RPC call and a plain get both turn the refused status into the same kind.
        QVERIFY(m_service.setFault(QStringLiteral("getClientIP"), Json { { "httpStatus", status } }));
        ApiClient client;
        // The first half sends the refused status to a JSON-RPC call, which throws. Unlike an
        // error object inside an accepted answer, a refused status raises the client's failure
        // count.
        const Outcome rpc = callRpc(client, QStringLiteral("getClientIP"), backendUrl(), Json::object());
        QCOMPARE(rpc.kind, kind);
        QCOMPARE(rpc.message, message);
        QCOMPARE(rpc.errorCount, 1);

        QVERIFY(m_service.setFault(QStringLiteral("GET /control/echo"), Json { { "httpStatus", status } }));
        // A new client is used because the first one has a failure on its count and would wait
        // before its next call.
        ApiClient plain;
        const ApiResponse response = callPlain(plain, QStringLiteral("get"), echoUrl(), Json());
        QCOMPARE(response.status, ApiResponseStatus::error);
        QCOMPARE(outcomeOf(response, plain).kind, kind);

        // The failure is logged at error level with the request that failed.
        const QStringList lines = newLines();
        // An ordinary request line holds the same "post >> url:" text, so the word " error" is
        // needed to pick the failure. If several lines match, the last one is kept.
        QString failureLine;
        for (const auto &candidate : lines) {
            if (candidate.contains(QStringLiteral("post >> url:") + backendUrl())
                && candidate.contains(QStringLiteral(" error")))
                failureLine = candidate;
        }
        QVERIFY2(failureLine.startsWith(AppLogs::levelLabel(LogLevel::error)), qPrintable(lines.join(u'\n')));
    }

    void transportFailures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("kind");

        // The first column is a key for the chain of branches in transportFailures(), which sets
        // up the server or the fault. A key spelled differently there would match no branch and
        // run a plain successful call.
        QTest::newRow("no network (closed port)") << "closed port"
                                                  << "NoInternetConnection";
        // The service's end closed a connection that was made (and sent the request again on a
        // new one, which it closed too): the connection was lost, the internet is there.
        QTest::newRow("connection dropped before the answer") << "drop"
                                                              << "ConnectionLost";
        QTest::newRow("connection dropped mid-answer") << "partial answer"
                                                       << "IncompleteAnswer";
        QTest::newRow("service cuts its answer off") << "cut answer"
                                                     << "IncompleteAnswer";
        QTest::newRow("connection closed after the request") << "close after request"
                                                             << "ConnectionLost";
        QTest::newRow("connect time-out (no TLS handshake)") << "no handshake"
                                                             << "ConnectTimeout";
        // The two receive time-outs differ in the other end: here a working service answers too
        // late, in the next row a bare socket never answers.
        QTest::newRow("receive time-out (slow service)") << "slow service"
                                                         << "ReceiveTimeout";
        QTest::newRow("receive time-out (no answer)") << "no answer"
                                                      << "ReceiveTimeout";
        QTest::newRow("untrusted certificate") << "untrusted"
                                               << "BadCertificate";
        QTest::newRow("slow answer within the time-out") << "slow but in time"
                                                         << "";
        // The receive time-out counts the time without a byte, not the whole answer.
        QTest::newRow("slow, steady answer longer than the time-out") << "trickle"
                                                                      << "";
        QTest::newRow("answer stalled after its first bytes") << "stall"
                                                              << "ReceiveTimeout";
        // Each piece restarts the idle time-out; the call's deadline still ends it.
        QTest::newRow("steady answer outlasting the call's deadline") << "trickle past the deadline"
                                                                      << "AnswerTooSlow";
        QTest::newRow("answer announcing more than the limit") << "announced too large"
                                                               << "AnswerTooLarge";
        QTest::newRow("unannounced answer growing past the limit") << "grows too large"
                                                                   << "AnswerTooLarge";
        QTest::newRow("answer just within the limit") << "within the limit"
                                                      << "";
    }

    void transportFailures()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, kind);

        // Long time-outs unless the scenario is about one, so that a loaded machine does not
        // turn another failure into a time-out.
        ApiClient client;
        client.setConnectTimeout(8s);
        client.setReceiveTimeout(8s);
        QString url = echoUrl();
        // Held outside the branches so that the raw server lives until the call has ended; it
        // stays null in scenarios that use the ordinary service.
        std::unique_ptr<test::BackendRawServer> raw;
        test::LocalServiceFixture untrusted;
        // Starts a raw server in the given mode and returns its address. The scheme decides what
        // the client attempts: with "https" it begins a TLS handshake, with "http" it sends the
        // request straight away.
        auto rawServer = [&raw](test::BackendRawServer::Mode mode, const char *scheme) {
            raw = std::make_unique<test::BackendRawServer>(mode);
            return QStringLiteral("%1://127.0.0.1:%2/backend/jsonrpc")
                .arg(QLatin1String(scheme))
                .arg(raw->port());
        };
        if (scenario == QStringLiteral("closed port")) {
            QTcpServer closed;
            // Port 0 lets the system pick a free port. The listener is closed before the call, so
            // the address is well formed but nothing accepts connections there.
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            url = QStringLiteral("https://127.0.0.1:%1/backend/jsonrpc").arg(closed.serverPort());
            closed.close();
        } else if (scenario == QStringLiteral("drop")) {
            QVERIFY(m_service.setFault(QStringLiteral("POST /control/echo"), Json { { "drop", true } }));
        } else if (scenario == QStringLiteral("partial answer")) {
            url = rawServer(test::BackendRawServer::Mode::partialAnswer, "http");
        } else if (scenario == QStringLiteral("close after request")) {
            url = rawServer(test::BackendRawServer::Mode::closeAfterRequest, "http");
        } else if (scenario == QStringLiteral("no handshake")) {
            // The same silent server serves two scenarios. Over https the handshake gets no reply,
            // so the connection is never ready and the connect time-out applies; over http the
            // request goes out and the receive time-out applies. Each branch shortens just the
            // limit it tests.
            url = rawServer(test::BackendRawServer::Mode::silent, "https");
            client.setConnectTimeout(400ms);
        } else if (scenario == QStringLiteral("no answer")) {
            url = rawServer(test::BackendRawServer::Mode::silent, "http");
            client.setReceiveTimeout(400ms);
        } else if (scenario == QStringLiteral("slow service")) {
            // The delay of 6 s is far above the 400 ms time-out, so the client has to give up long
            // before the service would answer.
            QVERIFY(m_service.setFault(QStringLiteral("POST /control/echo"), Json { { "delayMs", 6000 } }));
            client.setReceiveTimeout(400ms);
        } else if (scenario == QStringLiteral("slow but in time")) {
            // 150 ms is well inside the 8 s receive time-out set above, so the late answer has to
            // be accepted.
            QVERIFY(m_service.setFault(QStringLiteral("POST /control/echo"), Json { { "delayMs", 150 } }));
        } else if (scenario == QStringLiteral("cut answer")) {
            // The answer stops after 10 bytes and the connection is closed. The "stall" scenario
            // stops at the same point but leaves it open, and so ends in a time-out instead of an
            // incomplete answer.
            QVERIFY(m_service.setFault(QStringLiteral("POST /control/echo"),
                Json { { "stopAfterBytes", 10 }, { "closeAfterStop", true } }));
        } else if (scenario == QStringLiteral("trickle")) {
            // About 2 seconds of answer, a piece every 100 ms, against a 700 ms time-out.
            QVERIFY(m_service.setFault(QStringLiteral("POST /control/echo"),
                Json { { "rawBody", padded(2000) }, { "chunkBytes", 100 }, { "chunkDelayMs", 100 } }));
            client.setReceiveTimeout(700ms);
        } else if (scenario == QStringLiteral("trickle past the deadline")) {
            // A piece every 100 ms for about 4 seconds, against a deadline of 1.5 s.
            QVERIFY(m_service.setFault(QStringLiteral("POST /control/echo"),
                Json { { "rawBody", padded(4000) }, { "chunkBytes", 100 }, { "chunkDelayMs", 100 } }));
            client.setReceiveTimeout(700ms);
            // With a piece every 100 ms the idle limit of 700 ms is not reached, which leaves the
            // total time-out as the one that ends the call.
            client.setTotalTimeout(1500ms);
        } else if (scenario == QStringLiteral("stall")) {
            QVERIFY(
                m_service.setFault(QStringLiteral("POST /control/echo"), Json { { "stopAfterBytes", 10 } }));
            client.setReceiveTimeout(400ms);
        } else if (scenario == QStringLiteral("announced too large")) {
            // The real limit: the head alone gives the answer away, nothing else comes.
            QVERIFY(m_service.setFault(QStringLiteral("POST /control/echo"),
                Json {
                    { "announcedLength", ApiClient::defaultMaxAnswerSize + 1 }, { "stopAfterBytes", 0 } }));
        } else if (scenario == QStringLiteral("grows too large")) {
            QVERIFY(m_service.setFault(QStringLiteral("POST /control/echo"),
                Json { { "rawBody", padded(20000) }, { "unannounced", true } }));
            // The answer of 20000 bytes does not announce its length, so the client cannot refuse
            // it from the head and has to count what arrives against the limit of 4096.
            client.setMaxAnswerSize(4096);
        } else if (scenario == QStringLiteral("within the limit")) {
            QVERIFY(m_service.setFault(QStringLiteral("POST /control/echo"),
                Json { { "rawBody", padded(4096) }, { "unannounced", true } }));
            // padded(4096) is exactly as long as the limit, so this also shows that the limit
            // itself is still allowed.
            client.setMaxAnswerSize(4096);
        } else if (scenario == QStringLiteral("untrusted")) {
            // A second service whose certificate nobody trusted: the check stays on.
            QVERIFY2(untrusted.start(false), qPrintable(untrusted.errorText()));
            // The address has to change along with the service: m_service is trusted by the
            // client, and a call to it would succeed.
            url = untrusted.url(QStringLiteral("/control/echo"));
        }
        if (raw)
            QVERIFY(raw->isListening());

        // Started after the set-up, so that starting a second service does not count towards the
        // time limit checked below.
        QElapsedTimer timer;
        timer.start();
        // At the echo address the faults are keyed by verb and path, so the method name plays no
        // part in choosing them.
        const Outcome outcome = callRpc(client, QStringLiteral("getClientIP"), url, Json::object());
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.errorCount, kind.isEmpty() ? 0 : 1);
        // 6 s is below the 8 s time-outs and no more than the slow service's delay. A failure that
        // was noticed merely because a long time-out ran out would therefore be caught here.
        QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
        // Shows that the client really reached the raw server and did not fail earlier. More than
        // one connection is allowed, as a dropped request may be sent again on a new one.
        if (raw && scenario != QStringLiteral("closed port"))
            QVERIFY(raw->connections() >= 1);
    }

    // A server that takes the whole request and closes without a byte of answer: a call sent
    // once reaches it once (the network layer does not send it again on a new connection) and
    // fails as not known whether it arrived; the caller decides.
    void aCallSentOnceIsNotRepeated()
    {
        // This mode reads the complete request and then closes, so the client cannot tell whether
        // the message was processed.
        test::PacedHttpServer lost(test::PacedHttpServer::Mode::swallow);
        QVERIFY(lost.isListening());
        ApiClient client;
        client.setConnectTimeout(8s);
        client.setReceiveTimeout(8s);
        // The kind stays empty if rpcOnce() returns normally, and the comparison below then fails,
        // so a call that wrongly completes is noticed.
        Outcome out;
        try {
            test::runTask(client.rpcOnce(QStringLiteral("sendMessage"),
                              lost.url(QStringLiteral("/backend/jsonrpc")), Json { { "msg", "only once" } }),
                kCallTimeoutMs);
        } catch (const ApiException &e) {
            out.kind = e.kindName();
            out.message = e.message();
        }
        QCOMPARE(out.kind, QStringLiteral("DeliveryUnknown"));
        QCOMPARE(out.message, QStringLiteral("The connection was lost: it is not known whether it arrived"));
        // A repeat would come at once; give it time to show.
        QTest::qWait(300);
        // Complete requests are counted, not connections: another connection without a request
        // would do no harm, while a second request would deliver the message twice.
        QCOMPARE(lost.completeRequests(), 1);
        QCOMPARE(lost.requestLines(), QStringList { QStringLiteral("POST /backend/jsonrpc HTTP/1.1") });
    }

    // The overall deadline grows with the bytes that came: an answer that keeps coming faster
    // than the floor rate finishes long after the base deadline; one that trickles below it
    // (yet never stalls for the idle time) still ends. Scaled: 1 s base, 8,000 bytes/s floor.
    void deadlineGrowsWithTheAnswer_data()
    {
        QTest::addColumn<int>("pieceBytes"); // every 100 ms
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("atLeastMs");
        QTest::addColumn<int>("atMostMs");
        // 24000 bytes in pieces of 1200 are 20 pieces, about 2 s. With all of them received the
        // deadline has moved to 1 s + 24000 / 8000 = 4 s, so the answer finishes in time although
        // it takes twice the base.
        QTest::newRow("steady at 12 KB/s, 2 s") << 1200 << QString() << 1800 << 6000;
        // At 3000 bytes/s the deadline moves by 3000 / 8000 = 0.375 s per second. It is met when t
        // = 1 + 0.375 t, at t = 1.6 s, with roughly 4800 of the 24000 bytes received. The bounds
        // of 1300 and 4000 ms leave room for timer steps and a busy machine.
        QTest::newRow("trickle at 3 KB/s, cut at 1.6 s")
            << 300 << QStringLiteral("AnswerTooSlow") << 1300 << 4000;
    }

    void deadlineGrowsWithTheAnswer()
    {
        QFETCH(int, pieceBytes);
        QFETCH(QString, kind);
        QFETCH(int, atLeastMs);
        QFETCH(int, atMostMs);
        // The three numbers are the whole answer in bytes, the bytes per piece and the pause
        // between pieces in milliseconds.
        test::PacedHttpServer slow(test::PacedHttpServer::Mode::answerPaced, { 24000, pieceBytes, 100 });
        QVERIFY(slow.isListening());
        ApiClient client;
        // Seven times the pause between pieces, so the idle time-out stays out of the way and the
        // growing deadline decides both rows.
        client.setReceiveTimeout(700ms);
        client.setTotalTimeout(1000ms);
        client.setDeadlineFloorRate(8000);
        QElapsedTimer clock;
        clock.start();
        const Outcome out = callRpc(client, QStringLiteral("getClientIP"),
            slow.url(QStringLiteral("/backend/jsonrpc")), Json::object());
        QCOMPARE(out.kind, kind);
        // The answer's 24000 bytes include the 38 of the JSON-RPC envelope, the same as in
        // padded(); the rest is the result text. Checking the size shows that no piece was lost.
        if (kind.isEmpty())
            QCOMPARE(out.data["result"].get<std::string>().size(), std::size_t(24000 - 38));
        // The lower bound matters as much as the upper one: it fails if the deadline were fixed at
        // its 1 s base and had cut the trickle at that point.
        QVERIFY2(clock.elapsed() >= atLeastMs && clock.elapsed() <= atMostMs,
            qPrintable(QString::number(clock.elapsed())));
    }

    void secretsAreMaskedInLogLines()
    {
        ApiClient client;
        // Each credential has a value of its own that names where it was put, so a failing check
        // tells at once which place leaked. The project id is not a credential and has to stay
        // readable.
        client.setHeaders({ { QStringLiteral("auth-key"), QStringLiteral("hdr-authkey-secret") },
            { QStringLiteral("apikey"), QStringLiteral("hdr-apikey-secret") },
            { QStringLiteral("Authorization"), QStringLiteral("Bearer hdr-bearer-secret") },
            { QStringLiteral("x-project-id"), QStringLiteral("101") } });
        // The token sits in an object inside a list, so masking that looked at the top level alone
        // would miss it.
        const Json body { { "login", "agent" }, { "password", "body-password-secret" },
            { "nested", Json::array({ Json { { "apitoken", "body-apitoken-secret" } } }) } };
        const QString url = echoUrl(QStringLiteral("?x=1&auth-key=query-authkey-secret"));
        const ApiResponse response = callPlain(client, QStringLiteral("post"), url, body);
        QVERIFY(response.isCompleted());

        // Sent in full...
        const Json &echoed = response.data;
        // The service has to receive the real password: masking works on what is logged and must
        // not alter the body that is sent.
        QCOMPARE(str(echoed, "body"), toQString(body.dump()));
        QVERIFY(str(echoed, "query").contains(QStringLiteral("auth-key=query-authkey-secret")));
        QCOMPARE(str(echoed["headers"], "auth-key"), QStringLiteral("hdr-authkey-secret"));
        QCOMPARE(str(echoed["headers"], "apikey"), QStringLiteral("hdr-apikey-secret"));
        QCOMPARE(str(echoed["headers"], "authorization"), QStringLiteral("Bearer hdr-bearer-secret"));

        // ...and also on a failing call, whose error line repeats the request.
        QVERIFY(m_service.setFault(QStringLiteral("POST /control/echo"), Json { { "httpStatus", 500 } }));
        // The same client, address and body are used again, so the error line has every chance to
        // repeat each of the credentials.
        QCOMPARE(outcomeOf(callPlain(client, QStringLiteral("post"), url, body), client).kind,
            QStringLiteral("InternalServerError"));

        // ...but no log line carries a credential.
        const QStringList lines = newLines();
        const QString all = lines.join(u'\n');
        for (const char *secret : { "hdr-authkey-secret", "hdr-apikey-secret", "hdr-bearer-secret",
                 "body-password-secret", "body-apitoken-secret", "query-authkey-secret" })
            QVERIFY2(!all.contains(QLatin1String(secret)), secret);
        const QString headersLine = lineWith(lines, QStringLiteral("setHeaders: headers:"));
        QVERIFY2(headersLine.contains(QStringLiteral("x-project-id: 101")), qPrintable(headersLine));
        // The names stay in the log with the spelling the caller used; only the values become
        // asterisks.
        for (const char *name : { "auth-key: *", "apikey: *", "Authorization: *" })
            QVERIFY2(headersLine.contains(QLatin1String(name)), qPrintable(headersLine));
        // Finds the first request line. What is not secret has to survive the masking, otherwise
        // the log would be useless for tracing a call.
        const QString requestLine = lineWith(lines, QStringLiteral("post >> url:"));
        QVERIFY2(requestLine.contains(QStringLiteral("\"login\":\"agent\"")), qPrintable(requestLine));
        QVERIFY2(requestLine.contains(QStringLiteral("auth-key=*")), qPrintable(requestLine));
        QVERIFY2(requestLine.contains(QStringLiteral("x=1")), qPrintable(requestLine));
        // Both calls log a request line, but the word " error" appears in the failure line alone.
        // Exactly one shows that the failure was logged, and not twice.
        int failureLines = 0;
        for (const auto &line : lines)
            failureLines
                += line.contains(QStringLiteral("post >> url:")) && line.contains(QStringLiteral(" error"))
                ? 1
                : 0;
        QCOMPARE(failureLines, 1);
    }

    void debugProxy_data()
    {
        QTest::addColumn<QString>("setting"); // "none": no proxy source; else the value
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("tunnelled");
        QTest::addColumn<QString>("kind");

        QTest::newRow("proxy set") << "proxy" << true << true << "";
        QTest::newRow("no proxy source") << "none" << true << false << "";
        // A source that returns an empty value means a direct connection: the client counts as
        // using a proxy, yet nothing passes through it.
        QTest::newRow("empty proxy value") << "" << true << false << "";
        // The tunnel is opened, so the proxy sees the target, but the certificate inside it is
        // still checked and refused. A proxy must not switch that check off.
        QTest::newRow("proxy to an untrusted service") << "proxy" << false << true << "BadCertificate";
    }

    void debugProxy()
    {
        QFETCH(QString, setting);
        QFETCH(bool, trusted);
        QFETCH(bool, tunnelled);
        QFETCH(QString, kind);

        test::BackendConnectProxy proxy;
        QVERIFY(proxy.isListening());
        test::LocalServiceFixture untrusted;
        QString url = echoUrl();
        // The port expected in the proxy's list of targets; it changes with the address when the
        // untrusted service is called.
        quint16 servicePort = m_service.port();
        if (!trusted) {
            QVERIFY2(untrusted.start(false), qPrintable(untrusted.errorText()));
            url = untrusted.url(QStringLiteral("/control/echo"));
            servicePort = untrusted.port();
        }
        // The value is read when a connection is made, not when the client is built.
        auto value = std::make_shared<QString>();
        ApiClient::ProxySource source;
        if (setting != QStringLiteral("none"))
            source = [value] { return *value; };
        ApiClient client(source);
        // usesProxy() tells whether a source was given, not whether it has a value, so it is true
        // for the row with the empty setting as well.
        QCOMPARE(client.usesProxy(), setting != QStringLiteral("none"));
        if (setting == QStringLiteral("proxy"))
            *value = QStringLiteral("127.0.0.1:%1").arg(proxy.port());

        const Outcome outcome = outcomeOf(callPlain(client, QStringLiteral("get"), url, Json()), client);
        QCOMPARE(outcome.kind, kind);
        if (kind.isEmpty())
            QCOMPARE(str(outcome.data, "method"), QStringLiteral("GET"));
        // The proxy lists the host and port of each tunnel it was asked for. An empty list proves
        // a direct connection, which the successful answer alone could not show.
        QCOMPARE(proxy.targets(),
            tunnelled ? QStringList { QStringLiteral("127.0.0.1:%1").arg(servicePort) } : QStringList());
    }

    void debugProxyFollowsTheLevelAtConstruction()
    {
        // A client made while the debug file is in force (level admin) with a proxy goes through
        // it; a client made at another level connects directly, and a later change of the
        // level does not move a client that exists.
        test::BackendConnectProxy proxy;
        QVERIFY(proxy.isListening());
        const QString file = m_home.filePath(QStringLiteral("debug.env"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(
                QStringLiteral("QEV_DEBUG=true\nDEBUG_PROXY=127.0.0.1:%1\n").arg(proxy.port()).toUtf8());
        }
        // appDebug has to be disposed of first: it is already in use by the earlier tests, and the
        // new file path takes effect with the initialization that follows.
        test::runTask(appDebug.dispose(), 5000);
        appDebug.setDebugFilePath(file);
        test::runTask(appDebug.ensureInitialized(), 5000);
        // Checked before any client is made, because the rest of the test means nothing unless the
        // file was read and put the level at admin.
        QCOMPARE(appDebug.debugLevel(), DebugLevel::admin);
        QCOMPARE(
            appDebug.debugProxy(), std::optional<QString>(QStringLiteral("127.0.0.1:%1").arg(proxy.port())));

        // The order is the point of the test: this client is made at level admin, then the level
        // drops, and the next client is made at level user.
        const auto proxied = newApiClient();
        appDebug.setDebugMode(DebugLevel::user);
        const auto direct = newApiClient();
        QVERIFY(proxied->usesProxy());
        QVERIFY(!direct->usesProxy());
        QVERIFY(callPlain(*direct, QStringLiteral("get"), echoUrl(), Json()).isCompleted());
        // The direct client calls first, while the proxy's list is still empty. The other way
        // round, its call could not be told from the proxied one.
        QCOMPARE(proxy.targets(), QStringList());
        QVERIFY(callPlain(*proxied, QStringLiteral("get"), echoUrl(), Json()).isCompleted());
        QCOMPARE(proxy.targets(), QStringList { QStringLiteral("127.0.0.1:%1").arg(m_service.port()) });

        // Back to the state the other tests run in.
        test::runTask(appDebug.dispose(), 5000);
        // No file of this name is written here, so a later initialization does not pick up the
        // proxy from debug.env, whose server ends with this test.
        appDebug.setDebugFilePath(m_home.filePath(QStringLiteral("no-debug.env")));
        appDebug.setDebugMode(DebugLevel::user);
        // The tests that follow search the console, so logging has to have survived the disposal
        // of appDebug.
        QVERIFY(qv::log.isWriting());
    }

    void delayAfterFailure()
    {
        // One failure: the next call of that client waits 1 to 2 units; no other client waits.
        ApiClient client;
        // With this unit the wait lies between 1500 and 3000 ms, long enough to stand out from the
        // duration of a local call.
        client.setDelayUnit(1500ms);
        // With "times" at 1 the fault is used up by the first call, so the later ones reach the
        // normal echo without a reset.
        QVERIFY(m_service.setFault(
            QStringLiteral("POST /control/echo"), Json { { "httpStatus", 500 }, { "times", 1 } }));
        QCOMPARE(callRpc(client, QStringLiteral("m"), echoUrl(), Json::object()).kind,
            QStringLiteral("InternalServerError"));
        QCOMPARE(client.errorCount(), 1);

        ApiClient other;
        other.setDelayUnit(1500ms);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(callRpc(other, QStringLiteral("m"), echoUrl(), Json::object()).kind, QString());
        // The limit is the shortest possible wait, so any delay taken over from the first client
        // would break it.
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));

        timer.restart();
        QCOMPARE(callRpc(client, QStringLiteral("m"), echoUrl(), Json::object()).kind, QString());
        const qint64 waited = timer.elapsed();
        // Coarse timers may fire up to 5 % early.
        QVERIFY2(waited >= 1400 && waited < 3000 + 2000, qPrintable(QString::number(waited)));
        // One accepted answer clears the count, which is why the next call is expected without a
        // wait.
        QCOMPARE(client.errorCount(), 0);

        // After an accepted answer the next call goes out at once.
        timer.restart();
        QCOMPARE(callRpc(client, QStringLiteral("m"), echoUrl(), Json::object()).kind, QString());
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
        // The wait is announced in the log at debug level, so a pause between calls can be
        // explained from it.
        QVERIFY(lineWith(newLines(), QStringLiteral("_delayOnError"))
                    .startsWith(AppLogs::levelLabel(LogLevel::debug)));
    }

    void clientGoneDuringCall_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::newRow("get") << "get";
        QTest::newRow("rpc") << "rpc";
    }

    void clientGoneDuringCall()
    {
        // A call whose client is deleted while it waits ends as cancelled; it never hangs.
        QFETCH(QString, verb);
        // The answer comes after 1500 ms and the client is deleted after 300, so the call is
        // surely still waiting at that moment.
        QVERIFY(m_service.setFault(verb == QStringLiteral("get") ? QStringLiteral("GET /control/echo")
                                                                 : QStringLiteral("POST /control/echo"),
            Json { { "delayMs", 1500 } }));
        auto *client = new ApiClient;
        // Deletion runs from the event loop while runTask() waits. The pointer is dangling
        // afterwards, so nothing below may use the client.
        QTimer::singleShot(300, [client] { delete client; });
        Outcome outcome;
        if (verb == QStringLiteral("get")) {
            const ApiResponse response = test::runTask(client->get(echoUrl()), 5000);
            // A plain call reports the cancellation in its response, while rpc() throws it; both
            // branches reduce it to the same kind.
            QVERIFY(response.exception);
            outcome.kind = response.exception->kindName();
        } else {
            try {
                test::runTask(client->rpc(QStringLiteral("m"), echoUrl()), 5000);
            } catch (const ApiException &e) {
                outcome.kind = e.kindName();
            }
        }
        QCOMPARE(outcome.kind, QStringLiteral("RequestCancelled"));
    }

    // The clients share their connections: a client's call goes over the connection another
    // client's call opened, and a client deleted mid-call ends its own calls only.
    void clientsShareConnections()
    {
        // Reads the port from which the service saw the request come. Two calls with the same port
        // used the same connection. It gives -1 for a failed call and 0 when the answer has no
        // such member, and the check for a positive port below rejects both.
        auto peerPort = [](const ApiResponse &response) {
            return response.isCompleted() && response.data.is_object() ? response.data.value("peerPort", 0)
                                                                       : -1;
        };
        auto first = std::make_unique<ApiClient>();
        const int firstPort = peerPort(test::runTask(first->get(echoUrl()), kCallTimeoutMs));
        QVERIFY(firstPort > 0);
        ApiClient second;
        // The first client still exists here and its connection is idle, so the second client is
        // expected to take it over instead of opening another.
        QCOMPARE(peerPort(test::runTask(second.get(echoUrl()), kCallTimeoutMs)), firstPort);

        // Both calls have to be under way when the first client goes after 200 ms, so the answers
        // are held back for 800 ms.
        QVERIFY(m_service.setFault(QStringLiteral("GET /control/echo"), Json { { "delayMs", 800 } }));
        // Nothing is captured and the address is taken by value, so the coroutine owns what it
        // needs when it resumes after a suspension.
        auto both = [](ApiClient *gone, ApiClient *staying, QString url) -> QCoro::Task<QStringList> {
            // Both calls are started before either is awaited; a QCoro task begins running when it
            // is created. Awaiting the first at once would send the second only after the
            // deletion.
            auto cancelled = gone->get(url);
            auto answered = staying->get(url);
            const ApiResponse a = co_await std::move(cancelled);
            const ApiResponse b = co_await std::move(answered);
            co_return QStringList { a.exception ? a.exception->kindName() : QStringLiteral("answered"),
                b.isCompleted() ? QStringLiteral("answered") : b.exception->kindName() };
        };
        // The plain pointer is taken while the client exists, as the timer empties `first` during
        // the run. It is used just to start the call.
        ApiClient *gone = first.get();
        QTimer::singleShot(200, [&first] { first.reset(); });
        QCOMPARE(test::runTask(both(gone, &second, echoUrl()), kCallTimeoutMs),
            QStringList({ QStringLiteral("RequestCancelled"), QStringLiteral("answered") }));
    }

    void callsInFlightShareTheFailureCount()
    {
        ApiClient client;
        // Keeps the wait that follows a failure negligible, so that it does not disturb the order
        // of the two answers.
        client.setDelayUnit(1ms);
        // Holds the get back for 600 ms while the post fails at once, so the failure is counted
        // while the get is still in flight.
        QVERIFY(m_service.setFault(QStringLiteral("GET /control/echo"), Json { { "delayMs", 600 } }));
        QVERIFY(m_service.setFault(
            QStringLiteral("POST /control/echo"), Json { { "httpStatus", 500 }, { "times", 1 } }));
        auto both = [](ApiClient *c, QString url, std::shared_ptr<int> afterFailure) -> QCoro::Task<int> {
            // The get starts with this line, before the post is sent, and is awaited after the
            // failure has been recorded.
            auto slow = c->get(url); // sent first, answered last
            const ApiResponse failed = co_await c->post(url, Json::object());
            *afterFailure = failed.isCompleted() ? -1 : c->errorCount();
            // The get was sent before the failure but is accepted after it, and that success sets
            // the shared count back to 0.
            const ApiResponse answered = co_await std::move(slow);
            co_return answered.isCompleted() ? c->errorCount() : -1;
        };
        // The starting value -2 means that the coroutine never stored anything, and -1 that the
        // post completed against expectation. Both differ from the expected 1, so a failure can be
        // traced.
        auto afterFailure = std::make_shared<int>(-2);
        QCOMPARE(test::runTask(both(&client, echoUrl(), afterFailure), kCallTimeoutMs), 0);
        QCOMPARE(*afterFailure, 1);
    }

    void conversions_data()
    {
        // Failures that the sockets above cannot produce, converted the way every provider does.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("kind");
        using Kind = HttpClientError::Kind;
        // The column holds either a value of HttpClientError::Kind or a number from 100 upwards,
        // which selects one of the special cases in conversions(). The two ranges must not
        // overlap.
        QTest::newRow("connection time-out") << int(Kind::connectionTimeout) << "ConnectTimeout";
        QTest::newRow("send time-out") << int(Kind::sendTimeout) << "SendTimeout";
        QTest::newRow("receive time-out") << int(Kind::receiveTimeout) << "ReceiveTimeout";
        QTest::newRow("bad certificate") << int(Kind::badCertificate) << "BadCertificate";
        QTest::newRow("cancelled") << int(Kind::cancelled) << "RequestCancelled";
        QTest::newRow("connection error") << int(Kind::connectionError) << "NoInternetConnection";
        QTest::newRow("unclassified") << int(Kind::unknown) << "ServiceUnavailable";
        // The kind comes from the HTTP status here: conversions() builds each HttpClientError with
        // 404, and a refused answer is the case in which that number decides.
        QTest::newRow("refused, 404") << int(Kind::badResponse) << "NotFound";
        QTest::newRow("socket error") << 100 << "NoInternetConnection";
        QTest::newRow("value of the wrong kind") << 101 << "UnableToProcess";
        QTest::newRow("JSON type error") << 102 << "UnableToProcess";
        QTest::newRow("JSON parse error") << 103 << "UnexpectedError";
        QTest::newRow("plain exception") << 104 << "UnexpectedError";
        QTest::newRow("not an exception") << 105 << "UnexpectedError";
        // No exception at all: the pointer handed over is null and still has to give a usable
        // kind.
        QTest::newRow("nothing") << 106 << "UnexpectedError";
        // This row and the next hold errors that already are of a final kind; the conversion has
        // to keep them instead of wrapping them in a general one.
        QTest::newRow("service error kept") << 107 << "ErrorResponse";
        QTest::newRow("user data not found kept") << 108 << "UserDataNotFoundException";
        QTest::newRow("answer cut off") << int(Kind::incompleteAnswer) << "IncompleteAnswer";
        QTest::newRow("answer too large") << int(Kind::answerTooLarge) << "AnswerTooLarge";
        QTest::newRow("deadline passed") << int(Kind::deadline) << "AnswerTooSlow";
        QTest::newRow("delivery unknown") << int(Kind::deliveryUnknown) << "DeliveryUnknown";
        QTest::newRow("connection lost") << int(Kind::connectionLost) << "ConnectionLost";
        // Text that is no JSON is a format error, whichever decoder met it.
        QTest::newRow("malformed text, own decoder") << 109 << "UnexpectedError";
        QTest::newRow("text nested too deeply, own decoder") << 110 << "UnexpectedError";
    }

    void conversions()
    {
        QFETCH(int, failure);
        QFETCH(QString, kind);
        // Stays null for case 106, which throws nothing.
        std::exception_ptr error;
        try {
            switch (failure) {
            case 100:
                throw SocketError("connection refused");
            case 101:
                throw JsonReadError(
                    QStringLiteral("Account"), QStringLiteral("id"), QStringLiteral("is not a text"));
            case 102:
                (void)Json(5).get<std::string>();
                // Not reached when the line above throws as intended. If it did not, the pointer
                // would stay null and the row would end as UnexpectedError, not the expected
                // UnableToProcess.
                break;
            case 103: {
                // A cast to void does not quiet this library's unused-result attribute.
                [[maybe_unused]] const Json parsed = Json::parse("{oops");
                break;
            }
            case 104:
                throw std::runtime_error("anything at all");
            case 105:
                // An int does not derive from std::exception, so it needs the catch-all below and
                // a conversion that copes with any type.
                throw 42;
            case 106:
                break;
            case 107:
                throw ErrorResponse(QStringLiteral("Invalid to"), 7);
            case 108:
                throw UserDataNotFoundException();
            case 109:
                (void)parseJson(QByteArrayLiteral("{oops"));
                break;
            case 110:
                (void)parseJson(QByteArray(1000, '['));
                break;
            default:
                // All numbers below 100 arrive here and are turned back into the Kind they were
                // made from. The status is passed in each case.
                throw HttpClientError(HttpClientError::Kind(failure), QStringLiteral("failed"), 404);
            }
        } catch (...) {
            error = std::current_exception();
        }
        ApiResponse response;
        // Goes through the same member that callRpc() uses for converted failures, so both tests
        // rest on one conversion.
        response.error(error);
        QCOMPARE(response.status, ApiResponseStatus::error);
        QVERIFY(response.exception);
        QCOMPARE(response.exception->kindName(), kind);
        if (failure == 107) {
            QCOMPARE(response.exception->message(), QStringLiteral("Invalid to"));
            // The cast succeeds only if the object kept its real type. A copy made as the base
            // class would still have the message but not the code.
            auto *service = dynamic_cast<ErrorResponse *>(response.exception.get());
            QVERIFY(service);
            QCOMPARE(service->code(), std::optional<qint64>(7));
        }
        // The providers' idiom throws the kind itself.
        try {
            // The same pointer is converted a second time, now by throwing, and has to arrive at
            // the kind that error() stored above.
            ApiResponse::rethrowAsApiException(error);
        } catch (const ApiException &e) {
            QCOMPARE(e.kindName(), kind);
        }
    }

    void logHelpers_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("body, nested and in lists")
            << "body"
            << R"({"data":{"login":"a","password":"p"},"list":[{"apitoken":"t"}],"n":1})"
            << R"({"data":{"login":"a","password":"*****"},"list":[{"apitoken":"*****"}],"n":1})";
        // Keys are compared whole and with their case: neither a longer name nor "Password" with a
        // capital is masked. Header names are treated differently, see headerMasking().
        QTest::newRow("body, only the exact keys")
            << "body"
            << R"({"passwordHint":"h","apitokens":"x","Password":"P"})"
            << R"({"passwordHint":"h","apitokens":"x","Password":"P"})";
        // The word stands in a list as a value, not as a key, so nothing is masked.
        QTest::newRow("body, not an object") << "body"
                                             << R"(["password"])"
                                             << R"(["password"])";
        // Just the value of this parameter is replaced; the parameters on both sides of it stay as
        // they are.
        QTest::newRow("url with auth-key") << "url"
                                           << "https://h/p?a=1&auth-key=sec&b=2"
                                           << "https://h/p?a=1&auth-key=*****&b=2";
        QTest::newRow("url without auth-key") << "url"
                                              << "https://h/p?a=1"
                                              << "https://h/p?a=1";
        // The text is the seconds within the minute, a dot and the milliseconds without leading
        // zeros: 1045 ms is 1 s and 45 ms and gives "1.45". It is not a decimal fraction.
        QTest::newRow("request time 1.045 s") << "time"
                                              << "1045"
                                              << "1.45";
        // 61500 ms is one minute, 1 s and 500 ms; the minute does not appear, so "1.500" remains.
        QTest::newRow("request time 61.5 s") << "time"
                                             << "61500"
                                             << "1.500";
        QTest::newRow("request time 0") << "time"
                                        << "0"
                                        << "0.0";
        QTest::newRow("request time 59.999 s") << "time"
                                               << "59999"
                                               << "59.999";
    }

    void logHelpers()
    {
        // The name selects the function to call. Anything other than "body" or "url" is taken as a
        // time in milliseconds.
        QFETCH(QString, helper);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QString actual;
        if (helper == QStringLiteral("body"))
            actual = toQString(ApiClient::maskBody(Json::parse(input.toStdString())).dump());
        else if (helper == QStringLiteral("url"))
            actual = ApiClient::maskUrl(input);
        else
            actual = ApiClient::formatRequestTime(input.toLongLong());
        QCOMPARE(actual, expected);
    }

    void headerMasking()
    {
        // Header names are matched without regard to case, but the result keeps the caller's
        // spelling, which is why the lookups below use it again.
        const auto masked = ApiClient::maskHeaders({ { QStringLiteral("Auth-Key"), QStringLiteral("s1") },
            { QStringLiteral("authorization"), QStringLiteral("Bearer s2") },
            { QStringLiteral("APIKEY"), QStringLiteral("s3") },
            { QStringLiteral("x-project-id"), QStringLiteral("101") } });
        QCOMPARE(masked.value(QStringLiteral("Auth-Key")), QStringLiteral("*****"));
        QCOMPARE(masked.value(QStringLiteral("authorization")), QStringLiteral("*****"));
        QCOMPARE(masked.value(QStringLiteral("APIKEY")), QStringLiteral("*****"));
        QCOMPARE(masked.value(QStringLiteral("x-project-id")), QStringLiteral("101"));
    }

    void dateFrom_data()
    {
        QTest::addColumn<int>("days");
        QTest::newRow("today") << 0;
        QTest::newRow("one day") << 1;
        QTest::newRow("a week") << 7;
        QTest::newRow("a year") << 365;
    }

    void dateFrom()
    {
        QFETCH(int, days);
        // The provider owns its client, which sends nothing in this test: getDateFrom() is
        // compared with the local clock alone.
        APIDataProvider provider(std::make_unique<ApiClient>());
        // The expected date is worked out before and after the call, by going back whole days of
        // 24 hours. The day count is widened first, so the product is computed in 64 bits; 365
        // days are 31,536,000 s.
        const QString before
            = QDateTime::currentDateTime().addSecs(-qint64(days) * 24 * 3600).date().toString(Qt::ISODate);
        const QString text = provider.getDateFrom(days);
        const QString after
            = QDateTime::currentDateTime().addSecs(-qint64(days) * 24 * 3600).date().toString(Qt::ISODate);
        QVERIFY2(text == before || text == after, qPrintable(text)); // midnight may pass in between
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(text).hasMatch());
    }

    void failureCountIsCapped()
    {
        ApiClient client;
        // The five failures in a row each lengthen the wait for the next call, so the unit is made
        // tiny to keep the loop quick.
        client.setDelayUnit(1ms);
        QVERIFY(m_service.setFault(QStringLiteral("POST /control/echo"), Json { { "httpStatus", 503 } }));
        QList<int> counts;
        for (int n = 0; n < 5; ++n)
            counts << callRpc(client, QStringLiteral("m"), echoUrl(), Json::object()).errorCount;
        // The count stops at 3, which also puts a ceiling on the wait however long the service
        // stays down.
        QCOMPARE(counts, (QList<int> { 1, 2, 3, 3, 3 }));

        // After three failures the next call waits at least one unit (at most six).
        QVERIFY(m_service.reset());
        // The larger unit is set after the loop, so that it applies to the one call measured here:
        // it waits between 200 and 1200 ms.
        client.setDelayUnit(200ms);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(callRpc(client, QStringLiteral("m"), echoUrl(), Json::object()).kind, QString());
        // 180 ms leaves room below the shortest wait of 200 ms, as a coarse timer may fire after
        // 190.
        QVERIFY2(timer.elapsed() >= 180, qPrintable(QString::number(timer.elapsed())));
        // A single success takes the count from 3 straight to 0 and not down by one.
        QCOMPARE(client.errorCount(), 0);
    }
};

// Supplies main(), which runs the private slots above. The class is declared in a .cpp file, so
// the moc output has to be included after it or the program would not link.
QTEST_MAIN(TestBackendApiClient)
#include "tst_api_client.moc"
