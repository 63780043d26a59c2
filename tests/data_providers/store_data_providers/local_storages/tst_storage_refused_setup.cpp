// A first start whose keyring refuses to keep the new store key: what the app writes meanwhile
// must not be lost, and nobody may take it for saved. Its writers hear that the change is held
// (not on disk yet), the change stays readable and is named unsaved, and a later set-up (the
// next change, the store's own retry, or the last try at the program's end) writes it; what
// the last try cannot write is named to the program's end.

#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/key_protector.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "support/local_service_fixture.h"
#include "ui/notifications/unsaved_changes.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace qv;
using namespace std::chrono_literals;

namespace {

/// A keyring that refuses the first `refusals` keys it is given (its prompt dismissed), a
/// little late, and keeps every key after that.
class RefusingKeyring : public KeyProtector
{
public:
    explicit RefusingKeyring(int refusals)
        : m_refusals(refusals)
    { }

    int protects = 0;

    QCoro::Task<QByteArray> protect(QByteArray key) override
    {
        const int attempt = ++protects;
        co_await QCoro::sleepFor(50ms);
        if (attempt <= m_refusals)
            throw std::runtime_error("the keyring refused to keep the key");
        co_return QByteArrayLiteral("kept:") + key;
    }

    QCoro::Task<QByteArray> unprotect(QByteArray stored) override { co_return stored.mid(5); }

    /// The keyring's news that it may answer otherwise now (unlocked, restarted).
    void tellChanged() { Q_EMIT changed(); }

private:
    int m_refusals;
};

std::shared_ptr<EncryptedLocalStorage> openStore(const QString &folder, std::shared_ptr<KeyProtector> keyring)
{
    auto storage = std::make_shared<EncryptedLocalStorage>(
        folder, std::move(keyring), [] { return QStringLiteral("test-machine"); });
    test::runTask(storage->init());
    return storage;
}

/// How a change ended for its writer: "" written, "held: ..." or "failed: ...".
QString outcome(QCoro::Task<> change)
{
    try {
        test::runTask(std::move(change));
    } catch (const StoreChangeHeld &error) {
        return QStringLiteral("held: ") + QString::fromUtf8(error.what());
    } catch (const StoreWriteError &error) {
        return QStringLiteral("failed: ") + QString::fromUtf8(error.what());
    }
    return {};
}

Json settingsJson(const QString &lang)
{
    Json json = Settings().toJson();
    json["applicationSettings"]["lang"] = lang.toStdString();
    return json;
}

} // namespace

