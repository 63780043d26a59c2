#pragma once

#include <QString>

#include <optional>

namespace qv {

/// Text helpers for phone numbers, SIP addresses, initials and shortening.
class StrHelper
{
public:
    /// The digits of the first "<sip:DIGITS@" of a Diversion header, or none.
    static std::optional<QString> getPhoneNumberFromDiversion(const QString &header);
    /// The last 9 characters; throws std::out_of_range when there are fewer than 9.
    static QString extractNineDigits(const QString &number);
    /// The user part of the first "sip:" or "<sip:" address in the text, or the text itself.
    static QString getSipUsername(const QString &text);
    /// A text longer than `maxLength` cut to its first `maxLength` characters and "...".
    static QString ellipsis(int maxLength, const QString &text);
    /// Up to two upper-case initials for an avatar ("" when there are none).
    static QString getInitials(const QString &text);
    /// Whether both numbers are equal after one leading "+" is removed from each.
    static bool comparePhoneNumbers(const QString &number, const std::optional<QString> &other);
};

} // namespace qv
