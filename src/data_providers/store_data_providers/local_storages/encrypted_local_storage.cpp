#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"

#include "app/app_logs.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"

#include <QDir>
#include <QRegularExpression>

namespace qv {

namespace {

const QString keyFileName = QStringLiteral("shared_preferences.key");

} // namespace

EncryptedLocalStorage::EncryptedLocalStorage(
    QString folder, std::shared_ptr<KeyProtector> protector, DeviceIdSource deviceIdSource)
    : m_folder(std::move(folder))
    , _deviceInfoPlugin(
          deviceIdSource ? std::move(deviceIdSource) : DeviceIdSource([] { return readMachineId(); }))
    , m_protector(std::move(protector))
{ }

void EncryptedLocalStorage::requireOpen() const
{
    if (!_storage || !_encrypter)
        throw StoreError(QStringLiteral("the store is not open"));
}

QCoro::Task<> EncryptedLocalStorage::init()
{
    log.d(this, QStringLiteral("init"));
    if (m_initCalled)
        throw StoreError(QStringLiteral("init was already called"));
    m_initCalled = true;
    _deviceId = _getDeviceId();
    const QString folder = m_folder.isEmpty() ? applicationSupportFolder() : m_folder;
    if (folder.isEmpty())
        throw StoreError(QStringLiteral("no application-support folder"));
    if (!m_protector)
        m_protector = std::make_shared<DesktopKeyProtector>(QDir(folder).filePath(keyFileName));
    auto file
        = std::make_unique<PreferencesFile>(QDir(folder).filePath(QString::fromLatin1(preferencesFileName)));
    file->open();
    _storage = std::move(file);
    co_await _setEncrypter();
}

QString EncryptedLocalStorage::_getDeviceId()
{
    log.d(this, QStringLiteral("_getDeviceId"));
    try {
        return _deviceInfoPlugin();
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("_getDeviceId"), LogError::withStack(error));
        return checkEntryName();
    }
}

QCoro::Task<> EncryptedLocalStorage::_setEncrypter()
{
    log.d(this, QStringLiteral("_setEncrypter"));
    try {
        const auto read = co_await _readKey();
        const auto key = read ? std::optional<QByteArray>(read->bytes) : std::nullopt;
        const bool isBareKey = read && read->isBare;
        const auto iv = _readIV();
        if (key && iv) {
            _iv = *iv;
            _encrypter.emplace(*key);
            if (_check()) {
                if (isBareKey)
                    co_await _setNewKey(*key);
                co_return;
            }
        }
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("_setEncrypter"), LogError::withStack(error));
    }
    co_await _setupNewEncrypter();
}

QCoro::Task<std::optional<EncryptedLocalStorage::ReadKey>> EncryptedLocalStorage::_readKey()
{
    log.d(this, QStringLiteral("_readKey"));
    try {
        const auto entry = _storage->value(keyEntryName());
        if (!entry || entry->isEmpty())
            co_return std::nullopt;
        const QByteArray stored = StoreCipher::decodeBase64(*entry);
        if (stored.size() == StoreCipher::keySize) {
            co_return ReadKey { stored, true };
        }
        QByteArray key = co_await m_protector->unprotect(stored);
        if (key.size() != StoreCipher::keySize)
            throw StoreError(QStringLiteral("the protected key has a bad size"));
        co_return ReadKey { key, false };
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("_readKey"), LogError::withStack(error));
        co_return std::nullopt;
    }
}

std::optional<QByteArray> EncryptedLocalStorage::_readIV()
{
    log.d(this, QStringLiteral("_readIV"));
    try {
        const auto entry = _storage->value(ivEntryName());
        if (!entry || entry->isEmpty())
            return std::nullopt;
        static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{32}$"));
        if (!hex.match(*entry).hasMatch())
            throw StoreError(QStringLiteral("the IV entry is not 16 bytes of hexadecimal"));
        return QByteArray::fromHex(entry->toLatin1());
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("_readIV"), LogError::withStack(error));
        return std::nullopt;
    }
}

bool EncryptedLocalStorage::_check()
{
    log.d(this, QStringLiteral("_check"));
    try {
        const auto entry = _storage->value(checkEntryName());
        if (!entry || entry->isEmpty())
            return false;
        return _decrypt(*entry) == _deviceId;
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("_readCheck"), LogError::withStack(error));
        return false;
    }
}

QCoro::Task<> EncryptedLocalStorage::_setupNewEncrypter()
{
    log.d(this, QStringLiteral("_setupNewEncrypter"));
    // The old key's keeping place is of no use once the file is cleared.
    QByteArray oldReference;
    try {
        if (const auto entry = _storage->value(keyEntryName()))
            oldReference = StoreCipher::decodeBase64(*entry);
    } catch (const std::exception &) { }
    _encrypter.reset();
    _storage->clear();
    if (!oldReference.isEmpty())
        co_await m_protector->forget(oldReference);
    const QByteArray iv = _setupNewIV();
    _storage->setValue(ivEntryName(), QString::fromLatin1(iv.toHex()));
    const QByteArray key = secureRandomBytes(StoreCipher::keySize);
    co_await _setNewKey(key);
    _iv = iv;
    _encrypter.emplace(key);
    _storage->setValue(checkEntryName(), _encrypt(_deviceId));
}

QByteArray EncryptedLocalStorage::_setupNewIV()
{
    log.d(this, QStringLiteral("_setupNewIV"));
    return secureRandomBytes(StoreCipher::blockSize);
}

QCoro::Task<> EncryptedLocalStorage::_setNewKey(QByteArray key)
{
    log.d(this, QStringLiteral("_setNewKey"));
    const QByteArray reference = co_await m_protector->protect(key);
    _storage->setValue(keyEntryName(), QString::fromLatin1(reference.toBase64()));
}

QString EncryptedLocalStorage::_encrypt(const QString &text) const
{
    log.d(this, QStringLiteral("_encrypt"));
    return _encrypter->encryptText(text, _iv);
}

QString EncryptedLocalStorage::_decrypt(const QString &text) const
{
    log.d(this, QStringLiteral("_decrypt"));
    return _encrypter->decryptText(text, _iv);
}

QString EncryptedLocalStorage::entryName(const QString &key) const
{
    requireOpen();
    return keyPrefix + _encrypt(key);
}

QCoro::Task<> EncryptedLocalStorage::reload()
{
    log.d(this, QStringLiteral("reload"));
    try {
        openFile(_storage).reload();
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("reload"), LogError::withStack(error));
    }
    co_return;
}

std::optional<Json> EncryptedLocalStorage::get(const QString &key)
{
    log.d(this, QStringLiteral("get"));
    try {
        requireOpen();
        const auto sealed = _storage->value(entryName(key));
        if (!sealed)
            return std::nullopt;
        log.d(this, QStringLiteral("_decrypt"));
        return parseEntry(_encrypter->openText(*sealed));
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("get"), LogError::withStack(error));
        return std::nullopt;
    }
}

QCoro::Task<> EncryptedLocalStorage::set(QString key, Json value)
{
    log.d(this, QStringLiteral("set"));
    try {
        requireOpen();
        const QString name = entryName(key);
        log.d(this, QStringLiteral("_encrypt"));
        _storage->setValue(name, _encrypter->sealText(toQString(value.dump())));
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("set"), LogError::withStack(error));
    }
    co_return;
}

QCoro::Task<> EncryptedLocalStorage::remove(QString key)
{
    log.d(this, QStringLiteral("remove"));
    try {
        requireOpen();
        _storage->remove(entryName(key));
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("remove"), LogError::withStack(error));
    }
    co_return;
}

} // namespace qv
