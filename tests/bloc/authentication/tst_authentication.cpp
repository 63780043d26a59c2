// The authentication controller against the local service: start with and without a stored
// user, refresh failures, sign-out with the service reachable and not, the SIP conflict.

#include "bloc/authentication/authentication_bloc.h"
#include "data_providers/api_data_providers/app_backend_data_providers.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/authentication_repository.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qv;

namespace {

// Lets a plain test slot call a coroutine: the result is there when this returns. The task is
// moved because a QCoro task cannot be copied.
template<class T> T run(QCoro::Task<T> task)
{
    return test::runTask(std::move(task));
}

} // namespace

// One service serves the whole run, while the stores and the repository are rebuilt for each test
// and each data row. A test signs in if it needs a user, builds a controller on the repository,
// and reads the outcome from the controller's status, the stores and the requests the service
// recorded.
class TstShellAuthentication : public QObject
{
    Q_OBJECT

private:
    test::LocalServiceFixture m_service;
    test::SignInEnvironment m_env;

    void signIn() { test::signInDemoAgent(*m_env.repository); }

    // Counts from the last m_service.reset(), which empties the request log; tests reset after
    // signing in so that those requests are not counted.
    size_t calls(const char *method) { return m_service.rpcCalls(QString::fromLatin1(method)).size(); }

    QString lastLogoutInitiator()
    {
        // An empty result means that no sign-out reached the service, which
        // userVanishingDuringRefreshIsReported() relies on.
        const Json calls = m_service.rpcCalls(QStringLiteral("qevApplicationLogout"));
        if (calls.empty())
            return {};
        return toQString(calls.back()["body"]["params"]["logoutInitiator"].get<std::string>());
    }

    /// Follows the states the controller publishes.
    struct Recorder
    {
        QList<AuthenticationStatus> seen;
        // Only changes after this call are recorded, not the state the controller already has. The
        // lambda writes into this Recorder, so the controller must publish nothing more once the
        // Recorder is gone; the tests close the controller while both are still alive.
        void attach(AuthenticationBloc &bloc)
        {
            QObject::connect(
                &bloc, &BlocBase::stateChanged, &bloc, [this, b = &bloc] { seen << b->state().status; });
        }
    };

    // The controller holds a bare pointer to the repository, so it has to be closed and destroyed
    // before cleanup() clears m_env. The caller's pointer is null afterwards.
    void closeBloc(std::unique_ptr<AuthenticationBloc> &bloc)
    {
        run(bloc->close());
        bloc.reset();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The temporary home comes first, so that the stores never open the real user's files. If
        // either check fails, QTest runs none of the tests.
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }
    void cleanupTestCase() { m_service.stop(); }

    void init()
    {
        // Drops the requests and faults left by the previous test before new stores are built. No
        // user is signed in at this point.
        QVERIFY(m_service.reset());
        m_env.rebuild();
    }

    // QTest calls this after a failed check too. The test's local controller is already destroyed
    // by then.
    void cleanup() { m_env.clear(); }

    void startWithoutUserShowsSignInOnce()
    {
        auto bloc = std::make_unique<AuthenticationBloc>(m_env.repository.get());
        Recorder states;
        states.attach(*bloc);
        QTRY_COMPARE(bloc->status(), AuthenticationStatus::unauthenticated);
        // An empty list of states proves something only once the start handlers have finished, so
        // this wait comes before the check.
        QTRY_COMPARE(bloc->runningHandlers(), 0);
        // The refresh at start found no user and signed out again: the repeat changes nothing.
        QVERIFY(states.seen.isEmpty());
        QCOMPARE(calls("qevApplicationGetSips"), 0u);
        // Internet back while the sign-in page is shown: still no flicker.
        bloc->onInternetOnline();
        QTRY_COMPARE(bloc->runningHandlers(), 0);
        QVERIFY(states.seen.isEmpty());
        closeBloc(bloc);
    }

