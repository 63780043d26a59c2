// The error-reporting client: the filter, the envelope, and delivery to the local service.
#include "api/api_endpoints.h"
#include "api/api_exception.h"
#include "services/error_reporting/error_reporter.h"
#include "support/backend_test_servers.h"
#include "support/local_service_fixture.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qv;

namespace {

// The event item of an envelope as JSON.
Json eventOf(const std::string &envelope)
{
    const QList<QByteArray> lines = QByteArray::fromStdString(envelope).split('\n');
    return lines.size() >= 3 ? Json::parse(lines[2].toStdString()) : Json();
}

} // namespace

// The slots share one service and the process-wide appErrorReporter, and Qt Test runs them in the
// order of declaration. That order matters: initTestCase sends the crash report that
// reportsReachTheService expects as its first, unreachableEndpointNeverBlocks then stops the
// service, and the last test points the reporter at an endpoint of its own.
class TestErrorReporting : public QObject
{
    Q_OBJECT

private:
    // In a full run stop() is called twice, by unreachableEndpointNeverBlocks and again by
    // cleanupTestCase.
    test::LocalServiceFixture m_service;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        // A crash of an earlier run left its report behind.
        const QString pending = m_dir.filePath(QStringLiteral("reports"));
        // QFile::open() creates no missing folders, so the reports folder has to exist first.
        QVERIFY(QDir().mkpath(pending));
        QFile crash(QDir(pending).filePath(QStringLiteral("crash.report")));
        QVERIFY(crash.open(QIODevice::WriteOnly));
        crash.write("signal 11\n");
        // Closing writes out the buffered text, which must be on disk before init() looks through
        // the folder.
        crash.close();

