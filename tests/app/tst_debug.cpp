/*
 * Checks the foundation layer: the env file parser, the debug settings read through it, small
 * value records and their JSON, the sign-in address, the shared initialisation logic and the
 * configuration stage. Most tests build a value and compare its exact output. The debug tests
 * instead drive one global object, writing a file, pointing the object at it, initialising,
 * comparing and disposing, so each must leave it disposed or back at level none. Object identity
 * is the exception that survives disposal, which makes row order matter. The stage test comes last
 * and needs a configuration in which no stage has been set.
 */
#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "app/app_debug.h"
#include "env/env.h"
#include "models/app_info.h"
#include "models/debug_level.h"
#include "models/google_sign_in_args.h"
#include "models/inside_info/inside_info.h"
#include "models/translatable_error.h"
#include "services/helpers/env_file_parser.h"
#include "support/foundation_await.h"
#include "ui/links/links.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using qv::test::awaitTask;

// The data tables carry these types as columns, and addColumn() and QFETCH pass them through Qt's
// meta-type system. The declarations have to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(qv::DebugLevel)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace qv {

/// A service whose initialization answers as the test says.
class ProbeService : public App
{
public:
    // When false, ensureInitialized() must not enter initialization() at all, so runs stays at 0.
    bool compliant = true;
    // The result of initialization(). False leaves the service uninitialised, so the next
    // ensureInitialized() tries again.
    bool answer = true;
    // Counts entries into initialization(), which lets a test tell a skipped call from a repeated
    // one.
    int runs = 0;
    bool isPlatformCompliant() const override { return compliant; }

protected:
    QCoro::Task<bool> initialization() override
    {
        ++runs;
        co_return answer;
    }
};

/// A stage with addresses of its own: what reads them through the stage sees these.
class OtherStage : public ProdStage
{
public:
    // Values not overridden here still come from ProdStage, so only these can show that a reader
    // followed the change of stage.
    QString name() const override { return QStringLiteral("OtherStage"); }
    QString qevBackendApi() const override { return QStringLiteral("https://backend.stage.test/rpc"); }
    QString wss() const override { return QStringLiteral("events.stage.test:9443"); }
    QString wssMessageChat() const override { return QStringLiteral("wss://events.stage.test/chat"); }
    QString wssMessageNotify() const override { return QStringLiteral("wss://events.stage.test/notify"); }
    QString sentryWindows() const override { return QStringLiteral("https://key@reports.stage.test/1"); }
    QString reports() const override { return QStringLiteral("https://reports.stage.test/"); }
    QString support() const override { return QStringLiteral("https://support.stage.test/"); }
    QString termsOfUse() const override { return QStringLiteral("https://stage.test/terms"); }
    QString forgotPassword() const override { return QStringLiteral("https://stage.test/forgot"); }
};

class TstFoundationDebug : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void parseEnvFile_data();
    void parseEnvFile();

    void debugFile_data();
    void debugFile();
    void noDebugFile();
    void setDebugModeNotifiesOnChange();
    void toJsonOrder();

    void debugLevelFromInt_data();
    void debugLevelFromInt();
    void appInfoRoundTrip();
    void appInfoMissingCommitFails();
    void googleSignInAddress();
    void translatableError();

    void appEnsureInitialized();
    void appConfigStage();

private:
    // Writes the text to a new file and returns its path, or an empty path if the file cannot be
    // opened.
    QString writeDebugFile(const QString &text);
    // Deletes itself and the files in it when the test object is destroyed.
    QTemporaryDir m_dir;
    int m_files = 0;
};

void TstFoundationDebug::initTestCase()
{
    // Qt Test runs initTestCase() first and skips the other tests if it fails, so none of them
    // works without a valid directory.
    QVERIFY(m_dir.isValid());
}

QString TstFoundationDebug::writeDebugFile(const QString &text)
{
    // The counter is raised before use, giving debug1.env, debug2.env and so on. No test
    // overwrites a file written by an earlier one.
    QString path = m_dir.filePath(QStringLiteral("debug%1.env").arg(++m_files));
    QFile file(path);
    // QVERIFY cannot be used here, since on failure it returns without a value from a function
    // that must return one.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text.toUtf8());
    // The file is flushed and closed as it goes out of scope, so the caller can read it at once.
    return path;
}

