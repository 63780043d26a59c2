/*
 * Picks numbers and user names out of SIP strings, shortens text and compares phone numbers. The
 * patterns are function-local statics, built on first use and shared by later calls. Unusable
 * input ends differently by method: a result of none, the text unchanged, an empty string or an
 * exception.
 */
#include "services/helpers/str_helper.h"

#include "services/helpers/ecma_regex.h"

#include <QStringList>

#include <stdexcept>

namespace qv {

namespace {

QString withoutLeadingPlus(const QString &number)
{
    // Created the first time it is needed and kept.
    static const QRegularExpression leadingPlus = ecmaRegex(QStringLiteral(R"(^\+)"));
    QString out = number;
    const auto match = leadingPlus.match(out);
    if (match.hasMatch())
        out.remove(match.capturedStart(), match.capturedLength());
    return out;
}

// The first character of a text, keeping a surrogate pair whole.
QString firstCharacter(const QString &text)
{
    if (text.isEmpty())
        return {};
    return text.left(text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1);
}

} // namespace

std::optional<QString> StrHelper::getPhoneNumberFromDiversion(const QString &header)
{
    static const QRegularExpression pattern = ecmaRegex(QStringLiteral(R"(<sip:(\d+)@)"));
    const auto match = pattern.match(header);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QString StrHelper::extractNineDigits(const QString &number)
{
    if (number.size() < 9)
        throw std::out_of_range("Phone number must be at least 9 digits long");
    return number.right(9);
}

QString StrHelper::getSipUsername(const QString &text)
{
    // The capture stops at "@" or ">", so "<sip:101@host>" gives "101" and "sip:host" gives
    // "host".
    static const QRegularExpression pattern = ecmaRegex(QStringLiteral("(?:sip:|<sip:)([^@>]+)@?"));
    const auto match = pattern.match(text);
    return match.hasMatch() ? match.captured(1) : text;
}

QString StrHelper::ellipsis(int maxLength, const QString &text)
{
    if (maxLength < 0 || text.size() <= maxLength)
        return text;
    return text.left(maxLength) + QStringLiteral("...");
}

QString StrHelper::getInitials(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Returned before upper-casing: "a" stays "a", while " a" becomes "A".
    if (text.size() == 1)
        return text;
    static const QRegularExpression spaces = ecmaRegex(QStringLiteral(R"(\s+)"));
    const QStringList words = text.trimmed().toUpper().split(spaces);
    // Blank text trims to "", which splits into one empty word.
    if (words.isEmpty() || words.first().isEmpty())
        return {};
    if (words.size() == 1) {
        const QString &word = words.first();
        // One word gives two UTF-16 units ("anna" becomes "AN"), or three when the second unit
        // opens a surrogate pair that a cut would split.
        return word.size() == 1 ? word : word.left(word.at(1).isHighSurrogate() && word.size() > 2 ? 3 : 2);
    }
    return firstCharacter(words.at(0)) + firstCharacter(words.at(1));
}

bool StrHelper::comparePhoneNumbers(const QString &number, const std::optional<QString> &other)
{
    if (!other)
        return false;
    // Nothing else is normalised: "+48 12" and "4812" differ by the space.
    return withoutLeadingPlus(number) == withoutLeadingPlus(*other);
}

} // namespace qv
