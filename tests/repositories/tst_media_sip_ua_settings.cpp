/*
 * Checks how a stored user, the app settings and the configured STUN list become the SIP agent's
 * settings and a call's media options, and when TURN credentials are fetched again. Most cases
 * build a SIPUARepository from fixed callbacks and read its results directly, or start a fake
 * agent with them and look at the calls it recorded. The dispatcher cases use a rig that plays the
 * user store, the credentials service and the clock. Call operations need a started agent set on
 * the repository first. The app configuration and the shared dispatcher are process-wide, so what
 * one case leaves there is seen by later ones.
 */
#include "app/app_config.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/repository_assembly.h"
#include "repositories/sip_ua_repository.h"
#include "repositories/turn_credentials_dispatcher.h"
#include "support/fake_sip_user_agent.h"
#include "support/media_loopback.h"

#include <QTemporaryDir>
#include <QTest>

namespace qv {

namespace {

// The rig's clock is frozen here, in seconds. A user's turnTtl is a point in time on the same
// scale, not a duration, so the cases write it as kNow plus or minus an offset.
constexpr qint64 kNow = 1'800'000'000;

// The list of the build's configuration file (config/env.local).
const QStringList kConfiguredStun { "stun.quorvanta.com:3478", "stun.l.google.com:19302",
    "stun1.l.google.com:19302", "stun2.l.google.com:19302", "stun3.l.google.com:19302",
    "stun4.l.google.com:19302" };

/// A stage whose STUN servers are a deployment's own.
class OwnStunStage : public ProdStage
{
public:
    // An empty list is valid and stands for a deployment that has no STUN servers at all.
    explicit OwnStunStage(QStringList servers)
        : m_servers(std::move(servers))
    { }
    QString name() const override { return QStringLiteral("OwnStunStage"); }
    QStringList stunServers() const override { return m_servers; }

private:
    QStringList m_servers;
};

// The TURN arguments are absent unless given, which models an account that never received
// credentials. The fixed texts come back in the expectations: agent1 and secret are the login the
// credentials fetch uses, 1001 is the user part of the SIP URIs, and sip-secret is the agent's
// password.
User makeUser(std::optional<qint64> turnTtl = std::nullopt,
    std::optional<QString> turnPassword = std::nullopt, std::optional<QStringList> turnServers = std::nullopt)
{
    Account::Fields fields;
    fields.id = 42;
    fields.registrationServer = QStringLiteral("sip.example.test");
    fields.userId = 7;
    fields.turnTtl = turnTtl;
    fields.turnPassword = turnPassword;
    fields.turnServers = turnServers;
    return User::fromAccount(Account(fields), AppStatus(), QStringLiteral("agent1"), QStringLiteral("secret"),
        QStringLiteral("sip-secret"), QStringLiteral("1001"), std::nullopt, std::nullopt,
        LoginType::credentials);
}

// By default there is no STUN server of the user's own, TURN is off and the debug registrar is
// empty, so a test names only what it changes.
Settings makeSettings(const QString &userStun = {}, bool useTurn = false, TurnMode mode = TurnMode::all,
    const QString &debugRegistrar = {})
{
    Settings::Fields fields;
    VoIPSettings::Fields voip;
    voip.userSTUNServer = userStun;
    voip.useTurn = useTurn;
    voip.turnMode = mode;
    fields.voIPSettings = VoIPSettings(voip);
    fields.debugSettings = DebugSettings(DebugSettings::Fields { debugRegistrar });
    return Settings(fields);
}

// The callbacks hold copies of the user, settings and level, so a repository built from them sees
// the same answers for its whole life. Passing nullopt for the user or the settings models nobody
// signed in or nothing saved yet.
SIPUARepository::Sources sources(
    std::optional<User> user, std::optional<Settings> settings, DebugLevel level = DebugLevel::none)
{
    return { [user] { return user; }, [settings] { return settings; }, [level] { return level; },
        [] { return QStringLiteral("JsSIP L app 2.5.0 main 0123456"); }, [] { return kConfiguredStun; } };
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself: it fills the table from which the slot of the same name runs once per row.
class TestMediaSipUaSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stunList_data();
    void stunList();
    void configuredStunList_data();
    void configuredStunList();
    void theBuildConfiguresTheStunServers();
    void settingsTakeTheConfiguredStunServers();
    void buildSettings();
    void registrar_data();
    void registrar();
    void turnConfig_data();
    void turnConfig();
    void callOperationsNeedAStartedAgent();
    void callToCarriesTheTurnConfiguration();
    void callToSpyAddsTheSpyHeader();

    void refresh_data();
    void refresh();
    void startAndStop();
    void oneDispatcherPerProcess();
};

// The configured list has six entries. A new server of the user's makes it seven and takes the
// first place, while an empty text adds nothing.
void TestMediaSipUaSettings::stunList_data()
{
    QTest::addColumn<QString>("userStun");
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("size");
    QTest::newRow("none") << ""
                          << "stun:stun.quorvanta.com:3478" << 6;
    QTest::newRow("host:port") << "example-host:3478"
                               << "stun:example-host:3478" << 7;
    // The scheme is added only where it is missing, so both spellings of the host give the same
    // entry.
    QTest::newRow("with scheme") << "stun:example-host:3478"
                                 << "stun:example-host:3478" << 7;
    // This server is already configured, so it moves to the front instead of appearing twice: the
    // size stays 6, not 7.
    QTest::newRow("a built-in one") << "stun1.l.google.com:19302"
                                    << "stun:stun1.l.google.com:19302" << 6;
}

void TestMediaSipUaSettings::stunList()
{
    QFETCH(QString, userStun);
    QFETCH(QString, first);
    QFETCH(int, size);
    const QStringList list = SIPUARepository::stunServerList(kConfiguredStun, userStun);
    QCOMPARE(list.size(), size);
    QCOMPARE(list.first(), first);
    // removeDuplicates() changes the list it is called on and returns how many entries it removed,
    // hence the copy and the expected 0.
    QStringList unique = list;
    QCOMPARE(unique.removeDuplicates(), 0);
    // The configured servers keep their place behind the user's, so the last one is the same in
    // every row.
    QCOMPARE(list.last(), QString("stun:stun4.l.google.com:19302"));
    const Json servers = SIPUARepository::stunIceServers(list);
    // Each ICE entry for STUN is an object with a single "url" key, unlike the TURN entry in
    // turnConfig(), which holds a "urls" array.
    QVERIFY(servers[0] == Json({ { "url", first.toStdString() } }));
}

void TestMediaSipUaSettings::configuredStunList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("servers");
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("one") << "stun.example.test:3478" << QStringList { "stun.example.test:3478" };
    // Blanks around an entry and a line end after the last one are trimmed, so they never become
    // part of a host or port.
    QTest::newRow("commas and blanks") << " a.test:3478, b.test:19302 ,c.test:1\n"
                                       << QStringList { "a.test:3478", "b.test:19302", "c.test:1" };
    // The parsed form is a bare host and port; stunServerList() puts the scheme back when the list
    // is used.
    QTest::newRow("scheme taken off") << "stun:a.test:3478" << QStringList { "a.test:3478" };
    // The square brackets keep the colons of an IPv6 address apart from the one before the port,
    // and they stay in the result.
    QTest::newRow("addresses") << "10.0.0.5:3478,[2001:db8::1]:3478"
                               << QStringList { "10.0.0.5:3478", "[2001:db8::1]:3478" };
    QTest::newRow("repeated once") << "a.test:3478,a.test:3478" << QStringList { "a.test:3478" };
    // A bad entry is dropped alone and does not spoil the rest of the list. In turn: no port, port
    // 0, a port above 65535, no host, a port that is not a number, another scheme, and text after
    // the port. Only the last entry survives.
    QTest::newRow("bad entries left out")
        << "no-port,a.test:0,b.test:70000,:3478,c.test:x,turn://d.test:3478,e.test:3478;x,f.test:3478"
        << QStringList { "f.test:3478" };
}

void TestMediaSipUaSettings::configuredStunList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, servers);
    QCOMPARE(AppStage::parseStunServers(text), servers);
}

