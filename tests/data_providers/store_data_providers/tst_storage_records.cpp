// The stored user, settings and build information over a real (plain and encrypted) store,
// the migration of the old user form, and the repositories over them.

#include "bootstrap/qev_app.h"
#include "data_providers/store_data_providers/app_info_data_provider.h"
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/app_info_repository.h"
#include "repositories/authentication_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"
#include "support/file_size_limit.h"
#include "support/local_service_fixture.h"
#include "support/models_core_fixtures.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace qv {

namespace {

/// The status calls answered from the test's script.
class ScriptedStatusBackend : public UserStatusBackend
{
public:
    // What the next status query returns. It starts empty, and a test fills it in before making
    // the query.
    std::optional<Json> actual;
    int customCalls = 0;
    QStringList sent;

    // Records the call as one line of text and reports success, so a test can check both that a
    // call came and what it carried. Project 7, address 100, online and no id give
    // "7|100|online|none".
    QCoro::Task<bool> setVytSipStatus(
        QString projectId, QString qevSip, bool online, std::optional<qint64> id) override
    {
        // The four strings go to a single arg call, which fills the places in one pass; a percent
        // sign with a digit inside a value is therefore not taken for another place.
        sent << QStringLiteral("%1|%2|%3|%4")
                    .arg(projectId, qevSip, online ? u"online"_qs : u"away"_qs,
                        id ? QString::number(*id) : u"none"_qs);
        co_return true;
    }
    QCoro::Task<std::optional<Json>> getActualSipStatus(QString, QString) override { co_return actual; }
    QCoro::Task<QList<AppStatus>> getCustomStatusesList(qint64) override
    {
        // The count lets a test tell an answer from the repository's cache apart from a new call
        // to the backend.
        ++customCalls;
        co_return QList<AppStatus> { AppStatus::customStatus(
            5, QStringLiteral("Lunch"), DndTimerValue::unlimited) };
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and runs a slot once for each row
// that its _data partner adds. Slots share no stored records, since each makes a store in a
// directory of its own.
class TstStorageRecords : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::shared_ptr<LocalStorage> m_store;

    // Gives an initialised plain store in a new, empty directory. The wait finishes init before
    // the caller sees the store, so a test can read and write at once.
    std::shared_ptr<LocalStorage> freshStore()
    {
        auto dir = std::make_shared<QTemporaryDir>();
        // A QTemporaryDir deletes its directory when it is destroyed. Without this second owner
        // the directory would vanish under the store as soon as the method returned.
        m_keep.push_back(dir);
        auto store = std::make_shared<PreferencesLocalStorage>(dir->path());
        QCoro::waitFor(store->init());
        return store;
    }
    // Holds the directories made by freshStore until the test object itself goes, at the end of
    // main.
    std::vector<std::shared_ptr<QTemporaryDir>> m_keep;

private Q_SLOTS:
    void nothingStoredReadsAsNone()
    {
        auto store = freshStore();
        QVERIFY(!UserDataProvider(store).getUser());
        QVERIFY(!SettingsDataProvider(store).getSettings());
        QVERIFY(!AppInfoDataProvider(store).getAppInfo());
        // The provider reports a missing record as none, and the repository above it turns that
        // into the default state. Callers of the repository therefore need no check for an absent
        // record.
        QVERIFY(SettingsRepository(std::make_shared<SettingsDataProvider>(store)).getSettings()
            == Settings::defaultState());
    }

    void recordsRoundTrip()
    {
        auto store = freshStore();
        const User user = User::fromJson(test::sampleUserJson());
        UserDataProvider users(store);
        QCoro::waitFor(users.setUser(user));
        QVERIFY(users.getUser() == user);
        QCoro::waitFor(users.clear());
        // Clearing brings back the same answer as a store that never held a user.
        QVERIFY(!users.getUser());

        const Settings settings = Settings::fromJson(test::sampleSettingsJson());
        SettingsDataProvider settingsProvider(store);
        QCoro::waitFor(settingsProvider.setSettings(settings));
        QVERIFY(settingsProvider.getSettings() == settings);
        QCoro::waitFor(settingsProvider.setDefaultSettings());
        // An empty optional does not compare equal to a value, so this also shows that a record is
        // now present. In an untouched store the same provider call gives none.
        QVERIFY(settingsProvider.getSettings() == Settings::defaultState());

        const AppInfo info { u"Quorvanta Telvano"_qs, u"1.0.0"_qs, u"main"_qs, u"0123456789abcdef"_qs,
            u"linux"_qs };
        AppInfoRepository repository(std::make_shared<AppInfoDataProvider>(store));
        QCoro::waitFor(repository.setAppInfo(info));
        QVERIFY(repository.getAppInfo() == info);
    }

    void failedSaveKeepsSettingsAndTellsTheUser_data()
    {
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("plain store") << false;
        QTest::newRow("encrypted store") << true;
    }

    // Makes a save fail by limiting how large a file may grow, then checks three things: the bytes
    // on disk, the settings the repository returns, and the alert shown. Both kinds of store must
    // behave alike.
    void failedSaveKeepsSettingsAndTellsTheUser()
    {
        QFETCH(bool, encrypted);
        QTemporaryDir dir;
        std::shared_ptr<LocalStorage> store;
        if (encrypted)
            store = std::make_shared<EncryptedLocalStorage>(dir.path(),
                std::make_shared<DesktopKeyProtector>(dir.filePath(u"k"_qs), u"Quorvanta Telvano test"_qs),
                [] { return u"machine"_qs; });
        else
            store = std::make_shared<PreferencesLocalStorage>(dir.path());
        QCoro::waitFor(store->init());
        QCoro::waitFor(store->settled());
        SettingsRepository settings(std::make_shared<SettingsDataProvider>(store));
        const Settings saved = Settings::fromJson(test::sampleSettingsJson());
        QCoro::waitFor(settings.setSettings(saved));
        const QString path = dir.filePath(u"shared_preferences.json"_qs);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Taken after the first, successful save. These bytes serve twice: their length sets the
        // limit below, and their content is what the file must still hold after the failed save.
        const QByteArray before = file.readAll();
        file.close();

        QevApp root(nullptr);
        root.watchStorage(store.get());
        // A spy records emissions from its construction on, so it and the watch have to be in
        // place before the failing save.
        QSignalSpy alerts(&root, &QevApp::storageAlert);
        Json changedJson = saved.toJson();
        changedJson["applicationSettings"]["lang"] = "pl";
        // Long enough that the rewritten file cannot fit under the limit.
        changedJson["voIPSettings"]["userSTUNServer"] = "stun.example.test:" + std::string(8192, '9');
        const Settings changed = Settings::fromJson(changedJson);
        {
            // The inner block ends this object's life before the checks that follow. With a file
            // of 1000 bytes the limit is 1256, while the new server name alone adds more than
            // 8192.
            test::FileSizeLimit full(rlim_t(before.size() + 256));
            QVERIFY(full.isActive());
            // The error has to travel from the store up through the provider and the repository,
            // and come out of the awaited task. A save that swallowed it would fail here.
            QVERIFY_THROWS_EXCEPTION(StoreWriteError, test::runTask(settings.setSettings(changed)));
        }
        // Nothing changed, in the file or in what the store answers, and the user is told.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QVERIFY(settings.getSettings() == saved);
        // Exactly one: zero would mean the failure went unnoticed, and two that the same failure
        // was told twice.
        QCOMPARE(alerts.size(), 1);
        // The expected text goes through translate with the same context, so the comparison does
        // not depend on the language in use.
        QCOMPARE(alerts.first().at(0).toString(),
            QCoreApplication::translate(
                "qv", "Your changes could not be saved. Check the free space on the disk."));
        QVERIFY(alerts.first().at(1).toString().isEmpty());
    }

    void unreadableEntriesReadAsNone()
    {
        auto store = freshStore();
        QCoro::waitFor(store->set(u"app_info"_qs, Json { { "name", "x" } })); // no "commit"
        // A number stands where the settings object belongs. Reading it must lead to the defaults,
        // not to an exception.
        QCoro::waitFor(store->set(u"settings"_qs, Json { { "applicationSettings", 12 } }));
        QVERIFY(!AppInfoDataProvider(store).getAppInfo());
        QVERIFY(SettingsRepository(std::make_shared<SettingsDataProvider>(store)).getSettings()
            == Settings::defaultState());
    }

    // Each row pairs an old numeric status with the name and timer its converted form must have.
    // Above 3 there is no fixed name to look up: 7 becomes "Custom" and keeps its id.
    void oldStatusIsMigrated_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("timer"); // empty: null
        QTest::newRow("online") << 0 << u"Online"_qs << QString();
        QTest::newRow("dnd 1h") << 1 << u"Do not disturb (1h)"_qs << u"oneHour"_qs;
        QTest::newRow("dnd 1d") << 2 << u"Do not disturb (1d)"_qs << u"oneDay"_qs;
        QTest::newRow("dnd") << 3 << u"Do not disturb"_qs << u"unlimited"_qs;
        QTest::newRow("custom") << 7 << u"Custom"_qs << u"unlimited"_qs;
        QTest::newRow("negative") << -1 << u"Online"_qs << QString();
    }

