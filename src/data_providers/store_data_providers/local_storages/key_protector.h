#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

namespace qv {

/**
 * @brief The per-user protection of the encrypted store's key.
 *
 * protect() hides a key and answers the bytes that the store keeps in its key entry;
 * unprotect() turns those bytes back into the key. Both throw StoreError on failure.
 */
class KeyProtector
{
public:
    virtual ~KeyProtector();

    virtual QCoro::Task<QByteArray> protect(QByteArray key) = 0;
    virtual QCoro::Task<QByteArray> unprotect(QByteArray stored) = 0;
    /// Drops what protect() kept for the stored bytes; failures are ignored.
    virtual QCoro::Task<> forget(QByteArray stored);
};

/**
 * @brief The desktop's protection: the key lives in the Secret Service (through QtKeychain,
 * never its plain-text fallback), and where no Secret Service answers, in a key file beside
 * the store that only the user can read (mode 0600).
 *
 * The store's key entry then holds a reference, not the key: a marker, the kind of keeping
 * place and a random 16-byte id (21 bytes, so it never looks like a bare 32-byte key).
 * The key file holds the same id before the key, so a stale file is never taken for the
 * store's key.
 */
class DesktopKeyProtector : public KeyProtector
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout { 10000 };

    /// `keyFilePath`: the fallback key file; `service`: the Secret Service item's service.
    explicit DesktopKeyProtector(QString keyFilePath, QString service = QStringLiteral("Quorvanta Telvano"),
        std::chrono::milliseconds timeout = defaultTimeout);

    QCoro::Task<QByteArray> protect(QByteArray key) override;
    QCoro::Task<QByteArray> unprotect(QByteArray stored) override;
    QCoro::Task<> forget(QByteArray stored) override;

    /// Where protect() kept the last key: true for the Secret Service, false for the file.
    bool lastUsedSecretService() const { return m_lastUsedSecretService; }

    static constexpr char kindSecretService = 's';
    static constexpr char kindKeyFile = 'f';
    static QByteArray reference(char kind, const QByteArray &id);

private:
    QString itemName(const QByteArray &id) const;
    QCoro::Task<bool> writeSecret(QString name, QByteArray key);
    QCoro::Task<QByteArray> readSecret(QString name);
    QCoro::Task<> deleteSecret(QString name);
    void writeKeyFile(const QByteArray &id, const QByteArray &key) const;
    QByteArray readKeyFile(const QByteArray &id) const;

    QString m_keyFilePath;
    QString m_service;
    std::chrono::milliseconds m_timeout;
    bool m_lastUsedSecretService = false;
};

} // namespace qv