    void startWithUserRefreshesIt()
    {
        signIn();
        m_service.reset();
        auto bloc = std::make_unique<AuthenticationBloc>(m_env.repository.get());
        // No event loop has run since the constructor, so no reply from the service can have
        // produced this status.
        QCOMPARE(bloc->status(), AuthenticationStatus::authenticated); // at once, from the store
        QTRY_COMPARE(calls("qevApplicationGetSips"), 1u);
        QTRY_COMPARE(bloc->runningHandlers(), 0);
        QCOMPARE(bloc->status(), AuthenticationStatus::authenticated);
        QVERIFY(m_env.users->getUser().has_value());
        QCOMPARE(calls("qevApplicationLogout"), 0u);
        bloc->onInternetOnline();
        // The count is not reset in between: 1 from the start plus 1 from the reconnect.
        QTRY_COMPARE(calls("qevApplicationGetSips"), 2u);
        QTRY_COMPARE(bloc->runningHandlers(), 0);
        closeBloc(bloc);
    }

    void refreshFailures_data()
    {
        // The fault is JSON for the service, the initiator is the logoutInitiator expected in the
        // sign-out request. The four 4xx answers and the RPC error end the session, each with its
        // own reason; a dropped connection and a 500 say nothing about the user, so the session
        // stays.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("initiator"); // empty: stays signed in
        QTest::newRow("429") << R"({"httpStatus":429})"
                             << "tooManyRequests";
        QTest::newRow("409") << R"({"httpStatus":409})"
                             << "httpConflict";
        QTest::newRow("404") << R"({"httpStatus":404})"
                             << "notFound";
        QTest::newRow("401") << R"({"httpStatus":401})"
                             << "unauthorized";
        QTest::newRow("rpc error") << R"({"rpcError":{"code":-32000,"message":"Invalid login or password"}})"
                                   << "authError";
        QTest::newRow("no connection") << R"({"drop":true})"
                                       << "";
        QTest::newRow("server error") << R"({"httpStatus":500})"
                                      << "";
    }