    void oldStatusIsMigrated()
    {
        QFETCH(int, status);
        QFETCH(QString, name);
        QFETCH(QString, timer);
        auto store = freshStore();
        Json old = test::sampleUserJson();
        // A bare number in place of the status object is what marks the record as the old form.
        old["appStatus"] = status;
        QVERIFY(MigrationHelper::isMigrationNeeded(old));
        QCoro::waitFor(store->set(u"_user"_qs, old));
        const auto user = UserDataProvider(store).getUser();
        // Read straight from the store, and after getUser, because that read is what converts the
        // record and writes it back. This proves the new form was saved and not just returned.
        const Json rewritten = *store->get(u"_user"_qs);
        QVERIFY(!MigrationHelper::isMigrationNeeded(rewritten));
        const Json &converted = rewritten["appStatus"];
        // The id is carried over unchanged, even -1, which the checks below then see read as
        // online.
        QCOMPARE(converted["id"].get<int>(), status);
        QCOMPARE(toQString(converted["name"].get<std::string>()), name);
        if (timer.isEmpty())
            QVERIFY(converted["dndTimerValue"].is_null());
        else
            QCOMPARE(toQString(converted["dndTimerValue"].get<std::string>()), timer);
        QVERIFY(user.has_value());
        if (status < 0)
            QVERIFY(user->appStatus().isOnline()); // the record reads a negative id as online
        else
            QCOMPARE(user->appStatus().id(), qint64(status));
        // The next read needs no conversion and gives the same user.
        QVERIFY(UserDataProvider(store).getUser() == user);
    }

