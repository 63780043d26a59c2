// The application's repository assembly let go while its work is on its way, as a sign-in
// environment is rebuilt between tests (and as the program ends): a contact-book load, a
// chat load and a status report wait for the local service, the assembly goes, and the event
// loop runs on while the service's late answers and the aborted calls come back. The contact
// book waits on the mini-CRM token's renewal, which every repository of the account shares:
// here a client form's repository, outside the assembly, started it, so it goes on and ends
// with a token after the assembly has gone. Nothing of that work may resume in a repository,
// a data provider or a cache that is gone: each caller learns at once that its work was
// cancelled, and the sanitizer run of this program reports nothing.
#include "bloc/provider/app_context.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "repositories/contact_book_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/mini_crm_repository.h"
#include "repositories/repository_assembly.h"
#include "repositories/user_repository.h"
#include "services/cache/cancelable_operation.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QTest>

#include <memory>
#include <optional>

using namespace qv;
using namespace qv::test;

namespace {

/// How a task that was left running ended.
struct Outcome
{
    bool done = false;
    bool cancelled = false;
    QString other;
};

/// Follows `task` without waiting for it.
template<class T> std::shared_ptr<Outcome> follow(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome>();
    [](QCoro::Task<T> running, std::shared_ptr<Outcome> out) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (const OperationCanceled &) {
            out->cancelled = true;
        } catch (const std::exception &error) {
            out->other = QString::fromUtf8(error.what());
        } catch (...) {
            out->other = QStringLiteral("something else");
        }
        out->done = true;
    }(std::move(task), outcome);
    return outcome;
}

/// The service's requests that name `what` (a JSON-RPC method or a path).
int requestsFor(LocalServiceFixture &service, const std::string &what)
{
    int count = 0;
    for (const Json &request : service.requests()) {
        if (request.value("path", std::string()).find(what) != std::string::npos
            || request.value("body", std::string()).find(what) != std::string::npos)
            ++count;
    }
    return count;
}

} // namespace

class TstRepositoryAssemblyTeardown : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }

    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
    }

    void cleanup() { m_env.clear(); }

    void workInFlightEndsWithTheAssembly_data()
    {
        QTest::addColumn<int>("answerAfterMs");
        // The answers come while the loop runs after the assembly went, or never in the test.
        QTest::newRow("answers soon after the assembly went") << 1500;
        QTest::newRow("answers a while after") << 6000;
    }

    void workInFlightEndsWithTheAssembly()
    {
        QFETCH(int, answerAfterMs);
        const Json late { { "delayMs", answerAfterMs } };
        // The mini-CRM token is renewed before the clients are read: that renewal, shared by
        // every repository of the account, is what the contact book waits on first.
        QVERIFY(m_service.setFault(QStringLiteral("POST /minicrm/login"), late));
        QVERIFY(m_service.setFault(QStringLiteral("getProjectStaffList"), late));
        QVERIFY(m_service.setFault(QStringLiteral("getClientHistoryMessages"), late));
        QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), late));

        // A client form's repository renews the token first; the contact book joins it.
        MiniCrmRepository clientForm(m_env.users, std::make_unique<MiniCrmAPIDataProvider>(newApiClient()));
        auto renewal = follow(clientForm.getAccess());
        QVERIFY(QTest::qWaitFor([this] { return requestsFor(m_service, "/minicrm/login") == 1; }, 15000));

        AppContext &context = *m_env.context;
        auto contactBook = follow(context.repository<ContactBookRepository>()->getCachedContactBookData());
        auto chat = follow(
            context.repository<MessengerAPIRepository>()->getCachedMessages(QStringLiteral("d-1001")));
        auto status = follow(context.repository<UserRepository>()->sendVytSipStatus(std::nullopt));
        // On their way: the service has the requests and has not answered them.
        QVERIFY(QTest::qWaitFor(
            [this] {
                return requestsFor(m_service, "/minicrm/login") == 1
                    && requestsFor(m_service, "getProjectStaffList") == 1
                    && requestsFor(m_service, "getClientHistoryMessages") == 1
                    && requestsFor(m_service, "catchVytSipStatus") == 1;
            },
            15000));
        QVERIFY(!contactBook->done && !chat->done && !status->done);

        m_env.context.reset();
        // What each caller knew as the assembly went, before the loop ran again.
        const bool contactBookTold = contactBook->done;
        const bool chatTold = chat->done;
        const bool statusTold = status->done;

        // The late answers and the aborted calls come back while the loop runs: nothing of the
        // work may resume in what is gone (a sanitizer run reports it, a plain one may crash).
        // The shared renewal ends with its token, for the client form, which is still there.
        QTRY_VERIFY_WITH_TIMEOUT(renewal->done, answerAfterMs + 30000);
        QTest::qWait(500);
        QVERIFY2(!renewal->cancelled && renewal->other.isEmpty(), qPrintable(renewal->other));

        QVERIFY(contactBookTold);
        QVERIFY(chatTold);
        QVERIFY(statusTold);
        QVERIFY2(contactBook->cancelled, qPrintable(contactBook->other));
        QVERIFY2(chat->cancelled, qPrintable(chat->other));
        QVERIFY2(status->cancelled, qPrintable(status->other));
        QVERIFY(m_service.reset());
    }
};

QTEST_GUILESS_MAIN(TstRepositoryAssemblyTeardown)
#include "tst_repository_assembly_teardown.moc"
