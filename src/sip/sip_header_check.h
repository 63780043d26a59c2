#pragma once

#include <QByteArray>
#include <QString>

namespace qv {

/// True when the text holds no control character (CR, LF, NUL, DEL, ... ; a tab is allowed).
bool isSafeHeaderValue(const QByteArray &value);
inline bool isSafeHeaderValue(const QString &value)
{
    return isSafeHeaderValue(value.toUtf8());
}

/// True for a header name made only of RFC 3261 token characters.
bool isHeaderName(const QByteArray &name);

/// Throws std::invalid_argument naming the header when its name or value is unsafe.
void requireSafeHeader(const QByteArray &name, const QByteArray &value);

} // namespace qv