    void migrationOfNonObjectGivesNone()
    {
        auto store = freshStore();
        QVERIFY(!MigrationHelper::isMigrationNeeded(Json::array()));
        QVERIFY(!MigrationHelper::migrateOldUserData(Json::array(), *store));
        Json broken = Json { { "appStatus", 2 } }; // converted, but not a user
        QVERIFY(!MigrationHelper::migrateOldUserData(broken, *store));
        // The conversion is saved before it is known whether a user can be built from it: the call
        // returned none, yet the stored status went from the number 2 to an object.
        QVERIFY(store->get(u"_user"_qs)->at("appStatus").is_object());
    }

    // The rows hold the backend's answer as JSON text with what must be read from it. Where
    // present is false the remaining columns are not checked.
    void actualStatusAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("present");
        QTest::addColumn<qint64>("customId"); // -1: none
        QTest::addColumn<QString>("initiator"); // empty: none
        QTest::newRow("text id and app")
            << R"({"statusType":"custom","customStatusId":"12","changeStatusInitiator":"app"})" << true
            << qint64(12) << u"app"_qs;
        QTest::newRow("number id") << R"({"statusType":"custom","customStatusId":5})" << true << qint64(5)
                                   << QString();
        // An id that cannot be read costs just the id; the status itself is still returned. The
        // unknown initiator below is treated the same way.
        QTest::newRow("text not a number")
            << R"({"statusType":"x","customStatusId":"abc"})" << true << qint64(-1) << QString();
        QTest::newRow("unknown initiator")
            << R"({"statusType":"x","changeStatusInitiator":"robot"})" << true << qint64(-1) << QString();
        QTest::newRow("auto initiator")
            << R"({"statusType":"x","changeStatusInitiator":"auto"})" << true << qint64(-1) << u"auto"_qs;
        // The status type is required and must be text. Without it the whole answer counts as
        // none, however good the other fields are.
        QTest::newRow("no status type") << R"({"customStatusId":5})" << false << qint64(-1) << QString();
        QTest::newRow("status type not text") << R"({"statusType":5})" << false << qint64(-1) << QString();
        QTest::newRow("null answer") << u"null"_qs << false << qint64(-1) << QString();
    }

