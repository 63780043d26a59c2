#pragma once

#include "models/account.h"
#include "models/enum_names.h"
#include "models/inputs/validated_inputs.h"
#include "models/user.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <optional>

namespace qv {

/// Which part of the sign-in page is shown.
enum class LoginStatus { form, accounts };

template<> struct EnumNames<LoginStatus>
{
    static constexpr const char *type = "LoginStatus";
    static constexpr std::array<const char *, 2> names { "form", "accounts" };
};

/// The submission status of the sign-in form.
enum class FormStatus { initial, inProgress, success, failure, cancelled };

/// The chosen SIP login of one account.
struct LoginAccountOption
{
    qint64 projectId = 0;
    QString sip;
    bool operator==(const LoginAccountOption &) const = default;
};

/// The sign-in page's state. `loginType` does not take part in equality.
struct LoginState
{
    Q_GADGET
    Q_PROPERTY(int status READ statusValue CONSTANT)
    Q_PROPERTY(int formStatus READ formStatusValue CONSTANT)
    Q_PROPERTY(QString username READ usernameText CONSTANT)
    Q_PROPERTY(QString usernameError READ usernameError CONSTANT)
    Q_PROPERTY(QString passwordError READ passwordError CONSTANT)
    Q_PROPERTY(bool valid READ isValid CONSTANT)
    Q_PROPERTY(bool inProgress READ inProgress CONSTANT)
    Q_PROPERTY(QString error READ errorText CONSTANT)
    Q_PROPERTY(QVariantList accountRows READ accountRows CONSTANT)
    Q_PROPERTY(QVariantList accountGroups READ accountGroups CONSTANT)
    Q_PROPERTY(bool optionChosen READ optionChosen CONSTANT)
    Q_PROPERTY(bool failed READ failed CONSTANT)
    Q_PROPERTY(bool credentialsLogin READ credentialsLogin CONSTANT)

public:
    LoginStatus status = LoginStatus::form;
    FormStatus formStatus = FormStatus::initial;
    Username username = Username::pure();
    Password password = Password::pure();
    LoginType loginType = LoginType::credentials;
    std::optional<QString> error;
    std::optional<QList<Account>> accounts;
    std::optional<LoginAccountOption> loginAccountOption;

    bool operator==(const LoginState &o) const
    {
        return status == o.status && formStatus == o.formStatus && username == o.username
            && password == o.password && error == o.error && accounts == o.accounts
            && loginAccountOption == o.loginAccountOption;
    }

    int statusValue() const { return int(status); }
    int formStatusValue() const { return int(formStatus); }
    QString usernameText() const { return username.value(); }
    QString usernameError() const;
    QString passwordError() const;
    bool isValid() const { return username.isValid() && password.isValid(); }
    bool inProgress() const { return formStatus == FormStatus::inProgress; }
    QString errorText() const { return error.value_or(QString()); }
    bool optionChosen() const { return loginAccountOption.has_value(); }
    bool failed() const { return formStatus == FormStatus::failure; }
    bool credentialsLogin() const { return loginType == LoginType::credentials; }
    /// One row per SIP login: {projectId, host, sip, selected}.
    QVariantList accountRows() const;
    /**
     * One entry per account, in the list's order, for the account picker:
     * {projectId, host, departments (names joined by ", "), sips (list of texts)}.
     */
    QVariantList accountGroups() const;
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