// The comparison covers order as well as content, so a change to the configured list must be made
// in kConfiguredStun too, along with the sizes of 6, 7 and 8 that other cases derive from it.
void TestMediaSipUaSettings::theBuildConfiguresTheStunServers()
{
    // The configuration file's list is the one calls have always used.
    QCOMPARE(ProdStage().stunServers(), kConfiguredStun);
}

void TestMediaSipUaSettings::settingsTakeTheConfiguredStunServers()
{
    // The repositories as the program assembles them, with a stored user and a stage of
    // a deployment that runs its own STUN servers.
    QTemporaryDir dir;
    // The storage has to finish initialising before the user is written to it and the repositories
    // are assembled over it.
    auto storage = std::make_shared<PreferencesLocalStorage>(dir.path());
    test::awaitTask(storage->init());
    // A user must be stored, because buildSettings() throws without one.
    UserDataProvider(storage).setUser(makeUser());
    const QStringList own { "stun.own.test:3478", "10.1.2.3:3479" };
    // The stage is set before assembly, but the repository does not keep its list: the later steps
    // swap the stage and the same repository object answers with the new servers.
    appConfig.ensureInitialized(std::make_shared<OwnStunStage>(own));
    const auto providers = getRepositoryProviders(storage);
    SIPUARepository *repository = providers->lookup<SIPUARepository>();
    QVERIFY(repository);
    const QStringList expected { "stun:stun.own.test:3478", "stun:10.1.2.3:3479" };
    QCOMPARE(repository->buildSettings().defaultMedia.stunServers, expected);
    FakeSipUserAgent agent;
    // The agent is started with the repository's own settings before it is handed over, since
    // getCallOptions() refuses an agent that is not running.
    agent.start(repository->buildSettings());
    repository->setUserAgent(&agent);
    QVERIFY(
        repository->getCallOptions()["pcConfig"]["iceServers"] == SIPUARepository::stunIceServers(expected));

    // A deployment without STUN servers: none, not the former built-in ones.
    appConfig.ensureInitialized(std::make_shared<OwnStunStage>(QStringList()));
    QVERIFY(repository->buildSettings().defaultMedia.stunServers.isEmpty());
    // Going back to the production stage also leaves the process-wide configuration with the usual
    // list for whatever runs next.
    appConfig.ensureInitialized(std::make_shared<ProdStage>());
    QCOMPARE(repository->buildSettings().defaultMedia.stunServers.size(), kConfiguredStun.size());
}

