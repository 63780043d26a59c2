/*
 * Encrypts and decrypts the store's values with OpenSSL and supplies the random bytes it needs.
 * Text passes through UTF-8, padding, the counter-mode step and Base64 on the way in, and through
 * the same stages backwards on the way out. Both directions share one cipher routine, so only the
 * padding and length checks tell them apart. One pair of text methods leaves the IV to the caller,
 * while the other carries it in front of the ciphertext.
 */
#include "data_providers/store_data_providers/local_storages/store_cipher.h"

#include "data_providers/store_data_providers/local_storages/store_error.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/random.h>

namespace qv {

QByteArray secureRandomBytes(int count)
{
    // The buffer starts uninitialised, so it may be returned only once `filled` has reached
    // `count`; a count of 0 skips the loop and gives an empty array.
    QByteArray out(count, Qt::Uninitialized);
    int filled = 0;
    // getrandom blocks only until the kernel's pool is first seeded; a short read or an
    // interrupted call continues where it stopped.
    for (int attempts = 0; filled < count && attempts < 100; ++attempts) {
        // Asks only for what is still missing: if 10 of 16 bytes came first, the next call writes
        // 6 at offset 10.
        const ssize_t got = ::getrandom(out.data() + filled, size_t(count - filled), 0);
        if (got < 0) {
            // An interrupted call adds nothing but still uses up one of the 100 attempts, so the
            // loop ends even under constant signals.
            if (errno == EINTR)
                continue;
            throw StoreError(
                QStringLiteral("getrandom failed: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        }
        filled += int(got);
    }
    if (filled < count)
        throw StoreError(QStringLiteral("getrandom returned too few bytes"));
    return out;
}

StoreCipher::StoreCipher(QByteArray key)
    : m_key(std::move(key))
{
    // OpenSSL takes the key as a bare pointer and reads 32 bytes from it, so a shorter key must
    // never get past construction.
    if (m_key.size() != keySize)
        throw StoreError(QStringLiteral("key must be %1 bytes, not %2").arg(keySize).arg(m_key.size()));
}

// Serves encryption and decryption alike: counter mode XORs the input with a keystream made from
// key and IV, so a second pass with the same pair restores the input.
QByteArray StoreCipher::ctr(const QByteArray &input, const QByteArray &iv) const
{
    if (iv.size() != blockSize)
        throw StoreError(QStringLiteral("IV must be %1 bytes, not %2").arg(blockSize).arg(iv.size()));
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx)
        throw StoreError(QStringLiteral("cipher context could not be created"));
    const auto *key = reinterpret_cast<const unsigned char *>(m_key.constData());
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, key, ivBytes) != 1)
        throw StoreError(QStringLiteral("cipher could not be initialised"));
    // One spare block meets OpenSSL's general rule for output room; the result is then cut to the
    // bytes really written, which in this mode equal the input's length.
    QByteArray out(input.size() + blockSize, Qt::Uninitialized);
    int written = 0;
    int tail = 0;
    auto *outBytes = reinterpret_cast<unsigned char *>(out.data());
    if (EVP_EncryptUpdate(ctx.get(), outBytes, &written,
            reinterpret_cast<const unsigned char *>(input.constData()), int(input.size()))
            != 1
        || EVP_EncryptFinal_ex(ctx.get(), outBytes + written, &tail) != 1)
        throw StoreError(QStringLiteral("cipher failed"));
    out.truncate(written + tail);
    return out;
}

// Adds 1 to 16 bytes, each holding the number added: 5 bytes gain eleven bytes of value 11, while
// 16 bytes gain a whole block of sixteen. Because something is added even to empty or
// block-aligned data, the last byte can be read back as the count.
QByteArray StoreCipher::pkcs7Pad(const QByteArray &data)
{
    const int pad = blockSize - int(data.size() % blockSize);
    return data + QByteArray(pad, char(pad));
}

QByteArray StoreCipher::pkcs7Unpad(const QByteArray &data)
{
    if (data.isEmpty() || data.size() % blockSize != 0)
        throw StoreError(QStringLiteral("padded data has a bad length"));
    // Read as unsigned, so that a byte of 128 or more becomes a large number and fails the range
    // check instead of turning negative.
    const int pad = static_cast<unsigned char>(data.back());
    if (pad < 1 || pad > blockSize)
        throw StoreError(QStringLiteral("bad PKCS7 padding"));
    // With 32 bytes ending in 11, this checks indexes 21 to 31, and the first 21 bytes are
    // returned.
    for (qsizetype n = data.size() - pad; n < data.size(); ++n) {
        if (static_cast<unsigned char>(data[n]) != pad)
            throw StoreError(QStringLiteral("bad PKCS7 padding"));
    }
    return data.left(data.size() - pad);
}

QByteArray StoreCipher::decodeBase64(const QString &text)
{
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw StoreError(QStringLiteral("not valid Base64"));
    return *result;
}

QByteArray StoreCipher::encryptBytes(const QByteArray &plain, const QByteArray &iv) const
{
    return ctr(pkcs7Pad(plain), iv);
}

QByteArray StoreCipher::decryptBytes(const QByteArray &cipher, const QByteArray &iv) const
{
    // Counter mode itself takes input of any length, so a cut-off ciphertext is refused here,
    // before any decryption.
    if (cipher.isEmpty() || cipher.size() % blockSize != 0)
        throw StoreError(QStringLiteral("ciphertext has a bad length"));
    return pkcs7Unpad(ctr(cipher, iv));
}

QString StoreCipher::encryptText(const QString &text, const QByteArray &iv) const
{
    return QString::fromLatin1(encryptBytes(text.toUtf8(), iv).toBase64());
}

QString StoreCipher::decryptText(const QString &base64, const QByteArray &iv) const
{
    return QString::fromUtf8(decryptBytes(decodeBase64(base64), iv));
}

QString StoreCipher::sealText(const QString &text) const
{
    // A fresh IV for each call keeps equal texts from giving equal results, and keeps the
    // keystream from repeating under the one key.
    const QByteArray iv = secureRandomBytes(blockSize);
    return QString::fromLatin1((iv + encryptBytes(text.toUtf8(), iv)).toBase64());
}

QString StoreCipher::openText(const QString &base64) const
{
    const QByteArray bytes = decodeBase64(base64);
    // The shortest sealed value is an IV plus one block, since even an empty text is padded to 16
    // bytes. A 40-byte value passes here, but its 24 bytes of ciphertext are refused by
    // decryptBytes.
    if (bytes.size() < 2 * blockSize)
        throw StoreError(QStringLiteral("sealed value is too short"));
    return QString::fromUtf8(decryptBytes(bytes.mid(blockSize), bytes.left(blockSize)));
}

} // namespace qv
