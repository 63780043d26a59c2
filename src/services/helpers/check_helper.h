#pragma once

#include <QString>

namespace qv {

/// The text contains at least one letter (Latin, Cyrillic or accented Latin).
bool checkIsName(const QString &text);
/// The text starts with a Latin letter: a SIP login rather than a number.
bool checkNumberIsSip(const QString &text);
/// The text starts with an e-mail address ("local@domain.tld"); anything may follow.
bool checkIsEmail(const QString &text);
/// The whole text consists of letters, digits, white space and ( ) . : _ ' ʼ ` / -.
bool checkStringIsValid(const QString &text);
/// An optional "+", then digits, "-", "(", ")" or white space, ending in a digit.
bool checkNumberIsValid(const QString &text);
/// "+" and 2 to 15 digits, the first not 0.
bool checkNumberIsFull(const QString &text);
/// An optional http(s) scheme, a host name with a top-level label of 2 to 6 letters, an
/// optional port and an optional path.
bool isValidUrl(const QString &text);
/// isValidUrl and the lower-cased text ends with ".gif".
bool isGifUrl(const QString &text);

} // namespace qv
