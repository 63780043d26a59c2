/*
 * Checks the storage building blocks on their own, without a keyring or a session bus: encryption
 * and its padding, random bytes, the preferences file and the machine id. The cipher tests go from
 * a published vector through the padding rules to whole texts, so a failure in an early one helps
 * explain failures in later ones. The file tests each work in their own temporary folder, which is
 * removed when the test returns, so no test depends on what another left behind.
 */
#include "data_providers/store_data_providers/local_storages/device_id.h"
#include "data_providers/store_data_providers/local_storages/preferences_file.h"
#include "data_providers/store_data_providers/local_storages/store_cipher.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace qv {

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// its namesake, which then runs once per row.
class TstStorageCipher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void counterModeMatchesReferenceVector()
    {
        // AES-256-CTR, first blocks of the NIST SP 800-38A example (F.5.5).
        const StoreCipher cipher(
            QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"));
        const QByteArray iv = QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
        const QByteArray plain
            = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
        const QByteArray out = cipher.encryptBytes(plain, iv);
        // The padding is added even though 32 bytes already fill two blocks: 32 + 16 = 48. Only
        // the first 32 bytes can be compared with the reference, which has no padding.
        QCOMPARE(out.size(), 48); // two blocks and one block of padding
        QCOMPARE(out.left(32).toHex(),
            QByteArray("601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"));
        QCOMPARE(cipher.decryptBytes(out, iv), plain);
    }

    void paddingRoundTrips_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("padded");
        QTest::newRow("empty") << 0 << 16;
        QTest::newRow("one") << 1 << 16;
        QTest::newRow("fifteen") << 15 << 16;
        // A full block gains another whole block, so that unpadding can always read a pad length
        // from the last byte.
        QTest::newRow("block") << 16 << 32;
        // 100 bytes leave 4 in the last block, so 12 are added.
        QTest::newRow("long") << 100 << 112;
    }

    void paddingRoundTrips()
    {
        QFETCH(int, length);
        QFETCH(int, padded);
        const QByteArray data(length, 'a');
        const QByteArray out = StoreCipher::pkcs7Pad(data);
        QCOMPARE(out.size(), padded);
        QCOMPARE(StoreCipher::pkcs7Unpad(out), data);
    }

    void badPaddingThrows_data()
    {
        QTest::addColumn<QByteArray>("data");
        // Padding is at least one byte long, so a final zero is never valid.
        QTest::newRow("zero") << QByteArray(16, '\0');
        // 17 is one more than the block size.
        QTest::newRow("too large") << QByteArray(16, char(17));
        // The last byte announces two bytes of padding, but the one before it is 3, so checking
        // only the last byte would miss this.
        QTest::newRow("mixed") << (QByteArray(14, 'a') + char(3) + char(2));
        // The final 1 would be valid padding; only the length of 15 is wrong.
        QTest::newRow("not whole block") << QByteArray(15, char(1));
        // Even empty data pads to 16 bytes, so empty input cannot be padded output.
        QTest::newRow("empty") << QByteArray();
    }

    void badPaddingThrows()
    {
        QFETCH(QByteArray, data);
        QVERIFY_THROWS_EXCEPTION(StoreError, StoreCipher::pkcs7Unpad(data));
    }

    void textsRoundTripAsUtf8()
    {
        const StoreCipher cipher(secureRandomBytes(32));
        const QByteArray iv = secureRandomBytes(16);
        const QString text = QStringLiteral("Привіт, світ — zażółć 🎧");
        QCOMPARE(cipher.decryptText(cipher.encryptText(text, iv), iv), text);
        // With the IV given, the result is repeatable; sealText below takes none and must differ
        // on every call, yet openText needs nothing but the sealed text.
        QCOMPARE(cipher.encryptText(text, iv), cipher.encryptText(text, iv));
        QCOMPARE(cipher.openText(cipher.sealText(text)), text);
        QVERIFY(cipher.sealText(text) != cipher.sealText(text));
        QVERIFY_THROWS_EXCEPTION(StoreError, cipher.decryptText(QStringLiteral("@@@"), iv));
        // One byte short of the 32 that an AES-256 key needs.
        QVERIFY_THROWS_EXCEPTION(StoreError, StoreCipher(QByteArray(31, 'k')));
    }

    void randomBytesDiffer()
    {
        QCOMPARE(secureRandomBytes(32).size(), 32);
        QVERIFY(secureRandomBytes(16) != secureRandomBytes(16));
    }

    void preferencesFileOpensEmptyOrFails_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Kept apart from the content, since a missing file and an empty one both have no bytes.
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("formatError");
        QTest::newRow("missing") << QByteArray() << false << false;
        QTest::newRow("empty") << QByteArray() << true << false;
        // Valid JSON that is not an object opens as an empty store; only unparsable text is a
        // format error.
        QTest::newRow("array") << QByteArray("[1,2]") << true << false;
        QTest::newRow("not JSON") << QByteArray("{{oops") << true << true;
    }

    void preferencesFileOpensEmptyOrFails()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QFETCH(bool, formatError);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
        if (exists) {
            // The inner scope closes the file, flushing its content before the preferences are
            // opened.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        PreferencesFile prefs(path);
        if (formatError) {
            QVERIFY_THROWS_EXCEPTION(StoreFormatError, prefs.open());
            return;
        }
        prefs.open();
        QCOMPARE(prefs.count(), 0);
        prefs.setValue(QStringLiteral("a"), QStringLiteral("1"));
        // A second object reads the entry from disk, which shows that setValue writes without a
        // separate save call.
        PreferencesFile again(path);
        again.open();
        QCOMPARE(again.value(QStringLiteral("a")), std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
    }

    void failedWriteKeepsEntries()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
        PreferencesFile prefs(path);
        prefs.open();
        prefs.setValue(QStringLiteral("a"), QStringLiteral("1"));
        // A folder in the way of the temporary file makes the next write fail.
        QVERIFY(QDir().mkpath(path + QStringLiteral(".tmp/x")));
        // The failed write must also be undone in memory: the new entry is absent and the earlier
        // one still there.
        QVERIFY_THROWS_EXCEPTION(StoreError, prefs.setValue(QStringLiteral("b"), QStringLiteral("2")));
        QVERIFY(!prefs.value(QStringLiteral("b")));
        QCOMPARE(prefs.value(QStringLiteral("a")), std::optional<QString>(QStringLiteral("1")));
    }

    void machineIdIsReadFromTheFirstReadableFile()
    {
        QTemporaryDir dir;
        const QString second = dir.filePath(QStringLiteral("dbus-machine-id"));
        QFile file(second);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("abc123\n");
        // Closed by hand because the object outlives the read below, which needs the bytes on
        // disk.
        file.close();
        QCOMPARE(
            readMachineId({ dir.filePath(QStringLiteral("missing")), second }), QStringLiteral("abc123"));
        QVERIFY_THROWS_EXCEPTION(StoreError, readMachineId({ dir.filePath(QStringLiteral("missing")) }));
    }
};

} // namespace qv

QTEST_GUILESS_MAIN(qv::TstStorageCipher)
#include "tst_storage_cipher.moc"
