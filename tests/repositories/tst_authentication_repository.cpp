// Sign-in, refresh and sign-out against the local service, with a real store on disk.
#include "api/api_exception.h"
#include "app/app_version.h"
#include "data_providers/api_data_providers/app_backend_data_providers.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/store_data_providers/app_info_data_provider.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "env/env.h"
#include "models/settings/settings.h"
#include "repositories/app_info_repository.h"
#include "repositories/audio_device_repository.h"
#include "repositories/authentication_repository.h"
#include "repositories/call_control_repository.h"
#include "repositories/call_history_repository.h"
#include "repositories/clients_on_site_repository.h"
#include "repositories/contact_book_repository.h"
#include "repositories/events_repository.h"
#include "repositories/inside_info_repository.h"
#include "repositories/media_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/mini_crm_repository.h"
#include "repositories/notification_taskbar_repository.h"
#include "repositories/power_dialer_repository.h"
#include "repositories/repository_assembly.h"
#include "repositories/settings_repository.h"
#include "repositories/sip_ua_repository.h"
#include "repositories/small_repositories.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"
#include "services/mapper/error_mapper.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "support/models_core_fixtures.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <limits>

using namespace qv;

namespace {

// The digest is returned as lower-case hex text. The nested digests below hash this text of the
// inner digest, not its raw bytes, so the letter case counts.
QString hex(QCryptographicHash::Algorithm algorithm, const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), algorithm).toHex());
}

template<class T> T run(QCoro::Task<T> task)
{
    return test::runTask(std::move(task));
}

// The kind of ApiException a task throws ("" when it does not throw).
template<class T> QString failureOf(QCoro::Task<T> task)
{
    // An empty result means that the task finished, which is why tests of a success compare with
    // QString(). An exception of another type gets the prefix "other:", so it cannot pass for one
    // of the expected kinds and its message shows in the failed comparison.
    try {
        test::runTask(std::move(task));
        return {};
    } catch (const ApiException &e) {
        return e.kindName();
    } catch (const std::exception &e) {
        return QStringLiteral("other:") + QString::fromUtf8(e.what());
    }
}

} // namespace

// All tests share one running service, but each gets a reset service and a rebuilt environment
// from init(). Checks such as "no call was recorded" and "exactly one status" depend on that, so a
// new member that collects results has to be cleared there as well.
class TestAuthentication : public QObject
{
    Q_OBJECT

private:
    test::LocalServiceFixture m_service;
    test::SignInEnvironment m_env;
    QList<AuthenticationStatus> m_statuses;
    // Read at the moment the launcher is called, through the captured this, so a test can change
    // the answer after init() has built the environment.
    bool m_launcherAnswer = true;

    User signIn() { return test::signInDemoAgent(*m_env.repository); }

    // Gives the parameters of the newest recorded call of the method, or a null Json when there
    // was none. A test that makes several calls has to look at the parameters before the next call
    // of the same method.
    Json lastParams(const QString &method)
    {
        const Json calls = m_service.rpcCalls(method);
        return calls.empty() ? Json() : calls.back()["body"]["params"];
    }

private Q_SLOTS:
    // When this check fails, Qt Test skips the test functions, so a service that did not start is
    // reported once with its own error text.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.errorText())); }
    void cleanupTestCase() { m_service.stop(); }

    void init()
    {
        // The service is reset before the environment is built over it, so that recorded calls and
        // faults of the test before do not reach this one.
        QVERIFY(m_service.reset());
        m_env.rebuild([this](QUrl) -> QCoro::Task<bool> { co_return m_launcherAnswer; });
        m_statuses.clear();
    }

    void cleanup() { m_env.clear(); }

