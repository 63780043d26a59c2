#pragma once

// The validated text inputs of the sign-in form, the VoIP settings and the debug screen.
// Lengths are counted in UTF-16 code units. Each error kind has a fixed English message,
// which is also its translation key.

#include "models/enum_names.h"
#include "models/inputs/form_input.h"

namespace qv {

enum class UsernameValidationError { empty, min, max, invalid };
enum class PasswordValidationError { empty, min, max };
enum class STUNServerValidationError { min, max, invalid };
enum class RegistrationServerValidationError { min, max, invalid };

template<> struct EnumNames<UsernameValidationError>
{
    static constexpr const char *type = "UsernameValidationError";
    static constexpr std::array<const char *, 4> names { "empty", "min", "max", "invalid" };
};
template<> struct EnumNames<PasswordValidationError>
{
    static constexpr const char *type = "PasswordValidationError";
    static constexpr std::array<const char *, 3> names { "empty", "min", "max" };
};
template<> struct EnumNames<STUNServerValidationError>
{
    static constexpr const char *type = "STUNServerValidationError";
    static constexpr std::array<const char *, 3> names { "min", "max", "invalid" };
};
template<> struct EnumNames<RegistrationServerValidationError>
{
    static constexpr const char *type = "RegistrationServerValidationError";
    static constexpr std::array<const char *, 3> names { "min", "max", "invalid" };
};

/// The English message of an error (the translation key).
const char *messageKey(UsernameValidationError error);
const char *messageKey(PasswordValidationError error);
const char *messageKey(STUNServerValidationError error);
const char *messageKey(RegistrationServerValidationError error);

/// The message of an error, translated for display.
template<class E> QString validationMessage(E error);

/// The sign-in login name: 6 to 120 code units, a login or an e-mail-like address, blanks
/// around it allowed.
class Username : public FormInput<Username, UsernameValidationError>
{
public:
    static std::optional<UsernameValidationError> validator(const QString &value);

private:
    friend class FormInput<Username, UsernameValidationError>;
    using FormInput::FormInput;
};

/// The sign-in password: 8 to 120 code units, any characters.
class Password : public FormInput<Password, PasswordValidationError>
{
public:
    static std::optional<PasswordValidationError> validator(const QString &value);

private:
    friend class FormInput<Password, PasswordValidationError>;
    using FormInput::FormInput;
};

/// The agent's own STUN server: empty (none), or an IPv4 address or dotted host name with
/// an optional "stun:" prefix and an optional port from 1 to 65535.
class STUNServer : public FormInput<STUNServer, STUNServerValidationError>
{
public:
    static std::optional<STUNServerValidationError> validator(const QString &value);
    /// The address check alone (pattern and port range), for a non-empty text.
    static bool isValidStunServer(const QString &value);

private:
    friend class FormInput<STUNServer, STUNServerValidationError>;
    using FormInput::FormInput;
};

/// The registration-server override: empty (none), or an IPv4 address or a host name of at
/// least two labels, without port, in any letter case.
class RegistrationServer : public FormInput<RegistrationServer, RegistrationServerValidationError>
{
public:
    static std::optional<RegistrationServerValidationError> validator(const QString &value);

private:
    friend class FormInput<RegistrationServer, RegistrationServerValidationError>;
    using FormInput::FormInput;
};

} // namespace qv