void TstFoundationDebug::parseEnvFile_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    // An empty optional means the key must be absent from the result. An optional holding an empty
    // string means the key is present without a value.
    QTest::addColumn<std::optional<QString>>("value");
    using V = std::optional<QString>;
    QTest::newRow("plain") << "A=b"
                           << "A" << V(QStringLiteral("b"));
    QTest::newRow("trimmed") << "  A  =  b c  "
                             << "A" << V(QStringLiteral("b c"));
    QTest::newRow("export") << "export A=1"
                            << "A" << V(QStringLiteral("1"));
    // A line without "=" yields no entry, and parsing goes on with the next line.
    QTest::newRow("no equals ignored") << "A\nB=2"
                                       << "A" << V();
    QTest::newRow("comment line") << "# A=1\nB=2"
                                  << "A" << V();
    QTest::newRow("trailing comment") << "A=1 # note"
                                      << "A" << V(QStringLiteral("1"));
    // Inside quotes "#" is part of the value; the next row shows that after the closing quote it
    // starts a comment again.
    QTest::newRow("hash inside quotes") << "A=\"x#y\""
                                        << "A" << V(QStringLiteral("x#y"));
    QTest::newRow("hash after quotes") << "A=\"x#y\" # c"
                                       << "A" << V(QStringLiteral("x#y"));
    // In this raw string the backslashes reach the parser as written. It has to turn \" into a
    // quote and \n into a line break.
    QTest::newRow("double quoted escapes") << R"(A="say \"hi\"\nthere")"
                                           << "A" << V(QStringLiteral("say \"hi\"\nthere"));
    // B is defined first so that a wrong substitution would be visible. Single quotes keep both $B
    // and the backslash sequence as they stand.
    QTest::newRow("single quoted literal") << "B=1\nA='$B \\n'"
                                           << "A" << V(QStringLiteral("$B \\n"));
    // Both spellings of a reference are replaced: with B=one, $B-${B} becomes one-one.
    QTest::newRow("interpolation") << "B=one\nA=$B-${B}"
                                   << "A" << V(QStringLiteral("one-one"));
    QTest::newRow("unknown variable kept") << "A=$NOPE"
                                           << "A" << V(QStringLiteral("$NOPE"));
    // Only keys from earlier lines can be substituted, so $B remains as text even though B is
    // defined on the next line.
    QTest::newRow("later key not known") << "A=$B\nB=1"
                                         << "A" << V(QStringLiteral("$B"));
    // A repeated key keeps its first value and the later line is ignored.
    QTest::newRow("first wins") << "A=1\nA=2"
                                << "A" << V(QStringLiteral("1"));
    // The line is split at the first "=" only, leaving b=c as the value.
    QTest::newRow("value with equals") << "A=b=c"
                                       << "A" << V(QStringLiteral("b=c"));
    QTest::newRow("empty value") << "A="
                                 << "A" << V(QString());
    // The carriage return before the line feed must not become part of the value.
    QTest::newRow("crlf") << "A=1\r\nB=2"
                          << "A" << V(QStringLiteral("1"));
    QTest::newRow("key is case sensitive") << "qev_debug=true"
                                           << "QEV_DEBUG" << V();
}

void TstFoundationDebug::parseEnvFile()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(std::optional<QString>, value);
    const auto values = EnvFileParser::parse(text);
    // For the rows that expect no entry, absence is the whole check, since value() would return an
    // empty string for a missing key.
    if (!value) {
        QVERIFY(!values.contains(key));
        return;
    }
    QVERIFY(values.contains(key));
    QCOMPARE(values.value(key), *value);
}

