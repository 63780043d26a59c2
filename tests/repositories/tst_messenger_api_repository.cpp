// The messenger repository against the local service: the agent's manager id in every call,
// the result caches (queue 1 s, open dialogues 1 s, one cache per dialogue that always
// refreshes), paging, links, and the SMS numbers and integrations.

#include "api/api_exception.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "data_providers/api_data_providers/messenger_api_data_provider.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/repository_assembly.h"
#include "support/core_harness.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

// Runs each test as the signed-in demo agent against one running service. A test either reads the
// service's demo data or sets a fault that replaces the answer of one method, then checks what the
// repository returned and which calls the service recorded. Cache tests count those calls, because
// a cached read and a fetched one can return equal lists.
class TstMessengerApiRepository : public QObject
{
    Q_OBJECT

private:
    // Started once for the whole run and reset before each test, so the counts and indexes read
    // through rpcCalls() belong to the current test.
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    // Stands still unless a test moves it. It is not set back between tests, which does no harm
    // since each repositoryOnTestClock() call starts with empty caches.
    CacheClock::TimePoint m_now = CacheClock::systemNow();

    // Looked up on each call because init() rebuilds the environment, so a pointer kept from one
    // test must not be used in the next. Within one test the calls reach the same repository,
    // which the cache tests rely on when they read twice.
    MessengerAPIRepository *repository() const { return m_env.context->repository<MessengerAPIRepository>(); }

    /// A repository over the same store whose caches read the test's clock.
    std::unique_ptr<MessengerAPIRepository> repositoryOnTestClock()
    {
        // The clock lambda reads m_now at each use, so moving the member ages the caches without
        // sleeping. It captures this object, so the repository must not outlive the test. The user
        // provider is shared with the environment, and the new clients talk to the same service,
        // so calls() counts their requests too.
        return std::make_unique<MessengerAPIRepository>(m_env.users,
            std::make_unique<MessengerAPIDataProvider>(newApiClient()),
            std::make_unique<MiniCrmAPIDataProvider>(newApiClient()), [this] { return m_now; });
    }

    // The size is cast to int because QCOMPARE needs both sides to have the same type, and the
    // tests compare it with plain int literals.
    int calls(const char *method) { return int(m_service.rpcCalls(QString::fromLatin1(method)).size()); }

private Q_SLOTS:
    void initTestCase()
    {
        // A failed check here makes Qt Test skip the test functions, so none of them runs without
        // the temporary home or the service.
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }

    void cleanupTestCase() { m_service.stop(); }

    void init()
    {
        // Runs before each test and each data row. The reset comes before the sign-in so that
        // faults and recorded calls left by the previous test do not reach this one.
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
    }

    // Qt Test also calls this after a failed test, so the signed-in context is let go before the
    // next init() builds another.
    void cleanup() { m_env.clear(); }

    void openDialoguesNewestFirst()
    {
        // This is the uncached read. The demo data holds four open dialogues for the agent.
        const QList<MessengerDialog> dialogs = runTask(repository()->getOpenedDialogsByManager());
        QCOMPARE(dialogs.size(), 4);
        QCOMPARE(dialogs.first().id(), QStringLiteral("d-1001"));
        const Json sent = m_service.rpcCalls(QStringLiteral("getOpenedDialogsByManager"));
        // The test passed no manager id, so the value in the request shows that it was filled in
        // from the signed-in agent.
        QCOMPARE(sent[0]["body"]["params"]["managerId"].get<std::string>(), std::string("vesk-agent-7"));
    }

    void listTwiceWithinASecond()
    {
        // Uses the environment's own repository, not the test clock, so both reads of a list must
        // happen within its second of validity. Four reads give two calls, one per list, which
        // also shows that the two caches do not answer for each other.
        runTask(repository()->getCachedOpenedDialogsByManager());
        runTask(repository()->getCachedOpenedDialogsByManager());
        runTask(repository()->getCachedDialogsWithoutManager());
        // The queue read yields a number, not a list: three dialogues wait without a manager.
        QCOMPARE(runTask(repository()->getCachedDialogsWithoutManager()), 3);
        QCOMPARE(calls("getOpenedDialogsByManager"), 1);
        QCOMPARE(calls("getDialogsWithOutManager"), 1);
    }

