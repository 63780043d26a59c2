/*
 * Runs the encrypted store against real files and checks both what it returns and what lies on
 * disk. A StoreFolder holds what outlives a store, the folder and the key service name, so a case
 * can open a store, drop it, alter the file and open another as a restarted program would. Each
 * case makes its own folder and therefore starts empty. The flag given to the constructor changes
 * only what is asserted about the key's place. Stores are dropped before a case edits the file,
 * and writes are awaited before a case reads it.
 */
#include "support/storage_store_cases.h"

#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/local_storages/storage_checker.h"
#include "data_providers/store_data_providers/local_storages/store_cipher.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"
#include "support/file_size_limit.h"
#include "support/local_service_fixture.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace qv::test {

namespace {

// Two different ids: a folder set up under one and opened under the other stands for a file
// carried to another computer.
const QString machineA = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString machineB = QStringLiteral("fedcba9876543210fedcba9876543210");

/// One store folder with its own key protection (its own Secret Service items).
struct StoreFolder
{
    // Deleted with the folder object, so declare a StoreFolder before the stores that use it; they
    // are then destroyed first.
    QTemporaryDir dir;
    // The random part keeps the items of one folder apart from those of others in the same
    // keyring, including leftovers of earlier runs.
    QString service
        = QStringLiteral("Quorvanta Telvano test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    QString filePath() const { return dir.filePath(QStringLiteral("shared_preferences.json")); }
    QString keyFilePath() const { return dir.filePath(QStringLiteral("shared_preferences.key")); }

    // Makes a new protector on each call. Because the key file path and service name stay the
    // same, a later one still finds the key that an earlier one kept.
    std::shared_ptr<DesktopKeyProtector> protector() const
    {
        return std::make_shared<DesktopKeyProtector>(
            keyFilePath(), service, std::chrono::milliseconds(10000));
    }

    /// An opened store whose set-up has reached the file.
    std::unique_ptr<EncryptedLocalStorage> open(const QString &machineId = machineA) const
    {
        // The id is captured by value, since the store keeps the callback after this function's
        // argument is gone.
        auto store = std::make_unique<EncryptedLocalStorage>(
            dir.path(), protector(), [machineId] { return machineId; });
        QCoro::waitFor(store->init());
        // Without this wait, a case reading the file straight after open() could miss entries that
        // the set-up has yet to write.
        QCoro::waitFor(store->settled());
        return store;
    }

    // Reads the file anew each time, past the store. A file that cannot be opened gives an empty
    // object, so a count of entries fails as a plain comparison.
    Json entries() const
    {
        QFile file(filePath());
        if (!file.open(QIODevice::ReadOnly))
            return Json::object();
        return Json::parse(file.readAll().toStdString());
    }

    // The exact bytes, for cases that must notice even a rewrite with equal content in another
    // form.
    QByteArray raw() const
    {
        QFile file(filePath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // Replaces the whole file, so entries missing from the argument are lost. Use it while no
    // store is open on the folder.
    void writeEntries(const Json &entries) const
    {
        QFile file(filePath());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QByteArray::fromStdString(entries.dump()));
    }

    // A missing name gives a null string, which callers test with isEmpty(). The value must be a
    // JSON string, as both stores write even for objects.
    QString entry(const QString &name) const
    {
        const Json all = entries();
        const auto it = all.find(name.toStdString());
        return it == all.end() ? QString() : QString::fromStdString(it->get<std::string>());
    }
};

const Json sampleUser
    = Json { { "id", 42 }, { "username", "agent@example.test" }, { "appStatus", { { "id", 0 } } } };

} // namespace

// The flag does not choose where the key goes; the surroundings of the running program do. It only
// tells the cases which outcome to demand.
StorageStoreCases::StorageStoreCases(bool expectSecretService, QObject *parent)
    : QObject(parent)
    , m_expectSecretService(expectSecretService)
{ }

// The three entries made here, IV, key and check, are the base of the counts in later cases: a
// store with two values has five.
void StorageStoreCases::firstStartWritesIvKeyAndCheck()
{
    StoreFolder folder;
    auto store = folder.open();
    const Json entries = folder.entries();
    QCOMPARE(int(entries.size()), 3);
    const QString iv = folder.entry(EncryptedLocalStorage::ivEntryName());
    // 32 lowercase hex digits are the 16 bytes of the IV.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(iv).hasMatch());
    QVERIFY(!folder.entry(EncryptedLocalStorage::keyEntryName()).isEmpty());
    QVERIFY(!folder.entry(EncryptedLocalStorage::checkEntryName()).isEmpty());
    // The check is the machine id encrypted under the store's IV.
    QVERIFY(!folder.raw().contains(machineA.toLatin1()));
    // Program keys shorter than one block give the prefix and 24 Base64 characters.
    QCOMPARE(store->entryName(QStringLiteral("_user")).size(), EncryptedLocalStorage::keyPrefix.size() + 24);
}

// The key entry must hold a reference to the key and not the key itself, whichever protection is
// in use.
void StorageStoreCases::keyIsKeptWhereExpected()
{
    StoreFolder folder;
    auto store = folder.open();
    const QByteArray reference
        = QByteArray::fromBase64(folder.entry(EncryptedLocalStorage::keyEntryName()).toLatin1());
    // A reference decodes to 21 bytes, while a bare key has another length, so the size alone
    // tells them apart.
    QCOMPARE(reference.size(), 21);
    QVERIFY(reference.size() != StoreCipher::keySize);
    if (m_expectSecretService) {
        // The byte at index 4 of the reference names the kind of protection.
        QCOMPARE(reference.at(4), DesktopKeyProtector::kindSecretService);
        QVERIFY(!QFile::exists(folder.keyFilePath()));
    } else {
        QCOMPARE(reference.at(4), DesktopKeyProtector::kindKeyFile);
        QVERIFY(QFile::exists(folder.keyFilePath()));
        // Qt may report the current user's rights as well as the owner's. Masking the user flags
        // leaves owner, group and others, so this demands exactly 0600.
        QCOMPARE(
            QFile(folder.keyFilePath()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QVERIFY(!(QFile(folder.filePath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
}

// Opening an existing store must write nothing: the file stays the same byte for byte, and a
// program key still maps to the same entry name.
void StorageStoreCases::reopeningKeepsEntries()
{
    StoreFolder folder;
    QString userEntry;
    {
        auto store = folder.open();
        QCoro::waitFor(store->set(QStringLiteral("_user"), sampleUser));
        QCoro::waitFor(store->set(QStringLiteral("settings"), Json { { "lang", "en" } }));
        userEntry = store->entryName(QStringLiteral("_user"));
    }
    const QByteArray before = folder.raw();
    auto store = folder.open();
    QCOMPARE(folder.raw(), before);
    QCOMPARE(store->entryName(QStringLiteral("_user")), userEntry);
    QVERIFY(store->get(QStringLiteral("_user")) == std::optional<Json>(sampleUser));
    QVERIFY(store->get(QStringLiteral("settings"))->at("lang") == Json("en"));
    // Three set-up entries and two values.
    QCOMPARE(int(folder.entries().size()), 5);
}

// A check entry that does not match the machine id makes the store start over with a new key, but
// the old file must survive as a copy.
void StorageStoreCases::otherMachineClearsAndSetsUpAnew()
{
    StoreFolder folder;
    QString oldKey;
    {
        auto store = folder.open(machineA);
        QCoro::waitFor(store->set(QStringLiteral("_user"), sampleUser));
        oldKey = folder.entry(EncryptedLocalStorage::keyEntryName());
    }
    // Taken before the second opening, to compare with the copy set aside.
    const QByteArray before = folder.raw();
    auto store = folder.open(machineB);
    QVERIFY(!store->get(QStringLiteral("_user")));
    QCOMPARE(int(folder.entries().size()), 3);
    QVERIFY(folder.entry(EncryptedLocalStorage::keyEntryName()) != oldKey);
    // The file it could not open is kept beside it, whole, and the store says so.
    QVERIFY(store->setAside());
    QCOMPARE(store->setAside()->reason, StoreSetAside::Reason::otherKey);
    QVERIFY(store->setAside()->keptAs.startsWith(folder.filePath() + QStringLiteral(".unreadable-")));
    {
        QFile kept(store->setAside()->keptAs);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);
    }
    // The new set-up belongs to the new machine: opening there again keeps it.
    QCoro::waitFor(store->set(QStringLiteral("_user"), sampleUser));
    // Closes the store first, so that the value below comes from the file and not from memory.
    store.reset();
    QVERIFY(folder.open(machineB)->get(QStringLiteral("_user")) == std::optional<Json>(sampleUser));
}

// An empty id is a valid id, not a failure: the check is still written and still matches on the
// next opening.
void StorageStoreCases::emptyMachineIdPasses()
{
    StoreFolder folder;
    {
        auto store = folder.open(QString());
        QCoro::waitFor(store->set(QStringLiteral("app_info"), Json { { "name", "x" } }));
    }
    // Padding fills even an empty text up to one 16-byte block, which is 24 Base64 characters.
    QCOMPARE(folder.entry(EncryptedLocalStorage::checkEntryName()).size(), 24);
    auto store = folder.open(QString());
    QVERIFY(store->get(QStringLiteral("app_info")));
}

// When the id cannot be read, the store takes a constant in its place. Both openings get the same
// one, so the second still accepts the check.
void StorageStoreCases::unreadableMachineIdUsesFallback()
{
    StoreFolder folder;
    // The return type is spelled out because a body that only throws would be deduced as void.
    auto failing = []() -> QString { throw std::runtime_error("no machine id"); };
    {
        EncryptedLocalStorage store(folder.dir.path(), folder.protector(), failing);
        QCoro::waitFor(store.init());
        QCOMPARE(store.deviceId(), EncryptedLocalStorage::checkEntryName());
        QCoro::waitFor(store.set(QStringLiteral("_user"), sampleUser));
    }
    EncryptedLocalStorage store(folder.dir.path(), folder.protector(), failing);
    QCoro::waitFor(store.init());
    QVERIFY(store.get(QStringLiteral("_user")) == std::optional<Json>(sampleUser));
}

// Builds by hand a file whose key entry is the bare key. The store must read it, then replace that
// entry with a protected reference without losing values.
void StorageStoreCases::bareKeyOpensAndIsProtected()
{
    StoreFolder folder;
    const QByteArray key = secureRandomBytes(32);
    const QByteArray iv = secureRandomBytes(16);
    const StoreCipher cipher(key);
    const QString keyText = QString::fromLatin1(key.toBase64());
    // 32 bytes make 44 Base64 characters, against 28 for a 21-byte reference.
    QCOMPARE(keyText.size(), 44);
    // Names are encrypted under the store's one IV, so the same program key gives the same entry
    // name each time. Values go through sealText, which is not given that IV.
    const QString userName
        = EncryptedLocalStorage::keyPrefix + cipher.encryptText(QStringLiteral("_user"), iv);
    Json entries = Json::object();
    entries[EncryptedLocalStorage::ivEntryName().toStdString()] = iv.toHex().toStdString();
    entries[EncryptedLocalStorage::keyEntryName().toStdString()] = keyText.toStdString();
    entries[EncryptedLocalStorage::checkEntryName().toStdString()]
        = cipher.encryptText(machineA, iv).toStdString();
    entries[userName.toStdString()]
        = cipher.sealText(QString::fromStdString(sampleUser.dump())).toStdString();
    folder.writeEntries(entries);

    auto store = folder.open();
    QVERIFY(store->get(QStringLiteral("_user")) == std::optional<Json>(sampleUser));
    const QString rewritten = folder.entry(EncryptedLocalStorage::keyEntryName());
    QVERIFY(rewritten != keyText);
    // Now a reference, like the one a fresh store writes.
    QCOMPARE(QByteArray::fromBase64(rewritten.toLatin1()).size(), 21);
    store.reset();
    // Opening once more proves that the reference leads back to the same key, since the bare one
    // is gone from the file.
    QVERIFY(folder.open()->get(QStringLiteral("_user")) == std::optional<Json>(sampleUser));
}

void StorageStoreCases::damagedValueReadsAsNone_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("not Base64") << 0;
    QTest::newRow("bad padding") << 1;
    QTest::newRow("too short") << 2;
    QTest::newRow("JSON array") << 3;
    QTest::newRow("not JSON") << 4;
}

// Damages one value in each of five ways. The store must report none for it, leave the damaged
// text in the file and still read its neighbour.
void StorageStoreCases::damagedValueReadsAsNone()
{
    QFETCH(int, damage);
    StoreFolder folder;
    QString userName;
    {
        auto store = folder.open();
        QCoro::waitFor(store->set(QStringLiteral("_user"), sampleUser));
        QCoro::waitFor(store->set(QStringLiteral("settings"), Json { { "lang", "pl" } }));
        userName = store->entryName(QStringLiteral("_user"));
    }
    // Rebuild the damaged value with the store's own key where the damage needs it.
    Json entries = folder.entries();
    QString damaged;
    switch (damage) {
    case 0:
        damaged = QStringLiteral("%%% not base64 %%%");
        break;
    case 1: {
        QByteArray bytes = QByteArray::fromBase64(folder.entry(userName).toLatin1());
        // The XOR with a non-zero constant always changes the byte, while length and Base64 stay
        // valid, so the damage shows only on decryption.
        bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x5a);
        damaged = QString::fromLatin1(bytes.toBase64());
        break;
    }
    case 2:
        // Valid Base64, but 16 bytes are only the part in front of the ciphertext, with nothing
        // after it.
        damaged = QString::fromLatin1(QByteArray(16, 'x').toBase64());
        break;
    default:
        break;
    }
    if (damage >= 3) {
        // Needs the key: write the value through a store, then swap it in.
        auto store = folder.open();
        // The first text is valid JSON but no object; the second does not parse at all. Both
        // decrypt without error, so only the check after decryption can refuse them.
        const QString text = damage == 3 ? QStringLiteral("[1,2,3]") : QStringLiteral("{not json");
        QCoro::waitFor(store->set(QStringLiteral("probe"), Json::object()));
        store.reset();
        // A value sealed under the store's key with arbitrary text inside.
        const QByteArray keyRef
            = QByteArray::fromBase64(folder.entry(EncryptedLocalStorage::keyEntryName()).toLatin1());
        auto protector = folder.protector();
        // Takes the same way to the key as the store does, through the reference in the file.
        const QByteArray key = QCoro::waitFor(protector->unprotect(keyRef));
        damaged = StoreCipher(key).sealText(text);
        // Read again because the probe was added since; the older copy would drop it when written
        // back.
        entries = folder.entries();
    }
    entries[userName.toStdString()] = damaged.toStdString();
    folder.writeEntries(entries);

    auto store = folder.open();
    QVERIFY(!store->get(QStringLiteral("_user")));
    // Unreadable is not the same as removed: the entry must still be there, unchanged.
    QCOMPARE(folder.entry(userName), damaged);
    QVERIFY(store->get(QStringLiteral("settings"))->at("lang") == Json("pl"));
}

// Without its key the old content cannot be read, so the store must set itself up again instead of
// failing to open.
void StorageStoreCases::lostKeySetsUpAnew()
{
    StoreFolder folder;
    {
        auto store = folder.open();
        QCoro::waitFor(store->set(QStringLiteral("_user"), sampleUser));
    }
    // The kept key disappears (keyring reset, key file removed).
    const QByteArray reference
        = QByteArray::fromBase64(folder.entry(EncryptedLocalStorage::keyEntryName()).toLatin1());
    // Both places are emptied so that the case works under either protection; removing a key file
    // that does not exist does no harm.
    QCoro::waitFor(folder.protector()->forget(reference));
    QFile::remove(folder.keyFilePath());
    auto store = folder.open();
    QVERIFY(!store->get(QStringLiteral("_user")));
    // Only the new set-up is left, without the old value.
    QCOMPARE(int(folder.entries().size()), 3);
}

// Puts the marker once in a value and once in a member name, and looks for the program keys as
// well, since entry names must be hidden too.
void StorageStoreCases::valuesAreNeverPlainText()
{
    StoreFolder folder;
    auto store = folder.open();
    const QString marker = QStringLiteral("very-visible-marker-text");
    QCoro::waitFor(store->set(QStringLiteral("_user"), Json { { "username", marker.toStdString() } }));
    QCoro::waitFor(store->set(QStringLiteral("settings"), Json { { marker.toStdString(), true } }));
    const QByteArray raw = folder.raw();
    QVERIFY(!raw.contains(marker.toUtf8()));
    QVERIFY(!raw.contains("_user"));
    QVERIFY(!raw.contains("settings"));
    QVERIFY(!raw.contains("username"));
}

// Sealing the same value twice must give different texts, both under one entry name and under two.
void StorageStoreCases::equalValuesGiveDifferentCiphertexts()
{
    StoreFolder folder;
    auto store = folder.open();
    QCoro::waitFor(store->set(QStringLiteral("_user"), sampleUser));
    // The entry name does not change between writes, so this must be read before the next set()
    // replaces it.
    const QString first = folder.entry(store->entryName(QStringLiteral("_user")));
    QCoro::waitFor(store->set(QStringLiteral("_user"), sampleUser));
    const QString second = folder.entry(store->entryName(QStringLiteral("_user")));
    QCoro::waitFor(store->set(QStringLiteral("settings"), sampleUser));
    const QString third = folder.entry(store->entryName(QStringLiteral("settings")));
    QVERIFY(first != second);
    QVERIFY(first != third && second != third);
    // And the keystreams differ: the XOR of two ciphertexts of one plaintext is not zero.
    const QByteArray a = QByteArray::fromBase64(first.toLatin1()).mid(16);
    const QByteArray b = QByteArray::fromBase64(second.toLatin1()).mid(16);
    QCOMPARE(a.size(), b.size());
    QVERIFY(a != b);
}

// set() and remove() change what get() sees at once, before their tasks finish writing.
void StorageStoreCases::getRightAfterSetSeesValue()
{
    StoreFolder folder;
    auto store = folder.open();
    auto pending = store->set(QStringLiteral("_user"), sampleUser); // not awaited
    QVERIFY(store->get(QStringLiteral("_user")) == std::optional<Json>(sampleUser));
    // Awaited before the removal starts, so the two writes do not overlap.
    QCoro::waitFor(std::move(pending));
    auto removing = store->remove(QStringLiteral("_user"));
    QVERIFY(!store->get(QStringLiteral("_user")));
    QCoro::waitFor(std::move(removing));
}

// Removing a name that was never stored completes quietly and touches nothing else.
void StorageStoreCases::removeDeletesOnlyThatEntry()
{
    StoreFolder folder;
    auto store = folder.open();
    QCoro::waitFor(store->set(QStringLiteral("_user"), sampleUser));
    QCoro::waitFor(store->set(QStringLiteral("settings"), Json::object()));
    QCoro::waitFor(store->remove(QStringLiteral("_user")));
    QCoro::waitFor(store->remove(QStringLiteral("never-stored")));
    // Three set-up entries and "settings".
    QCOMPARE(int(folder.entries().size()), 4);
    QVERIFY(!store->get(QStringLiteral("_user")));
    QVERIFY(store->get(QStringLiteral("settings")));
}

// A store is opened exactly once: a second init() throws. Before the first, reads give none and
// writes throw.
void StorageStoreCases::secondInitFails()
{
    StoreFolder folder;
    auto store = folder.open();
    // The lambda is held in a variable because its coroutine reads the capture through the
    // closure, which must outlive the task.
    auto initAgain = [&store]() -> QCoro::Task<bool> {
        try {
            co_await store->init();
        } catch (const std::exception &) {
            co_return true;
        }
        co_return false;
    };
    QVERIFY(QCoro::waitFor(initAgain()));
    // init() is deliberately not called on this one.
    EncryptedLocalStorage unopened(folder.dir.path(), folder.protector(), [] { return machineA; });
    QVERIFY(!unopened.get(QStringLiteral("_user")));
    QVERIFY_THROWS_EXCEPTION(
        StoreWriteError, test::runTask(unopened.set(QStringLiteral("_user"), sampleUser)));
}

// The start-up check moves a file that is not JSON out of the way, reports where it went and still
// returns true, so a store can then be opened.
void StorageStoreCases::checkerSetsNonJsonFileAside()
{
    StoreFolder folder;
    {
        QFile file(folder.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is { not JSON");
    }
    const QString path = folder.dir.path();
    std::optional<StoreSetAside> setAside;
    QVERIFY(QCoro::waitFor(StorageChecker::ensureInitialized(path, &setAside)));
    QVERIFY(!QFile::exists(folder.filePath()));
    // Kept beside it under another name, not deleted.
    QVERIFY(setAside);
    QCOMPARE(setAside->reason, StoreSetAside::Reason::notJson);
    QVERIFY(setAside->keptAs.startsWith(folder.filePath() + QStringLiteral(".unreadable-")));
    {
        QFile kept(setAside->keptAs);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("this is { not JSON"));
    }
    auto store = folder.open();
    QCOMPARE(int(folder.entries().size()), 3);
    QVERIFY(!store->get(QStringLiteral("_user")));
    // A fresh file holds nothing of the program's: nothing more is set aside.
    QVERIFY(!store->setAside());

    // A readable file is kept as it is.
    const QByteArray before = folder.raw();
    // Cleared so that the last check sees the second run's answer and not the first one's.
    setAside.reset();
    QVERIFY(QCoro::waitFor(StorageChecker::ensureInitialized(path, &setAside)));
    QCOMPARE(folder.raw(), before);
    QVERIFY(!setAside);
}

void StorageStoreCases::keptFileComesBackWithItsKey_data()
{
    QTest::addColumn<bool>("byChecker"); // set aside at start-up's check, or by the store itself
    QTest::newRow("no JSON until mended, set aside by the check") << true;
    QTest::newRow("opened on another computer, copied aside by the store") << false;
}

// A file set aside keeps the key it was sealed under: put back with that key, where it was
// made, it opens with every entry, though a new store with a new key was made meanwhile.
void StorageStoreCases::keptFileComesBackWithItsKey()
{
    QFETCH(bool, byChecker);
    StoreFolder folder;
    {
        auto store = folder.open(machineA);
        QCoro::waitFor(store->set(QStringLiteral("_user"), sampleUser));
        QCoro::waitFor(store->set(QStringLiteral("settings"), Json { { "lang", "bg" } }));
    }
    // Used twice: cut in half to break the file, and whole later to mend it.
    const QByteArray sound = folder.raw();
    // Stays empty when the key is in the Secret Service, as there is no key file then.
    const QByteArray keyBefore = [&folder] {
        QFile key(folder.keyFilePath());
        return key.open(QIODevice::ReadOnly) ? key.readAll() : QByteArray();
    }();
    std::optional<StoreSetAside> setAside;
    std::unique_ptr<EncryptedLocalStorage> store;
    if (byChecker) {
        {
            // Cut short, as a disk that failed mid-write leaves it.
            QFile file(folder.filePath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(sound.left(sound.size() / 2));
        }
        QVERIFY(QCoro::waitFor(StorageChecker::ensureInitialized(folder.dir.path(), &setAside)));
        store = folder.open(machineA);
    } else {
        store = folder.open(machineB);
        // The checker reports through its out parameter, the store through setAside(); from here
        // on both rows are checked alike.
        setAside = store->setAside();
    }
    QVERIFY(setAside);
    QVERIFY(!setAside->keptAs.isEmpty());
    QVERIFY(!store->get(QStringLiteral("_user")));
    // The new store has a key of its own.
    QCOMPARE(int(folder.entries().size()), 3);
    if (m_expectSecretService) {
        // The key stays in the keyring, where the kept file's entry names it.
        QVERIFY(setAside->keyKeptAs.isEmpty());
    } else {
        // The part added to the store file's name. The key file must carry the same ending, which
        // shows which key belongs to which file.
        const QString ending = setAside->keptAs.mid(folder.filePath().size());
        QCOMPARE(setAside->keyKeptAs, folder.keyFilePath() + ending);
        QFile kept(setAside->keyKeptAs);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), keyBefore);
        QCOMPARE(kept.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(QFile::exists(folder.keyFilePath()));
    }
    store.reset();

    // The agent mends the file where it needs it and puts both back.
    if (byChecker) {
        QFile mended(setAside->keptAs);
        QVERIFY(mended.open(QIODevice::WriteOnly | QIODevice::Truncate));
        mended.write(sound);
    }
    // QFile::rename does not overwrite, so the new store's file has to go first.
    QVERIFY(QFile::remove(folder.filePath()));
    QVERIFY(QFile::rename(setAside->keptAs, folder.filePath()));
    if (!setAside->keyKeptAs.isEmpty()) {
        QVERIFY(QFile::remove(folder.keyFilePath()));
        QVERIFY(QFile::rename(setAside->keyKeptAs, folder.keyFilePath()));
    }
    // Back on machine A, whose id matches the check in the restored file.
    store = folder.open(machineA);
    QVERIFY(!store->setAside());
    QVERIFY(store->get(QStringLiteral("_user")) == std::optional<Json>(sampleUser));
    QVERIFY(store->get(QStringLiteral("settings"))->at("lang") == Json("bg"));
}

// A write that fails must leave file and memory as they were, throw to the caller and emit
// writeFailed.
void StorageStoreCases::failedWriteChangesNothing()
{
    StoreFolder folder;
    auto store = folder.open();
    QCoro::waitFor(store->set(QStringLiteral("_user"), sampleUser));
    const QByteArray before = folder.raw();
    QSignalSpy failures(store.get(), &LocalStorage::writeFailed);
    // 4096 characters become over 5400 in Base64, far beyond the 512 spare bytes allowed below.
    const Json large { { "username", std::string(4096, 'x') } };
    {
        // The file cannot grow: the disk is full as far as this store can tell.
        FileSizeLimit full(rlim_t(before.size() + 512));
        // If the limit were not in force, the writes would succeed and the case would prove
        // nothing.
        QVERIFY(full.isActive());
        QVERIFY_THROWS_EXCEPTION(StoreWriteError, test::runTask(store->set(QStringLiteral("_user"), large)));
        QVERIFY_THROWS_EXCEPTION(
            StoreWriteError, test::runTask(store->set(QStringLiteral("settings"), large)));
    }
    // One signal for each of the two failed writes.
    QCOMPARE(failures.size(), 2);
    QCOMPARE(folder.raw(), before);
    QVERIFY(!QFile::exists(folder.filePath() + QStringLiteral(".tmp")));
    // The old value is back in memory too, although set() shows a new one before it is written.
    QVERIFY(store->get(QStringLiteral("_user")) == std::optional<Json>(sampleUser));
    QVERIFY(!store->get(QStringLiteral("settings")));
    // With room again, the write goes through.
    QCoro::waitFor(store->set(QStringLiteral("settings"), large));
    store.reset();
    QVERIFY(folder.open()->get(QStringLiteral("settings")) == std::optional<Json>(large));
}

// The plain and the encrypted store share one file. Each looks entries up under its own form of
// the name, so neither sees nor disturbs the other's.
void StorageStoreCases::plainStoreLeavesEncryptedEntries()
{
    StoreFolder folder;
    {
        auto store = folder.open();
        QCoro::waitFor(store->set(QStringLiteral("_user"), sampleUser));
    }
    {
        PreferencesLocalStorage plain(folder.dir.path());
        QCoro::waitFor(plain.init());
        QVERIFY(!plain.get(QStringLiteral("_user")));
        QCoro::waitFor(plain.set(QStringLiteral("settings"), Json { { "lang", "uk" } }));
        QVERIFY(plain.get(QStringLiteral("settings"))->at("lang") == Json("uk"));
        QCOMPARE(folder.entry(QStringLiteral("settings")), QStringLiteral(R"({"lang":"uk"})"));
        // Three set-up entries, the encrypted user and the plain settings.
        QCOMPARE(int(folder.entries().size()), 5);
    }
    // Encryption on again: the old key and entries are found; the plain entry stays.
    auto store = folder.open();
    QVERIFY(store->get(QStringLiteral("_user")) == std::optional<Json>(sampleUser));
    // The encrypted store looks for "settings" under its encrypted name, which was never written.
    QVERIFY(!store->get(QStringLiteral("settings")));
    QCOMPARE(int(folder.entries().size()), 5);
}

} // namespace qv::test