// The addresses are derived from the account: the host is its registration server, the port is
// 5071, and the user part is the SIP login 1001 rather than the application login agent1. The
// user's STUN server from the settings leads the default media list.
void TestMediaSipUaSettings::buildSettings()
{
    SIPUARepository repository(sources(makeUser(), makeSettings("own-stun:3478")));
    const SipUserAgentSettings settings = repository.buildSettings();
    QCOMPARE(settings.webSocketUrl, QString("wss://sip.example.test:5071"));
    QCOMPARE(settings.sipUri, QString("sip:1001@sip.example.test:5071"));
    QCOMPARE(settings.contactUri, QString("sip:1001@sip.example.test:5071;transport=ws"));
    QCOMPARE(settings.authorizationUser, QString("1001"));
    QCOMPARE(settings.displayName, QString("1001"));
    QCOMPARE(settings.password, QString("sip-secret"));
    QCOMPARE(settings.userAgent, QString("JsSIP L app 2.5.0 main 0123456"));
    QCOMPARE(settings.registerExpires, std::chrono::seconds(600));
    QVERIFY(settings.registerOnStart);
    QCOMPARE(settings.recoveryInterval, std::chrono::seconds(5));
    const QList<QPair<QString, QString>> params { { "transport", "ws" }, { "port", "5071" } };
    QCOMPARE(settings.contactParams, params);
    QCOMPARE(settings.defaultMedia.stunServers.first(), QString("stun:own-stun:3478"));

    // Without settings the agent's own STUN server is left out.
    SIPUARepository bare(sources(makeUser(), std::nullopt));
    // Six is the configured list alone. Missing settings are tolerated, whereas a missing user,
    // checked next, is an error.
    QCOMPARE(bare.buildSettings().defaultMedia.stunServers.size(), 6);
    // Without a user nothing can be built.
    SIPUARepository none(sources(std::nullopt, makeSettings()));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, none.buildSettings());
}

