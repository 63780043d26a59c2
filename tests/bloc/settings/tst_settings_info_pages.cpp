// The settings menu's information pages as their routes make them over the application's
// services: the user debug page (the log folder opened on the desktop, the log erased), the
// administrator's debug screen (stored records with credentials masked, the registration-server
// override stored and sent to the local service, the line reconnected only with the agent's
// word while calls are listed, the log exported, a test failure reaching the error handler),
// the About page and the licences gathered at build time.

#include "app/app_debug.h"
#include "app/app_logs.h"
#include "app/app_version.h"
#include "bloc/settings/about/about_info.h"
#include "bloc/settings/about/about_routes.h"
#include "bloc/settings/admin_debug/debug_bloc.h"
#include "bloc/settings/admin_debug/debug_routes.h"
#include "bloc/settings/licenses/licenses_routes.h"
#include "bloc/settings/licenses/third_party_licenses.h"
#include "bloc/settings/user_debug/settings_debug_bloc.h"
#include "bloc/settings/user_debug/settings_debug_routes.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/settings_repository.h"
#include "support/core_harness.h"
#include "support/demo_sign_in.h"
#include "support/file_size_limit.h"
#include "support/local_service_fixture.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace qv;
using namespace qv::test;

/// Takes the desktop's "file:" links instead of a file manager.
class FolderOpener : public QObject
{
    Q_OBJECT
public:
    // Kept in the order of arrival, with duplicates, so the size tells how often something was
    // opened. init() empties it before each test and data row.
    QList<QUrl> opened;
public Q_SLOTS:
    // Found by its name when QDesktopServices calls it, so it has to stay a slot called "open"
    // that takes a URL.
    void open(const QUrl &url) { opened << url; }
};

