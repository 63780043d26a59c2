#pragma once

#include "data_providers/store_data_providers/local_storages/device_id.h"
#include "data_providers/store_data_providers/local_storages/key_protector.h"
#include "data_providers/store_data_providers/local_storages/local_storage.h"
#include "data_providers/store_data_providers/local_storages/preferences_file.h"
#include "data_providers/store_data_providers/local_storages/store_cipher.h"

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
 * keystream. A failing check, or a missing or unreadable key or IV, clears the whole file
 * and sets the store up anew.
 */
class EncryptedLocalStorage : public LocalStorage
{
public:
    /// The prefix of every entry name of this form.
    static inline const QString keyPrefix = QStringLiteral("telvano.");
    static QString ivEntryName() { return keyPrefix + QStringLiteral("st"); }
    static QString keyEntryName() { return keyPrefix + QStringLiteral("ts"); }
    static QString checkEntryName() { return keyPrefix + QStringLiteral("tt"); }

    /**
     * `folder`: the application-support folder (empty: the user's default one);
     * `protector`: the key's protection (null: the desktop's, with its key file beside the
     * store); `deviceIdSource`: the machine identifier (null: readMachineId).
     */
    explicit EncryptedLocalStorage(QString folder = {}, std::shared_ptr<KeyProtector> protector = {},
        DeviceIdSource deviceIdSource = {});

    QCoro::Task<> init() override;
    QCoro::Task<> reload() override;
    std::optional<Json> get(const QString &key) override;
    QCoro::Task<> set(QString key, Json value) override;
    QCoro::Task<> remove(QString key) override;

    /// The entry name under which `key` is stored (needs an open store).
    QString entryName(const QString &key) const;
    const QString &deviceId() const { return _deviceId; }

private:
    QString _getDeviceId();
    QCoro::Task<> _setEncrypter();
    struct ReadKey
    {
        QByteArray bytes;
        bool isBare = false; ///< the entry held the key itself, not its protected form
    };
    QCoro::Task<std::optional<ReadKey>> _readKey();
    std::optional<QByteArray> _readIV();
    bool _check();
    QCoro::Task<> _setupNewEncrypter();
    QByteArray _setupNewIV();
    QCoro::Task<> _setNewKey(QByteArray key);
    QString _encrypt(const QString &text) const;
    QString _decrypt(const QString &text) const;
    void requireOpen() const;

    QString m_folder;
    DeviceIdSource _deviceInfoPlugin;
    std::shared_ptr<KeyProtector> m_protector;
    std::unique_ptr<PreferencesFile> _storage;
    std::optional<StoreCipher> _encrypter;
    QByteArray _iv;
    QString _deviceId;
    bool m_initCalled = false;
};

} // namespace qv