// The debug registrar replaces the account's host only if the debug level is not none and the text
// is not empty. The scheme and port stay the same either way.
void TestMediaSipUaSettings::registrar_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("debugRegistrar");
    QTest::addColumn<QString>("url");
    QTest::newRow("debug level none ignores it") << int(DebugLevel::none) << "debug.test"
                                                 << "wss://sip.example.test:5071";
    QTest::newRow("admin uses it") << int(DebugLevel::admin) << "debug.test"
                                   << "wss://debug.test:5071";
    QTest::newRow("user uses it") << int(DebugLevel::user) << "debug.test"
                                  << "wss://debug.test:5071";
    QTest::newRow("empty keeps the account's") << int(DebugLevel::admin) << ""
                                               << "wss://sip.example.test:5071";
}

void TestMediaSipUaSettings::registrar()
{
    QFETCH(int, level);
    QFETCH(QString, debugRegistrar);
    QFETCH(QString, url);
    SIPUARepository repository(
        sources(makeUser(), makeSettings({}, false, TurnMode::all, debugRegistrar), DebugLevel(level)));
    // The level travels through the table as an int and is cast back to the enum here.
    QCOMPARE(repository.buildSettings().webSocketUrl, url);
}

// A configuration needs a user, settings, TURN switched on and complete credentials. Each row that
// expects none differs from the "all" row in exactly one of these, so a failing row points at the
// condition that was lost.
void TestMediaSipUaSettings::turnConfig_data()
{
    QTest::addColumn<bool>("hasUser");
    QTest::addColumn<bool>("hasSettings");
    QTest::addColumn<bool>("useTurn");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("policy"); // empty: no configuration
    QTest::newRow("relay") << true << true << true << int(TurnMode::relay) << true << "relay";
    QTest::newRow("all") << true << true << true << int(TurnMode::all) << true << "all";
    QTest::newRow("turn off") << true << true << false << int(TurnMode::all) << true << "";
    QTest::newRow("no settings") << true << false << true << int(TurnMode::all) << true << "";
    QTest::newRow("no user") << false << true << true << int(TurnMode::all) << true << "";
    QTest::newRow("incomplete") << true << true << true << int(TurnMode::all) << false << "";
}

void TestMediaSipUaSettings::turnConfig()
{
    QFETCH(bool, hasUser);
    QFETCH(bool, hasSettings);
    QFETCH(bool, useTurn);
    QFETCH(int, mode);
    QFETCH(bool, complete);
    QFETCH(QString, policy);
    const QStringList servers { "turn:127.0.0.1:3478?transport=udp", "turns:127.0.0.1:5349" };
    // Incomplete means that only the password is missing. The expiry and the servers are present,
    // so this shows that they are not enough on their own.
    const User user = complete ? makeUser(kNow, QStringLiteral("turn-pass"), servers)
                               : makeUser(kNow, std::nullopt, servers);
    SIPUARepository repository(sources(hasUser ? std::optional(user) : std::nullopt,
        hasSettings ? std::optional(makeSettings("example-host:3478", useTurn, TurnMode(mode)))
                    : std::nullopt));
    const auto config = repository.getTurnConfig();
    if (policy.isEmpty()) {
        QVERIFY(!config);
        return;
    }
    QVERIFY(config);
    const Json &pc = (*config)["pcConfig"];
    QVERIFY(pc["iceTransportPolicy"] == Json(policy.toStdString()));
    const Json &ice = pc["iceServers"];
    // Seven STUN entries, the user's server and the six configured ones, are followed by one TURN
    // entry, which therefore sits at index 7.
    QCOMPARE(ice.size(), size_t(8));
    QVERIFY(ice[0]["url"] == Json("stun:example-host:3478"));
    const Json &turn = ice[7];
    // Both TURN URLs share one entry because they share one set of credentials.
    QVERIFY(turn["urls"] == Json({ "turn:127.0.0.1:3478?transport=udp", "turns:127.0.0.1:5349" }));
    // The TURN user name is the expiry and the application login joined by a colon, here
    // 1800000000:agent1.
    QVERIFY(turn["username"] == Json(QString("%1:agent1").arg(kNow).toStdString()));
    QVERIFY(turn["credential"] == Json("turn-pass"));

    // The engine reads the same map: STUN first, every TURN URL with the credentials.
    const MediaOptions media = SIPUARepository::mediaOptionsFromCallOptions(*config);
    // On the way to the engine the single TURN entry is split per URL: the first becomes turn and
    // the other goes to moreTurnServers, while the seven STUN servers stay a list of their own.
    QCOMPARE(media.stunServers.size(), 7);
    QVERIFY(media.turn);
    QCOMPARE(media.turn->url, servers[0]);
    QCOMPARE(media.turn->username, QString("%1:agent1").arg(kNow));
    QCOMPARE(media.turn->credential, QString("turn-pass"));
    QCOMPARE(media.moreTurnServers.size(), 1);
    // Only the "relay" policy limits the media to relayed paths; with "all" the flag must be
    // false.
    QCOMPARE(media.relayOnly, policy == "relay");
}

