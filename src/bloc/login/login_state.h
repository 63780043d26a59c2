#pragma once

#include "models/account.h"
#include "models/enum_names.h"
#include "models/inputs/validated_inputs.h"
#include "models/user.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration>

#include <optional>

namespace qv {

/// The chosen SIP login of one account.
struct LoginAccountOption
{
    qint64 projectId = 0;
    QString sip;
    bool operator==(const LoginAccountOption &) const = default;
};

/// One account of the account picker: its host, its departments and its SIP logins.
struct LoginAccountGroup
{
    Q_GADGET
    QML_VALUE_TYPE(loginAccountGroup)
    // QML numbers are doubles: project ids stay far below 2^53.
    Q_PROPERTY(double projectId READ projectIdValue CONSTANT)
    Q_PROPERTY(QString host MEMBER host CONSTANT)
    /// The department names joined by ", ".
    Q_PROPERTY(QString departments MEMBER departments CONSTANT)
    Q_PROPERTY(QStringList sips MEMBER sips CONSTANT)

public:
    qint64 projectId = 0;
    QString host;
    QString departments;
    QStringList sips;
    double projectIdValue() const { return double(projectId); }
    bool operator==(const LoginAccountGroup &) const = default;
};

/// The sign-in page's state. `loginType` does not take part in equality.
struct LoginState
{
    Q_GADGET
    QML_VALUE_TYPE(loginState)
    Q_PROPERTY(qv::LoginState::LoginStatus status MEMBER status CONSTANT)
    Q_PROPERTY(qv::LoginState::FormStatus formStatus MEMBER formStatus CONSTANT)
    Q_PROPERTY(QString username READ usernameText CONSTANT)
    Q_PROPERTY(QString usernameError READ usernameError CONSTANT)
    Q_PROPERTY(QString passwordError READ passwordError CONSTANT)
    Q_PROPERTY(bool valid READ isValid CONSTANT)
    Q_PROPERTY(bool inProgress READ inProgress CONSTANT)
    Q_PROPERTY(QString error READ errorText CONSTANT)
    /// The web sign-in page's address when no browser took it ("" otherwise).
    Q_PROPERTY(QString addressToOpen READ addressToOpenText CONSTANT)
    Q_PROPERTY(QList<qv::LoginAccountGroup> accountGroups READ accountGroups CONSTANT)
    Q_PROPERTY(bool optionChosen READ optionChosen CONSTANT)
    Q_PROPERTY(bool failed READ failed CONSTANT)
    Q_PROPERTY(bool credentialsLogin READ credentialsLogin CONSTANT)

public:
    // QML reads capitalised enumeration keys only (LoginState.Accounts): each key has a
    // capitalised twin of the same value.

    /// Which part of the sign-in page is shown.
    enum class LoginStatus { form, accounts, Form = form, Accounts = accounts };
    Q_ENUM(LoginStatus)
    /// The submission status of the sign-in form.
    enum class FormStatus {
        initial,
        inProgress,
        success,
        failure,
        cancelled,
        Initial = initial,
        InProgress = inProgress,
        Success = success,
        Failure = failure,
        Cancelled = cancelled
    };
    Q_ENUM(FormStatus)

    LoginStatus status = LoginStatus::form;
    FormStatus formStatus = FormStatus::initial;
    Username username = Username::pure();
    Password password = Password::pure();
    LoginType loginType = LoginType::credentials;
    std::optional<QString> error;
    std::optional<QList<Account>> accounts;
    std::optional<LoginAccountOption> loginAccountOption;
    /// Set with the failure of a web sign-in that no browser opened.
    std::optional<QString> addressToOpen;

    bool operator==(const LoginState &o) const
    {
        return status == o.status && formStatus == o.formStatus && username == o.username
            && password == o.password && error == o.error && accounts == o.accounts
            && loginAccountOption == o.loginAccountOption && addressToOpen == o.addressToOpen;
    }

    QString usernameText() const { return username.value(); }
    QString usernameError() const;
    QString passwordError() const;
    bool isValid() const { return username.isValid() && password.isValid(); }
    bool inProgress() const { return formStatus == FormStatus::inProgress; }
    QString errorText() const { return error.value_or(QString()); }
    QString addressToOpenText() const { return addressToOpen.value_or(QString()); }
    bool optionChosen() const { return loginAccountOption.has_value(); }
    bool failed() const { return formStatus == FormStatus::failure; }
    bool credentialsLogin() const { return loginType == LoginType::credentials; }
    /// One entry per account, in the list's order, for the account picker.
    QList<LoginAccountGroup> accountGroups() const;
};

/// The enumerations of the sign-in state as QML reaches them: `LoginState.Accounts`.
namespace LoginStateEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(LoginState)
QML_NAMESPACE_EXTENDED(qv::LoginState)
} // namespace LoginStateEnums

using LoginStatus = LoginState::LoginStatus;
using FormStatus = LoginState::FormStatus;

template<> struct EnumNames<LoginStatus>
{
    static constexpr const char *type = "LoginStatus";
    static constexpr std::array<const char *, 2> names { "form", "accounts" };
};

struct LoginUsernameChanged
{
    QString username;
};
struct LoginPasswordChanged
{
    QString password;
};
struct LoginSubmitted
{ };
struct LoginAccountSelectChanged
{
    LoginAccountOption option;
};
struct LoginAccountSelectSubmit
{ };
struct LoginReset
{ };
struct GoogleSignInLogin
{ };
struct RequestToGoogleSignIn
{ };
struct SocialNetworkLoginAccountSelectSubmit
{
    LoginType loginType = LoginType::googleOauth;
};

} // namespace qv