    void listAfterTwoSeconds()
    {
        auto own = repositoryOnTestClock();
        runTask(own->getCachedOpenedDialogsByManager());
        // Two seconds is past the one-second life of the list, so the next read must call the
        // service again.
        m_now += 2s;
        QList<MessengerDialog> late;
        bool delivered = false;
        // The lambda fills the list before it sets the flag, so a true flag means the list is
        // ready. It holds references to locals, so the test has to wait for it before returning.
        const QList<MessengerDialog> answer = runTask(own->getCachedOpenedDialogsByManager(
            [&](const QList<MessengerDialog> &fresh) { late = fresh, delivered = true; }));
        QCOMPARE(answer.size(), 4);
        // The refreshed list may arrive after the awaited read has ended, so the event loop is run
        // until the callback fires.
        QVERIFY(CoreHarness::settleUntil([&] { return delivered; }));
        QCOMPARE(late.size(), 4);
        // One call filled the cache and one refreshed it. The count is taken after the delivery,
        // when the refresh has certainly been sent.
        QCOMPARE(calls("getOpenedDialogsByManager"), 2);
    }

    // The cache takes an offered list only when it is empty or expired.
    void offeredList()
    {
        // The test clock stands still here, so the offered entry cannot expire between the steps,
        // however slow the run is.
        auto own = repositoryOnTestClock();
        MessengerDialog::Fields fields;
        fields.id = QStringLiteral("d-1");
        const MessengerDialog one(fields);
        // The cache is still empty, so it takes the list. The service would have answered with
        // four dialogues, so a size of 1 shows where the next read got its data.
        runTask(own->updateCachedOpenedDialogs({ one }));
        QCOMPARE(runTask(own->getCachedOpenedDialogsByManager()).size(), 1);
        // The entry is still valid, so this empty list is turned down. Had it been taken, the next
        // read would give 0 dialogues or fetch 4, not 1.
        runTask(own->updateCachedOpenedDialogs({}));
        QCOMPARE(runTask(own->getCachedOpenedDialogsByManager()).size(), 1);
        QCOMPARE(calls("getOpenedDialogsByManager"), 0);
    }