void TstFoundationDebug::debugFile_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<DebugLevel>("level");
    QTest::addColumn<bool>("encryption");
    QTest::addColumn<bool>("identity");
    QTest::addColumn<bool>("sipLogs");
    QTest::addColumn<std::optional<QString>>("proxy");
    using V = std::optional<QString>;
    // Files not in force first: objectIdentity outlives dispose().
    QTest::newRow("yes is not true") << "QEV_DEBUG=yes\nOBJECT_IDENTITY=false" << DebugLevel::none << true
                                     << true << false << V();
    QTest::newRow("lower-case key") << "qev_debug=true" << DebugLevel::none << true << true << false << V();
    // SIP_LOGS=true has no effect here, because the other settings count only once QEV_DEBUG is
    // true.
    QTest::newRow("packaged default")
        << "QEV_DEBUG=false\nSIP_LOGS=true" << DebugLevel::none << true << true << false << V();
    // The value is matched without regard to case, unlike the key. From this row on the files are
    // in force, and a file in force that lacks OBJECT_IDENTITY turns identity off.
    QTest::newRow("capital TRUE only")
        << "QEV_DEBUG=TRUE" << DebugLevel::admin << true << false << false << V();
    QTest::newRow("quoted true") << "QEV_DEBUG=\"true\"" << DebugLevel::admin << true << false << false
                                 << V();
    QTest::newRow("encryption False") << "QEV_DEBUG=true\nLOCAL_STORAGE_ENCRYPTION=False" << DebugLevel::admin
                                      << false << false << false << V();
    // Only the word false switches encryption off. A 0 is not read as false, so encryption stays
    // on.
    QTest::newRow("encryption 0 stays on")
        << "QEV_DEBUG=true\nLOCAL_STORAGE_ENCRYPTION=0" << DebugLevel::admin << true << false << false << V();
    // The proxy address is lower-cased on reading: Proxy.Local:8888 becomes proxy.local:8888.
    QTest::newRow("all flags")
        << "QEV_DEBUG=true\nOBJECT_IDENTITY=True\nSIP_LOGS=TRUE\nDEBUG_PROXY=Proxy.Local:8888"
        << DebugLevel::admin << true << true << true << V(QStringLiteral("proxy.local:8888"));
    // A key without a value gives an empty string, which is distinct from the empty optional used
    // when no proxy is named.
    QTest::newRow("empty proxy") << "QEV_DEBUG=true\nDEBUG_PROXY=" << DebugLevel::admin << true << false
                                 << false << V(QString());
}

void TstFoundationDebug::debugFile()
{
    QFETCH(QString, text);
    QFETCH(DebugLevel, level);
    QFETCH(bool, encryption);
    QFETCH(bool, identity);
    QFETCH(bool, sipLogs);
    QFETCH(std::optional<QString>, proxy);
    // The object is shared and may still be initialised, in which case ensureInitialized() would
    // not read the new file. Disposing first forces a fresh read.
    awaitTask(appDebug.dispose());
    appDebug.setDebugFilePath(writeDebugFile(text));
    awaitTask(appDebug.ensureInitialized());
    // Initialisation succeeds even when the file leaves debugging off.
    QVERIFY(appDebug.isInitialized());
    QCOMPARE(appDebug.debugLevel(), level);
    QCOMPARE(appDebug.localStorageEncryption(), encryption);
    QCOMPARE(appDebug.objectIdentity(), identity);
    QCOMPARE(appDebug.sipLogs(), sipLogs);
    QCOMPARE(appDebug.debugProxy(), proxy);
    // dispose: back to the defaults, objectIdentity kept
    awaitTask(appDebug.dispose());
    QCOMPARE(appDebug.debugLevel(), DebugLevel::none);
    QVERIFY(appDebug.localStorageEncryption());
    QVERIFY(!appDebug.sipLogs());
    QCOMPARE(appDebug.debugProxy(), std::optional<QString>());
    QCOMPARE(appDebug.objectIdentity(), identity);
}

void TstFoundationDebug::noDebugFile()
{
    awaitTask(appDebug.dispose());
    // A file in force without OBJECT_IDENTITY turns it off ...
    appDebug.setDebugFilePath(writeDebugFile(QStringLiteral("QEV_DEBUG=true")));
    awaitTask(appDebug.ensureInitialized());
    QVERIFY(!appDebug.objectIdentity());
    awaitTask(appDebug.dispose());
    // ... a missing or empty file leaves every default (identity stays as it was).
    for (const QString &path : { m_dir.filePath(QStringLiteral("missing.env")), writeDebugFile(QString()) }) {
        appDebug.setDebugFilePath(path);
        awaitTask(appDebug.ensureInitialized());
        // Neither a missing nor an empty file counts as a failed initialisation.
        QVERIFY(appDebug.isInitialized());
        QCOMPARE(appDebug.debugLevel(), DebugLevel::none);
        QVERIFY(appDebug.localStorageEncryption());
        awaitTask(appDebug.dispose());
    }
    // The packaged file keeps debugging off.
    appDebug.setDebugFilePath(QString::fromLatin1(AppDebug::defaultDebugFilePath));
    // This check matters because a missing file also gives level none, so the comparison below
    // would pass without the packaged file.
    QVERIFY(QFile::exists(appDebug.debugFilePath()));
    awaitTask(appDebug.ensureInitialized());
    QCOMPARE(appDebug.debugLevel(), DebugLevel::none);
    awaitTask(appDebug.dispose());
}

