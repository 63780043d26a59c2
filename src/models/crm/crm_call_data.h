#pragma once

#include "models/json.h"
#include "models/mini_crm/organization.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

/**
 * @brief What the CRM knows about the other party of a call or dialogue.
 *
 * One reader serves the CRM lookup, the "crmData" event, the webhook data and a
 * mini-CRM client card ("fullName", "contactLink", ... stand in for the CRM keys).
 */
class CRMCallData
{
public:
    struct Fields
    {
        std::optional<qint64> id;
        QString firstName;
        QString lastName;
        QString patronymic;
        QString contactLink;
        QString dealLink;
        QString leadLink;
        bool integrationIsActive = false;
        bool crmDataIsPresent = false;
        QList<Organization> organizations;
        bool operator==(const Fields &) const = default;
    };

    CRMCallData() = default;
    explicit CRMCallData(Fields fields)
        : m(std::move(fields))
    { }

    /// An empty object gives empty data; a value of the wrong kind fails the read.
    static CRMCallData fromJson(const Json &json);
    Json toJson() const;

    /// Merges newer data: non-empty links and names replace, given flags replace; the id
    /// and the organisations stay.
    CRMCallData copyWith(const QString &contactLink, const QString &dealLink, const QString &leadLink,
        const std::optional<QString> &firstName = {}, const std::optional<QString> &lastName = {},
        const std::optional<QString> &patronymic = {}, std::optional<bool> integrationIsActive = {},
        std::optional<bool> crmDataIsPresent = {}) const;

    const std::optional<qint64> &id() const { return m.id; }
    const QString &firstName() const { return m.firstName; }
    const QString &lastName() const { return m.lastName; }
    const QString &patronymic() const { return m.patronymic; }
    const QString &contactLink() const { return m.contactLink; }
    const QString &dealLink() const { return m.dealLink; }
    const QString &leadLink() const { return m.leadLink; }
    bool integrationIsActive() const { return m.integrationIsActive; }
    bool crmDataIsPresent() const { return m.crmDataIsPresent; }
    const QList<Organization> &organizations() const { return m.organizations; }

    /// First name, patronymic and last name joined by single blanks and trimmed; none
    /// when all three are empty.
    std::optional<QString> getClientName() const;
    /// The organisations' names joined with ", "; "" when there are none.
    QString getOrganizationsNames() const;

    bool operator==(const CRMCallData &) const = default;

private:
    Fields m;
};

} // namespace qv
