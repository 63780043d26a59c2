#pragma once

#include <QDateTime>
#include <QString>

namespace qv {

/// MD5 of the UTF-8 bytes of a text, lower-case hexadecimal (32 characters).
QString md5Hex(const QString &text);
/// SHA-256 of the UTF-8 bytes of a text, lower-case hexadecimal (64 characters).
QString sha256Hex(const QString &text);

/// SHA-256 of (MD5 of "login:realm:password") followed by the timestamp.
QString getSIPEncodedPassword(
    const QString &login, const QString &password, const QString &realm, const QString &timestamp);
/// SHA-256 of (MD5 of the password) followed by the timestamp.
QString getPAEncodedPassword(const QString &password, const QString &timestamp);

/// The current Unix time in seconds, rounded to the nearest second, as decimal text.
QString getTimestamp();
/// The same for a time given in milliseconds since the epoch.
QString getTimestamp(qint64 msecsSinceEpoch);

/// 32 characters drawn uniformly by the system's secure random source from
/// "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._".
QString getNonce();

/// SHA-256 of (MD5 of "mediaId:day:messageId"), day being getCurrentDayTimestamp().
QString getMediaFileHash(const QString &mediaId, const QString &messageId);

/// The Unix seconds of 00:00 UTC of the current UTC date.
qint64 getCurrentDayTimestamp();
qint64 getCurrentDayTimestamp(const QDateTime &now);

} // namespace qv