void TestMediaSipUaSettings::callOperationsNeedAStartedAgent()
{
    SIPUARepository repository(sources(makeUser(), makeSettings()));
    const QString expected = SIPUARepository::notStartedMessage;
    // Gives the text of the runtime_error an operation throws, or an empty string if it throws
    // nothing, so a call that wrongly succeeds shows up as a differing message. Exceptions of
    // other types are not caught and fail the test.
    auto messageOf = [](auto operation) {
        try {
            operation();
        } catch (const std::runtime_error &error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    };
    QCOMPARE(messageOf([&] { repository.getCallOptions(); }), expected);
    QCOMPARE(messageOf([&] { repository.callTo("200", std::nullopt); }), expected);
    QCOMPARE(messageOf([&] { repository.callToSpy("spy-1"); }), expected);
    // Setting an agent is not enough: until it has been started, the answer is the same error as
    // with no agent at all.
    FakeSipUserAgent agent; // not started
    repository.setUserAgent(&agent);
    QCOMPARE(messageOf([&] { repository.callTo("200", std::nullopt); }), expected);
}

void TestMediaSipUaSettings::callToCarriesTheTurnConfiguration()
{
    SIPUARepository repository(
        sources(makeUser(kNow, QStringLiteral("p"), QStringList { "turn:127.0.0.1:3478" }),
            makeSettings({}, true, TurnMode::relay)));
    FakeSipUserAgent agent;
    agent.start(repository.buildSettings());
    repository.setUserAgent(&agent);
    const Json defaults = repository.getCallOptions();
    QVERIFY(defaults["mediaConstraints"] == Json({ { "audio", true }, { "video", false } }));

    // Without options the call uses the agent's defaults, which hold no TURN server even though
    // the settings switch TURN on. A caller that wants TURN has to pass getTurnConfig(), as the
    // next call does.
    QVERIFY(repository.callTo("200", std::nullopt));
    QVERIFY(repository.callTo("201", repository.getTurnConfig()));
    QCOMPARE(agent.placedCalls.size(), size_t(2));
    QCOMPARE(agent.placedCalls[0].target, QString("200"));
    QVERIFY(!agent.placedCalls[0].options.media.turn);
    // The user has no STUN server of their own here, so just the six configured ones remain.
    QCOMPARE(agent.placedCalls[0].options.media.stunServers.size(), 6);
    // A reference into the recorded calls is fine as long as no further call is placed while it is
    // in use.
    const MediaOptions &withTurn = agent.placedCalls[1].options.media;
    QVERIFY(withTurn.turn);
    QCOMPARE(withTurn.turn->username, QString("%1:agent1").arg(kNow));
    QVERIFY(withTurn.relayOnly);
    QVERIFY(agent.placedCalls[1].options.extraHeaders.isEmpty());
}

// The dialled target is fixed, and the channel to listen to is named only in the extra header.
// TURN is switched on and the credentials are complete, yet the spy call goes out without TURN.
void TestMediaSipUaSettings::callToSpyAddsTheSpyHeader()
{
    SIPUARepository repository(sources(
        makeUser(kNow, QStringLiteral("p"), QStringList { "turn:127.0.0.1:3478" }), makeSettings({}, true)));
    FakeSipUserAgent agent;
    agent.start(repository.buildSettings());
    repository.setUserAgent(&agent);
    QVERIFY(repository.callToSpy("spy-77"));
    QCOMPARE(agent.placedCalls.size(), size_t(1));
    QCOMPARE(agent.placedCalls[0].target, QString("spychannel"));
    const SipHeaderList headers { { "X-spy-unique", "spy-77" } };
    QCOMPARE(agent.placedCalls[0].options.extraHeaders, headers);
    QVERIFY(!agent.placedCalls[0].options.media.turn);
}

// --- TURN credentials ---

namespace {

// Stands in for everything the dispatcher reaches outside itself. The callbacks point back at the
// rig, so it must stay where it is and outlive the dispatcher; the tests declare it first for that
// reason, as locals are destroyed in reverse order.
struct DispatcherRig
{
    // Both the source and the target of a refresh: the dispatcher reads the user here and writes
    // the updated one back, so tests inspect it afterwards.
    std::optional<User> stored;
    // One entry of login and password per fetch, so its size is the number of attempts.
    QList<QString> fetchedFor;
    Json answer;
    bool failFetch = false;

    TurnCredentialsDispatcher::Dependencies dependencies()
    {
        return {
            [this] { return stored; },
            [this](User user) -> QCoro::Task<> {
                stored = user;
                // The co_return is what makes this body a coroutine, as nothing else in it
                // suspends.
                co_return;
            },
            [this](QString login, QString password, LoginType) -> QCoro::Task<Json> {
                // Recorded before the failure is raised, so a failed fetch still counts as an
                // attempt.
                fetchedFor << login + "/" + password;
                if (failFetch)
                    throw std::runtime_error("service down");
                co_return answer;
            },
            [] { return kNow; },
        };
    }
};

} // namespace

// A refresh is due when no expiry is stored or less than 3600 seconds are left. The rows cover
// both sides of that limit, then what an unusable answer does to the stored credentials.
void TestMediaSipUaSettings::refresh_data()
{
    QTest::addColumn<bool>("hasUser");
    // Because 0 is taken for "absent", an expiry exactly at the present moment cannot be expressed
    // in this table.
    QTest::addColumn<qint64>("ttlOffset"); // turnTtl - now; 0: absent
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("failFetch");
    QTest::addColumn<bool>("fetched");
    QTest::addColumn<qint64>("storedTtl"); // expected afterwards, 0: absent
    // The new expiry is kNow + 90000, 25 hours ahead, so it cannot be mistaken for any of the old
    // values.
    const QString good
        = R"({"turnServers":["turn:127.0.0.1:3478"],"turnPassword":"new","turnTtl":1800090000})";
    QTest::newRow("no user") << false << qint64(0) << good << false << false << qint64(0);
    QTest::newRow("no ttl fetches") << true << qint64(0) << good << false << true << qint64(1800090000);
    // Exactly 3600 seconds left is still enough; the next row, one second shorter, already
    // fetches.
    QTest::newRow("3600 s left skips") << true << qint64(3600) << good << false << false << kNow + 3600;
    QTest::newRow("3599 s left refreshes")
        << true << qint64(3599) << good << false << true << qint64(1800090000);
    QTest::newRow("expired refreshes") << true << qint64(-10) << good << false << true << qint64(1800090000);
    QTest::newRow("failure keeps the old") << true << qint64(-10) << good << true << true << kNow - 10;
    // The server list is a text instead of an array, so the whole answer is rejected: not even its
    // valid password and expiry are stored, and the old expiry stays.
    QTest::newRow("wrong kind keeps the old")
        << true << qint64(-10) << R"({"turnServers":"x","turnPassword":"new","turnTtl":1})" << false << true
        << kNow - 10;
    // A missing key differs from one of the wrong kind: the answer is accepted and the absent
    // expiry replaces the old one, which then reads as 0.
    QTest::newRow("missing keys clear")
        << true << qint64(-10) << R"({"turnPassword":"new"})" << false << true << qint64(0);
}

void TestMediaSipUaSettings::refresh()
{
    QFETCH(bool, hasUser);
    QFETCH(qint64, ttlOffset);
    QFETCH(QString, answer);
    QFETCH(bool, failFetch);
    QFETCH(bool, fetched);
    QFETCH(qint64, storedTtl);
    DispatcherRig rig;
    if (hasUser) {
        // The old credentials differ from the new ones in every field, so a replaced value can be
        // told from a kept one.
        rig.stored = ttlOffset == 0
            ? makeUser()
            : makeUser(kNow + ttlOffset, QStringLiteral("old"), QStringList { "turn:old" });
    }
    rig.answer = parseJson(answer);
    rig.failFetch = failFetch;
    TurnCredentialsDispatcher dispatcher(rig.dependencies());
    test::awaitTask(dispatcher.refreshNowIfNeeded());
    QCOMPARE(rig.fetchedFor.size(), fetched ? 1 : 0);
    // The service is asked with the application login and password, not with the SIP ones.
    if (fetched)
        QCOMPARE(rig.fetchedFor.first(), QString("agent1/secret"));
    // Without a user there is nothing stored, and the checks below would dereference an empty
    // optional.
    if (!hasUser)
        return;
    QCOMPARE(rig.stored->fields().turnTtl.value_or(0), storedTtl);
    // Only rows in which a good answer was stored go further; failed, rejected and incomplete
    // answers are covered by the expiry check above.
    if (fetched && !failFetch && storedTtl == 1800090000) {
        QCOMPARE(*rig.stored->fields().turnPassword, QString("new"));
        QCOMPARE(*rig.stored->fields().turnServers, QStringList { "turn:127.0.0.1:3478" });
        // The refresh replaces the TURN fields and keeps the rest of the user, shown here by the
        // SIP login.
        QCOMPARE(rig.stored->qevSip(), QString("1001"));
    }
}

void TestMediaSipUaSettings::startAndStop()
{
    DispatcherRig rig;
    TurnCredentialsDispatcher dispatcher(rig.dependencies());
    QVERIFY(!dispatcher.isStarted());
    dispatcher.start();
    QVERIFY(dispatcher.isStarted());
    QVERIFY(dispatcher.checkTimer()->isActive());
    // The interval is in milliseconds: 600000 is the 600 seconds between checks. The timer
    // repeats, so one start() keeps the checks going until stop().
    QCOMPARE(dispatcher.checkTimer()->interval(), 600000);
    QVERIFY(!dispatcher.checkTimer()->isSingleShot());
    const QTimer *first = dispatcher.checkTimer();
    dispatcher.start(); // restarts the 600 seconds with a fresh timer
    // A second start() without a stop() in between is allowed and leaves a running timer.
    QVERIFY(dispatcher.checkTimer() && dispatcher.checkTimer()->isActive());
    Q_UNUSED(first);
    QCOMPARE(rig.fetchedFor.size(), 0); // the first check comes after 600 seconds
    dispatcher.stop();
    QVERIFY(!dispatcher.isStarted());
    // Stopping removes the timer altogether, so checkTimer() is null before the first start() and
    // after stop(), and callers must test it before use.
    QVERIFY(!dispatcher.checkTimer());
}

// The second call passes empty dependencies and still gets the first object, which shows that the
// dispatcher is created once and then shared.
void TestMediaSipUaSettings::oneDispatcherPerProcess()
{
    DispatcherRig rig;
    TurnCredentialsDispatcher &a = getTurnCredentialsDispatcher(rig.dependencies());
    TurnCredentialsDispatcher &b = getTurnCredentialsDispatcher({});
    QCOMPARE(&a, &b);
}

} // namespace qv

// The tests need no window system, but the dispatcher's QTimer needs the event dispatcher that the
// core application sets up. The generated moc file has to be included below because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(qv::TestMediaSipUaSettings)
#include "tst_media_sip_ua_settings.moc"