    void refreshFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, initiator);
        signIn();
        m_service.reset();
        // Placed after reset(), which would remove the fault, and before the controller is built,
        // since building it starts the refresh.
        m_service.setFault(QStringLiteral("qevApplicationGetSips"), Json::parse(fault.toStdString()));
        auto bloc = std::make_unique<AuthenticationBloc>(m_env.repository.get());
        QTRY_VERIFY(calls("qevApplicationGetSips") >= 1u); // a dropped connection is retried
        QTRY_COMPARE(bloc->runningHandlers(), 0);
        if (initiator.isEmpty()) {
            QCOMPARE(bloc->status(), AuthenticationStatus::authenticated);
            QVERIFY(m_env.users->getUser().has_value());
            QCOMPARE(calls("qevApplicationLogout"), 0u);
        } else {
            // The fault covers only the refresh call, so the sign-out request still gets through
            // and its initiator can be read.
            QTRY_COMPARE(bloc->status(), AuthenticationStatus::unauthenticated);
            QVERIFY(!m_env.users->getUser().has_value());
            QCOMPARE(lastLogoutInitiator(), initiator);
        }
        closeBloc(bloc);
    }

    void userVanishingDuringRefreshIsReported()
    {
        signIn();
        m_service.reset();
        // Holds back one reply for 400 ms, which leaves time to remove the user while the refresh
        // is under way.
        m_service.setFault(
            QStringLiteral("qevApplicationGetSips"), Json { { "delayMs", 400 }, { "times", 1 } });
        auto bloc = std::make_unique<AuthenticationBloc>(m_env.repository.get());
        QSignalSpy errors(bloc.get(), &AuthenticationBloc::presentationError);
        QSignalSpy presented(bloc.get(), &BlocBase::presentation);
        // The request has arrived but its reply is still held back, so clearing the store now hits
        // the middle of the refresh. Clearing earlier would test a start without a user instead.
        QTRY_COMPARE(m_service.requests().size(), 1u);
        m_env.users->clear();
        QVERIFY(errors.wait(5000));
        QCOMPARE(
            errors.first().first().toString(), QStringLiteral("User data not found. Please log in again."));
        // The same error also goes out once through the general presentation signal, wrapped in a
        // QVariant whose payload type is checked next.
        QCOMPARE(presented.size(), 1);
        QVERIFY(presented.first().first().value<QVariant>().canConvert<AuthenticationPresentationError>());
        QTRY_COMPARE(bloc->status(), AuthenticationStatus::unauthenticated);
        // No user is left to sign out at the service.
        QCOMPARE(lastLogoutInitiator(), QString());
        closeBloc(bloc);
    }

    void logoutTellsTheServiceFirst()
    {
        signIn();
        auto bloc = std::make_unique<AuthenticationBloc>(m_env.repository.get());
        QTRY_COMPARE(bloc->runningHandlers(), 0);
        // Done after the start refresh has settled, so the log holds only what logout() causes.
        m_service.reset();
        bloc->logout();
        QTRY_COMPARE(bloc->status(), AuthenticationStatus::unauthenticated);
        QCOMPARE(lastLogoutInitiator(), QStringLiteral("user"));
        QVERIFY(!m_env.users->getUser());
        QVERIFY(!m_env.settings->getSettings());
        closeBloc(bloc);
    }

    void logoutWithServiceUnreachableKeepsUser()
    {
        signIn();
        auto bloc = std::make_unique<AuthenticationBloc>(m_env.repository.get());
        QTRY_COMPARE(bloc->runningHandlers(), 0);
        m_service.reset();
        m_service.setFault(QStringLiteral("qevApplicationLogout"), Json { { "drop", true } });
        bloc->logout();
        QTRY_VERIFY(calls("qevApplicationLogout") >= 1u);
        // The client retries a dropped connection; wait until the attempts stop.
        size_t seen = 0;
        // Ends when two counts 1.5 s apart are equal. With counts 1, 2, 2 it waits twice and stops
        // at the third look; since seen starts at 0, it waits at least once. The limit is 30
        // rounds, about 45 s. The wait must stay longer than the client's pause between attempts,
        // or the loop ends too early.
        for (int round = 0; round < 30 && calls("qevApplicationLogout") != seen; ++round) {
            seen = calls("qevApplicationLogout");
            QTest::qWait(1500);
        }
        QCOMPARE(bloc->status(), AuthenticationStatus::authenticated);
        QVERIFY(m_env.users->getUser().has_value());
        // The controller goes on: the next request, with the service back, signs out.
        m_service.reset();
        bloc->logout();
        QTRY_COMPARE(bloc->status(), AuthenticationStatus::unauthenticated);
        closeBloc(bloc);
    }

    void sipConflictRoutesToConflictStatus()
    {
        signIn();
        auto bloc = std::make_unique<AuthenticationBloc>(m_env.repository.get());
        QTRY_COMPARE(bloc->runningHandlers(), 0);
        Recorder states;
        states.attach(*bloc);
        // Signs out through the repository, not the controller, which has to learn of it from
        // there and pick the status by the initiator.
        run(m_env.repository->logout(LogoutInitiator::sipConflict));
        QTRY_COMPARE(bloc->status(), AuthenticationStatus::conflictUnauthenticated);
        QCOMPARE(lastLogoutInitiator(), QStringLiteral("sipConflict"));
        // Exactly one change: passing through unauthenticated on the way would add a second entry.
        QCOMPARE(states.seen, QList<AuthenticationStatus> { AuthenticationStatus::conflictUnauthenticated });
        closeBloc(bloc);
    }

    void closedControllerHearsNothing()
    {
        auto bloc = std::make_unique<AuthenticationBloc>(m_env.repository.get());
        QTRY_COMPARE(bloc->status(), AuthenticationStatus::unauthenticated);
        QTRY_COMPARE(bloc->runningHandlers(), 0);
        // closeBloc() would also destroy the controller, which is still needed here to show how it
        // behaves once closed.
        run(bloc->close());
        QVERIFY(bloc->isClosed());
        bloc->onInternetOnline(); // ignored after close
        QCOMPARE(bloc->status(), AuthenticationStatus::unauthenticated);
        bloc.reset();
    }
};

// Runs without a GUI but still with an application object, whose event loop the QTRY checks and
// network replies need.
QTEST_GUILESS_MAIN(TstShellAuthentication)
#include "tst_authentication.moc"