void TstFoundationDebug::setDebugModeNotifiesOnChange()
{
    QSignalSpy spy(&appDebug, &AppDebug::debugLevelChanged);
    // Relies on the level already being none, as the earlier tests leave it.
    appDebug.setDebugMode(DebugLevel::none); // equal: nothing
    QCOMPARE(spy.size(), 0);
    appDebug.setDebugMode(DebugLevel::user);
    QCOMPARE(spy.size(), 1);
    QVERIFY(appDebug.isDebugEnabled());
    appDebug.setDebugMode(DebugLevel::user);
    QCOMPARE(spy.size(), 1);
    appDebug.setDebugMode(DebugLevel::none);
    // Two signals in all, for none to user and user to none. The last change also restores the
    // level for the tests that follow.
    QCOMPARE(spy.size(), 2);
}

void TstFoundationDebug::toJsonOrder()
{
    // QEV_DEBUG is written as true only while a debug level is set, so one is chosen for the
    // comparison and reset afterwards.
    appDebug.setDebugMode(DebugLevel::admin);
    const Json json = appDebug.toJson();
    // Comparing the dumped text instead of the parsed object also fixes the key order, which is
    // not alphabetical. An unset proxy is written as null rather than left out.
    QCOMPARE(QString::fromStdString(json.dump()),
        QStringLiteral(
            R"({"QEV_DEBUG":true,"LOCAL_STORAGE_ENCRYPTION":true,"SIP_LOGS":false,"DEBUG_PROXY":null})"));
    appDebug.setDebugMode(DebugLevel::none);
}

void TstFoundationDebug::debugLevelFromInt_data()
{
    QTest::addColumn<std::optional<qint64>>("code");
    QTest::addColumn<DebugLevel>("level");
    QTest::newRow("no code") << std::optional<qint64>() << DebugLevel::none;
    QTest::newRow("0") << std::optional<qint64>(0) << DebugLevel::none;
    QTest::newRow("1") << std::optional<qint64>(1) << DebugLevel::admin;
    QTest::newRow("2") << std::optional<qint64>(2) << DebugLevel::user;
    QTest::newRow("3") << std::optional<qint64>(3) << DebugLevel::none;
    // Codes other than 1 and 2, negative ones included, fall back to none, so an unknown number
    // cannot switch debugging on.
    QTest::newRow("-1") << std::optional<qint64>(-1) << DebugLevel::none;
}

void TstFoundationDebug::debugLevelFromInt()
{
    QFETCH(std::optional<qint64>, code);
    QFETCH(DebugLevel, level);
    // The qualifier is needed because this method has the same name as the free function and would
    // otherwise hide it.
    QCOMPARE(qv::debugLevelFromInt(code), level);
}

void TstFoundationDebug::appInfoRoundTrip()
{
    const AppInfo info { QStringLiteral("Quorvanta Telvano"), QStringLiteral("1.0.0"), QStringLiteral("main"),
        QStringLiteral("abc123"), QStringLiteral("linux") };
    const Json json = info.toJson();
    // The dumped text fixes the order of the keys as well as their values.
    QCOMPARE(QString::fromStdString(json.dump()),
        QStringLiteral(
            R"({"name":"Quorvanta Telvano","version":"1.0.0","branch":"main","commit":"abc123","platform":"linux"})"));
    QCOMPARE(AppInfo::fromJson(json), info);
    // An empty first argument keeps the current name, and the second replaces version 1.0.0 with
    // 2.0, so the copy differs from the original.
    QVERIFY(info.copyWith({}, QStringLiteral("2.0")) != info);
    QCOMPARE(toLogText(DebugLevel::admin), QStringLiteral("DebugLevel.admin"));
}

