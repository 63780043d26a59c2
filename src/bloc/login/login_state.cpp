#include "bloc/login/login_state.h"

#include <QVariantMap>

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

QVariantList LoginState::accountRows() const
{
    QVariantList rows;
    if (!accounts)
        return rows;
    for (const Account &account : *accounts) {
        for (const QString &sip : account.sipForQev()) {
            const bool selected = loginAccountOption && loginAccountOption->projectId == account.id()
                && loginAccountOption->sip == sip;
            rows << QVariantMap { { QStringLiteral("projectId"), account.id() },
                { QStringLiteral("host"), account.host() }, { QStringLiteral("sip"), sip },
                { QStringLiteral("selected"), selected } };
        }
    }
    return rows;
}

QVariantList LoginState::accountGroups() const
{
    QVariantList groups;
    if (!accounts)
        return groups;
    for (const Account &account : *accounts) {
        QStringList departmentNames;
        for (const AccountDepartment &department : account.departments())
            departmentNames << department.name();
        groups << QVariantMap { { QStringLiteral("projectId"), account.id() },
            { QStringLiteral("host"), account.host() },
            { QStringLiteral("departments"), departmentNames.join(QStringLiteral(", ")) },
            { QStringLiteral("sips"), account.sipForQev() } };
    }
    return groups;
}

} // namespace qv