    void loginWireFormAndDigest()
    {
        // Performs only the first half of a sign-in: it fetches the accounts and stores default
        // settings. Picking an account and storing the user is shown in
        // signInStoresUserAndReportsAuthenticated().
        const auto accounts = run(m_env.repository->login(
            QStringLiteral("agent"), QStringLiteral("telvano-demo"), LoginType::credentials));
        QCOMPARE(accounts.size(), 2);
        QCOMPARE(accounts[0].host(), QStringLiteral("shop.demo.test")); // descending host
        QCOMPARE(accounts[1].host(), QStringLiteral("agency.demo.test"));
        QVERIFY(m_env.settings->getSettings().has_value()); // defaults stored by the sign-in
        const Json params = lastParams(QStringLiteral("qevApplicationGetSips"));
        QStringList keys;
        for (auto it = params.begin(); it != params.end(); ++it)
            keys << toQString(it.key());
        // The order is part of the check. It is not alphabetical, so the comparison holds only
        // while the keys keep the order in which they were written.
        QCOMPARE(keys, (QStringList { "timestamp", "loginType", "data", "platform" }));
        QCOMPARE(params["loginType"].get<std::string>(), "credentials");
        QCOMPARE(params["platform"].get<std::string>(), "windows");
        const QString timestamp = toQString(params["timestamp"].get<std::string>());
        // The timestamp is taken from the recorded request, since it differs from run to run. The
        // expected value is the SHA-256 of the hex MD5 of "login:realm:password" with the
        // timestamp text appended directly, without a separator.
        const QString expected = hex(QCryptographicHash::Sha256,
            hex(QCryptographicHash::Md5,
                QStringLiteral("agent:") + Env::sipRealm() + QStringLiteral(":telvano-demo"))
                + timestamp);
        QCOMPARE(toQString(params["data"]["password"].get<std::string>()), expected);
        // Searches everything the service recorded, not just the password field, so the plain
        // password may not turn up in any other parameter or header either.
        QVERIFY(m_service.requests().dump().find("telvano-demo") == std::string::npos);
    }

