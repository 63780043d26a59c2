// A first start whose keyring refuses to keep the new store key: what the app writes meanwhile
// must not be lost. Its writers hear that the change is not on disk yet, the change stays
// readable, and a later set-up (the next change, or the store's own retry) writes it.

#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/key_protector.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"
#include "support/local_service_fixture.h"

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

QString writeFailure(EncryptedLocalStorage &storage, const QString &key, const Json &value)
{
    try {
        test::runTask(storage.set(key, value));
    } catch (const StoreWriteError &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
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

        const QString failure
            = writeFailure(*storage, QStringLiteral("build"), Json { { "version", "1.2.3" } });
        QVERIFY2(failure.contains(QStringLiteral("held")), qPrintable(failure));
        QCOMPARE(failures.size(), 1);
        // Still there for its readers.
        QVERIFY(storage->get(QStringLiteral("build")).value_or(Json())["version"] == "1.2.3");

        QCOMPARE(writeFailure(*storage, QStringLiteral("user"), Json { { "signedIn", true } }), QString());
        QCOMPARE(keyring->protects, 2);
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
        QVERIFY(!writeFailure(*storage, QStringLiteral("a"), Json { { "n", 1 } }).isEmpty());
        bool removalHeld = false;
        try {
            test::runTask(storage->remove(QStringLiteral("a")));
        } catch (const StoreWriteError &) {
            removalHeld = true;
        }
        QVERIFY(removalHeld);
        QVERIFY(!writeFailure(*storage, QStringLiteral("b"), Json { { "n", 2 } }).isEmpty());
        QVERIFY(!storage->get(QStringLiteral("a")));
        QCOMPARE(keyring->protects, 3);
        QTRY_COMPARE_WITH_TIMEOUT(keyring->protects, 4, 15000);
        test::runTask(storage->settled());
        storage.reset();

        auto reopened = openStore(folder.path(), keyring);
        QVERIFY(!reopened->get(QStringLiteral("a")));
        QVERIFY(reopened->get(QStringLiteral("b")).value_or(Json())["n"] == 2);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestStorageRefusedSetup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storage_refused_setup.moc"
