#pragma once

// Small readers of RFC 3261 header grammar: comma lists, parameters, quoted strings,
// name-addr values and SIP URIs.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace qv {

/// Splits a header value at top-level commas (not inside quotes or <...>); trims entries.
QList<QByteArray> splitSipList(const QByteArray &value);

/// Reads a quoted string starting at value[pos] == '"'; unescapes; pos moves past the
/// closing quote. Absent when unterminated.
std::optional<QByteArray> readQuotedString(const QByteArray &value, int &pos);

/// Quotes a text for a display name or a parameter (escapes '"' and '\').
QByteArray quoteSipString(const QByteArray &text);

/// ";name=value" parameters of a text (as after a name-addr or a URI); names lowercase.
using SipParams = QList<QPair<QByteArray, QByteArray>>;
SipParams parseSipParams(const QByteArray &text);
std::optional<QByteArray> sipParam(const SipParams &params, const QByteArray &name);

/// A From/To/Contact/Refer-To value: display name, URI, header parameters.
struct SipNameAddr
{
    QByteArray displayName; ///< unquoted
    QByteArray uri; ///< without <>
    SipParams params; ///< after the URI (tag, expires ...)

    std::optional<QByteArray> param(const QByteArray &name) const { return sipParam(params, name); }
};
std::optional<SipNameAddr> parseNameAddr(const QByteArray &value);

/// "sip:user:password@host:port;params?headers" (user and password may be absent; the
/// user part may itself hold '?' and ';', so the headers start after the host).
struct SipUri
{
    QByteArray scheme;
    QByteArray user; ///< percent-decoded
    QByteArray host;
    int port = 0;
    SipParams params;
    QByteArray headers; ///< after '?', raw
    bool hasHeaders = false; ///< a '?' follows the host part (even with nothing after it)

    std::optional<QByteArray> param(const QByteArray &name) const { return sipParam(params, name); }
};
std::optional<SipUri> parseSipUri(const QByteArray &text);

/// Percent-encoding for URI headers and user parts (RFC 3261 unreserved kept).
QByteArray sipPercentEncode(const QByteArray &text);
QByteArray sipPercentDecode(const QByteArray &text);

/// A random token (alphanumeric) for tags, branches and Call-IDs.
QByteArray randomSipToken(int length = 16);

} // namespace qv