    void digestRules_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<int>("loginType");
        QTest::addColumn<bool>("sipDigest");
        // The realm form needs both conditions: a login that is no email address and the
        // credentials login type. Each of the two rows below breaks one of them and must fall back
        // to the plain form.
        QTest::newRow("plain login, credentials") << "agent" << int(LoginType::credentials) << true;
        QTest::newRow("email, credentials") << "a@b.c" << int(LoginType::credentials) << false;
        QTest::newRow("plain login, google") << "agent" << int(LoginType::googleOauth) << false;
    }

    void digestRules()
    {
        QFETCH(QString, login);
        QFETCH(int, loginType);
        QFETCH(bool, sipDigest);
        const QString digest = AuthenticationAPIDataProvider::passwordDigest(
            login, QStringLiteral("pw"), LoginType(loginType), "100");
        const QString sip = hex(QCryptographicHash::Sha256,
            hex(QCryptographicHash::Md5, login + u':' + Env::sipRealm() + QStringLiteral(":pw")) + "100");
        const QString plain
            = hex(QCryptographicHash::Sha256, hex(QCryptographicHash::Md5, QStringLiteral("pw")) + "100");
        QCOMPARE(digest, sipDigest ? sip : plain);
    }

    void emailLoginAndWrongPassword()
    {
        QCOMPARE(failureOf(m_env.repository->login(QStringLiteral("agent@demo.quorvanta.test"),
                     QStringLiteral("telvano-demo"), LoginType::credentials)),
            QString());
        // Here the service itself refuses the sign-in, without a fault being set, and the refusal
        // arrives as an ErrorResponse. The two cases after it need a fault to show how a failing
        // status and a malformed answer are told apart.
        QCOMPARE(failureOf(m_env.repository->login(
                     QStringLiteral("agent"), QStringLiteral("wrong"), LoginType::credentials)),
            QStringLiteral("ErrorResponse"));
        m_service.setFault(QStringLiteral("qevApplicationGetSips"), Json { { "httpStatus", 503 } });
        QCOMPARE(failureOf(m_env.repository->login(
                     QStringLiteral("agent"), QStringLiteral("telvano-demo"), LoginType::credentials)),
            QStringLiteral("ServiceUnavailable"));
        // Takes the place of the 503 fault under the same key. The answer is well-formed JSON, but
        // its one account has the text "x" as its id, so it cannot be read as an account and the
        // repository reports UnableToProcess.
        m_service.setFault(QStringLiteral("qevApplicationGetSips"),
            Json { { "result", Json::array({ { { "id", "x" } } }) } });
        QCOMPARE(failureOf(m_env.repository->login(
                     QStringLiteral("agent"), QStringLiteral("telvano-demo"), LoginType::credentials)),
            QStringLiteral("UnableToProcess"));
    }

    void signInStoresUserAndReportsAuthenticated()
    {
        m_env.repository->checkUser([this](AuthenticationStatus s) { m_statuses << s; });
        // The first status may arrive only after the event loop has run, hence the waiting
        // comparison. It is cleared next, so that the list at the end holds just what the sign-in
        // reports.
        QTRY_COMPARE(m_statuses, QList<AuthenticationStatus> { AuthenticationStatus::unauthenticated });
        m_statuses.clear();
        const User user = signIn();
        QCOMPARE(user.qevPassword(), QStringLiteral("sip-secret-1001"));
        const Json params = lastParams(QStringLiteral("qevApplicationAuthSips"));
        // The sign-in names the chosen SIP alone, although the login offered two accounts. It
        // sends no project id, unlike the logout call checked in logoutReasons().
        QVERIFY(params["sips"] == Json::array({ "1001" }));
        QVERIFY(!params.contains("projectId"));
        QCOMPARE(m_env.users->getUser()->qevSip(), QStringLiteral("1001"));
        // Both accounts stay in the settings after one of them was chosen.
        QCOMPARE(m_env.settings->getSettings()->accountsSettings().accounts().size(), 2);
        QCOMPARE(m_statuses, QList<AuthenticationStatus> { AuthenticationStatus::authenticated });
    }

    void checkUserWithStoredUserStartsAuthenticated()
    {
        signIn(); // before anyone listens: buffered
        m_env.repository->checkUser([this](AuthenticationStatus s) { m_statuses << s; });
        // Two reports are expected: the buffered one of the sign-in and one for the user found in
        // the store. The comparison does not wait, so both have to be delivered by the time
        // checkUser() returns.
        QCOMPARE(m_statuses,
            (QList<AuthenticationStatus> {
                AuthenticationStatus::authenticated, AuthenticationStatus::authenticated }));
    }

    void refreshWithoutUser()
    {
        m_env.repository->checkUser([this](AuthenticationStatus s) { m_statuses << s; });
        QTRY_COMPARE(m_statuses.size(), 1);
        m_statuses.clear();
        // Without a stored user a refresh ends normally and reports unauthenticated; it does not
        // throw. The check on recorded calls shows that it gave up before asking the service for
        // accounts.
        run(m_env.repository->refreshUser());
        QTRY_COMPARE(m_statuses, QList<AuthenticationStatus> { AuthenticationStatus::unauthenticated });
        QCOMPARE(m_service.rpcCalls(QStringLiteral("qevApplicationGetSips")).size(), 0u);
    }

    void refreshKeepsSessionFields()
    {
        signIn();
        run(m_env.repository->refreshUser());
        const auto user = m_env.users->getUser();
        QVERIFY(user);
        // A refresh fetches the accounts anew, yet the SIP password and the login name gained at
        // sign-in must still be in the stored user. Replacing the whole record with the fetched
        // one would lose them.
        QCOMPARE(user->qevPassword(), QStringLiteral("sip-secret-1001"));
        QCOMPARE(user->username(), QStringLiteral("agent"));
    }

    void refreshFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("kind");
        // The first five rows end the session and name the reason sent with the logout. For the
        // last two, a lost connection and a 500, the user must stay signed in.
        QTest::addColumn<QString>("logoutInitiator"); // empty: stays signed in
        QTest::newRow("429") << R"({"httpStatus":429})"
                             << "TooManyRequests"
                             << "tooManyRequests";
        QTest::newRow("409") << R"({"httpStatus":409})"
                             << "Conflict"
                             << "httpConflict";
        QTest::newRow("404") << R"({"httpStatus":404})"
                             << "NotFound"
                             << "notFound";
        QTest::newRow("401") << R"({"httpStatus":401})"
                             << "UnauthorizedRequest"
                             << "unauthorized";
        QTest::newRow("rpc error") << R"({"rpcError":{"code":-32000,"message":"Invalid login or password"}})"
                                   << "ErrorResponse"
                                   << "authError";
        // (the service's end closed the connection: the internet is there)
        QTest::newRow("connection lost") << R"({"drop":true})"
                                         << "ConnectionLost"
                                         << "";
        QTest::newRow("server error") << R"({"httpStatus":500})"
                                      << "InternalServerError"
                                      << "";
    }

    void refreshFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, kind);
        QFETCH(QString, logoutInitiator);
        signIn();
        m_env.repository->checkUser([this](AuthenticationStatus s) { m_statuses << s; });
        // Drops the reports that checkUser() has already delivered for the signed-in user, so any
        // status seen later comes from the refresh.
        m_statuses.clear();
        // Set after signIn(), because signing in calls the same method and would meet the fault
        // itself.
        m_service.setFault(QStringLiteral("qevApplicationGetSips"), Json::parse(fault.toStdString()));
        // The failure reaches the caller in every row, also where the repository signs the user
        // out because of it.
        QCOMPARE(failureOf(m_env.repository->refreshUser()), kind);
        if (logoutInitiator.isEmpty()) {
            QVERIFY(m_env.users->getUser().has_value());
            QVERIFY(m_statuses.isEmpty());
            QCOMPARE(m_service.rpcCalls(QStringLiteral("qevApplicationLogout")).size(), 0u);
        } else {
            // A forced sign-out has three effects that must agree: the stored user is gone,
            // exactly one unauthenticated status was reported, and the service was told the
            // reason.
            QVERIFY(!m_env.users->getUser().has_value());
            QCOMPARE(m_statuses, QList<AuthenticationStatus> { AuthenticationStatus::unauthenticated });
            QCOMPARE(
                toQString(
                    lastParams(QStringLiteral("qevApplicationLogout"))["logoutInitiator"].get<std::string>()),
                logoutInitiator);
        }
    }

    void logoutReasons_data()
    {
        QTest::addColumn<int>("initiator");
        QTest::addColumn<int>("status");
        // Enumerators travel through the table as int and are cast back in the test. A SIP
        // conflict has a status of its own, so listeners can tell it from a sign-out by the user.
        QTest::newRow("sipConflict") << int(LogoutInitiator::sipConflict)
                                     << int(AuthenticationStatus::conflictUnauthenticated);
        QTest::newRow("user") << int(LogoutInitiator::user) << int(AuthenticationStatus::unauthenticated);
    }

    void logoutReasons()
    {
        QFETCH(int, initiator);
        QFETCH(int, status);
        signIn();
        m_env.repository->checkUser([this](AuthenticationStatus s) { m_statuses << s; });
        m_statuses.clear();
        run(m_env.repository->logout(LogoutInitiator(initiator)));
        QCOMPARE(m_statuses, QList<AuthenticationStatus> { AuthenticationStatus(status) });
        const Json params = lastParams(QStringLiteral("qevApplicationLogout"));
        // The logout names the signed-in SIP and its project, so the request has to be put
        // together while the user is still stored, before the removal checked below.
        QVERIFY(params["sips"] == Json::array({ "1001" }));
        QCOMPARE(params["projectId"].get<qint64>(), 101);
        // The reason goes over the wire as the enumerator's name, so renaming an enumerator
        // changes the request.
        QCOMPARE(
            toQString(params["logoutInitiator"].get<std::string>()), enumName(LogoutInitiator(initiator)));
        QVERIFY(!m_env.users->getUser());
        // Logging out removes the settings together with the user, not the user alone.
        QVERIFY(!m_env.settings->getSettings());
    }

    void failedLogoutKeepsUser()
    {
        signIn();
        m_service.setFault(QStringLiteral("qevApplicationLogout"), Json { { "httpStatus", 500 } });
        QCOMPARE(failureOf(m_env.repository->logout(LogoutInitiator::user)),
            QStringLiteral("InternalServerError"));
        // The refusal of the service has to leave the stored user in place. Clearing the store
        // before the answer is known would break this.
        QVERIFY(m_env.users->getUser().has_value());
    }

    void turnCredentials()
    {
        const Json turn = run(m_env.repository->getTurnCredentials(
            QStringLiteral("agent"), QStringLiteral("telvano-demo"), LoginType::credentials));
        QVERIFY(turn.contains("turnServers"));
        // An empty list is valid JSON but not the object expected here. It is reported as
        // UnexpectedError, whereas a malformed account list gives UnableToProcess.
        m_service.setFault(QStringLiteral("getTurnCreds"), Json { { "result", Json::array() } });
        QCOMPARE(failureOf(m_env.repository->getTurnCredentials(
                     QStringLiteral("agent"), QStringLiteral("telvano-demo"), LoginType::credentials)),
            QStringLiteral("UnexpectedError"));
    }

    void googleSignIn()
    {
        GoogleSignInArgs args = GoogleSignInArgs::fromCredentials(
            { { QStringLiteral("clientId"), QStringLiteral("c") },
                { QStringLiteral("redirectUri"), QStringLiteral("https://x/") } },
            QStringLiteral("nonce"));
        // When the launcher answers false, the request returns false and does not throw.
        m_launcherAnswer = false;
        QVERIFY(!run(m_env.repository->requestToGoogleSignIn(args)));
    }

    void applicationCalls()
    {
        // The providers in this test are used directly, each with a client of its own, and no user
        // is signed in: these calls do not depend on a stored session.
        CallStatisticDataProvider statistics(std::make_unique<ApiClient>());
        m_service.setFault(
            QStringLiteral("setTelvanoCallStatisticsRedis"), Json { { "result", "OK" }, { "times", 1 } });
        // Success is the exact text "OK". The boolean true and the lower-case "ok" tried below
        // both count as failure, and neither raises an exception.
        QVERIFY(run(statistics.setQEVCallStatisticRedis(QStringLiteral("1001"), QStringLiteral("101"))));
        // Compares the whole text, so the key order counts too, and the project id has to stay the
        // text "101" and not become a number.
        QCOMPARE(toQString(lastParams(QStringLiteral("setTelvanoCallStatisticsRedis")).dump()),
            QStringLiteral(R"({"sip":"1001","projectId":"101","isQEVApp":true})"));
        m_service.setFault(
            QStringLiteral("setTelvanoCallStatisticsRedis"), Json { { "result", true }, { "times", 1 } });
        QVERIFY(!run(statistics.setQEVCallStatisticRedis(QStringLiteral("1001"), QStringLiteral("101"))));
        m_service.setFault(
            QStringLiteral("setTelvanoCallStatisticsRedis"), Json { { "result", "ok" }, { "times", 1 } });
        QVERIFY(!run(statistics.setQEVCallStatisticRedis(QStringLiteral("1001"), QStringLiteral("101"))));

        QEVVersionAPIDataProvider version(std::make_unique<ApiClient>());
        const QString platform = AppVersion::platformName();
        QCOMPARE(run(version.checkQEVVersion("a", "b", "c", "d", platform)), QStringLiteral("none"));
        m_service.setFault(QStringLiteral("checkVersion"),
            Json { { "result", { { "severity", "major" } } }, { "times", 1 } });
        QCOMPARE(run(version.checkQEVVersion("a", "b", "c", "d", platform)), QStringLiteral("major"));
        // An object without "severity" is an error; it is not taken as "none", which would hide a
        // broken answer behind "no update".
        m_service.setFault(
            QStringLiteral("checkVersion"), Json { { "result", Json::object() }, { "times", 1 } });
        QCOMPARE(failureOf(version.checkQEVVersion("a", "b", "c", "d", platform)),
            QStringLiteral("UnableToProcess"));

        ClientIpDataProvider ip(std::make_unique<ApiClient>());
        QCOMPARE(run(ip.getClientIp()), std::optional<QString>(QStringLiteral("127.0.0.1")));
        // Three answers that are easily confused: an empty text stays a present but empty value,
        // null becomes an absent one, and the number 5 is a wrong kind and throws.
        m_service.setFault(QStringLiteral("getClientIP"), Json { { "result", "" }, { "times", 1 } });
        QCOMPARE(run(ip.getClientIp()), std::optional<QString>(QString()));
        m_service.setFault(QStringLiteral("getClientIP"), Json { { "result", nullptr }, { "times", 1 } });
        QCOMPARE(run(ip.getClientIp()), std::optional<QString>());
        m_service.setFault(QStringLiteral("getClientIP"), Json { { "result", 5 }, { "times", 1 } });
        QCOMPARE(failureOf(ip.getClientIp()), QStringLiteral("UnexpectedError"));

        CloudSettingsDataProvider cloud(std::make_unique<ApiClient>());
        QVERIFY(run(cloud.saveSettingsToCloud(QStringLiteral("agent"), Settings::defaultState())));
        const Json params = lastParams(QStringLiteral("saveSettings"));
        QCOMPARE(params["platform"].get<std::string>(), "windows");
        QCOMPARE(params["lang"].get<std::string>(), "en");
        // The text "yes" must not be read as true; the answer is refused as one that cannot be
        // processed.
        m_service.setFault(QStringLiteral("saveSettings"), Json { { "result", "yes" }, { "times", 1 } });
        QCOMPARE(failureOf(cloud.saveSettingsToCloud(QStringLiteral("agent"), Settings::defaultState())),
            QStringLiteral("UnableToProcess"));
    }

    void oneNameForThePlatform()
    {
        // The running build as start-up makes it known: build information and user agent.
        test::runTask(appVersion.ensureInitialized());
        // Checked before use, because the build information is dereferenced further down.
        QVERIFY(appVersion.appInfo());
        // The name is set on the class, not on one client, and has to be in place before the first
        // request. The user agent of every recorded request is checked at the end.
        ApiClient::setAppFullName(appVersion.fullName());
        // Written through a short-lived repository into the same storage that the assembled
        // repositories get below.
        AppInfoRepository(std::make_shared<AppInfoDataProvider>(m_env.storage))
            .setAppInfo(*appVersion.appInfo());
        const auto providers = getRepositoryProviders(m_env.storage);
        try {
            // Signs in through the assembled repository and not through m_env.repository, so that
            // the requests come from clients as the application puts them together.
            test::signInDemoAgent(*providers->lookup<AuthenticationRepository>());
        } catch (const std::exception &error) {
            QFAIL(error.what());
        }
        QCOMPARE(failureOf(providers->lookup<VersionRepository>()->checkVersion()), QString());
        QCOMPARE(run(providers->lookup<SettingsRepository>()->saveSettingsToCloud()), std::optional(true));

        // Every call that names a platform names the same one, and so do both user agents.
        const QString platform = AppVersion::platformName();
        // Pins the name itself. Without this the comparisons below could all agree on a different
        // name and still pass.
        QCOMPARE(platform, QStringLiteral("windows"));
        QCOMPARE(appVersion.appInfo()->platform, platform);
        for (const char *method :
            { "qevApplicationGetSips", "qevApplicationAuthSips", "checkVersion", "saveSettings" })
            QVERIFY2(
                lastParams(QString::fromLatin1(method))["platform"] == Json(toStdString(platform)), method);
        const Json requests = m_service.requests();
        // Four different methods were called, so at least four requests are recorded. This also
        // keeps the loop below from passing on an empty list.
        QVERIFY(requests.size() >= 4);
        // A missing header gives an empty text, which fails the prefix check instead of throwing.
        for (const Json &request : requests)
            QVERIFY(toQString(request["headers"].value("user-agent", std::string()))
                        .startsWith(QStringLiteral("JsSIP ") + platform + u' '));
        // The SIP user agent carries the short form "W" where the HTTP one has the full platform
        // name.
        QVERIFY(appVersion.sipUserAgent().startsWith(QStringLiteral("JsSIP W ")));
    }

    void outOfRangeProjectIdFailsTheSignIn()
    {
        Json account = test::sampleAccountJson();
        // The sample account is changed in its id alone, so that is what must be refused.
        // 18446744073709551615 does not fit a signed 64-bit id; a bare cast would store it as -1.
        account["id"] = std::numeric_limits<std::uint64_t>::max();
        QVERIFY(m_service.setFault(
            QStringLiteral("qevApplicationGetSips"), Json { { "result", Json::array({ account }) } }));
        QCOMPARE(failureOf(m_env.repository->login(
                     QStringLiteral("agent"), QStringLiteral("telvano-demo"), LoginType::credentials)),
            QStringLiteral("UnableToProcess"));
        // The failed sign-in must leave no user behind.
        QVERIFY(!m_env.users->getUser());
    }

    void repositoriesAreCreatedOnceAtFirstLookup()
    {
        const auto providers = getRepositoryProviders(m_env.storage);
        QVERIFY(!providers->isCreated<EventsRepository>());
        // The counter also includes clients made by earlier tests, so only differences mean
        // anything. It is read after the assembly, which creates two clients of its own.
        const int clients = createdApiClients();
        auto *events = providers->lookup<EventsRepository>();
        QVERIFY(events);
        // A second lookup must return the same object; a repository made anew would not share its
        // state with the first.
        QCOMPARE(providers->lookup<EventsRepository>(), events);
        QCOMPARE(createdApiClients(), clients); // the events repository has no HTTP client
        auto *authentication = providers->lookup<AuthenticationRepository>();
        QVERIFY(authentication);
        QCOMPARE(createdApiClients(), clients + 1);
        QVERIFY(providers->lookup<VersionRepository>());
        QCOMPARE(createdApiClients(), clients + 2);
    }

    void everyRepositoryIsAssembled()
    {
        // Read before the assembly here, so that the two shared clients count towards the totals
        // below.
        const int before = createdApiClients();
        const auto providers = getRepositoryProviders(m_env.storage);
        QCOMPARE(providers->size(), 22);
        // The shared visitor and availability providers exist before any repository.
        QCOMPARE(createdApiClients(), before + 2);
        QVERIFY(!providers->isCreated<UserRepository>());
        QVERIFY(!providers->isCreated<ClientsOnSiteRepository>());

        // Call history and telephony data hold the one contact book.
        auto *history = providers->lookup<CallHistoryRepository>();
        QVERIFY(history);
        // Creating the call history has to create the contact book it depends on. The check stands
        // before the first lookup of the contact book, which would create it and make the check
        // pass in any case.
        QVERIFY(providers->isCreated<ContactBookRepository>());
        auto *contactBook = providers->lookup<ContactBookRepository>();
        QCOMPARE(history->contactBook(), contactBook);
        QCOMPARE(providers->lookup<TelephonyDataStoreRepository>()->contactBook(), contactBook);

        // With the three repositories looked up above, the lookups from here on reach all 22. A
        // repository that is added needs its own lookup here, a new size above and, if it brings
        // HTTP clients, a new total below.
        QVERIFY(providers->lookup<UserRepository>());
        QVERIFY(providers->lookup<AuthenticationRepository>());
        auto *messenger = providers->lookup<MessengerAPIRepository>();
        QVERIFY(messenger);
        QVERIFY(providers->lookup<EventsRepository>());
        QVERIFY(providers->lookup<ClientsOnSiteRepository>());
        QVERIFY(providers->lookup<SIPUARepository>());
        auto *insideInfo = providers->lookup<InsideInfoRepository>();
        QVERIFY(insideInfo);
        QVERIFY(providers->lookup<SettingsRepository>());
        QVERIFY(providers->lookup<AppInfoRepository>());
        QVERIFY(providers->lookup<VersionRepository>());
        QVERIFY(providers->lookup<CallStatisticRepository>());
        QVERIFY(providers->lookup<NotificationTaskbarRepository>());
        QVERIFY(providers->lookup<AudioDeviceRepository>());
        auto *miniCrm = providers->lookup<MiniCrmRepository>();
        QVERIFY(miniCrm);
        QVERIFY(providers->lookup<PowerDialerRepository>());
        QVERIFY(providers->lookup<CallControlRepository>());
        QVERIFY(providers->lookup<RegistryRepository>());
        QVERIFY(providers->lookup<MediaRepository>());
        QVERIFY(providers->lookup<PushApproveRepository>());
        // Two clients came with the assembly, so creating all the repositories adds 17 more. A
        // provider that is shared by mistake lowers the total, and one that is made twice raises
        // it.
        QCOMPARE(createdApiClients(), before + 19);

        // Four mini-CRM providers, each with a client of its own: a token set on one stays there.
        const QList<MiniCrmAPIDataProvider *> miniCrms { messenger->miniCrmProvider(),
            contactBook->miniCrmProvider(), insideInfo->miniCrmProvider(), miniCrm->provider() };
        // A set of pointers drops duplicates, so a size of 4 proves four separate providers. The
        // header check after it shows that their clients are separate as well.
        QCOMPARE(QSet<MiniCrmAPIDataProvider *>(miniCrms.begin(), miniCrms.end()).size(), 4);
        miniCrms[0]->apiClient().setHeaders(
            { { QStringLiteral("Authorization"), QStringLiteral("Bearer t1") } });
        // Starts at 1, because the provider at index 0 holds the token.
        for (int n = 1; n < miniCrms.size(); ++n)
            QVERIFY(!miniCrms[n]->apiClient().headers().contains(QStringLiteral("Authorization")));
    }

    void telephonyDataKeys_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("placeholderName");
        QTest::newRow("short number") << "1 02"
                                      << "102"
                                      << "102";
        // The key is shorter than the placeholder: +380441234567 is kept under 441234567, its last
        // nine digits. The next row writes the number without the plus and gets the same key, so
        // both spellings find the same entry, while each placeholder keeps its own form.
        QTest::newRow("long number") << "+38 (044) 123-45-67"
                                     << "441234567"
                                     << "+380441234567";
        QTest::newRow("long number without +") << "380 44 123 45 67"
                                               << "441234567"
                                               << "380441234567";
        // The key of a SIP address is the part before the @, the same key that a plain 201 has;
        // the placeholder shows the whole address.
        QTest::newRow("sip address") << "sip:201@pbx.example"
                                     << "201"
                                     << "sip:201@pbx.example";
        QTest::newRow("name") << "Anna Petrenko"
                              << "Anna Petrenko"
                              << "Anna Petrenko";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }

    void telephonyDataKeys()
    {
        QFETCH(QString, input);
        QFETCH(QString, key);
        QFETCH(QString, placeholderName);
        // Built with a null argument: the lookups in this test have to work without what it would
        // supply.
        TelephonyDataStoreRepository store(nullptr);
        // Asked before anything is stored, so the answer is a placeholder named after the tidied
        // input and not a failure.
        QCOMPARE(store.getTelephonyData(input).name(), placeholderName);
        if (input.isEmpty()) {
            // An absent number is treated like an empty one and gives an empty name. The row ends
            // here, so nothing is stored under an empty key.
            QCOMPARE(store.getTelephonyData(std::nullopt).name(), QString());
            return;
        }
        QCOMPARE(TelephonyDataStoreRepository::keyOf(input), key);
        store.setTelephonyData(input, TelephonyData::dummy(QStringLiteral("kept")));
        QCOMPARE(store.getTelephonyData(input).name(), QStringLiteral("kept"));
    }

    void eventsRepositoryNeedsAStoredUser()
    {
        const auto providers = getRepositoryProviders(m_env.storage);
        auto *events = providers->lookup<EventsRepository>();
        // Without a stored user there is no project to connect for, so connect() has to throw. The
        // same object is used again after the sign-in, so the failed attempt must not leave it
        // unusable.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::runTask(events->connect()));
        // The sign-in goes through m_env, but both sides work over m_env.storage, so the events
        // repository finds the new user there.
        signIn();
        test::runTask(events->connect());
        // The event below can arrive only once its channel stands, so the test waits until the
        // service itself sees both channels.
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 1));
        QCOMPARE(m_service.channels()[0]["id"].get<std::string>(), "101");
        QStringList received;
        auto listener = std::make_shared<EventsListener>();
        listener->onPowerDialerHasNewNumbers = [&received](QString sip) { received << sip; };
        events->addListener(listener);
        QCOMPARE(m_service.sendEvent(QStringLiteral("notify"),
                     Json { { "event", "powerDialerHasNewNumbers" }, { "sipname", "1001" } }),
            1);
        // The event comes in through the event loop, hence the waiting comparison. The listener
        // gets the "sipname" of the message as its argument.
        QTRY_COMPARE(received, QStringList { "1001" });
        events->destroy();
        // Waits for the service to count no channels, which shows that destroy() closed both
        // connections at the service's end too.
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 0));
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 0));
    }

    void errorMapper_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("link");
        // The text ends in "contact " with a space, because the support link is shown right after
        // it. Trimming the text would join the two.
        QTest::newRow("Invalid to") << "Invalid to"
                                    << "Invalid sender or recipient number. Please try again or contact "
                                    << true;
        QTest::newRow("Text too long") << "Text too long"
                                       << "Maximum SMS message length reached." << false;
        // A message without a mapping passes through unchanged and without the link.
        QTest::newRow("other") << "Something else"
                               << "Something else" << false;
    }

    void errorMapper()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QFETCH(bool, link);
        // The exception pointer keeps the concrete type, so the mapper can tell an ErrorResponse
        // from other exceptions.
        const auto fromResponse
            = ErrorMapper::getErrorByException(std::make_exception_ptr(ErrorResponse(message, 1)));
        QCOMPARE(fromResponse.text(), text);
        QCOMPARE(fromResponse.showSupportLink(), link);
        // The same message in a plain runtime_error has to give the same text, so the mapping goes
        // by the message. The support link is compared for the ErrorResponse alone.
        const auto fromPlain = ErrorMapper::getErrorByException(
            std::make_exception_ptr(std::runtime_error(message.toStdString())));
        QCOMPARE(fromPlain.text(), text);
    }
};

QTEST_MAIN(TestAuthentication)
#include "tst_authentication_repository.moc"
