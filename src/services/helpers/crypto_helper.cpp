/*
 * Computes the salted password hashes, nonces, timestamps and media hashes used towards the
 * service. The hashes share one scheme: the MD5 of the joined parts as hex text, hashed again with
 * SHA-256, for passwords with the timestamp appended. Both sides must therefore use the same
 * timestamp.
 */
#include "services/helpers/crypto_helper.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cmath>
#include <stdexcept>

namespace qv {

namespace {

// Hashes the UTF-8 bytes and returns lower-case hex. The letter case matters, because the MD5 text
// is itself hashed again.
QString digestHex(const EVP_MD *type, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), std::size_t(bytes.size()), digest.data(), &length, type, nullptr) != 1)
        throw std::runtime_error("digest failed");
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest.data()), qsizetype(length)).toHex());
}

} // namespace

QString md5Hex(const QString &text)
{
    return digestHex(EVP_md5(), text);
}

QString sha256Hex(const QString &text)
{
    return digestHex(EVP_sha256(), text);
}

// The hashed order is login, realm, password, unlike the parameters. The timestamp follows the MD5
// text without a separator.
QString getSIPEncodedPassword(
    const QString &login, const QString &password, const QString &realm, const QString &timestamp)
{
    return sha256Hex(md5Hex(login + u':' + realm + u':' + password) + timestamp);
}

QString getPAEncodedPassword(const QString &password, const QString &timestamp)
{
    return sha256Hex(md5Hex(password) + timestamp);
}

QString getTimestamp()
{
    return getTimestamp(QDateTime::currentMSecsSinceEpoch());
}

QString getTimestamp(qint64 msecsSinceEpoch)
{
    // Halves round away from zero, as the service expects.
    return QString::number(std::llround(double(msecsSinceEpoch) / 1000.0));
}

QString getNonce()
{
    // 10 digits, 25 capitals (no W), 26 small letters and 3 signs make the 64 that the mask below
    // relies on.
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";
    static_assert(sizeof(alphabet) - 1 == 64);
    std::array<unsigned char, 32> random {};
    if (RAND_bytes(random.data(), int(random.size())) != 1)
        throw std::runtime_error("the secure random source failed");
    QString nonce;
    nonce.reserve(32);
    // 256 is a multiple of 64: the low six bits of a random byte are uniform.
    for (unsigned char byte : random)
        nonce += QLatin1Char(alphabet[byte & 63]);
    return nonce;
}

// The hash contains the current UTC day, so the same ids give another result after midnight UTC.
QString getMediaFileHash(const QString &mediaId, const QString &messageId)
{
    return sha256Hex(md5Hex(mediaId + u':' + QString::number(getCurrentDayTimestamp()) + u':' + messageId));
}

qint64 getCurrentDayTimestamp()
{
    return getCurrentDayTimestamp(QDateTime::currentDateTimeUtc());
}

// Converted to UTC before the date is taken: 01:00 at UTC+2 still belongs to the previous day.
qint64 getCurrentDayTimestamp(const QDateTime &now)
{
    return now.toUTC().date().startOfDay(Qt::UTC).toSecsSinceEpoch();
}

} // namespace qv
