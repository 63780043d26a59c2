#pragma once

#include "data_providers/store_data_providers/local_storages/device_id.h"
#include "data_providers/store_data_providers/local_storages/key_protector.h"
#include "data_providers/store_data_providers/local_storages/local_storage.h"
#include "data_providers/store_data_providers/local_storages/pending_store_changes.h"
#include "data_providers/store_data_providers/local_storages/preferences_file.h"
#include "data_providers/store_data_providers/local_storages/store_cipher.h"

#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace qv {

/**
 * @brief The encrypted form of the store (the default).
 *
 * Entry names and values are encrypted with AES-256-CTR under a random key bound to this
 * computer. Three set-up entries hold the store's IV (hex), the protected key (Base64) and
 * the check (the encrypted machine identifier). Entry names and the check are encrypted
 * under the store's IV, so a key is found by encrypting it again; every value is sealed
 * under a fresh random IV kept in front of its ciphertext, so no two values share a
 * keystream.
 *
 * A failing check, or a missing or damaged key or IV, clears the whole file and sets the
 * store up anew; a file that held entries of the program's is first copied aside
 * (setAside() tells where), and the key it may need stays with it: a key file goes beside
 * the copy, a keyring item stays in the keyring. The new key serves at once; its keeping (the keyring may
 * take its time, for example behind its own prompt) and the set-up entries are written in the background, and
 * changes made meanwhile wait for them. When the key cannot be kept (the keyring refuses it, or the file
 * cannot be written), the waiters fail with StoreChangeHeld: their changes stay held, readable and unsaved;
 * the set-up is tried again with the next change, when the keyring changes, now and then, and at
 * saveBeforeExit(), and writes them once it succeeds.
 *
 * A key that exists but cannot be read now (the keyring is locked, its prompt dismissed,
 * slow or not running) leaves the file untouched: the store opens unreadable, holds the
 * changes made meanwhile in memory (each fails with StoreChangeHeld; a removal of an entry
 * it cannot see is dropped), asks again (without making the keyring prompt) when the
 * keyring changes, now and then and at saveBeforeExit(), or on retryReading(), and once the
 * key is read writes the held changes over the old entries.
 */
class EncryptedLocalStorage : public LocalStorage
{
    Q_OBJECT

public:
    /// The prefix of every entry name of this form.
    static inline const QString keyPrefix = QStringLiteral("telvano.");
    static QString ivEntryName() { return keyPrefix + QStringLiteral("st"); }
    static QString keyEntryName() { return keyPrefix + QStringLiteral("ts"); }
    static QString checkEntryName() { return keyPrefix + QStringLiteral("tt"); }
    /// The fallback key file of the store in `folder`.
    static QString keyFilePath(const QString &folder);

    /**
     * `folder`: the application-support folder (empty: the user's default one);
     * `protector`: the key's protection (null: the desktop's, with its key file beside the
     * store); `deviceIdSource`: the machine identifier (null: readMachineId).
     */
    explicit EncryptedLocalStorage(QString folder = {}, std::shared_ptr<KeyProtector> protector = {},
        DeviceIdSource deviceIdSource = {});
    ~EncryptedLocalStorage() override;

    QCoro::Task<> init() override;
    QCoro::Task<> reload() override;
    std::optional<Json> get(const QString &key) override;
    QCoro::Task<> set(QString key, Json value) override;
    QCoro::Task<> remove(QString key) override;
    bool isReadable() const override { return m_state != KeyState::unreadable; }
    QCoro::Task<> retryReading(bool userAsked) override;
    QCoro::Task<> settled() override;
    QStringList unsavedKeys() const override { return m_pending.unsavedKeys(); }
    QCoro::Task<QStringList> saveBeforeExit() override;

    /// The entry name under which `key` is stored (needs the key).
    QString entryName(const QString &key) const;
    const QString &deviceId() const { return m_deviceId; }

Q_SIGNALS:
    /// Work in the background ended (a set-up, a key rewrite, a retry); held or waiting
    /// changes have been written or have failed.
    void backgroundSettled();

private:
    enum class KeyState {
        closed, ///< init() has not run
        settingUp, ///< a new key serves; the set-up entries are being written
        open, ///< the key was read; changes go straight to the file
        unreadable, ///< the key exists but cannot be read now
    };
    struct ReadKey
    {
        QByteArray bytes;
        bool isBare = false; ///< the entry held the key itself, not its protected form
    };
    struct NewSetup
    {
        QByteArray oldReference;
        QByteArray iv;
        QByteArray key;
    };

    QString _getDeviceId();
    QCoro::Task<> _setEncrypter();
    QCoro::Task<std::optional<ReadKey>> _readKey();
    std::optional<QByteArray> _readIV();
    bool _check();
    void _setupNewEncrypter();
    /// Copies a file holding entries of the program's aside before it is cleared, with the
    /// key file its key entry (`oldReference`) may need; whether a copy was kept.
    bool keepUnopenableFile(const QByteArray &oldReference);
    QByteArray _setupNewIV();
    QCoro::Task<> _setNewKey(QByteArray key);
    QString _encrypt(const QString &text) const;
    QString _decrypt(const QString &text) const;
    void requireOpen() const;

    QCoro::Task<> change(QString operation, QString key, std::optional<Json> value);
    void writeEntry(const QString &key, const std::optional<Json> &value);
    void startSetup();
    QCoro::Task<> writeSetup();
    QCoro::Task<> rewriteBareKey(QByteArray key);
    void flushPending();
    QCoro::Task<> waitForOutcome(quint64 id);
    void onKeyPlaceChanged();
    void scheduleProbe();
    /// Emits unsavedChanged() when the unsaved keys differ from those last told.
    void noteUnsaved();

    static constexpr std::chrono::milliseconds firstProbeDelay { 2000 };
    static constexpr std::chrono::milliseconds maxProbeDelay { 60000 };

    QString m_folder;
    DeviceIdSource m_deviceInfoPlugin;
    std::shared_ptr<KeyProtector> m_protector;
    std::unique_ptr<PreferencesFile> m_storage;
    std::optional<StoreCipher> m_encrypter;
    QByteArray m_iv;
    QString m_deviceId;
    bool m_initCalled = false;
    KeyState m_state = KeyState::closed;
    PendingStoreChanges m_pending;
    NewSetup m_newSetup;
    bool m_setupRunning = false;
    bool m_rewriteRunning = false;
    bool m_retrying = false;
    bool m_retryAgain = false;
    bool m_retryMayPrompt = false;
    bool m_changedWhileOpening = false;
    QStringList m_toldUnsaved;
    QTimer m_probe;
    std::chrono::milliseconds m_probeDelay = firstProbeDelay;
};

} // namespace qv
