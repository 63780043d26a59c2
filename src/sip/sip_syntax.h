#pragma once

// Strict RFC 3261 grammar checks that the parser applies to every received message, beyond
// what the lenient readers of sip_grammar.h need: the Request-URI, Via, the parameters of
// From, To and Contact, and control characters outside quoted-pairs. A message that fails
// them is refused as a whole (RFC 4475 lists the cases), so nothing downstream sees it.

#include <QByteArray>

namespace qv {

/// RFC 3261 token characters (method names, header names, parameter names).
bool isSipTokenChar(char c);

/// A Request-URI: a SIP or SIPS URI without a headers part, or another absoluteURI
/// ("scheme:opaque"); no angle brackets, blanks, quotes or '%' that is not an escape.
bool isValidRequestUri(const QByteArray &uri);

/// True when the URI's scheme is "sip" or "sips" (case-insensitive).
bool hasSipScheme(const QByteArray &uri);

/// A Via value: comma-separated via-parms, none empty, each "protocol/version/transport
/// sent-by" with well-formed parameters. Blanks around '/', ':', ';' and '=' are allowed.
bool isValidViaValue(const QByteArray &value);

/// A From or To value: one name-addr or addr-spec followed by well-formed ";name[=value]"
/// parameters (none empty). An addr-spec holding '?' or ',' must have been in <>.
bool isValidAddressValue(const QByteArray &value);

/// A Contact value: "*" or comma-separated addresses as for From, no empty entry.
bool isValidContactValue(const QByteArray &value);

/// The position of the first control character (other than HTAB), or -1.
qsizetype firstSipControl(const QByteArray &value);

/// True when every control character (other than HTAB) of the value is escaped as a
/// quoted-pair inside a quoted string; CR and LF are never allowed.
bool hasOnlyQuotedControls(const QByteArray &value);

} // namespace qv