void TstFoundationDebug::appInfoMissingCommitFails()
{
    Json json = AppInfo { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
        QStringLiteral("e") }
                    .toJson();
    json.erase("commit");
    // The exception is caught by hand because its record and key are examined, while the macro
    // used further down checks only the type.
    try {
        AppInfo::fromJson(json);
        QFAIL("read did not fail");
    } catch (const JsonReadError &error) {
        QCOMPARE(error.record(), QStringLiteral("AppInfo"));
        QCOMPARE(error.key(), QStringLiteral("commit"));
    }
    // A number where text is expected fails like a missing key; it is not converted to "5".
    json["commit"] = 5;
    QVERIFY_THROWS_EXCEPTION(JsonReadError, AppInfo::fromJson(json));
}

void TstFoundationDebug::googleSignInAddress()
{
    GoogleSignInArgs args;
    args.clientId = QStringLiteral("123456789012-abc.apps.googleusercontent.com");
    args.scope = QStringLiteral(
        "https://www.googleapis.com/auth/userinfo.email https://www.googleapis.com/auth/userinfo.profile");
    args.responseType = QStringLiteral("code");
    args.prompt = QStringLiteral("select_account consent");
    args.nonce = QStringLiteral("n-1._");
    // The redirect address has a query of its own. Unless its "?", "=" and "&" are escaped, y=2
    // would be read as a separate parameter of the sign-in address.
    args.redirectUri = QStringLiteral("http://127.0.0.1:8080/auth?x=1&y=2");
    const QUrl url = args.urlToGoogleSingIn();
    QCOMPARE(url.scheme(), QStringLiteral("https"));
    QCOMPARE(url.host(), QStringLiteral("accounts.google.com"));
    QCOMPARE(url.path(), QStringLiteral("/o/oauth2/v2/auth"));
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    // The exact bytes are compared, which fixes parameter order and escaping: spaces become "+",
    // reserved characters become percent codes, and "-", "." and "_" stay as they are.
    QCOMPARE(query,
        QByteArray("scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fuserinfo.email+https%3A%2F%2Fwww."
                   "googleapis.com%2Fauth%2Fuserinfo.profile"
                   "&response_type=code&redirect_uri=http%3A%2F%2F127.0.0.1%3A8080%2Fauth%3Fx%3D1%26y%3D2"
                   "&client_id=123456789012-abc.apps.googleusercontent.com&state=qev-app&nonce=n-1._"
                   "&prompt=select_account+consent"));
    const QUrlQuery items(url);
    // Seven parameters are sent. An eighth would mean that the "&" inside the redirect address had
    // split it.
    QCOMPARE(items.queryItems().size(), 7);
    // The state is not among the arguments set above; the address builder adds it.
    QCOMPARE(items.queryItemValue(QStringLiteral("state")), QStringLiteral("qev-app"));

    const auto credentials = ProdStage().googleOauthWebAppCredentials();
    // The credentials supply the client, redirect and authorize addresses. Response type, prompt
    // and scope are filled in by fromCredentials() itself and must match the values written out
    // above.
    const auto fromStage = GoogleSignInArgs::fromCredentials(credentials, QStringLiteral("nonce"));
    QCOMPARE(fromStage.clientId, Env::googleClientId());
    QCOMPARE(fromStage.redirectUri, Env::appQuorvanta());
    QCOMPARE(fromStage.responseType, QStringLiteral("code"));
    QCOMPARE(fromStage.prompt, QStringLiteral("select_account consent"));
    QCOMPARE(fromStage.scope, args.scope);
    QCOMPARE(fromStage.authorizeUri, Env::googleOauthAuthorize());

    // A configured sign-in page keeps its own address and gets the same query.
    args.authorizeUri = QStringLiteral("https://127.0.0.1:47443/oauth/authorize");
    const QUrl local = args.urlToGoogleSingIn();
    QCOMPARE(local.toString(QUrl::RemoveQuery), args.authorizeUri);
    QCOMPARE(local.query(QUrl::FullyEncoded).toLatin1(), query);
    // Credentials without an authorize address fall back to the default one.
    QCOMPARE(GoogleSignInArgs::fromCredentials({}, QStringLiteral("n")).authorizeUri,
        GoogleSignInArgs::defaultAuthorizeUri());
}

void TstFoundationDebug::translatableError()
{
    const TranslatableError error(QStringLiteral("Something went wrong"), true);
    QCOMPARE(error.text(), QStringLiteral("Something went wrong"));
    QVERIFY(error.showSupportLink());
    // This test installs no translation, so the source text comes back unchanged.
    QCOMPARE(error.translated(), QStringLiteral("Something went wrong"));
    // When the second argument is left out, no support link is shown.
    QVERIFY(!TranslatableError(QStringLiteral("x")).showSupportLink());
}

