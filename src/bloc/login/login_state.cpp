#include "bloc/login/login_state.h"

#include <QVariantMap>

namespace qv {

QString LoginState::usernameError() const
{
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

} // namespace qv
