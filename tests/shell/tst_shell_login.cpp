// The sign-in controller against the local service: validation, credentials, the choice of
// a SIP login, failures, and the Google sign-in answer bound to a pending request.

#include "app/app_config.h"
#include "app/app_deep_linking.h"
#include "bloc/login/login_bloc.h"
#include "data_providers/api_data_providers/app_backend_data_providers.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/authentication_repository.h"
#include "support/local_service_fixture.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace qv;

namespace {

// Lets a plain test function wait for a coroutine and take its result. The task is moved on
// because a QCoro task cannot be copied.
template<class T> T run(QCoro::Task<T> task)
{
    return test::runTask(std::move(task));
}

} // namespace

// One local service runs for the whole class, while storage, providers and repository are rebuilt
// for each test. A test creates its LoginBloc on the raw repository pointer, drives it, waits for
// the state with QTRY macros and closes it before returning, because cleanup() then destroys that
// repository.
class TstShellLogin : public QObject
{
    Q_OBJECT

private:
    test::LocalServiceFixture m_service;
    QTemporaryDir m_home;
    // Replaced in init(), so a user or setting saved by one test is not found by the next. m_home,
    // in contrast, stays for the whole run.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<PreferencesLocalStorage> m_storage;
    std::shared_ptr<UserDataProvider> m_users;
    std::shared_ptr<SettingsDataProvider> m_settings;
    std::unique_ptr<AuthenticationRepository> m_repository;
    // The result of the browser callback. The callback reads it when it is called, so a test can
    // still change it after init().
    bool m_browserOpens = true;
    QList<QUrl> m_opened;
    QList<AuthenticationStatus> m_statuses;

    // Counts the requests the service has recorded for a method. init() resets the service before
    // each test, so the tests can compare with absolute numbers.
    size_t calls(const char *method) { return m_service.rpcCalls(QString::fromLatin1(method)).size(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The environment is redirected before the service and appConfig start, so a path they
        // derive from these variables ends up in the temporary directory and not in the
        // developer's own profile.
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/.config")).toUtf8());
        // A failure in initTestCase() makes Qt Test skip the test functions, so none of them runs
        // against a service that did not start.
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        appConfig.ensureInitialized(std::make_shared<ProdStage>());
    }
    void cleanupTestCase() { m_service.stop(); }

    void init()
    {
        QVERIFY(m_service.reset());
        m_dir = std::make_unique<QTemporaryDir>();
        m_storage = std::make_shared<PreferencesLocalStorage>(m_dir->path());
        // The storage is initialised before the two providers are built over it, and both share
        // this one instance.
        run(m_storage->init());
        m_users = std::make_shared<UserDataProvider>(m_storage);
        m_settings = std::make_shared<SettingsDataProvider>(m_storage);
        m_browserOpens = true;
        m_opened.clear();
        m_statuses.clear();
        // The API provider is the real one and talks to the local service. Only the browser is
        // replaced: the callback records the URL and reports whether opening worked.
        m_repository = std::make_unique<AuthenticationRepository>(
            std::make_unique<AuthenticationAPIDataProvider>(std::make_unique<ApiClient>()), m_settings,
            m_users, std::make_unique<GoogleSignInDataProvider>([this](const QUrl &url) {
                m_opened << url;
                return m_browserOpens;
            }));
        // Statuses are collected from here on, after the list was emptied, so nothing of an
        // earlier test is in it.
        m_repository->checkUser([this](AuthenticationStatus s) { m_statuses << s; });
    }

    void cleanup()
    {
        m_repository.reset();
        m_storage.reset();
    }

    void validation_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("valid");
        QTest::newRow("both valid") << "agent1"
                                    << "telvano-demo" << true;
        QTest::newRow("short login") << "ag"
                                     << "telvano-demo" << false;
        QTest::newRow("short password") << "agent1"
                                        << "short" << false;
        QTest::newRow("empty login") << ""
                                     << "telvano-demo" << false;
    }