void TstFoundationDebug::appEnsureInitialized()
{
    ProbeService service;
    awaitTask(service.ensureInitialized());
    awaitTask(service.ensureInitialized());
    // The second call finds the service initialised and does not run initialization() again.
    QCOMPARE(service.runs, 1);
    QVERIFY(service.isInitialized());

    ProbeService refusing;
    refusing.answer = false;
    awaitTask(refusing.ensureInitialized());
    awaitTask(refusing.ensureInitialized());
    // A refused initialisation is not remembered, so each of the two calls tries again.
    QCOMPARE(refusing.runs, 2);
    QVERIFY(!refusing.isInitialized());

    ProbeService foreign;
    foreign.compliant = false;
    for (int n = 0; n < 3; ++n)
        awaitTask(foreign.ensureInitialized());
    // On a platform that is not compliant, three calls never reach initialization().
    QCOMPARE(foreign.runs, 0);

    awaitTask(service.dispose());
    QVERIFY(!service.isInitialized());
}

void TstFoundationDebug::appConfigStage()
{
    // Holds only while nothing in this process has set a stage, so a test that sets one must not
    // be placed before this one.
    QVERIFY(!appConfig.hasStage());
    QVERIFY_THROWS_EXCEPTION(StageNotSetError, appConfig.stage());
    // Every reader of a configuration value goes through the stage, so before it is set
    // they all fail.
    QVERIFY_THROWS_EXCEPTION(StageNotSetError, ApiEndpoints::current());
    QVERIFY_THROWS_EXCEPTION(StageNotSetError, Links::support());
    QVERIFY_THROWS_EXCEPTION(StageNotSetError, Links::termsOfUse());

    appConfig.ensureInitialized(std::make_shared<ProdStage>());
    QCOMPARE(appConfig.stage().name(), QStringLiteral("ProdStage"));
    // The production stage takes its addresses from Env, so they are compared with Env and not
    // with fixed texts.
    QCOMPARE(appConfig.stage().qevBackendApi(), Env::qevBackendApi());
    QCOMPARE(appConfig.stage().telegramIntegration(), Env::telegramIntegration());
    QCOMPARE(appConfig.stage().initialDebugLevel(), DebugLevel::none);
    QCOMPARE(ApiEndpoints::current().qevBackendApi, Env::qevBackendApi());

    // A second call replaces the stage, unlike ensureInitialized() on the services above, which
    // does nothing once it has succeeded.
    appConfig.ensureInitialized(std::make_shared<OtherStage>());
    QCOMPARE(appConfig.stage().name(), QStringLiteral("OtherStage"));
    // The endpoints are fetched again after the switch, so they must show the new stage's values
    // and not those returned earlier.
    const ApiEndpoints endpoints = ApiEndpoints::current();
    QCOMPARE(endpoints.qevBackendApi, QStringLiteral("https://backend.stage.test/rpc"));
    QCOMPARE(endpoints.wssMessageChat, QStringLiteral("wss://events.stage.test/chat"));
    QCOMPARE(endpoints.wssMessageNotify, QStringLiteral("wss://events.stage.test/notify"));
    QCOMPARE(endpoints.sentry, QStringLiteral("https://key@reports.stage.test/1"));
    QCOMPARE(Links::support(), QStringLiteral("https://support.stage.test/"));
    QCOMPARE(Links::termsOfUse(), QStringLiteral("https://stage.test/terms"));
    QCOMPARE(Links::forgotPassword(), QStringLiteral("https://stage.test/forgot"));
    // Records take the reports address from their caller, which reads it from the stage.
    QCOMPARE(SessionData::callCardLinkFor(QStringLiteral("7"), QStringLiteral("c1"), QStringLiteral("k1"),
                 appConfig.stage().reports()),
        QStringLiteral(
            "https://reports.stage.test/call_log/7/client-card?uniqueId=c1&linkedId=c1&clientId=k1"));
}

} // namespace qv

// These tests open no windows, so a core application without a GUI is enough to run them.
QTEST_GUILESS_MAIN(qv::TstFoundationDebug)
#include "tst_debug.moc"