class TestStorageRefusedSetup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The next change runs the set-up again and takes the held ones with it.
    void heldChangesAreWrittenByTheNextSetUp()
    {
        QTemporaryDir folder;
        auto keyring = std::make_shared<RefusingKeyring>(1);
        auto storage = openStore(folder.path(), keyring);
        QSignalSpy failures(storage.get(), &LocalStorage::writeFailed);
        QSignalSpy unsaved(storage.get(), &LocalStorage::unsavedChanged);

        const QString first = outcome(storage->set(QStringLiteral("build"), Json { { "version", "1.2.3" } }));
        QVERIFY2(first.startsWith(QStringLiteral("held: ")), qPrintable(first));
        // Not a write failure (nothing is wrong with the disk), but named unsaved.
        QCOMPARE(failures.size(), 0);
        QCOMPARE(storage->unsavedKeys(), QStringList { QStringLiteral("build") });
        QCOMPARE(unsaved.size(), 1);
        // Still there for its readers.
        QVERIFY(storage->get(QStringLiteral("build")).value_or(Json())["version"] == "1.2.3");

        QCOMPARE(outcome(storage->set(QStringLiteral("user"), Json { { "signedIn", true } })), QString());
        QCOMPARE(keyring->protects, 2);
        QVERIFY(storage->unsavedKeys().isEmpty());
        QCOMPARE(unsaved.size(), 2);
        storage.reset();

        auto reopened = openStore(folder.path(), keyring);
        QVERIFY(reopened->get(QStringLiteral("build")).value_or(Json())["version"] == "1.2.3");
        QVERIFY(reopened->get(QStringLiteral("user")).value_or(Json())["signedIn"] == true);
        QCOMPARE(keyring->protects, 2);
    }

    // Nobody writes again: the store tries the set-up on its own and writes what it holds,
    // a removal included, in the order they were made.
    void theStoreRetriesOnItsOwn()
    {
        QTemporaryDir folder;
        // Each change tries the set-up once: three refusals leave all three held.
        auto keyring = std::make_shared<RefusingKeyring>(3);
        auto storage = openStore(folder.path(), keyring);
        QVERIFY(outcome(storage->set(QStringLiteral("a"), Json { { "n", 1 } }))
                    .startsWith(QStringLiteral("held")));
        QVERIFY(outcome(storage->remove(QStringLiteral("a"))).startsWith(QStringLiteral("held")));
        QVERIFY(outcome(storage->set(QStringLiteral("b"), Json { { "n", 2 } }))
                    .startsWith(QStringLiteral("held")));
        QVERIFY(!storage->get(QStringLiteral("a")));
        QCOMPARE(storage->unsavedKeys(), (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
        QCOMPARE(keyring->protects, 3);
        QTRY_COMPARE_WITH_TIMEOUT(keyring->protects, 4, 15000);
        test::runTask(storage->settled());
        QVERIFY(storage->unsavedKeys().isEmpty());
        storage.reset();

        auto reopened = openStore(folder.path(), keyring);
        QVERIFY(!reopened->get(QStringLiteral("a")));
        QVERIFY(reopened->get(QStringLiteral("b")).value_or(Json())["n"] == 2);
    }

    // The keyring's news that it answers again sets the store up at once, without waiting for
    // the store's next turn.
    void theKeyringsNewsWritesAtOnce()
    {
        QTemporaryDir folder;
        auto keyring = std::make_shared<RefusingKeyring>(1);
        auto storage = openStore(folder.path(), keyring);
        QVERIFY(outcome(storage->set(QStringLiteral("a"), Json { { "n", 1 } }))
                    .startsWith(QStringLiteral("held")));
        keyring->tellChanged();
        QTRY_VERIFY_WITH_TIMEOUT(storage->unsavedKeys().isEmpty(), 1500);
        QCOMPARE(keyring->protects, 2);
    }

    // The program ends while changes are held: one last set-up is tried. What it writes
    // survives the restart; what it cannot write is named, and only that is missing then.
    void theEndTriesOnceMore_data()
    {
        QTest::addColumn<int>("refusals");
        QTest::addColumn<QStringList>("unsaved");
        QTest::newRow("the keyring answers at the end") << 1 << QStringList();
        QTest::newRow("the keyring still refuses") << 5 << QStringList { QStringLiteral("settings") };
    }

    void theEndTriesOnceMore()
    {
        QFETCH(int, refusals);
        QFETCH(QStringList, unsaved);
        QTemporaryDir folder;
        auto keyring = std::make_shared<RefusingKeyring>(refusals);
        auto storage = openStore(folder.path(), keyring);
        // Through the provider the settings pages use: the change is in force, the page goes
        // on, and what it shows says that the settings are not saved yet.
        auto settings = std::make_unique<SettingsDataProvider>(storage);
        UnsavedChanges::instance().watch(storage.get());
        QCOMPARE(outcome(settings->setSettings(Settings::fromJson(settingsJson(QStringLiteral("pl"))))),
            QString());
        QVERIFY(settings->getSettings().has_value());
        QCOMPARE(settings->getSettings()->applicationSettings().lang(), QStringLiteral("pl"));
        QVERIFY(UnsavedChanges::instance().settings());
        QVERIFY(UnsavedChanges::instance().any());
        QCOMPARE(storage->unsavedKeys(), QStringList { QStringLiteral("settings") });

        const QStringList left = test::runTask(storage->saveBeforeExit(), 15000);
        QCOMPARE(left, unsaved);
        QCOMPARE(UnsavedChanges::instance().settings(), !unsaved.isEmpty());
        QCOMPARE(keyring->protects, 2);
        settings.reset();
        storage.reset();
        QTRY_VERIFY(!UnsavedChanges::instance().any());

        auto reopened = openStore(folder.path(), std::make_shared<RefusingKeyring>(0));
        SettingsDataProvider after(reopened);
        QCOMPARE(after.getSettings().has_value(), unsaved.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestStorageRefusedSetup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storage_refused_setup.moc"
