/*
 * Decides whether the text of four form inputs is acceptable and supplies the message for each
 * refusal. A validator runs its checks in a fixed order, length before pattern, and returns the
 * first failure, so a text yields at most one error. FormInput calls the validator afresh for
 * every error() or isValid() and caches no verdict; the patterns are therefore function-local
 * statics, built on first use and then shared. An error value passes through the messageKey()
 * overload for its type to validationMessage(), which translates it.
 */
#include "models/inputs/validated_inputs.h"

#include "services/helpers/ecma_regex.h"
#include "services/helpers/log_sink.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace qv {

namespace {

// The patterns are written with ECMAScript rules.
QRegularExpression ecmaPattern(const char *pattern, QRegularExpression::PatternOptions options = {})
{
    QRegularExpression regex = ecmaRegex(QString::fromLatin1(pattern));
    // setPatternOptions() replaces the whole set, so the options already on the regex are merged
    // in; passing `options` alone would drop them.
    regex.setPatternOptions(regex.patternOptions() | options);
    return regex;
}

const QRegularExpression &loginPattern()
{
    static const QRegularExpression pattern
        = ecmaPattern("(^[ "
                      "]*?[a-zA-Z0-9][a-zA-Z0-9_,-.]*(\\@[a-zA-Z0-9][a-zA-Z0-9-]{1,61}[a-zA-Z0-9]\\.[a-zA-Z]{"
                      "2,}(\\.[a-zA-Z]{2,})?)"
                      "?[ ]*?$)");
    return pattern;
}

const QRegularExpression &stunPattern()
{
    // The host-name branch needs at least one dot, so "localhost" does not match. The port group
    // limits the digits to five but not the value: ":70000" passes here and is refused later by
    // the range check in isValidStunServer().
    static const QRegularExpression pattern = ecmaPattern(
        "^(?:stun:)?(([0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])\\.){3}([0-9]|[1-9][0-9]|1[0-9]{2}|2["
        "0-4][0-9]|25[0-5])(?::([0-9]{1,5}))?$|^(?:stun:)?([a-zA-Z0-9]([a-zA-Z0-9\\-]{0,61}[a-zA-Z0-9])?"
        "\\.)+[a-zA-Z0-9]([a-zA-Z0-9\\-]{0,61}[a-zA-Z0-9])?(?::([0-9]{1,5}))?$");
    return pattern;
}

const QRegularExpression &portPattern()
{
    static const QRegularExpression pattern = ecmaPattern(":(\\d+)$");
    return pattern;
}

const QRegularExpression &hostPattern()
{
    // The last label of a host name needs two characters or more, so "example.c" fails. There is
    // no port group, so "example.org:5060" fails as well.
    static const QRegularExpression pattern = ecmaPattern(
        "^(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$|^([a-"
        "z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\\.)+[a-z0-9][a-z0-9-]{0,61}[a-z0-9]$",
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

const char *messageKey(UsernameValidationError error)
{
    // The last enumerator breaks out to the final return, so the function yields a message even
    // for a value outside the enum. QT_TRANSLATE_NOOP only marks the literal for extraction; its
    // context must stay the one used in validationMessage(), and rewording a literal detaches its
    // existing translations.
    switch (error) {
    case UsernameValidationError::empty:
        return QT_TRANSLATE_NOOP("qv", "Username is empty");
    case UsernameValidationError::min:
        return QT_TRANSLATE_NOOP("qv", "Username too short");
    case UsernameValidationError::max:
        return QT_TRANSLATE_NOOP("qv", "Username too long");
    case UsernameValidationError::invalid:
        break;
    }
    return QT_TRANSLATE_NOOP("qv", "Username contains invalid characters");
}

const char *messageKey(PasswordValidationError error)
{
    switch (error) {
    case PasswordValidationError::empty:
        return QT_TRANSLATE_NOOP("qv", "Password is empty");
    case PasswordValidationError::min:
        return QT_TRANSLATE_NOOP("qv", "Password too short");
    case PasswordValidationError::max:
        break;
    }
    return QT_TRANSLATE_NOOP("qv", "Password too long");
}

const char *messageKey(STUNServerValidationError error)
{
    switch (error) {
    case STUNServerValidationError::min:
        return QT_TRANSLATE_NOOP("qv", "STUN server is too short");
    case STUNServerValidationError::max:
        return QT_TRANSLATE_NOOP("qv", "STUN server is too long");
    case STUNServerValidationError::invalid:
        break;
    }
    return QT_TRANSLATE_NOOP("qv", "STUN server is wrong format");
}

const char *messageKey(RegistrationServerValidationError error)
{
    switch (error) {
    case RegistrationServerValidationError::min:
        return QT_TRANSLATE_NOOP("qv", "Registration server is too short");
    case RegistrationServerValidationError::max:
        return QT_TRANSLATE_NOOP("qv", "Registration server is too long");
    case RegistrationServerValidationError::invalid:
        break;
    }
    return QT_TRANSLATE_NOOP("qv", "Registration server is wrong format");
}

template<class E> QString validationMessage(E error)
{
    // The type of `error` selects the messageKey() overload. Without a matching translation,
    // translate() returns the English key itself.
    return QCoreApplication::translate("qv", messageKey(error));
}

// The template body is visible only in this file, so each error type needs an instantiation here.
// A new error enum without one would compile in its callers and fail at link time.
template QString validationMessage(UsernameValidationError);
template QString validationMessage(PasswordValidationError);
template QString validationMessage(STUNServerValidationError);
template QString validationMessage(RegistrationServerValidationError);

std::optional<UsernameValidationError> Username::validator(const QString &value)
{
    // Tested before the length, otherwise an empty name would be reported as too short.
    if (value.isEmpty())
        return UsernameValidationError::empty;
    // The text is not trimmed, so surrounding blanks count: "  abc " has six code units and
    // passes.
    if (value.size() < 6)
        return UsernameValidationError::min;
    if (value.size() > 120)
        return UsernameValidationError::max;
    if (!loginPattern().match(value).hasMatch())
        return UsernameValidationError::invalid;
    return std::nullopt;
}

std::optional<PasswordValidationError> Password::validator(const QString &value)
{
    if (value.isEmpty())
        return PasswordValidationError::empty;
    if (value.size() < 8)
        return PasswordValidationError::min;
    // Both bounds are inclusive: 8 and 120 code units are accepted, 7 and 121 are not.
    if (value.size() > 120)
        return PasswordValidationError::max;
    return std::nullopt;
}

bool STUNServer::isValidStunServer(const QString &value)
{
    try {
        if (!stunPattern().match(value).hasMatch())
            return false;
        const auto port = portPattern().match(value);
        // The shape has already matched, so a missing port simply means that none was given.
        if (!port.hasMatch())
            return true;
        bool ok = false;
        // Base 10 is explicit, so leading zeros do not switch to octal: ":00080" reads as 80. ":0"
        // has a valid shape but falls below the range.
        const int number = port.captured(1).toInt(&ok, 10);
        return ok && number >= 1 && number <= 65535;
    } catch (const std::exception &error) {
        LogSink::e("STUNServer", QStringLiteral("_isValidStunServer"), QString::fromUtf8(error.what()));
        return false;
    }
}

std::optional<STUNServerValidationError> STUNServer::validator(const QString &value)
{
    // An empty text is a valid choice here, so it must leave before the minimum length check
    // refuses it.
    if (value.isEmpty())
        return std::nullopt;
    if (value.size() < 3)
        return STUNServerValidationError::min;
    // The limit applies to the whole text, including any "stun:" prefix and port.
    if (value.size() > 253)
        return STUNServerValidationError::max;
    if (!isValidStunServer(value))
        return STUNServerValidationError::invalid;
    return std::nullopt;
}

std::optional<RegistrationServerValidationError> RegistrationServer::validator(const QString &value)
{
    // As for the STUN server, empty means no override and must be accepted before the length
    // checks.
    if (value.isEmpty())
        return std::nullopt;
    if (value.size() < 3)
        return RegistrationServerValidationError::min;
    if (value.size() > 253)
        return RegistrationServerValidationError::max;
    if (!hostPattern().match(value).hasMatch())
        return RegistrationServerValidationError::invalid;
    return std::nullopt;
}

} // namespace qv
