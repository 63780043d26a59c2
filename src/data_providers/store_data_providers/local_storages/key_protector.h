#pragma once

#include "services/helpers/task_scope.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>

namespace qv {

class SecretServiceItems;

/**
 * @brief The per-user protection of the encrypted store's key.
 *
 * protect() hides a key and answers the bytes that the store keeps in its key entry;
 * unprotect() turns those bytes back into the key. unprotect() throws StoreKeyUnavailable
 * when the key is kept but cannot be had now (the store must then keep its file as it is),
 * and StoreError when the bytes name no key that is kept (missing, not a reference).
 */
class KeyProtector : public QObject
{
    Q_OBJECT

public:
    ~KeyProtector() override;

    virtual QCoro::Task<QByteArray> protect(QByteArray key) = 0;
    virtual QCoro::Task<QByteArray> unprotect(QByteArray stored) = 0;
    /// Drops what protect() kept for the stored bytes; failures are ignored.
    virtual QCoro::Task<> forget(QByteArray stored);
    /// The store's file `preferencesPath` (whose key entry holds `stored`) is kept as
    /// `keptAs`: a key that protect() keeps in a file, and that the next protect() would
    /// replace, goes beside it under a name of the same ending. Answers where it went (empty:
    /// nothing of this kind to keep, or the move failed, which is logged). A key kept
    /// elsewhere (the keyring) stays where it is: the caller does not forget() it.
    virtual QString keepAside(
        const QByteArray &stored, const QString &preferencesPath, const QString &keptAs);
    /// Whether unprotect() can answer now without the keeping place asking the user (no
    /// prompt of a locked keyring); true where there is nothing to ask.
    virtual QCoro::Task<bool> answersWithoutPrompt(QByteArray stored);

Q_SIGNALS:
    /// The keeping place may answer otherwise now (it appeared, was unlocked, or answered a
    /// request given up earlier): a key that was unavailable is worth asking for again.
    void changed();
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
 *
 * A Secret Service key counts as missing only when the Secret Service itself answers that it
 * holds no such item; a locked keyring (QtKeychain then reports the entry as not found), a
 * dismissed prompt, no answer within the time-out or no Secret Service on the bus make it
 * unavailable. Every request waits at most the time-out; one given up is left to finish on
 * its own, and its late answer emits changed().
 */
class DesktopKeyProtector : public KeyProtector
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultTimeout { 10000 };

    /// `keyFilePath`: the fallback key file; `service`: the Secret Service item's service.
    explicit DesktopKeyProtector(QString keyFilePath, QString service = QStringLiteral("Quorvanta Telvano"),
        std::chrono::milliseconds timeout = defaultTimeout);
    ~DesktopKeyProtector() override;

    QCoro::Task<QByteArray> protect(QByteArray key) override;
    QCoro::Task<QByteArray> unprotect(QByteArray stored) override;
    QCoro::Task<> forget(QByteArray stored) override;
    QCoro::Task<bool> answersWithoutPrompt(QByteArray stored) override;
    QString keepAside(
        const QByteArray &stored, const QString &preferencesPath, const QString &keptAs) override;

    /**
     * Moves the key file at `keyFilePath`, when there is one, to the name beside it that
     * `StoreSetAside::pairedName` gives for the preferences file `preferencesPath` kept as
     * `keptAs`, owner-only. Answers the new name; empty when there was no key file or it could
     * not be moved (logged).
     */
    static QString keepKeyFileBeside(
        const QString &keyFilePath, const QString &preferencesPath, const QString &keptAs);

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
    SecretServiceItems *m_items;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
