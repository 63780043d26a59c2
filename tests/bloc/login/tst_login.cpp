// The sign-in controller against the local service: validation, credentials, the choice of
// a SIP login, failures, and the Google sign-in answer bound to a pending request.

#include "app/app_config.h"
#include "app/app_deep_linking.h"
#include "app/desktop_sleep_helper.h"
#include "bloc/login/login_bloc.h"
#include "bloc/login/login_routes.h"
#include "bloc/provider/route_scope.h"
#include "data_providers/api_data_providers/app_backend_data_providers.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/authentication_repository.h"
#include "support/demo_sign_in.h"
#include "support/fake_desktop_opener.h"
#include "support/file_size_limit.h"
#include "support/local_service_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace qv;

namespace {

// Lets a plain test function wait for a coroutine's result. The task is moved on because a QCoro
// task has a single owner; an exception of the task comes out of this call, which
// googleCodeAnswersOneSignIn relies on.
template<class T> T run(QCoro::Task<T> task)
{
    return test::runTask(std::move(task));
}

// A status of 0 means that no HTTP answer came, so a timeout cannot be taken for a 200 or a 400.
struct Page
{
    int status = 0;
    QByteArray body;
};

// One GET over the loopback, bounded in time.
Page fetch(const QUrl &url)
{
    // Declared before the reply, so it is destroyed after it; the reply must not outlive the
    // manager that made it.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // The finished signal is sent once, so a reply that is already done must not be waited for.
    // After 10 seconds without an answer the caller gets an empty Page.
    if (!reply->isFinished() && !finished.wait(10000))
        return {};
    return { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll() };
}

// The address that a forwarding page sends the browser on to.
QUrl continueLink(const QByteArray &page)
{
    // Static, so the pattern is compiled once. The first capture is the href of the link with the
    // id "continue"; a page without such a link gives an empty QUrl.
    static const QRegularExpression link(QStringLiteral("<a id=\"continue\" href=\"([^\"]+)\">"));
    const auto match = link.match(QString::fromUtf8(page));
    if (!match.hasMatch())
        return {};
    QString href = match.captured(1);
    // Undoes the page's HTML escaping. The ampersand comes last on purpose: &amp;quot; has to end
    // as the text &quot; and would turn into a quotation mark if the order were reversed.
    href.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // In strict mode a malformed address gives an invalid QUrl instead of being quietly repaired,
    // so a badly written page shows up in the checks.
    return QUrl(href, QUrl::StrictMode);
}

} // namespace

// Here the controllers are mostly local objects made on the environment's repository, and a test
// ends by running close() on its controller before it goes out of scope. init() replaces the
// browser with a recorder, and sign-in links are handed to appDeepLinking as if the system had
// delivered them. routeClosesItsControllerWithThePage is the exception: it takes its controller
// from the route.
class TstShellLogin : public QObject
{
    Q_OBJECT

private:
    test::LocalServiceFixture m_service;
    test::SignInEnvironment m_env;
    bool m_browserOpens = true;
    // The addresses the controller wanted to open, in order. The Google tests take the nonce and
    // the whole query from here.
    QList<QUrl> m_opened;
    // Filled by the callback given to checkUser() in init(). Tests that compare the whole list
    // clear it just before the step they examine.
    QList<AuthenticationStatus> m_statuses;

