#pragma once

#include <QByteArray>
#include <QString>

namespace qv {

/// Bytes from the operating system's secure random source (getrandom); throws StoreError.
QByteArray secureRandomBytes(int count);

/**
 * @brief AES-256 in counter mode with PKCS7 padding, the cipher of the encrypted store.
 *
 * The IV is the initial 128-bit big-endian counter block. Texts are UTF-8; ciphertexts
 * travel as standard Base64. Every failure (bad key or IV size, bad Base64, bad padding)
 * throws StoreError.
 */
class StoreCipher
{
public:
    static constexpr int keySize = 32;
    static constexpr int blockSize = 16;

    explicit StoreCipher(QByteArray key);

    const QByteArray &key() const { return m_key; }

    QByteArray encryptBytes(const QByteArray &plain, const QByteArray &iv) const;
    QByteArray decryptBytes(const QByteArray &cipher, const QByteArray &iv) const;

    /// Base64 of the encryption of the UTF-8 text under the given IV.
    QString encryptText(const QString &text, const QByteArray &iv) const;
    QString decryptText(const QString &base64, const QByteArray &iv) const;

    /// Base64 of a fresh random IV followed by the ciphertext under that IV.
    QString sealText(const QString &text) const;
    /// Reverses sealText: the first block of the decoded bytes is the IV.
    QString openText(const QString &base64) const;

    static QByteArray pkcs7Pad(const QByteArray &data);
    static QByteArray pkcs7Unpad(const QByteArray &data);
    static QByteArray decodeBase64(const QString &text);

private:
    QByteArray ctr(const QByteArray &input, const QByteArray &iv) const;

    QByteArray m_key;
};

} // namespace qv