    // The list is read from the answer's text off the user-interface thread; every other
    // form of answer still ends as it did: an error answer as the service's error, bad text
    // as a clear failure, a dialogue that cannot be read skipped.
    void openDialoguesAnswerForms_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count"); // -1: the call fails
        QTest::addColumn<QString>("error"); // part of the failure's text
        // One complete dialogue object. Each row adds its own ending, which decides whether the
        // answer around it is valid JSON.
        const QByteArray good
            = R"({"id":"d-1","external_chat_id":"e","userName":"u","integrationName":"viber",)"
              R"("googleClientId":"g","fio":"Marta","phone":"+380441230007"})";
        QTest::newRow("plain") << QByteArray(R"({"id":"1","result":[)" + good + "]}") << 1 << QString();
        // The second entry has a number as its id and no other fields. The list holds two entries
        // and the call must return one, without failing as a whole.
        QTest::newRow("one dialogue unreadable")
            << QByteArray(R"({"id":"1","result":[)" + good + R"(,{"id":5}]})") << 1 << QString();
        QTest::newRow("service error")
            << QByteArray(R"({"id":"1","error":{"code":-32001,"message":"No manager"}})") << -1
            << QStringLiteral("No manager");
        QTest::newRow("result not a list") << QByteArray(R"({"id":"1","result":{}})") << -1 << QString();
        // The closing bracket and brace are left off, so the text breaks off after a complete
        // dialogue. That dialogue must not be returned as a partial result.
        QTest::newRow("malformed") << QByteArray(R"({"id":"1","result":[)" + good) << -1 << QString();
        QTest::newRow("not JSON at all") << QByteArray("<html>502</html>") << -1 << QString();
    }

    void openDialoguesAnswerForms()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        QFETCH(QString, error);
        // The raw body is sent as it stands, which lets a row answer with text that is not JSON at
        // all.
        QVERIFY(m_service.setFault(
            QStringLiteral("getOpenedDialogsByManager"), Json { { "rawBody", body.toStdString() } }));
        if (count >= 0) {
            const QList<MessengerDialog> dialogs = runTask(repository()->getOpenedDialogsByManager());
            QCOMPARE(dialogs.size(), count);
            QCOMPARE(dialogs.first().fio(), QStringLiteral("Marta"));
            return;
        }
        // QFAIL returns from the function, so the catch below does not see it. Another exception
        // type than ApiException would leave the test uncaught and fail it. Rows without an error
        // text check just the type, since contains() is true for a null string.
        try {
            runTask(repository()->getOpenedDialogsByManager());
            QFAIL("the call did not fail");
        } catch (const ApiException &failure) {
            QVERIFY2(failure.message().contains(error), qPrintable(failure.message()));
        }
    }

    // The same for a dialogue's history, also read off the user-interface thread.
    void historyAnswerForms_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count"); // -1: the call fails
        QTest::addColumn<QString>("error");
        // The timestamp is an object with its own date, zone type and zone, so the one readable
        // row also covers the nested form.
        const QByteArray message
            = R"({"message_id":"m-1","system":false,"text":"Hello","timestamp":{"date":"2026-07-01 09:30:00.000000",)"
              R"("timezone_type":3,"timezone":"UTC"},"direction":"1"})";
        // The ending closes three levels: the message list, the result and the answer.
        QTest::newRow("plain") << QByteArray(
            R"({"id":"1","result":{"client":"c","fio":"Marta","phone":"1","needIntroduce":false,)"
            R"("isLastMessages":true,"messages":[)"
            + message + "]}}") << 1
                               << QString();
        QTest::newRow("service error")
            << QByteArray(R"({"id":"1","error":{"code":-32002,"message":"No dialog"}})") << -1
            << QStringLiteral("No dialog");
        // The reverse of the dialogue list: a history must be an object, so an empty list is a
        // failure here, not a chat without messages.
        QTest::newRow("result a list") << QByteArray(R"({"id":"1","result":[]})") << -1 << QString();
        QTest::newRow("malformed") << QByteArray(R"({"id":"1","result":{"messages":[)" + message) << -1
                                   << QString();
        QTest::newRow("not JSON at all") << QByteArray("<html>502</html>") << -1 << QString();
    }

    void historyAnswerForms()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        QFETCH(QString, error);
        QVERIFY(m_service.setFault(
            QStringLiteral("getClientHistoryMessages"), Json { { "rawBody", body.toStdString() } }));
        if (count >= 0) {
            const MessengerDialogChat chat = runTask(repository()->getMessages(QStringLiteral("d-1001")));
            QCOMPARE(chat.messages().size(), count);
            QCOMPARE(chat.messages().first().text(), QStringLiteral("Hello"));
            return;
        }
        try {
            runTask(repository()->getMessages(QStringLiteral("d-1001")));
            QFAIL("the call did not fail");
        } catch (const ApiException &failure) {
            QVERIFY2(failure.message().contains(error), qPrintable(failure.message()));
        }
    }

    void messagesAlwaysRefresh()
    {
        const MessengerDialogChat first = runTask(repository()->getCachedMessages(QStringLiteral("d-1001")));
        QVERIFY(!first.messages().isEmpty());
        bool delivered = false;
        // The second read returns the chat kept by the first and still asks the service again,
        // although hardly any time has passed.
        const MessengerDialogChat second = runTask(repository()->getCachedMessages(
            QStringLiteral("d-1001"), [&](const MessengerDialogChat &) { delivered = true; }));
        QCOMPARE(second, first);
        QVERIFY(CoreHarness::settleUntil([&] { return delivered; }));
        QCOMPARE(calls("getClientHistoryMessages"), 2);
        runTask(repository()->dispose());
        // The call is counted at once, with no settling. That holds when dispose() has dropped the
        // kept chat, so the read has to wait for the service.
        runTask(repository()->getCachedMessages(QStringLiteral("d-1001")));
        QCOMPARE(calls("getClientHistoryMessages"), 3);
    }

    void pagesBack()
    {
        const MessengerDialogChat newest = runTask(repository()->getMessages(QStringLiteral("d-1001")));
        QVERIFY(!newest.isLastMessages());
        // Messages come newest first, so the last one is the oldest of the page. Its id tells the
        // next call where to go on.
        const QString oldest = newest.messages().last().id();
        const MessengerDialogChat older
            = runTask(repository()->getMessages(QStringLiteral("d-1001"), oldest));
        QVERIFY(!older.messages().isEmpty());
        // This compares text, not numbers, so it needs demo ids that sort by age as strings. With
        // ids such as m-9 and m-10 it would break, as m-10 sorts first.
        QVERIFY(older.messages().first().id() < oldest);
    }

    void initiate()
    {
        // The plain start passes by not throwing. The two faults below then cover a refusal, which
        // arrives as a successful answer with the result false, and a real error answer.
        runTask(repository()->initiateNewDialogByManager(QStringLiteral("ext-d-1002"), QStringLiteral("Hi")));
        QVERIFY(
            m_service.setFault(QStringLiteral("initiateNewDialogByManager"), Json { { "result", false } }));
        try {
            runTask(
                repository()->initiateNewDialogByManager(QStringLiteral("ext-d-1002"), QStringLiteral("Hi")));
            QFAIL("a refused start must fail");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Failed to initiate dialog"));
        }
        QVERIFY(m_service.setFault(QStringLiteral("initiateNewDialogByManager"),
            Json { { "rpcError", { { "code", -1013 }, { "message", "exists" } } } }));
        try {
            runTask(
                repository()->initiateNewDialogByManager(QStringLiteral("ext-d-1002"), QStringLiteral("Hi")));
            QFAIL("an error answer must fail");
        } catch (const ErrorResponse &error) {
            // The service's code must survive in the exception. Comparing optionals makes an
            // exception without a code fail here.
            QCOMPARE(error.code(), std::optional<qint64>(-1013));
        }
    }

    void externalClientId_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("expected");
        QTest::newRow("map") << QByteArray(R"({"externalClientId":"ext-7"})") << "ext-7";
        QTest::newRow("plain value") << QByteArray("12345") << "12345";
        QTest::newRow("empty") << QByteArray("null") << "";
    }

    void externalClientId()
    {
        QFETCH(QByteArray, result);
        QFETCH(QString, expected);
        // The bytes are parsed first, so the service sends a real JSON object, number or null. The
        // number 12345 must come back as the text 12345.
        QVERIFY(m_service.setFault(
            QStringLiteral("getExternalClientIdByDialogId"), Json { { "result", parseJson(result) } }));
        try {
            const QString id = runTask(repository()->getExternalClientIdByDialogId(QStringLiteral("d-1001")));
            QCOMPARE(id, expected);
        } catch (const std::exception &) {
            // An exception passes only for a row whose expected text is empty. A row that expects
            // ext-7 fails here if the call throws.
            QVERIFY(expected.isEmpty());
        }
    }

    void operations()
    {
        QVERIFY(runTask(repository()->sendMessage(
            QStringLiteral("d-1001"), QStringLiteral("Hi"), QStringLiteral("s-1"))));
        QVERIFY(runTask(repository()->closeDialog(QStringLiteral("d-1002"))));
        QVERIFY(runTask(repository()->requestContactDetails(QStringLiteral("d-1002"))));
        QVERIFY(runTask(
            repository()->requestPhoneNumber(QStringLiteral("d-1002"), QStringLiteral("Your phone?"))));
        QVERIFY(runTask(repository()->getMediaUploadUrl(QStringLiteral("d-1002")))
                    .contains(u"/storage/upload/d-1002/"));
        QCOMPARE(runTask(repository()->assignFreeDialogToManager()), QStringLiteral("d-1005"));
        const Json sent = m_service.rpcCalls(QStringLiteral("sendMessage"));
        // The third argument of sendMessage() must travel under this name.
        QCOMPARE(sent[0]["body"]["params"]["dialogSessionId"].get<std::string>(), std::string("s-1"));
    }

    void sms()
    {
        const qint64 project = m_env.users->getUser()->id();
        QCOMPARE(runTask(repository()->getNumbersForSms(project)).size(), 2);
        const QList<SMSMessengerIntegration> active
            = runTask(repository()->getActiveSMSIntegrations(project));
        QStringList names;
        for (const auto &integration : active)
            names << integration.integrationName();
        // The order of the names counts too. The inner parentheses keep the comma between the
        // braces from splitting the macro's arguments.
        QCOMPARE(names, (QStringList { "telnyx", "turbosms" }));
        // The new dialogue's id is built on the client's number, the third argument, and not on
        // the sending number before it.
        QCOMPARE(runTask(repository()->initiateSmsDialog(project, QStringLiteral("+380441110000"),
                     QStringLiteral("380501234567"), QStringLiteral("Hello"), QStringLiteral("telnyx"))),
            QStringLiteral("sms-380501234567"));
    }

    void templatesSendTheUser()
    {
        const qint64 project = m_env.users->getUser()->id();
        runTask(repository()->getTemplates(project));
        const Json sent = m_service.rpcCalls(QStringLiteral("getProjectTemplates"));
        QCOMPARE(int(sent.size()), 1);
        // The caller gave only the project, so the departments were added on the way. The array
        // check is needed beside the emptiness check, because a plain number or string does not
        // count as empty either.
        QVERIFY(sent[0]["body"]["params"]["departmentId"].is_array());
        QVERIFY(!sent[0]["body"]["params"]["departmentId"].empty());
    }
};

// Supplies main() with an application object for the event loop. The moc include below is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstMessengerApiRepository)
#include "tst_messenger_api_repository.moc"