    // Checks the form's overall validity against the row, and each field's message against that
    // field's own validator. For "agent1" with "short", just the password message may appear.
    void validation()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, valid);
        LoginBloc bloc(m_repository.get());
        QVERIFY(bloc.state().usernameError().isEmpty()); // untouched: no message yet
        bloc.usernameChanged(username);
        bloc.passwordChanged(password);
        QCOMPARE(bloc.state().isValid(), valid);
        QCOMPARE(bloc.state().usernameError().isEmpty(), Username::dirty(username).isValid());
        QCOMPARE(bloc.state().passwordError().isEmpty(), Password::dirty(password).isValid());
        if (!valid) {
            // An invalid form must not start a request. The 50 ms of event loop would let one go
            // out, and the form status must still be initial afterwards.
            bloc.submit(); // nothing is sent
            QTest::qWait(50);
            QCOMPARE(calls("qevApplicationGetSips"), 0u);
            QCOMPARE(bloc.state().formStatus, FormStatus::initial);
        }
        run(bloc.close());
    }

    // Follows the two steps of a sign-in: the credentials bring a list of accounts, then one SIP
    // login of an account is chosen and submitted, which stores the user and reports
    // authenticated.
    void credentialsThenSipLogin()
    {
        LoginBloc bloc(m_repository.get());
        // The blanks around the login are deliberate: the stored user name is compared with them
        // at the end.
        bloc.usernameChanged(QStringLiteral(" agent "));
        bloc.passwordChanged(QStringLiteral("telvano-demo"));
        bloc.submit();
        // Compared without waiting, so submit() has to set inProgress before it returns.
        QCOMPARE(bloc.state().formStatus, FormStatus::inProgress);
        QTRY_COMPARE(bloc.state().status, LoginStatus::accounts);
        QCOMPARE(bloc.state().formStatus, FormStatus::success);
        QCOMPARE(bloc.state().accounts->size(), 2);
        QVERIFY(!bloc.state().accountRows().isEmpty());
        const Account account = bloc.state().accounts->first();
        bloc.selectAccount(account.id(), account.sipForQev().first());
        QVERIFY(bloc.state().optionChosen());
        // Emptied so that the next comparison sees only what submitAccount() brings, namely
        // exactly one status.
        m_statuses.clear();
        bloc.submitAccount();
        QTRY_COMPARE(m_statuses, QList<AuthenticationStatus> { AuthenticationStatus::authenticated });
        QCOMPARE(m_users->getUser()->qevSip(), account.sipForQev().first());
        QCOMPARE(m_users->getUser()->username(), QStringLiteral(" agent ")); // as typed
        run(bloc.close());
    }

    // An empty fault leaves the service working normally. An empty error means that some message
    // is expected but its wording is not checked.
    void failures_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("wrong password") << "wrong-password"
                                        << ""
                                        << "Invalid login or password";
        QTest::newRow("service unavailable") << "telvano-demo"
                                             << R"({"httpStatus":503})"
                                             << "";
    }

    void failures()
    {
        QFETCH(QString, password);
        QFETCH(QString, fault);
        QFETCH(QString, error);
        if (!fault.isEmpty())
            m_service.setFault(QStringLiteral("qevApplicationGetSips"), Json::parse(fault.toStdString()));
        LoginBloc bloc(m_repository.get());
        bloc.usernameChanged(QStringLiteral(" agent "));
        bloc.passwordChanged(password);
        bloc.submit();
        // Waits up to 20 seconds, where QTRY_COMPARE would give up after its default of 5.
        QTRY_COMPARE_WITH_TIMEOUT(bloc.state().formStatus, FormStatus::failure, 20000);
        // A failed first step leaves the user on the credentials form, not on the account list.
        QCOMPARE(bloc.state().status, LoginStatus::form);
        QVERIFY(!bloc.state().errorText().isEmpty());
        if (!error.isEmpty())
            QVERIFY2(bloc.state().errorText().contains(error), qPrintable(bloc.state().errorText()));
        run(bloc.close());
    }

    void refusedSipLoginCanBeChosenAgain()
    {
        LoginBloc bloc(m_repository.get());
        bloc.usernameChanged(QStringLiteral(" agent "));
        bloc.passwordChanged(QStringLiteral("telvano-demo"));
        bloc.submit();
        QTRY_COMPARE(bloc.state().status, LoginStatus::accounts);
        // "9999" is sent with a real account id, and the service refuses the pair. The choice is
        // then cleared and no user is stored, so another login can be picked.
        bloc.selectAccount(bloc.state().accounts->first().id(), QStringLiteral("9999"));
        bloc.submitAccount();
        QTRY_COMPARE(bloc.state().formStatus, FormStatus::failure);
        QCOMPARE(bloc.state().errorText(), QStringLiteral("Please provide correct account"));
        QVERIFY(!bloc.state().optionChosen());
        QVERIFY(!m_users->getUser());
        bloc.reset();
        QVERIFY(bloc.state() == LoginState {});
        run(bloc.close());
    }

    // A sign-in link counts only between requestGoogleSignIn() and the first answer. The test
    // sends a link before, during and after that span and counts the requests that reach the
    // service.
    void googleAnswerNeedsAPendingRequest()
    {
        LoginBloc bloc(m_repository.get());
        appDeepLinking.dispatch(QUrl(QStringLiteral("quorvanta-oauth://auth?code=stray")));
        QTest::qWait(50);
        QCOMPARE(calls("qevApplicationGetSips"), 0u); // no request of this controller pending

        bloc.requestGoogleSignIn();
        QTRY_COMPARE(m_opened.size(), 1);
        QVERIFY(bloc.hasRedirectHandler());
        const QUrlQuery query(m_opened.first());
        // The nonce is read from the URL handed to the browser callback, which is how the test
        // sees what the controller generated.
        const QString nonce = query.queryItemValue(QStringLiteral("nonce"));
        QCOMPARE(nonce.size(), 32);
        QVERIFY(query.hasQueryItem(QStringLiteral("state")));
        appDeepLinking.dispatch(QUrl(QStringLiteral("quorvanta-oauth://auth?code=code-1")));
        QTRY_COMPARE(calls("qevApplicationGetSips"), 1u);
        const Json params
            = m_service.rpcCalls(QStringLiteral("qevApplicationGetSips")).back()["body"]["params"];
        // The code from the link travels in the login field, and loginType tells the service to
        // treat it as a Google code.
        QCOMPARE(params["loginType"].get<std::string>(), "googleOauth");
        QCOMPARE(params["data"]["login"].get<std::string>(), "code-1");
        QVERIFY(!bloc.hasRedirectHandler());
        // The first sign-in must be over before the second link is sent; otherwise a form that is
        // still busy could be the reason why code-2 has no effect.
        QTRY_VERIFY(bloc.state().formStatus != FormStatus::inProgress);
        // The answer was used: a second link is ignored.
        appDeepLinking.dispatch(QUrl(QStringLiteral("quorvanta-oauth://auth?code=code-2")));
        QTest::qWait(50);
        QCOMPARE(calls("qevApplicationGetSips"), 1u);
        run(bloc.close());
    }

    void browserThatDoesNotOpenIsAnError()
    {
        // Set after init() has built the repository, which works because the callback reads the
        // member at each call.
        m_browserOpens = false;
        LoginBloc bloc(m_repository.get());
        bloc.requestGoogleSignIn();
        QTRY_COMPARE(bloc.state().formStatus, FormStatus::failure);
        QCOMPARE(bloc.state().errorText(), QStringLiteral("Not found request error occurred"));
        run(bloc.close());
        // The failed attempt must leave no redirect handler behind once the controller is closed.
        QVERIFY(!bloc.hasRedirectHandler());
    }
};

// The guiless main creates a QCoreApplication, so the event loop behind the waits runs without a
// display.
QTEST_GUILESS_MAIN(TstShellLogin)
#include "tst_shell_login.moc"