class TstSettingsInfoPages : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    // A pointer, because the harness needs the context and can be built only after rebuild() and
    // the sign-in. It is shared by the whole class, so an agent or a call added in one test is
    // still there in the next.
    std::unique_ptr<CoreHarness> m_core;
    FolderOpener m_opener;

    SettingsRepository *settings() const { return m_env.context->repository<SettingsRepository>(); }

    /// A page's objects as its route makes them, under the main page's controllers.
    std::unique_ptr<RouteScope> scopeOf(const RouteSpec &route)
    {
        // The page works under the same running controllers in each test. The harness must
        // therefore exist before this is called and outlive the scope that is returned.
        CoreBloc *core = m_core->bloc();
        VoIPBloc *voip = m_core->voip();
        std::vector<Provider> providers;
        providers.push_back(
            share<CoreBloc>(QStringLiteral("coreBloc"), [core](RouteScope &) { return core; }));
        providers.push_back(
            share<VoIPBloc>(QStringLiteral("voipBloc"), [voip](RouteScope &) { return voip; }));
        for (const Provider &provider : route.providers)
            providers.push_back(provider);
        return std::make_unique<RouteScope>(m_env.context.get(), std::move(providers));
    }

    /// Every state the controller publishes from now on.
    template<class Bloc, class State> static std::shared_ptr<QList<State>> record(Bloc *bloc)
    {
        // The list is shared between the caller and the connection, so it stays valid whichever
        // ends first. The state held at the time of the call is not in it; entries come from later
        // changes only.
        auto states = std::make_shared<QList<State>>();
        QObject::connect(bloc, &Bloc::stateChanged, bloc, [bloc, states] { states->append(bloc->state()); });
        return states;
    }

    /// The settings the service received with each upload, decoded.
    QList<Json> uploads()
    {
        QList<Json> documents;
        for (const Json &call : m_service.rpcCalls(QStringLiteral("saveSettings"))) {
            // The settings travel as base64 text inside the call's parameters. get() throws if the
            // field is not a string, so a changed upload format shows up here.
            const std::string text = call.at("body").at("params").at("settings").get<std::string>();
            const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(text));
            // Parsing with exceptions switched off gives a discarded value for text that is not
            // JSON, so the list still has one entry for each upload and its size can be compared.
            documents << Json::parse(decoded, nullptr, false);
        }
        return documents;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The home folder is switched before the environment is rebuilt in it, and the service
        // runs before the sign-in. The harness comes last because it starts the main page's
        // controllers for the agent signed in by then.
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        // The build's identity, read at start-up as the program does.
        runTask(appVersion.ensureInitialized());
        m_core = std::make_unique<CoreHarness>(*m_env.context);
        m_core->start();
        // From here on "file" links opened through QDesktopServices go to m_opener, and no file
        // manager starts during the tests.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opener, "open");
    }

    void init()
    {
        // Tests compare the number of uploads with exact values, so the calls recorded by earlier
        // tests and rows have to go.
        QVERIFY(m_service.reset());
        m_opener.opened.clear();
    }

    void cleanupTestCase()
    {
        // The handler refers to m_opener, so it is taken off while that object still exists.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // The debug level belongs to a global object that the tests change, so it is put back to
        // none.
        appDebug.setDebugMode(DebugLevel::none);
        m_core->close();
        // The harness was built over the environment's context and has to be gone before that is
        // cleared.
        m_core.reset();
        m_env.clear();
        m_service.stop();
    }

    // --- user debug page -------------------------------------------------------------

    void showingTheLogBeforeAnyFileReportsNoLogFile()
    {
        // Qt Test runs the slots in the order of their declaration. This one must stay ahead of
        // the test that switches file logging on, because the log keeps its folder from then on.
        QVERIFY2(qv::log.logFolderPath().isEmpty(), "file logging must not have started yet");
        auto scope = scopeOf(settingsDebugRoute());
        auto *bloc = scope->get<SettingsDebugBloc>();
        QVERIFY(bloc);
        QCOMPARE(bloc->state(), SettingsDebugState::loaded());
        bloc->showLogs();
        // The failure is published as a state with a text for the page, and the same controller
        // goes on to handle the next request.
        QTRY_COMPARE(bloc->state(), SettingsDebugState::failed(QStringLiteral("No log file found")));
        // Erasing needs a known folder.
        bloc->eraseLogs();
        QTRY_COMPARE(bloc->state(), SettingsDebugState::failed(QStringLiteral("Failed to erase log file")));
        // Checked after both requests: without a known folder neither of them may reach the
        // desktop.
        QVERIFY(m_opener.opened.isEmpty());
        runTask(scope->close());
    }

    void showOpensTheLogFolderOnTheDesktopEachTime()
    {
        // Logging to a file stays on after this test. The tests below count on it when they read
        // the folder's path or the log file.
        runTask(qv::log.enableDebugLogging());
        qv::log.d("test", QStringLiteral("a line for the file"));
        // Brings the line to disk before the file is looked for.
        qv::log.flush();
        const QString folder = qv::log.logFolderPath();
        QVERIFY(QFile::exists(folder + QStringLiteral("/appLogs-latest.log")));

        auto scope = scopeOf(settingsDebugRoute());
        auto *bloc = scope->get<SettingsDebugBloc>();
        // Connected before the first request, so the short loading state is recorded as well.
        const auto states = record<SettingsDebugBloc, SettingsDebugState>(bloc);
        bloc->showLogs();
        // One request gives two states, loading and the result. Waiting for both keeps the second
        // request from overlapping the first.
        QTRY_COMPARE(states->size(), 2);
        bloc->showLogs();
        QTRY_COMPARE(states->size(), 4);
        const SettingsDebugState opened
            = SettingsDebugState::loaded(QStringLiteral("Opened folder containing log file"));
        // The second request repeats the full pair although its result is the same as before, so
        // the page shows that it was carried out again.
        QCOMPARE(*states,
            (QList<SettingsDebugState> {
                SettingsDebugState::loading(), opened, SettingsDebugState::loading(), opened }));
        QCOMPARE(m_opener.opened, (QList<QUrl> { QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder) }));

        // Sharing hands the same folder to the desktop.
        bloc->shareLogs();
        // The third opening comes from sharing. Unlike showing, it ends in the plain loaded state,
        // with no message.
        QTRY_COMPARE(m_opener.opened.size(), 3);
        QTRY_COMPARE(bloc->state(), SettingsDebugState::loaded());
        runTask(scope->close());
    }

    void aFolderNoFileManagerOpensIsNamedInstead()
    {
        // Takes the application's own log functions and replaces a single one, so the folder path
        // in the message is still the real one.
        DebugLogAccess logs = DebugLogAccess::application();
        // False stands for a desktop that found nothing to open the folder with. The controller
        // then names the path, in a loaded state and not a failed one.
        logs.openFolder = [](const QUrl &) { return false; };
        SettingsDebugBloc bloc(logs);
        bloc.showLogs();
        QTRY_COMPARE(bloc.state(),
            SettingsDebugState::loaded(QStringLiteral("Log file location: ") + qv::log.logFolderPath()));
        runTask(bloc.close());
    }

    void eraseDeletesTheLogAndStartsAFreshFile()
    {
        auto scope = scopeOf(settingsDebugRoute());
        auto *bloc = scope->get<SettingsDebugBloc>();
        const QString file = qv::log.logFolderPath() + QStringLiteral("/appLogs-latest.log");
        // This line has to be in the file before erasing; otherwise its absence at the end would
        // prove nothing.
        qv::log.d("test", QStringLiteral("the old file's line"));
        qv::log.flush();
        QVERIFY(QFile::exists(file));
        bloc->eraseLogs();
        QTRY_COMPARE(
            bloc->state(), SettingsDebugState::loaded(QStringLiteral("Log file erased successfully")));
        // Written after erasing, so it also shows that the logger carries on in a file of the same
        // name without being switched on again.
        qv::log.d("test", QStringLiteral("the new file's line"));
        qv::log.flush();
        QFile fresh(file);
        QVERIFY(fresh.open(QIODevice::ReadOnly));
        // Both checks are needed: the new line shows that logging goes on, and the missing old
        // line shows that the earlier content is gone.
        const QByteArray text = fresh.readAll();
        QVERIFY(text.contains("the new file's line"));
        QVERIFY(!text.contains("the old file's line"));
        runTask(scope->close());
    }

    // --- administrator debug screen --------------------------------------------------

    void theDebugScreenHasNoControllerBelowAdmin_data()
    {
        // The level is carried as an int and cast back to DebugLevel in the test. The admin level
        // has no row because the tests below open the screen with it.
        QTest::addColumn<int>("level");
        QTest::newRow("none") << int(DebugLevel::none);
        QTest::newRow("user") << int(DebugLevel::user);
    }

    void theDebugScreenHasNoControllerBelowAdmin()
    {
        QFETCH(int, level);
        appDebug.setDebugMode(DebugLevel(level));
        auto scope = scopeOf(debugViewRoute());
        QVERIFY(!scope->get<DebugBloc>());
        // A null result could also come from an object that was made and then hidden. This makes
        // sure that none was created under that name.
        QVERIFY(!scope->isCreated(QStringLiteral("debugBloc")));
        runTask(scope->close());
    }

    void theDebugScreenShowsStoredRecordsWithCredentialsMasked()
    {
        // Set before the scope is made, because below this level the route gives no controller.
        appDebug.setDebugMode(DebugLevel::admin);
        auto scope = scopeOf(debugViewRoute());
        auto *bloc = scope->get<DebugBloc>();
        QVERIFY(bloc);
        const DebugState state = bloc->state();
        QCOMPARE(state.formStatus, DebugState::FormStatus::initial);
        QVERIFY(state.user);
        // The 11 permissions have no value for the demo agent. Such a row is not left out but
        // shown with the text "null".
        QCOMPARE(state.permissionRows().size(), 11);
        for (const DebugRow &row : state.permissionRows())
            QCOMPARE(row.value, QStringLiteral("null"));
        QCOMPARE(state.pushTokenText(), QStringLiteral("null"));
        QCOMPARE(state.debugFlagRows().first().key, QStringLiteral("QEV_DEBUG"));

        // No secret of the stored user or settings reaches a row.
        const User &user = *state.user;
        // Read from the stored user and not written into the test, so the check follows whatever
        // the sign-in delivered.
        const QStringList secrets { user.password(), user.qevPassword(), user.kongAuthKey() };
        QString shown;
        // Keys and values are joined into one text, so a secret is found wherever in a row it
        // stands.
        for (const DebugRow &row : state.accountRows() + state.storageRows())
            shown += row.key + u'=' + row.value + u'\n';
        for (const QString &secret : secrets) {
            // An empty text is contained in every string, so a credential the agent does not have
            // would fail the check without cause.
            if (!secret.isEmpty())
                QVERIFY2(!shown.contains(secret), qPrintable(secret));
        }
        // Without this flag the test would also pass if the password row were missing altogether,
        // since the comparison in the loop would then not run.
        bool passwordRow = false;
        for (const DebugRow &row : state.accountRows()) {
            if (row.key == QLatin1String("password")) {
                passwordRow = true;
                // The mask is eight asterisks, here as in the rows of the next test, so it does
                // not give away the password's length.
                QCOMPARE(row.value, QStringLiteral("********"));
            }
        }
        QVERIFY(passwordRow);
        runTask(scope->close());
    }

    void credentialsAreMaskedAtAnyDepth_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("masked");
        QTest::newRow("flat") << R"({"password":"p","name":"n"})"
                              << R"({"password":"********","name":"n"})";
        // The object around the credential is not masked as a whole: the token is replaced inside
        // it, and "expired" keeps its number.
        QTest::newRow("nested") << R"({"miniCrmAccess":{"token":"t","expired":5}})"
                                << R"({"miniCrmAccess":{"token":"********","expired":5}})";
        // Lists are walked too, and two credentials in one entry are both replaced while its id
        // stays.
        QTest::newRow("in a list")
            << R"({"accounts":[{"apiToken":"a","kongAuthKey":"k","id":1}]})"
            << R"({"accounts":[{"apiToken":"********","kongAuthKey":"********","id":1}]})";
        // Null is not masked, so the screen still tells a password that is not set from one that
        // is.
        QTest::newRow("null stays") << R"({"turnPassword":null})"
                                    << R"({"turnPassword":null})";
    }

    void credentialsAreMaskedAtAnyDepth()
    {
        QFETCH(QString, input);
        QFETCH(QString, masked);
        const Json json = Json::parse(input.toStdString());
        // Compared as text, so the order of the keys counts. "password" comes out ahead of "name"
        // only with a JSON type that keeps the order of insertion and does not sort.
        QCOMPARE(toQString(DebugState::maskCredentials(json).dump()), masked);
    }

    void theRegistrationServerIsStoredOnlyWhenValid_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("host") << "sip.example.com" << true;
        QTest::newRow("address") << "10.0.0.1" << true;
        QTest::newRow("empty is no override") << "" << true;
        QTest::newRow("too short") << "ab" << false;
        QTest::newRow("one label") << "localhost" << false;
        // The host alone is valid in the first row; it is the port that makes this text wrong.
        QTest::newRow("port") << "sip.example.com:5060" << false;
    }

    void theRegistrationServerIsStoredOnlyWhenValid()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        appDebug.setDebugMode(DebugLevel::admin);
        // Gives the override a known value first, so that a refused text can be seen to leave it
        // as it was.
        runTask(settings()->setSettings(settings()->getSettings().copyWith(
            { .debugSettings = DebugSettings({ QStringLiteral("before.example.com") }) })));
        auto scope = scopeOf(debugViewRoute());
        auto *bloc = scope->get<DebugBloc>();
        QCOMPARE(bloc->state().registrationServerText(), QStringLiteral("before.example.com"));
        bloc->updateRegistrationServer(text);
        const auto expected = valid ? DebugState::FormStatus::success : DebugState::FormStatus::canceled;
        QTRY_COMPARE(bloc->state().formStatus, expected);
        // The state keeps the text as typed even when it is refused, so the agent can correct it.
        // Only the stored settings stay behind at "before.example.com".
        QCOMPARE(bloc->state().registrationServerText(), text);
        // An error text is there exactly when the entry is refused, so the status and the message
        // cannot disagree.
        QCOMPARE(bloc->state().registrationServerError().isEmpty(), valid);
        QCOMPARE(settings()->getSettings().debugSettings().registrationServer(),
            valid ? text : QStringLiteral("before.example.com"));
        runTask(scope->close());
    }

    void saveSendsTheSettingsReconnectsAndReloads()
    {
        appDebug.setDebugMode(DebugLevel::admin);
        auto scope = scopeOf(debugViewRoute());
        auto *bloc = scope->get<DebugBloc>();
        // The harness keeps its agents in a list, and a reconnection adds a new one. The count
        // from before the save is what the last check is held against.
        const qsizetype agentsBefore = m_core->agents.size();
        bloc->updateRegistrationServer(QStringLiteral("sip.example.com"));
        QTRY_COMPARE(bloc->state().formStatus, DebugState::FormStatus::success);
        QSignalSpy asked(bloc, &DebugBloc::reconnectConfirmationRequested);
        bloc->save();
        // With no call listed there is nothing to ask. The check needs no waiting, because the
        // request is raised within save() itself, as the next test relies on too.
        QVERIFY(asked.isEmpty());
        QTRY_COMPARE(uploads().size(), 1);
        // Looks into the decoded document, so it shows that the upload was built after the
        // override had been stored.
        QCOMPARE(
            uploads().first()["debugSettings"]["registrationServer"].get<std::string>(), "sip.example.com");
        QTRY_COMPARE(bloc->state().formStatus, DebugState::FormStatus::initial);
        // The new agent is waited for separately: the form may be back at initial before the line
        // has been built up again.
        QVERIFY(CoreHarness::settleUntil([&] { return m_core->agents.size() > agentsBefore; }));
        runTask(scope->close());
    }

    void saveAsksFirstWhileCallsAreListed()
    {
        appDebug.setDebugMode(DebugLevel::admin);
        // The test before this one reconnects the shared line, so there may be no agent for a
        // moment.
        CoreHarness::settleUntil([&] { return m_core->agent() != nullptr; });
        FakeSipCall::Data data;
        data.callId = QStringLiteral("listed-call");
        data.remoteUser = QStringLiteral("201");
        data.remoteUri = QStringLiteral("sip:201@127.0.0.1");
        m_core->agent()->simulateIncomingCall(std::move(data));
        // The call must be listed before the page is asked to save, or save() would see no calls
        // and reconnect at once.
        QVERIFY(CoreHarness::settleUntil([&] { return m_core->voip()->state().callsCount() == 1; }));

        auto scope = scopeOf(debugViewRoute());
        auto *bloc = scope->get<DebugBloc>();
        bloc->updateRegistrationServer(QStringLiteral("other.example.com"));
        QTRY_COMPARE(bloc->state().formStatus, DebugState::FormStatus::success);
        QSignalSpy asked(bloc, &DebugBloc::reconnectConfirmationRequested);
        bloc->save();
        QCOMPARE(asked.size(), 1);
        // The signal carries the number of listed calls, here 1.
        QCOMPARE(asked.first().first().toInt(), 1);
        // Leaves time for an upload or a reconnection that should not happen, so that the three
        // checks below mean something.
        CoreHarness::settle(200);
        // Nothing sent, the call still listed, the edit still waiting for "Save".
        QCOMPARE(uploads().size(), 0);
        QCOMPARE(m_core->voip()->state().callsCount(), 1);
        QCOMPARE(bloc->state().formStatus, DebugState::FormStatus::success);

        // True stands for the agent's consent and skips the question. The same edit is then sent
        // and the reconnection drops the listed call.
        bloc->save(true);
        QTRY_COMPARE(uploads().size(), 1);
        QVERIFY(CoreHarness::settleUntil([&] { return m_core->voip()->state().callsCount() == 0; }));
        runTask(scope->close());
    }

    void theLogIsExportedToTheChosenFile()
    {
        appDebug.setDebugMode(DebugLevel::admin);
        auto scope = scopeOf(debugViewRoute());
        auto *bloc = scope->get<DebugBloc>();
        QVERIFY(DebugBloc::exportFileName().endsWith(QStringLiteral(".logs.txt")));
        QCOMPARE(bloc->logFolder(), qv::log.logFolderPath());
        QTemporaryDir target;
        const QString path = target.filePath(QStringLiteral("export.logs.txt"));
        QFile old(path);
        // The target already exists with other content, so the export has to replace a file and
        // not just create one.
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("replaced");
        old.close();
        qv::log.d("test", QStringLiteral("exported line"));
        qv::log.flush();
        bloc->exportLog(QUrl::fromLocalFile(path));
        // The function runs at each poll and opens the file by its path again. A handle kept open
        // could go on reading the old file after the new one has taken its place.
        QTRY_VERIFY([&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("exported line");
        }());
        // Anything but a local file is refused.
        bloc->exportLog(QUrl(QStringLiteral("https://127.0.0.1/x.txt")));
        runTask(scope->close());
    }

    // The exported log takes the chosen file's place whole, in one step: a link there is
    // replaced (never written through), a name as long as names go works, and a failed copy
    // leaves the chosen file as it was, with no partial file beside it.
    void theExportReplacesTheChosenFileSafely_data()
    {
        QTest::addColumn<QString>("chosen"); ///< what stands at the chosen path
        QTest::addColumn<bool>("exported");
        QTest::newRow("a file") << "file" << true;
        QTest::newRow("a dangling link") << "dangling link" << true;
        QTest::newRow("a link to another file") << "link" << true;
        QTest::newRow("a name of 255 bytes") << "long name" << true;
        // The one row in which the export must fail and the earlier file must survive.
        QTest::newRow("a disk that holds no more") << "full disk" << false;
    }

    void theExportReplacesTheChosenFileSafely()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, exported);
        appDebug.setDebugMode(DebugLevel::admin);
        auto scope = scopeOf(debugViewRoute());
        auto *bloc = scope->get<DebugBloc>();
        QTemporaryDir target;
        // 246 letters and the 9 characters of ".logs.txt" make 255 bytes, the longest name common
        // Linux file systems allow. A temporary name made by adding to it would be too long to
        // create.
        const QString name = chosen == u"long name" ? QString(246, u'n') + QStringLiteral(".logs.txt")
                                                    : QStringLiteral("export.logs.txt");
        const QString path = target.filePath(name);
        const QString elsewhere = target.filePath(QStringLiteral("elsewhere.txt"));
        // True only if all the bytes were taken. The file is closed when the function returns, so
        // its content is complete before the export starts.
        const auto write = [](const QString &file, const QByteArray &bytes) {
            QFile out(file);
            return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
        };
        // A file that cannot be opened reads as empty, so the comparisons below fail instead of
        // stopping the test.
        const auto read = [](const QString &file) {
            QFile in(file);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        };
        if (chosen == u"file" || chosen == u"long name" || chosen == u"full disk")
            QVERIFY(write(path, "the earlier export"));
        // The other file is made in this case only. With "dangling link" the link below points to
        // the same path, but nothing is there.
        if (chosen == u"link")
            QVERIFY(write(elsewhere, "another file"));
        // Matches "link" and "dangling link". The first argument is what the link points to, the
        // second is the link itself, at the path chosen for the export.
        if (chosen.contains(u"link") && chosen != u"long name")
            QVERIFY(QFile::link(elsewhere, path));
        // A log larger than the disk takes (for this program) in the last case.
        for (int i = 0; i < (chosen == u"full disk" ? 2000 : 1); ++i)
            qv::log.d("test", QStringLiteral("exported line ") + QString(100, u'x'));
        // The limit below is worked out from the size of the file on disk, so the lines must have
        // reached it. In the last case that is 2000 lines of more than 100 characters each.
        qv::log.flush();
        {
            // The limit lasts as long as this object. The inner block ends it before the results
            // are read and the log is written again.
            std::unique_ptr<FileSizeLimit> limit;
            // Half the log's size lets the copy begin but not finish, so it breaks off with a part
            // already written.
            if (chosen == u"full disk")
                limit = std::make_unique<FileSizeLimit>(QFileInfo(qv::log.logFilePath()).size() / 2);
            bloc->exportLog(QUrl::fromLocalFile(path));
            QTRY_COMPARE(bloc->runningHandlers(), 0);
        }
        if (exported) {
            QVERIFY(read(path).contains("exported line"));
            // The path now holds a plain file, so the link itself was replaced.
            QVERIFY(!QFileInfo(path).isSymLink());
        } else {
            QCOMPARE(read(path), QByteArray("the earlier export"));
        }
        // The counterpart to the check above: the file the link pointed to kept its content.
        if (chosen == u"link")
            QCOMPARE(read(elsewhere), QByteArray("another file"));
        // Writing through a dangling link would have created its target.
        if (chosen == u"dangling link")
            QVERIFY(!QFileInfo::exists(elsewhere));
        // Hidden and system entries are included, because the plain listing would leave out names
        // that begin with a dot and links that lead nowhere.
        QCOMPARE(QDir(target.path())
                     .entryList(QDir::Files | QDir::Hidden | QDir::System)
                     .filter(QStringLiteral(".part")),
            QStringList());
        runTask(scope->close());
    }

    // The live log file itself, chosen as the export's target (directly or through a linked
    // folder): nothing is exported onto it and the log goes on being written.
    void exportOntoTheLiveLogKeepsLogging_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("the log file itself") << false;
        QTest::newRow("the log file through a folder link") << true;
    }

    void exportOntoTheLiveLogKeepsLogging()
    {
        QFETCH(bool, throughLink);
        appDebug.setDebugMode(DebugLevel::admin);
        auto scope = scopeOf(debugViewRoute());
        auto *bloc = scope->get<DebugBloc>();
        // Logging is usually on from the earlier tests. Switching it on here lets this test run by
        // itself as well.
        if (!qv::log.isWriting())
            runTask(qv::log.enableDebugLogging());
        qv::log.d("test", QStringLiteral("before the export"));
        qv::log.flush();
        const QString live = qv::log.logFilePath();
        QVERIFY(QFileInfo::exists(live));
        QTemporaryDir links;
        QString chosen = live;
        if (throughLink) {
            // The link gives the same file a second path. A comparison of the two paths as text
            // would not notice that they are one file.
            const QString folderLink = links.filePath(QStringLiteral("logs"));
            QVERIFY(QFile::link(QFileInfo(live).absolutePath(), folderLink));
            chosen = folderLink + u'/' + QFileInfo(live).fileName();
        }
        bloc->exportLog(QUrl::fromLocalFile(chosen));
        // The export is queued: it is over once its handler has come and gone.
        QTest::qWait(300);
        QTRY_COMPARE(bloc->runningHandlers(), 0);
        // A line of this row's own, after the export.
        const QString after = QStringLiteral("after the export ") + QUuid::createUuid().toString();
        qv::log.d("test", after);
        qv::log.flush();
        // Read by the log's own path. Had another file been put there, the logger would go on
        // writing to the one it holds open and the new line would be missing here.
        QFile file(live);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(after.toUtf8()));
        runTask(scope->close());
    }

    void theTestExceptionReachesTheErrorHandler()
    {
        appDebug.setDebugMode(DebugLevel::admin);
        QStringList reported;
        // The observer is set for all controllers and refers to a local list, so it has to be
        // taken off again before this function returns.
        BlocBase::setErrorObserver([&reported](const BlocBase *, const QString &, std::exception_ptr error) {
            try {
                // An exception pointer cannot be read directly; throwing it again is the way to
                // get at its message.
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                reported << QString::fromUtf8(e.what());
            }
        });
        auto scope = scopeOf(debugViewRoute());
        auto *bloc = scope->get<DebugBloc>();
        bloc->throwTestException();
        QTRY_COMPARE(reported, QStringList { QStringLiteral("Test exception from debug") });
        // A failure in a handler is reported and does not close the controller.
        QVERIFY(!bloc->isClosed());
        BlocBase::setErrorObserver({});
        runTask(scope->close());
    }

    // --- About and licences ----------------------------------------------------------

    void aboutShowsTheBuildAndCutsLongLinkLabels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << "Terms of Use"
                               << "Terms of Use";
        // The limit is inclusive: 40 characters are shown whole.
        QTest::newRow("exactly 40") << QString(40, u'a') << QString(40, u'a');
        // One character more cuts the label to its first 40 and adds three dots, 43 in all. The
        // dots are not counted within the limit.
        QTest::newRow("41") << QString(41, u'b') << QString(40, u'b') + QStringLiteral("...");
    }

    void aboutShowsTheBuildAndCutsLongLinkLabels()
    {
        QFETCH(QString, label);
        QFETCH(QString, shown);
        auto scope = scopeOf(aboutViewRoute());
        auto *about = scope->get<AboutInfo>();
        QVERIFY(about);
        // The agent reads the system the program runs on, not the service's platform name.
        QCOMPARE(about->versionText(), appVersion.displayName());
        QVERIFY2(about->versionText().startsWith(QStringLiteral("Linux ")), qPrintable(about->versionText()));
        QVERIFY(!about->versionText().contains(AppVersion::platformName()));
        // section() with index 1 drops the first word. What follows the system's name must be the
        // same in both texts, so only that word may differ.
        QCOMPARE(about->versionText().section(u' ', 1), appVersion.fullName().section(u' ', 1));
        QCOMPARE(about->year(), QDate::currentDate().year());
        QCOMPARE(about->linkLabel(label), shown);
        runTask(scope->close());
    }

    void everyComponentHasItsLicenceText()
    {
        const QList<LicenseRecord> records = ThirdPartyLicenses::records();
        // Keeps the loop below from passing on an empty or nearly empty list.
        QVERIFY(records.size() >= 20);
        QStringList names;
        for (const LicenseRecord &record : records) {
            names << record.name;
            QVERIFY2(!record.description.isEmpty(), qPrintable(record.name));
            QVERIFY2(!record.packages.isEmpty(), qPrintable(record.name));
            // More than 100 characters after trimming rules out an empty text or a mere licence
            // name.
            QVERIFY2(ThirdPartyLicenses::text(record).trimmed().size() > 100, qPrintable(record.name));
        }
        for (const char *required : { "Qt Base", "QCoro", "nlohmann::json", "OpenSSL", "QtKeychain",
                 "GStreamer", "libnice", "rlottie", "Roboto", "Open Sans", "Material Design Icons",
                 "Unicode CLDR", "Unicode Character Database" }) {
            // The required name is also the message, so a failure tells which component is
            // missing.
            QVERIFY2(names.contains(QString::fromLatin1(required)), required);
        }
        // The texts are the packages' own.
        const qsizetype openssl = names.indexOf(QStringLiteral("OpenSSL"));
        // This file comes with Debian's libssl3 package, which must be installed where the test
        // runs. That "OpenSSL" is in the list, and the index therefore valid, was checked in the
        // loop above.
        QFile copyright(QStringLiteral("/usr/share/doc/libssl3/copyright"));
        QVERIFY(copyright.open(QIODevice::ReadOnly));
        QCOMPARE(ThirdPartyLicenses::text(records.at(openssl)).trimmed(),
            QString::fromUtf8(copyright.readAll()).trimmed());
    }

    void everyLibraryTheProgramLinksIsListed()
    {
        const QString program = QStringLiteral(QV_BINARY_DIR "/src/quorvanta-telvano");
        // The tests can be built without the program, in which case there is nothing to examine.
        if (!QFile::exists(program))
            QSKIP("the program is not built in this build folder");
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), { program });
        QVERIFY(ldd.waitForFinished(30000));
        // Each library by the path ldd found and by its real file, under /lib and /usr/lib (the
        // package database may name either).
        QList<QStringList> libraries;
        for (const QString &line : QString::fromLocal8Bit(ldd.readAllStandardOutput()).split(u'\n')) {
            // "libQt6Core.so.6 => /lib/x86_64-linux-gnu/libQt6Core.so.6 (0x...)"
            const QStringList parts = line.simplified().split(u' ');
            // A usable line has the name, the arrow and an absolute path. This drops the kernel's
            // virtual library and the loader, which have no arrow, and "not found" lines, whose
            // third word is no path.
            if (parts.size() < 3 || parts.at(1) != QLatin1String("=>") || !parts.at(2).startsWith(u'/'))
                continue;
            QStringList variants;
            for (const QString &path : { parts.at(2), QFileInfo(parts.at(2)).canonicalFilePath() }) {
                QString bare = path;
                // Dropping four characters turns "/usr/lib/..." into "/lib/...". Both spellings
                // are then added for the found path and for the real file, up to four in all.
                if (bare.startsWith(QLatin1String("/usr/lib/")))
                    bare = bare.mid(4);
                variants << bare << QStringLiteral("/usr") + bare;
            }
            // The first entry of a repeated one is kept, so the list still begins with the path
            // ldd found. Its file name is the one the program asks for, which the selection below
            // relies on.
            variants.removeDuplicates();
            libraries << variants;
        }
        // Guards against output that could not be read: without libraries the later loops would
        // pass having checked nothing.
        QVERIFY(libraries.size() > 10);
        // The libraries the program names itself (the rest come with them).
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), { QStringLiteral("-d"), program });
        QVERIFY(readelf.waitForFinished(30000));
        QStringList needed;
        for (const QString &line : QString::fromLocal8Bit(readelf.readAllStandardOutput()).split(u'\n')) {
            const qsizetype open = line.indexOf(QLatin1String("Shared library: ["));
            // The searched text has 17 characters, so the name begins right behind the bracket,
            // and chopped(1) removes the closing one: "[libQt6Core.so.6]" gives "libQt6Core.so.6".
            if (open >= 0)
                needed << line.mid(open + 17).chopped(1);
        }
        QList<QStringList> direct;
        QStringList queried;
        for (const QStringList &variants : libraries) {
            // readelf gives bare names and ldd gives paths, so the two are matched by file name.
            // Libraries that only other libraries need drop out here.
            if (needed.contains(QFileInfo(variants.first()).fileName())) {
                direct << variants;
                queried << variants;
            }
        }
        QVERIFY(direct.size() >= needed.size() - 1); // the loader is not listed by path
        QProcess dpkg;
        dpkg.start(QStringLiteral("dpkg"), QStringList { QStringLiteral("-S") } + queried);
        // The exit code is not checked: dpkg reports failure as soon as one path is unknown, and
        // with several spellings of each library that is to be expected.
        QVERIFY(dpkg.waitForFinished(120000));
        QHash<QString, QString> packageOf; // path -> package
        for (const QString &line : QString::fromLocal8Bit(dpkg.readAllStandardOutput()).split(u'\n')) {
            // A line reads "libqt6core6:amd64: /usr/lib/...". The search for ": /" passes over the
            // colon before the architecture, and section() then cuts the architecture off, leaving
            // "libqt6core6".
            const qsizetype colon = line.indexOf(QLatin1String(": /"));
            if (colon > 0)
                packageOf.insert(line.mid(colon + 2).trimmed(), line.left(colon).section(u':', 0, 0));
        }
        QSet<QString> listed;
        for (const LicenseRecord &record : ThirdPartyLicenses::records()) {
            // Only the first word of a package entry is its name; what may follow it would spoil
            // the comparison with dpkg's names.
            for (const QString &package : record.packages)
                listed << package.section(u' ', 0, 0);
        }
        for (const QStringList &variants : direct) {
            // The sanitizers' run-time libraries are linked only into the instrumented build,
            // which is never shipped.
            const QString file = QFileInfo(variants.first()).fileName();
            if (file.startsWith(QLatin1String("libasan.")) || file.startsWith(QLatin1String("libubsan.")))
                continue;
            QString package;
            // Takes the first spelling that dpkg knows. value() gives an empty text for the
            // others, and if none is known the next check fails.
            for (const QString &path : variants)
                package = package.isEmpty() ? packageOf.value(path) : package;
            QVERIFY2(
                !package.isEmpty(), qPrintable(variants.first() + QStringLiteral(" belongs to no package")));
            QVERIFY2(listed.contains(package),
                qPrintable(
                    QStringLiteral("%1 (%2) is linked but not listed").arg(variants.first(), package)));
        }
    }

    void aMissingCopyrightFileStopsTheBuild()
    {
        QTemporaryDir empty;
        QTemporaryDir out;
        QProcess cmake;
        // The definitions must stand ahead of -P, because CMake passes on to a script only those
        // given before it.
        cmake.start(QStringLiteral("cmake"),
            { QStringLiteral("-DQV_LICENSES_OUT=") + out.path(),
                QStringLiteral("-DQV_COPYRIGHT_DIR=") + empty.path(), QStringLiteral("-P"),
                QStringLiteral(QV_SOURCE_DIR "/cmake/third_party_licenses.cmake") });
        QVERIFY(cmake.waitForFinished(60000));
        QVERIFY(cmake.exitCode() != 0);
        // CMake wraps its message where the temporary folder's length puts the line ends.
        const QString error = QString::fromLocal8Bit(cmake.readAllStandardError()).simplified();
        // The message has to name both the component and, in the next check, the package that
        // brings its text, so whoever builds knows what to install.
        QVERIFY2(error.contains(QStringLiteral("Licence text of \"Qt Base\" missing")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("apt-get install libqt6core6")), qPrintable(error));
        // No index may be left behind by the failed run, or an incomplete list could be taken for
        // a finished one.
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("index.json"))));
    }

    void licenceTitlesStartWithACapital_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("lower") << "libnice"
                               << "Libnice";
        QTest::newRow("upper") << "OpenSSL"
                               << "OpenSSL";
        // A first character without a capital form stays as it is, and the letter behind it is not
        // raised in its place.
        QTest::newRow("underscore") << "_private"
                                    << "_private";
        // An empty name has no first character to change and must give an empty title.
        QTest::newRow("empty") << ""
                               << "";
    }

    void licenceTitlesStartWithACapital()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        // Only the name is filled in, so the title may depend on no other field of the record.
        LicenseRecord record;
        record.name = name;
        QCOMPARE(record.title(), title);
    }
};

QTEST_MAIN(TstSettingsInfoPages)
#include "tst_settings_info_pages.moc"
