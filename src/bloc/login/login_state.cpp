/*
 * Derives display values from the sign-in state: field messages, and one picker entry per account.
 * Nothing is cached, so each call computes them again.
 */
#include "bloc/login/login_state.h"

namespace qv {

QString LoginState::usernameError() const
{
    // A web sign-in puts its code in the user name: no message about that.
    if (loginType != LoginType::credentials)
        return {};
    const auto e = username.displayError();
    return e ? validationMessage(*e) : QString();
}

QString LoginState::passwordError() const
{
    const auto e = password.displayError();
    return e ? validationMessage(*e) : QString();
}

QList<LoginAccountGroup> LoginState::accountGroups() const
{
    QList<LoginAccountGroup> groups;
    // No accounts received and an empty list look the same to the picker.
    if (!accounts)
        return groups;
    for (const Account &account : *accounts) {
        QStringList departmentNames;
        for (const AccountDepartment &department : account.departments())
            departmentNames << department.name();
        // Departments "Sales" and "Support" become "Sales, Support"; an account without
        // departments gets an empty text.
        groups << LoginAccountGroup { account.id(), account.host(),
            departmentNames.join(QStringLiteral(", ")), account.sipForQev() };
    }
    return groups;
}

} // namespace qv