    void actualStatusAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, present);
        QFETCH(qint64, customId);
        QFETCH(QString, initiator);
        auto store = freshStore();
        auto users = std::make_shared<UserDataProvider>(store);
        // The repository gives no status while no user is stored, so without this step the rows
        // that expect an answer would fail.
        QCoro::waitFor(users->setUser(User::fromJson(test::sampleUserJson())));
        auto backend = std::make_shared<ScriptedStatusBackend>();
        backend->actual = parseJson(answer);
        UserRepository repository(users, backend);
        const auto status = QCoro::waitFor(repository.getActualSipStatus());
        QCOMPARE(status.has_value(), present);
        if (!present)
            return;
        QCOMPARE(status->customStatusId.value_or(-1), customId);
        QCOMPARE(
            status->changeStatusInitiator ? enumName(*status->changeStatusInitiator) : QString(), initiator);
    }

    void statusCallsNeedAUser()
    {
        auto store = freshStore();
        auto users = std::make_shared<UserDataProvider>(store);
        auto backend = std::make_shared<ScriptedStatusBackend>();
        UserRepository repository(users, backend);
        QCOMPARE(QCoro::waitFor(repository.sendVytSipStatus(std::nullopt)), StatusReport::undelivered);
        QVERIFY(!QCoro::waitFor(repository.getActualSipStatus()));
        // With no user the calls end in the repository, and the backend is not reached.
        QVERIFY(backend->sent.isEmpty());

        const User user = User::fromJson(test::sampleUserJson());
        QCoro::waitFor(repository.setUser(user));
        QCOMPARE(QCoro::waitFor(repository.sendVytSipStatus(5)), StatusReport::accepted);
        QCOMPARE(backend->sent.size(), 1);
        // The user's id is sent as the project id. The closing bar makes the address match in
        // full: address 10 would not pass for 100. The online flag and the status id are left
        // unchecked.
        QVERIFY(backend->sent[0].startsWith(QString::number(user.id()) + u'|' + user.qevSip() + u'|'));

        QCOMPARE(QCoro::waitFor(repository.getCustomStatusesCached()).size(), 1);
        QCOMPARE(QCoro::waitFor(repository.getCustomStatusesCached()).size(), 1);
        // Two reads made one backend call, so the second was answered from the cache.
        QCOMPARE(backend->customCalls, 1);
        // Drops the cached list, and the repository stays usable: the next read asks the backend
        // again and brings the count to 2.
        repository.dispose();
        QCOMPARE(QCoro::waitFor(repository.getCustomStatusesCached()).size(), 1);
        QCOMPARE(backend->customCalls, 2);
    }

    // A repository built with the settings provider alone has nothing to upload with. It must
    // answer none and not fail.
    void cloudUploadNeedsItsProviders()
    {
        auto store = freshStore();
        SettingsRepository settingsOnly(std::make_shared<SettingsDataProvider>(store));
        QCOMPARE(QCoro::waitFor(settingsOnly.saveSettingsToCloud()), std::nullopt);
    }

    void encryptedStoreServesTheProviders()
    {
        QTemporaryDir dir;
        auto protector
            = std::make_shared<DesktopKeyProtector>(dir.filePath(u"k"_qs), u"Quorvanta Telvano test"_qs);
        auto store
            = std::make_shared<EncryptedLocalStorage>(dir.path(), protector, [] { return u"machine"_qs; });
        QCoro::waitFor(store->init());
        const User user = User::fromJson(test::sampleUserJson());
        // The write and the read use separate providers, so the user can come back only through
        // the encrypted store.
        QCoro::waitFor(UserDataProvider(store).setUser(user));
        QVERIFY(UserDataProvider(store).getUser() == user);
    }
};

} // namespace qv

int main(int argc, char *argv[])
{
    qunsetenv("DISPLAY");
    QTemporaryDir nowhere;
    // Points D-Bus at a socket that does not exist, which keeps the tests away from the keyring of
    // the person running them. It has to be set before anything in the process connects to the
    // session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + nowhere.filePath(QStringLiteral("no-bus"))).toUtf8());
    QCoreApplication app(argc, argv);
    // Declared after the application object and so destroyed before it, together with the
    // temporary directories it holds.
    qv::TstStorageRecords test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storage_records.moc"
