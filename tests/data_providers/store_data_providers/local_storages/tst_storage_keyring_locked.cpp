// The encrypted store whose key is kept in a real Secret Service (gnome-keyring on a private
// bus) that cannot give the key for a while: locked with its prompt on screen, locked with
// its prompt cancelled, stopped, or too slow. The store keeps its file, holds what changes
// meanwhile, tells the user, and reads its entries again once the keyring answers. A new key
// that the keyring keeps waiting holds back only the store's first write.

#include "bootstrap/qev_app.h"
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/store_cipher.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"
#include "repositories/authentication_repository.h"
#include "support/dbus_session.h"
#include "support/keyring_control.h"
#include "support/local_service_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace qv;
using namespace std::chrono_literals;

namespace {

const QString machine = QStringLiteral("0123456789abcdef0123456789abcdef");
const Json storedUser = Json { { "id", 42 }, { "username", "agent@example.test" } };
const Json newUser = Json { { "id", 43 }, { "username", "other@example.test" } };
const Json storedSettings = Json { { "lang", "pl" } };

/// Whether the change was held for the keyring rather than written (or failed).
bool isHeld(QCoro::Task<> change)
{
    try {
        test::runTask(std::move(change), 5000);
    } catch (const StoreChangeHeld &) {
        return true;
    } catch (const std::exception &) { }
    return false;
}

enum class Trouble { lockedPromptWaits, lockedPromptCancelled, lockedNoPrompter, stopped, slow };

/// One store folder with its own Secret Service items.
struct Folder
{
    QTemporaryDir dir;
    QString service
        = QStringLiteral("Quorvanta Telvano test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    std::unique_ptr<EncryptedLocalStorage> store(std::chrono::milliseconds timeout = 10s) const
    {
        return std::make_unique<EncryptedLocalStorage>(dir.path(),
            std::make_shared<DesktopKeyProtector>(
                EncryptedLocalStorage::keyFilePath(dir.path()), service, timeout),
            [] { return machine; });
    }

    QByteArray raw() const
    {
        QFile file(dir.filePath(QStringLiteral("shared_preferences.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    Json entries() const
    {
        const QByteArray bytes = raw();
        return bytes.isEmpty() ? Json::object() : Json::parse(bytes.toStdString());
    }

    QByteArray keyReference() const
    {
        const Json all = entries();
        const auto it = all.find(EncryptedLocalStorage::keyEntryName().toStdString());
        return it == all.end() ? QByteArray()
                               : QByteArray::fromBase64(QByteArray::fromStdString(it->get<std::string>()));
    }
};

} // namespace

Q_DECLARE_METATYPE(Trouble)

class TestStorageKeyringLocked : public QObject
{
    Q_OBJECT

public:
    TestStorageKeyringLocked(test::DBusSession *bus, test::KeyringDaemon *keyring)
        : m_bus(bus)
        , m_keyring(keyring)
    { }

private:
    test::DBusSession *m_bus;
    test::KeyringDaemon *m_keyring;
    std::unique_ptr<test::FakeKeyringPrompter> m_prompter;

    void startPrompter(test::FakeKeyringPrompter::Mode mode)
    {
        m_prompter = std::make_unique<test::FakeKeyringPrompter>(mode);
        QString error;
        QVERIFY2(m_prompter->start(*m_bus, &error), qPrintable(error));
    }

    void cause(Trouble trouble)
    {
        QString error;
        switch (trouble) {
        case Trouble::lockedPromptWaits:
            startPrompter(test::FakeKeyringPrompter::Mode::waits);
            QVERIFY2(test::lockKeyring(m_bus->address(), &error), qPrintable(error));
            break;
        case Trouble::lockedPromptCancelled:
            startPrompter(test::FakeKeyringPrompter::Mode::refuses);
            QVERIFY2(test::lockKeyring(m_bus->address(), &error), qPrintable(error));
            break;
        case Trouble::lockedNoPrompter:
            QVERIFY2(test::lockKeyring(m_bus->address(), &error), qPrintable(error));
            break;
        case Trouble::stopped:
            m_keyring->stop();
            break;
        case Trouble::slow:
            QVERIFY(m_keyring->pause());
            break;
        }
    }

    void mend(Trouble trouble)
    {
        QString error;
        switch (trouble) {
        case Trouble::lockedPromptWaits:
        case Trouble::lockedPromptCancelled:
        case Trouble::lockedNoPrompter:
            QVERIFY2(test::unlockKeyring(m_bus->address(), test::KeyringDaemon::password(), &error),
                qPrintable(error));
            break;
        case Trouble::stopped:
            QVERIFY2(m_keyring->start(*m_bus, &error), qPrintable(error));
            break;
        case Trouble::slow:
            QVERIFY(m_keyring->resume());
            break;
        }
    }

    /// A store with a signed-in user and settings, its key in the keyring.
    void fill(const Folder &folder)
    {
        auto store = folder.store();
        test::runTask(store->init(), 15000);
        test::runTask(store->set(QStringLiteral("_user"), storedUser), 15000);
        test::runTask(store->set(QStringLiteral("settings"), storedSettings), 15000);
        QCOMPARE(folder.keyReference().at(4), DesktopKeyProtector::kindSecretService);
    }

private Q_SLOTS:
    void cleanup()
    {
        // Every case leaves the keyring running and unlocked, whatever it did to it.
        if (m_prompter)
            m_prompter->stop();
        m_prompter.reset();
        m_keyring->resume();
        if (!m_bus->waitForService(QStringLiteral("org.freedesktop.secrets"), 100)) {
            QString error;
            QVERIFY2(m_keyring->start(*m_bus, &error), qPrintable(error));
        }
        test::unlockKeyring(m_bus->address(), test::KeyringDaemon::password());
    }

    void unreadableKeyKeepsTheStore_data()
    {
        QTest::addColumn<Trouble>("trouble");
        QTest::addColumn<bool>("signInMeanwhile");
        QTest::newRow("locked, prompt on screen") << Trouble::lockedPromptWaits << false;
        QTest::newRow("locked, prompt cancelled") << Trouble::lockedPromptCancelled << true;
        QTest::newRow("locked, no prompt can show") << Trouble::lockedNoPrompter << false;
        QTest::newRow("not running") << Trouble::stopped << true;
        QTest::newRow("slower than the time-out") << Trouble::slow << false;
    }

    void unreadableKeyKeepsTheStore()
    {
        QFETCH(Trouble, trouble);
        QFETCH(bool, signInMeanwhile);
        Folder folder;
        fill(folder);
        const QByteArray before = folder.raw();
        const QByteArray reference = folder.keyReference();

        cause(trouble);
        // A short time-out: the slow keyring and the prompt on screen are given up on soon.
        auto store = folder.store(3s);
        test::runTask(store->init(), 15000);
        QVERIFY(!store->isReadable());
        QVERIFY(!store->get(QStringLiteral("_user")));
        QVERIFY(!store->get(QStringLiteral("settings")));
        QCOMPARE(folder.raw(), before);

        // What a start-up does meanwhile: the sign-out of the user it cannot see (nothing to
        // remove), the build information, and maybe a new sign-in. Nothing of it reaches the
        // file yet, and the writers are told so: held, in force, unsaved.
        test::runTask(store->remove(QStringLiteral("_user")), 5000);
        test::runTask(store->remove(QStringLiteral("settings")), 5000);
        QVERIFY(isHeld(store->set(QStringLiteral("app_info"), Json { { "version", "9.9.9" } })));
        if (signInMeanwhile)
            QVERIFY(isHeld(store->set(QStringLiteral("_user"), newUser)));
        QCOMPARE(folder.raw(), before);
        QVERIFY(store->get(QStringLiteral("app_info")));
        QCOMPARE(store->get(QStringLiteral("_user")).has_value(), signInMeanwhile);
        const QStringList unsaved = signInMeanwhile
            ? QStringList { QStringLiteral("app_info"), QStringLiteral("_user") }
            : QStringList { QStringLiteral("app_info") };
        QCOMPARE(store->unsavedKeys(), unsaved);

        // Asking again while the keyring still cannot give the key changes nothing.
        if (trouble != Trouble::lockedPromptWaits && trouble != Trouble::slow) {
            test::runTask(store->retryReading(true), 15000);
            QVERIFY(!store->isReadable());
            QCOMPARE(folder.raw(), before);
        }

        QSignalSpy readable(store.get(), &LocalStorage::readableChanged);
        mend(trouble);
        QTRY_VERIFY_WITH_TIMEOUT(store->isReadable(), 30000);
        QCOMPARE(readable.size(), 1);
        test::runTask(store->settled(), 15000);
        QVERIFY(store->unsavedKeys().isEmpty());
        QVERIFY(store->get(QStringLiteral("_user"))
            == std::optional<Json>(signInMeanwhile ? newUser : storedUser));
        QVERIFY(store->get(QStringLiteral("settings")) == std::optional<Json>(storedSettings));
        QCOMPARE(folder.keyReference(), reference);

        // The held changes are in the file now, over the old entries.
        store.reset();
        auto reopened = folder.store();
        test::runTask(reopened->init(), 15000);
        QVERIFY(reopened->isReadable());
        QVERIFY(reopened->get(QStringLiteral("_user"))
            == std::optional<Json>(signInMeanwhile ? newUser : storedUser));
        QVERIFY(reopened->get(QStringLiteral("settings")) == std::optional<Json>(storedSettings));
        QVERIFY(reopened->get(QStringLiteral("app_info"))
            == std::optional<Json>(Json { { "version", "9.9.9" } }));
    }

    void newKeyHoldsOnlyTheFirstWrite()
    {
        // A first start while the keyring is locked and its prompt waits for the user.
        startPrompter(test::FakeKeyringPrompter::Mode::waits);
        QString error;
        QVERIFY2(test::lockKeyring(m_bus->address(), &error), qPrintable(error));
        Folder folder;
        auto store = folder.store(60s);
        // Far shorter than the keyring's time-out: the opening does not wait for the keyring.
        test::runTask(store->init(), 10000);
        QVERIFY(store->isReadable());
        auto pending = store->set(QStringLiteral("_user"), storedUser);
        QVERIFY(store->get(QStringLiteral("_user")) == std::optional<Json>(storedUser));
        QTRY_VERIFY_WITH_TIMEOUT(m_prompter->prompts() > 0, 10000);
        QVERIFY(!pending.isReady());
        QVERIFY(folder.keyReference().isEmpty());

        // The user cancels the prompt: the key goes to the key file, then the write follows.
        m_prompter->setMode(test::FakeKeyringPrompter::Mode::refuses);
        m_prompter->refuseWaiting();
        test::runTask(std::move(pending), 30000);
        QCOMPARE(folder.keyReference().at(4), DesktopKeyProtector::kindKeyFile);
        QCOMPARE(int(folder.entries().size()), 4);
        store.reset();
        auto reopened = folder.store();
        test::runTask(reopened->init(), 15000);
        QVERIFY(reopened->get(QStringLiteral("_user")) == std::optional<Json>(storedUser));
    }

    void rootTellsTheUserAndRetries()
    {
        Folder folder;
        fill(folder);
        cause(Trouble::lockedNoPrompter);
        auto store = folder.store(3s);
        test::runTask(store->init(), 15000);
        QVERIFY(!store->isReadable());

        QevApp root(nullptr);
        QSignalSpy alerts(&root, &QevApp::storageAlert);
        QSignalSpy cleared(&root, &QevApp::storageAlertCleared);
        root.watchStorage(store.get());
        QCOMPARE(alerts.size(), 1);
        QVERIFY(alerts.first().at(0).toString().contains(QStringLiteral("keyring is locked")));
        QCOMPARE(alerts.first().at(1).toString(), QStringLiteral("Retry"));

        // The user retries while the keyring is still locked: the alert comes back.
        root.retryStorage();
        QTRY_COMPARE_WITH_TIMEOUT(alerts.size(), 2, 15000);
        QVERIFY(cleared.isEmpty());

        mend(Trouble::lockedNoPrompter);
        QTRY_COMPARE_WITH_TIMEOUT(cleared.size(), 1, 30000);
        QVERIFY(store->get(QStringLiteral("_user")) == std::optional<Json>(storedUser));
    }
};

int main(int argc, char *argv[])
{
    qunsetenv("DISPLAY");
    test::DBusSession bus;
    test::KeyringDaemon keyring;
    QString error;
    if (!bus.start(&error)) {
        qCritical("cannot start a session bus: %s", qPrintable(error));
        return 1;
    }
    // Everything that talks D-Bus in this process must see the private bus from the start.
    bus.exportAddress();
    qputenv("HOME", keyring.homeDir().toUtf8());
    qputenv("XDG_RUNTIME_DIR", keyring.runtimeDir().toUtf8());
    QCoreApplication app(argc, argv);
    if (!keyring.start(bus, &error)) {
        qCritical("cannot start the Secret Service: %s", qPrintable(error));
        return 1;
    }
    TestStorageKeyringLocked test(&bus, &keyring);
    const int failures = QTest::qExec(&test, argc, argv);
    keyring.stop();
    bus.stop();
    return failures;
}

#include "tst_storage_keyring_locked.moc"