        ErrorReportingOptions options;
        options.dsn = ApiEndpoints::current().sentry;
        options.release = QStringLiteral("Telvano/test");
        options.beforeSend = &ErrorReporter::defaultBeforeSend;
        options.pendingFolder = pending;
        bool ran = false;
        // `ran` is captured by reference and checked right after runTask(), so the callback has to
        // run as part of init() and not at some later time.
        test::runTask(appErrorReporter.init(options, [&ran]() -> QCoro::Task<> {
            ran = true;
            co_return;
        }));
        QVERIFY(ran);
        QVERIFY(appErrorReporter.isEnabled());
        // The crash report may still be on its way when init() is done. The file can be checked
        // only once the count is back at 0, since it is removed after delivery.
        QTRY_VERIFY_WITH_TIMEOUT(appErrorReporter.pendingSends() == 0, 10000);
        QVERIFY(!crash.exists()); // sent, then removed
    }

    void cleanupTestCase() { m_service.stop(); }

    void beforeSendFilter_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value"); // "<none>": no message
        QTest::addColumn<bool>("kept");
        // The message has the phrase in mixed case, so the match must not depend on case.
        QTest::newRow("reason phrase") << "HttpError"
                                       << "Invalid REASON_phrase in answer" << false;
        QTest::newRow("RequestTimeout") << "RequestTimeout"
                                        << "Connection request timeout" << false;
        QTest::newRow("ConnectTimeout") << "ConnectTimeout"
                                        << "x" << false;
        QTest::newRow("NoInternetConnection") << "NoInternetConnection"
                                              << "x" << false;
        QTest::newRow("UnexpectedError") << "UnexpectedError"
                                         << "x" << false;
        QTest::newRow("ReceiveTimeout") << "ReceiveTimeout"
                                        << "x" << false;
        QTest::newRow("ConnectionLost") << "ConnectionLost"
                                        << "x" << false;
        // The same type is dropped with a message and kept without one: the type alone does not
        // decide.
        QTest::newRow("RequestTimeout without message") << "RequestTimeout"
                                                        << "<none>" << true;
        QTest::newRow("other kind") << "NotFound"
                                    << "x" << true;
        // Types are compared whole; starting with a dropped name is not enough.
        QTest::newRow("similar name") << "RequestTimeoutX"
                                      << "x" << true;
    }

    void beforeSendFilter()
    {
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(bool, kept);
        ErrorReportEvent event = ErrorReportEvent::create();
        ErrorReportException exception;
        exception.type = type;
        if (value != QLatin1String("<none>"))
            exception.value = value;
        event.exceptions.append(exception);
        QCOMPARE(ErrorReporter::defaultBeforeSend(event).has_value(), kept);
    }

    void eventWithoutExceptionsIsKept()
    {
        QVERIFY(ErrorReporter::defaultBeforeSend(ErrorReportEvent::create()));
    }

    void endpointAddress()
    {
        // The user part is the key and the last path segment the project. What stands before it
        // stays in front of "api": /errors/1 becomes /errors/api/1/envelope/, and the key does not
        // appear in the address.
        const auto dsn = ErrorReportDsn::parse(QStringLiteral("https://public@127.0.0.1:47443/errors/1"));
        QVERIFY(dsn);
        QCOMPARE(dsn->publicKey, QStringLiteral("public"));
        QCOMPARE(
            dsn->envelopeUrl.toString(), QStringLiteral("https://127.0.0.1:47443/errors/api/1/envelope/"));
        // Without a user part there is no key, and parsing gives no value.
        QVERIFY(!ErrorReportDsn::parse(QStringLiteral("https://127.0.0.1/errors/1")));
    }

    void reportsReachTheService()
    {
        // One report so far, the crash of initTestCase: the filter tests call defaultBeforeSend
        // directly and send nothing.
        const Json before = m_service.errorReports();
        QVERIFY(before.is_array());
        QCOMPARE(before.size(), 1u);
        const Json crash = eventOf(before[0]["envelope"].get<std::string>());
        QCOMPARE(crash["level"].get<std::string>(), "fatal");
        // The file held "signal 11" with a line feed, which is not part of the reported value.
        QCOMPARE(crash["exception"]["values"][0]["value"].get<std::string>(), "signal 11");

        appErrorReporter.setContext(QStringLiteral("version"), Json { { "version", "1.0.0" } });
        // The spy must exist before the capture, or an early signal would be missed.
        QSignalSpy sent(&appErrorReporter, &ErrorReporter::reportSent);
        const QString id = appErrorReporter.captureException(
            std::make_exception_ptr(std::runtime_error("broken: password=hunter2")), QStringLiteral("test"));
        QVERIFY(!id.isEmpty());
        QVERIFY(sent.wait(10000));
        // wait() only tells that a send ended; the second argument tells whether it was delivered.
        QCOMPARE(sent.first().at(1).toBool(), true);
        // Dropped by the filter: nothing is sent.
        QVERIFY(appErrorReporter.captureException(std::make_exception_ptr(ConnectTimeout())).isEmpty());

        // Two reports: the crash and the runtime_error. The dropped ConnectTimeout adds none.
        const Json reports = m_service.errorReports();
        QCOMPARE(reports.size(), 2u);
        const std::string envelope = reports[1]["envelope"].get<std::string>();
        QVERIFY(QString::fromStdString(reports[1]["auth"].get<std::string>()).contains("sentry_key=public"));
        const Json event = eventOf(envelope);
        QCOMPARE(toQString(event["event_id"].get<std::string>()), id);
        QCOMPARE(event["contexts"]["version"]["version"].get<std::string>(), "1.0.0");
        QCOMPARE(event["release"].get<std::string>(), "Telvano/test");
        QCOMPARE(event["exception"]["values"][0]["type"].get<std::string>(), "runtime_error");
        // The whole envelope is searched, so the password may not turn up in another field either.
        QVERIFY(envelope.find("hunter2") == std::string::npos);
    }

    void unreachableEndpointNeverBlocks()
    {
        // A capture returns at once even when the service is gone.
        m_service.stop();
        QSignalSpy sent(&appErrorReporter, &ErrorReporter::reportSent);
        QElapsedTimer timer;
        timer.start();
        appErrorReporter.captureException(std::make_exception_ptr(std::runtime_error("late")));
        // The limit covers the capture call alone; the failed delivery is awaited afterwards, with
        // its own limit.
        QVERIFY(timer.elapsed() < 500);
        QVERIFY(sent.wait(10000));
        QCOMPARE(sent.first().at(1).toBool(), false);
    }

    // An endpoint that accepts the connection and then never answers, or answers a byte at a
    // time, does not keep reports on their way: each send ends by its deadline, undelivered,
    // and the crash report stays for the next start.
    void aSilentOrTricklingEndpointEndsTheSendsByTheirDeadline_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("accepts and never answers") << int(test::BackendRawServer::Mode::silent);
        // Bytes that keep coming would restart an idle time-out again and again, so this case
        // needs a limit on the send as a whole.
        QTest::newRow("a byte every 100 ms") << int(test::BackendRawServer::Mode::trickle);
    }

    void aSilentOrTricklingEndpointEndsTheSendsByTheirDeadline()
    {
        using namespace std::chrono_literals;
        QFETCH(int, mode);
        test::BackendRawServer endpoint { test::BackendRawServer::Mode(mode) };
        QVERIFY(endpoint.isListening());
        QTemporaryDir pending;
        QVERIFY(pending.isValid());
        QFile crash(pending.filePath(QStringLiteral("crash.report")));
        QVERIFY(crash.open(QIODevice::WriteOnly));
        crash.write("signal 6\n");
        crash.close();

        ErrorReportingOptions options;
        options.dsn = QStringLiteral("http://public@127.0.0.1:%1/1").arg(endpoint.port());
        options.pendingFolder = pending.path();
        // Connect and idle time-outs far off: only the deadline can end the sends.
        options.sendLimits = { 30s, 30s, 1500ms, qint64(1024) * 1024 };
        // Set up before init(), which already starts sending the crash report.
        QSignalSpy sent(&appErrorReporter, &ErrorReporter::reportSent);
        test::runTask(appErrorReporter.init(options));
        QVERIFY(!appErrorReporter.captureException(std::make_exception_ptr(std::runtime_error("slow")))
                     .isEmpty());
        // The crash report and the captured exception, both still under way because the endpoint
        // completes no answer.
        QCOMPARE(appErrorReporter.pendingSends(), 2);
        // The 10 s limit lies well above the 1.5 s deadline and well below the 30 s time-outs, so
        // a send that waited for those would fail here.
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 2, 10000);
        for (const QList<QVariant> &report : std::as_const(sent))
            QCOMPARE(report.at(1).toBool(), false);
        QCOMPARE(appErrorReporter.pendingSends(), 0);
        // Unlike in initTestCase the file is still there: a report is removed after a delivery,
        // not after a mere attempt.
        QVERIFY(crash.exists());
        // Shows that the endpoint was really reached, so the failures do not come from a refused
        // connection.
        QVERIFY(endpoint.connections() >= 1);
    }
};

// The class has Q_OBJECT in a .cpp file, so the moc output has to be included below it.
QTEST_MAIN(TestErrorReporting)
#include "tst_error_reporting.moc"