    // Counts the calls received under this method name, which tells a request that was held back
    // from one that was sent and refused.
    size_t calls(const char *method) { return m_service.rpcCalls(QString::fromLatin1(method)).size(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        // Set up once for the whole run, before the first test makes a controller.
        appConfig.ensureInitialized(std::make_shared<ProdStage>());
    }
    void cleanupTestCase() { m_service.stop(); }

    // The recorders are emptied before rebuild() and checkUser(), so that whatever those two
    // report belongs to the new test.
    void init()
    {
        QVERIFY(m_service.reset());
        m_browserOpens = true;
        m_opened.clear();
        m_statuses.clear();
        // Notes the address and answers at once, so no real browser starts. The address is taken
        // by value, which gives the coroutine a copy of its own.
        m_env.rebuild([this](QUrl url) -> QCoro::Task<bool> {
            m_opened << url;
            co_return m_browserOpens;
        });
        m_env.repository->checkUser([this](AuthenticationStatus s) { m_statuses << s; });
    }

    // The controllers hold a plain pointer to the environment's repository, so they have to be
    // gone by now; as locals of the tests they are.
    void cleanup() { m_env.clear(); }

    // The first row is the valid pair, and the others spoil one field of it, so a refusal can be
    // traced to that field.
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

    // The form is valid when both fields are. For the login "ag" the user name has a message, the
    // password has none, and the form as a whole is refused.
    void validation()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, valid);
        LoginBloc bloc(m_env.repository.get());
        QVERIFY(bloc.state().usernameError().isEmpty()); // untouched: no message yet
        bloc.usernameChanged(username);
        bloc.passwordChanged(password);
        QCOMPARE(bloc.state().isValid(), valid);
        // The expected message follows from the field type's own verdict, so the table needs no
        // column for the single fields.
        QCOMPARE(bloc.state().usernameError().isEmpty(), Username::dirty(username).isValid());
        QCOMPARE(bloc.state().passwordError().isEmpty(), Password::dirty(password).isValid());
        // Submitting an invalid form leaves it in its initial status. The pause gives a request
        // sent by mistake time to reach the service before the calls are counted.
        if (!valid) {
            bloc.submit(); // nothing is sent
            QTest::qWait(50);
            QCOMPARE(calls("qevApplicationGetSips"), 0u);
            QCOMPARE(bloc.state().formStatus, FormStatus::initial);
        }
        run(bloc.close());
    }

    // Signing in takes two steps: submit() checks the credentials and brings the accounts, then
    // selectAccount() and submitAccount() pick a SIP login and authenticate. The blanks around the
    // login are deliberate: it is accepted with them and kept with them.
    void credentialsThenSipLogin()
    {
        LoginBloc bloc(m_env.repository.get());
        bloc.usernameChanged(QStringLiteral(" agent "));
        bloc.passwordChanged(QStringLiteral("telvano-demo"));
        bloc.submit();
        // Checked without a wait: submit() must set this status before it returns, while the
        // answer is still on its way.
        QCOMPARE(bloc.state().formStatus, FormStatus::inProgress);
        QTRY_COMPARE(bloc.state().status, LoginStatus::accounts);
        // Success here refers to the credentials step; nobody is signed in until an account has
        // been submitted.
        QCOMPARE(bloc.state().formStatus, FormStatus::success);
        QCOMPARE(bloc.state().accounts->size(), 2);
        // The picker's groups: one per account, in the list's order, with the departments
        // joined and the SIP logins in the account's order.
        const QList<LoginAccountGroup> groups = bloc.state().accountGroups();
        QCOMPARE(groups.size(), bloc.state().accounts->size());
        // Compares by position, so a group that is right but in the wrong place fails too.
        for (int i = 0; i < groups.size(); ++i) {
            const Account &expected = bloc.state().accounts->at(i);
            const LoginAccountGroup &group = groups[i];
            QCOMPARE(group.projectId, expected.id());
            QCOMPARE(group.host, expected.host());
            QCOMPARE(group.sips, expected.sipForQev());
            QStringList departments;
            for (const auto &department : expected.departments())
                departments << department.name();
            QCOMPARE(group.departments, departments.join(QStringLiteral(", ")));
        }
        const Account account = bloc.state().accounts->first();
        bloc.selectAccount(account.id(), account.sipForQev().first());
        QVERIFY(bloc.state().optionChosen());
        // Drops what was reported earlier, so the list must then hold exactly one status,
        // authenticated.
        m_statuses.clear();
        bloc.submitAccount();
        QTRY_COMPARE(m_statuses, QList<AuthenticationStatus> { AuthenticationStatus::authenticated });
        QCOMPARE(m_env.users->getUser()->qevSip(), account.sipForQev().first());
        QCOMPARE(m_env.users->getUser()->username(), QStringLiteral(" agent ")); // as typed
        run(bloc.close());
    }

    // An empty fault lets the service judge the password itself. An empty error means that the
    // wording is left open and the message must merely not be empty.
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
        // Set before the controller submits, so that its first call already meets the fault.
        if (!fault.isEmpty())
            m_service.setFault(QStringLiteral("qevApplicationGetSips"), Json::parse(fault.toStdString()));
        LoginBloc bloc(m_env.repository.get());
        bloc.usernameChanged(QStringLiteral(" agent "));
        bloc.passwordChanged(password);
        bloc.submit();
        // Waits up to 20 seconds instead of the shorter default of QTRY_COMPARE.
        QTRY_COMPARE_WITH_TIMEOUT(bloc.state().formStatus, FormStatus::failure, 20000);
        // A failure of the first step leaves the agent at the form, where the credentials can be
        // entered again.
        QCOMPARE(bloc.state().status, LoginStatus::form);
        QVERIFY(!bloc.state().errorText().isEmpty());
        if (!error.isEmpty())
            QVERIFY2(bloc.state().errorText().contains(error), qPrintable(bloc.state().errorText()));
        run(bloc.close());
    }

    // A refusal in the second step clears the chosen option and stores no user, so the agent has
    // to choose again before another attempt.
    void refusedSipLoginCanBeChosenAgain()
    {
        LoginBloc bloc(m_env.repository.get());
        bloc.usernameChanged(QStringLiteral(" agent "));
        bloc.passwordChanged(QStringLiteral("telvano-demo"));
        bloc.submit();
        QTRY_COMPARE(bloc.state().status, LoginStatus::accounts);
        // A real account with a SIP login that the service does not accept for it, so it is the
        // second step that fails and not the first.
        bloc.selectAccount(bloc.state().accounts->first().id(), QStringLiteral("9999"));
        bloc.submitAccount();
        QTRY_COMPARE(bloc.state().formStatus, FormStatus::failure);
        QCOMPARE(bloc.state().errorText(), QStringLiteral("Please provide correct account"));
        QVERIFY(!bloc.state().optionChosen());
        QVERIFY(!m_env.users->getUser());
        bloc.reset();
        // reset() must bring back every part of the state, so the whole state is compared with a
        // fresh one and not field by field.
        QVERIFY(bloc.state() == LoginState {});
        run(bloc.close());
    }

    // The credentials step runs first with room on the disk, so what fails is the saving of a
    // sign-in the service has been asked for with valid data.
    void signInThatCannotBeSavedFails()
    {
        LoginBloc bloc(m_env.repository.get());
        bloc.usernameChanged(QStringLiteral(" agent "));
        bloc.passwordChanged(QStringLiteral("telvano-demo"));
        bloc.submit();
        QTRY_COMPARE(bloc.state().status, LoginStatus::accounts);
        const Account account = bloc.state().accounts->first();
        bloc.selectAccount(account.id(), account.sipForQev().first());
        m_statuses.clear();
        // The disk is full: the preferences file cannot grow by a byte.
        const QFileInfo file(QDir(m_env.storageFolder()).filePath(QStringLiteral("shared_preferences.json")));
        // The file's present size becomes the limit, so the file has to exist before it is
        // measured.
        QVERIFY(file.exists());
        // The name keeps the object alive to the end of the test; a temporary would lift the limit
        // again before the account is submitted.
        test::FileSizeLimit full(rlim_t(file.size()));
        // Without this check a limit that did not take hold would look like a sign-in that wrongly
        // succeeded.
        QVERIFY(full.isActive());
        bloc.submitAccount();
        QTRY_COMPARE_WITH_TIMEOUT(bloc.state().formStatus, FormStatus::failure, 20000);
        QCOMPARE(bloc.state().errorText(),
            QStringLiteral("Your sign-in could not be saved. Check the free space on the disk."));
        // A sign-in that cannot be saved must not count as half done: there is no user, and the
        // program is not told that someone has signed in.
        QVERIFY(!m_env.users->getUser());
        QVERIFY(!m_statuses.contains(AuthenticationStatus::authenticated));
        run(bloc.close());
    }

    // Three links arrive in turn. The first comes before a request and is ignored, the second
    // answers the pending request and makes one call, and the third finds the request used up, so
    // the count stays at 1.
    void googleAnswerNeedsAPendingRequest()
    {
        LoginBloc bloc(m_env.repository.get());
        appDeepLinking.dispatch(QUrl(QStringLiteral("quorvanta-oauth://auth?code=stray")));
        QTest::qWait(50);
        QCOMPARE(calls("qevApplicationGetSips"), 0u); // no request of this controller pending

        bloc.requestGoogleSignIn();
        QTRY_COMPARE(m_opened.size(), 1);
        // The controller listens for the answer from the moment the address has been opened.
        QVERIFY(bloc.hasRedirectHandler());
        const QUrlQuery query(m_opened.first());
        const QString nonce = query.queryItemValue(QStringLiteral("nonce"));
        // The nonce ties the answer to this request; googleCodeAnswersOneSignIn shows that a code
        // is refused with a different one.
        QCOMPARE(nonce.size(), 32);
        QVERIFY(query.hasQueryItem(QStringLiteral("state")));
        appDeepLinking.dispatch(QUrl(QStringLiteral("quorvanta-oauth://auth?code=code-1")));
        QTRY_COMPARE(calls("qevApplicationGetSips"), 1u);
        const Json params
            = m_service.rpcCalls(QStringLiteral("qevApplicationGetSips")).back()["body"]["params"];
        // The code takes the place of the login in the same service method that checks user name
        // and password; loginType tells the two apart.
        QCOMPARE(params["loginType"].get<std::string>(), "googleOauth");
        QCOMPARE(params["data"]["login"].get<std::string>(), "code-1");
        QVERIFY(!bloc.hasRedirectHandler());
        // Lets the first sign-in finish, whatever its outcome, so that the next link is refused
        // because the answer was used and not because a call is still running.
        QTRY_VERIFY(bloc.state().formStatus != FormStatus::inProgress);
        // The answer was used: a second link is ignored.
        appDeepLinking.dispatch(QUrl(QStringLiteral("quorvanta-oauth://auth?code=code-2")));
        QTest::qWait(50);
        QCOMPARE(calls("qevApplicationGetSips"), 1u);
        run(bloc.close());
    }

    // The web sign-in end to end: the browser's address (sent to the local service's
    // authorisation page, as the configured addresses do in a local run), the return page,
    // the program's link with the code, the sign-in with code and nonce, and the choice of
    // a SIP login with the account's social-network id.
    void googleSignInEndToEnd()
    {
        LoginBloc bloc(m_env.repository.get());
        // The steps below play the browser's part: follow the address, take the link on each page,
        // and hand the last one to the program.
        bloc.requestGoogleSignIn();
        QTRY_COMPARE(m_opened.size(), 1);
        QUrl authorize(m_service.url(QStringLiteral("/oauth/authorize")));
        // Copies the query in its encoded form, so that the return address inside it stays one
        // value and its own special characters are not read as part of the outer query.
        authorize.setQuery(m_opened.first().query(QUrl::FullyEncoded), QUrl::StrictMode);
        const Page first = fetch(authorize);
        QCOMPARE(first.status, 200);
        // The first page leads back to the return address, which now carries the code and the
        // state; the second page turns it into a link with the program's own scheme.
        QUrl back = continueLink(first.body);
        QCOMPARE(back.path(), QStringLiteral("/oauth/redirect"));
        QCOMPARE(QUrlQuery(back).queryItemValue(QStringLiteral("state")), QStringLiteral("qev-app"));
        back.setPort(m_service.port()); // the configured return address names the default port
        const Page second = fetch(back);
        QCOMPARE(second.status, 200);
        const QUrl link = continueLink(second.body);
        QCOMPARE(link.scheme(), QStringLiteral("quorvanta-oauth"));
        // The code must pass through the return page unchanged, because the service knows it in
        // exactly this form.
        QCOMPARE(QUrlQuery(link).queryItemValue(QStringLiteral("code")),
            QUrlQuery(back).queryItemValue(QStringLiteral("code")));

        appDeepLinking.dispatch(link);
        QTRY_COMPARE(bloc.state().status, LoginStatus::accounts);
        // Remembered from the first step, since the second step and the stored user depend on how
        // the sign-in began.
        QCOMPARE(bloc.state().loginType, LoginType::googleOauth);
        QVERIFY(bloc.state().usernameError().isEmpty()); // the code is no user name to judge
        const Account account = bloc.state().accounts->first();
        m_statuses.clear();
        bloc.selectAccount(account.id(), account.sipForQev().first());
        bloc.submitAccount();
        QTRY_COMPARE(m_statuses, QList<AuthenticationStatus> { AuthenticationStatus::authenticated });
        QCOMPARE(m_env.users->getUser()->loginType(), LoginType::googleOauth);
        // There is no typed user name in a web sign-in, so the chosen SIP login is stored in its
        // place, not the code.
        QCOMPARE(m_env.users->getUser()->username(), account.sipForQev().first());
        run(bloc.close());
    }

    // The controller serves just to produce a real address with a nonce. The two sign-ins go
    // straight to the repository, so that the nonce can be chosen freely.
    void googleCodeAnswersOneSignIn()
    {
        LoginBloc bloc(m_env.repository.get());
        bloc.requestGoogleSignIn();
        QTRY_COMPARE(m_opened.size(), 1);
        QUrl authorize(m_service.url(QStringLiteral("/oauth/authorize")));
        authorize.setQuery(m_opened.first().query(QUrl::FullyEncoded), QUrl::StrictMode);
        // The service hands out the code with this first page, so the return page need not be
        // visited.
        const QUrl back = continueLink(fetch(authorize).body);
        const QString code = QUrlQuery(back).queryItemValue(QStringLiteral("code"));
        QVERIFY(!code.isEmpty());
        // The right nonce, used in the second attempt. That attempt must fail as well, which shows
        // that the first one used up the code.
        const QString nonce = QUrlQuery(m_opened.first()).queryItemValue(QStringLiteral("nonce"));
        // A code with another nonce is refused, and used up by the attempt.
        QVERIFY_THROWS_EXCEPTION(std::exception,
            run(m_env.repository->login(code, QStringLiteral("another-nonce"), LoginType::googleOauth)));
        QVERIFY_THROWS_EXCEPTION(
            std::exception, run(m_env.repository->login(code, nonce, LoginType::googleOauth)));
        run(bloc.close());
    }

    // A complete query has response_type=code, a client, a nonce and the return address. Each row
    // drops or changes one of these, so the refusal has a single cause.
    void authorizationPageRefuses_data()
    {
        QTest::addColumn<QString>("query");
        // Already percent-encoded, because it is one value inside the query. The last row appends
        // %3Fx%3D1, which is ?x=1 within the return address and not a new parameter of the outer
        // query.
        const QString redirect
            = QStringLiteral("redirect_uri=https%3A%2F%2F127.0.0.1%3A47443%2Foauth%2Fredirect");
        QTest::newRow("no nonce") << QStringLiteral("response_type=code&client_id=c&") + redirect;
        QTest::newRow("token flow") << QStringLiteral("response_type=token&client_id=c&nonce=n&") + redirect;
        QTest::newRow("no client") << QStringLiteral("response_type=code&nonce=n&") + redirect;
        QTest::newRow("foreign return address")
            << QStringLiteral("response_type=code&client_id=c&nonce=n&redirect_uri=https%3A%2F%2Fexample.com%"
                              "2Foauth%2Fredirect");
        QTest::newRow("return address with a query")
            << QStringLiteral("response_type=code&client_id=c&nonce=n&") + redirect
                + QStringLiteral("%3Fx%3D1");
    }

    void authorizationPageRefuses()
    {
        QFETCH(QString, query);
        QUrl authorize(m_service.url(QStringLiteral("/oauth/authorize")));
        authorize.setQuery(query);
        // A timeout gives 0 and not 400, so a service that does not answer fails the test instead
        // of passing as a refusal.
        QCOMPARE(fetch(authorize).status, 400);
    }

    // While the sign-in page's controller lives, the system's request to end the program
    // ends it; sleep and wake-up change nothing.
    void terminationRequestEndsTheProgram()
    {
        int terminations = 0;
        // A counter takes the place of the real ending, which would stop the test program itself.
        DesktopSleepService::instance().setTerminator([&terminations] { ++terminations; });
        {
            // The inner block ends the controller's life before the service's hooks are taken away
            // below.
            LoginBloc bloc(m_env.repository.get());
            DesktopSleepService::instance().deliver(QStringLiteral("sleep"));
            DesktopSleepService::instance().deliver(QStringLiteral("woke_up"));
            QCOMPARE(terminations, 0);
            DesktopSleepService::instance().deliver(QStringLiteral("terminate_app"));
            QCOMPARE(terminations, 1);
            // None of the three messages may leave a trace in the form.
            QCOMPARE(bloc.state(), LoginState {});
            run(bloc.close());
        }
        // The service object outlives this test, and the terminator refers to the local counter.
        // Left in place, it would write to a variable that no longer exists.
        DesktopSleepService::instance().setTerminator({});
        DesktopSleepService::instance().setHandler({});
    }

    // The sign-in route's hold on its controller: made at the page's first lookup, closed and
    // deleted when the route goes; a web sign-in answer that arrives afterwards is ignored.
    void routeClosesItsControllerWithThePage()
    {
        // The application's repository hands the page to the desktop's opener.
        test::FakeDesktopOpener browser(test::FakeDesktopOpener::Opens);
        QVERIFY(browser.isValid());
        // Uses the application's context and the route's own provider list, so the controller is
        // made and owned as it is for the real page.
        auto scope = std::make_unique<RouteScope>(m_env.context.get(), loginRoute().providers);
        // A QPointer turns null when its object is deleted, which is how the deletion is observed
        // further down.
        QPointer<LoginBloc> bloc = scope->get<LoginBloc>();
        QVERIFY(bloc);
        QVERIFY(!bloc->isClosed());
        bloc->requestGoogleSignIn();
        // The count of opened addresses shows that the request is out, so the route closes while
        // an answer is still expected.
        QTRY_COMPARE(browser.addresses().size(), 1);
        QCOMPARE(QUrl(browser.addresses().first()).path(), QStringLiteral("/oauth/authorize"));
        QVERIFY(bloc->hasRedirectHandler());
        run(scope->close());
        // The controller may already be deleted by the time the close has run out (its deletion
        // is queued on the loop that ran the close); while it stays, it waits for no answer.
        QVERIFY(bloc.isNull() || !bloc->hasRedirectHandler());
        // Runs the event loop until the queued deletion has happened, so the late link below meets
        // no controller.
        QTRY_VERIFY(bloc.isNull());
        appDeepLinking.dispatch(QUrl(QStringLiteral("quorvanta-oauth://auth?code=late")));
        QTest::qWait(50);
        QCOMPARE(calls("qevApplicationGetSips"), 0u);
    }

    void browserThatDoesNotOpenIsAnError()
    {
        // Read by the recorder from init() when the address is opened; init() sets it back for the
        // next test.
        m_browserOpens = false;
        LoginBloc bloc(m_env.repository.get());
        bloc.requestGoogleSignIn();
        QTRY_COMPARE(bloc.state().formStatus, FormStatus::failure);
        QCOMPARE(bloc.state().errorText(), QStringLiteral("Not found request error occurred"));
        // The address stays with the failure, for the agent to open by hand.
        QCOMPARE(m_opened.size(), 1);
        // Compared in fully encoded form, so that the agent can copy the address and get the same
        // request.
        QCOMPARE(bloc.state().addressToOpenText(), m_opened.first().toString(QUrl::FullyEncoded));
        // A failure of another kind carries no address.
        bloc.usernameChanged(QStringLiteral("agent@demo.quorvanta.test"));
        bloc.passwordChanged(QStringLiteral("wrong-password"));
        bloc.submit();
        // The state had already failed before this submit, so the wait also asks for a different
        // message; failed() alone would hold at once.
        QTRY_VERIFY(bloc.state().failed() && bloc.state().errorText() != u"Not found request error occurred");
        QCOMPARE(bloc.state().addressToOpenText(), QString());
        run(bloc.close());
        QVERIFY(!bloc.hasRedirectHandler());
    }
};

// A core application without a graphical interface is sufficient: the tests need an event loop and
// no window, so they run without a display.
QTEST_GUILESS_MAIN(TstShellLogin)
#include "tst_login.moc"
