#pragma once

#include "models/account.h"
#include "models/json.h"

#include <QObject>
#include <QString>
#include <optional>

namespace qv {

/// @brief The accounts of the last sign-in (stored without their settings copies).
class AccountsSettings
{
    Q_GADGET

public:
    /// The fields in declaration order (also their JSON order).
    struct Fields
    {
        QList<Account> accounts; ///< "accounts": the accounts, each in its Account JSON form
    };

    AccountsSettings() = default;
    explicit AccountsSettings(Fields fields)
        : m_f(std::move(fields))
    { }

    /// Every field at its default.
    static AccountsSettings defaultState() { return AccountsSettings(); }
    /// Throws JsonReadError for a missing required key or a value of another kind.
    static AccountsSettings fromJson(const Json &json);
    Json toJson() const;

    /// A copy with `accounts` replaced (none keeps it).
    AccountsSettings copyWith(const std::optional<QList<Account>> &accounts) const;
    const Fields &fields() const { return m_f; }
    const QList<Account> &accounts() const { return m_f.accounts; }

    bool operator==(const AccountsSettings &other) const;

private:
    Fields m_f;
};

} // namespace qv
