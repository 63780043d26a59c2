#pragma once

#include "models/crm/crm_call_data.h"
#include "models/enum_names_macro.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

enum class CRMEntityType { lead, deal, contact };

/// The translated label of an entity kind: "Lead", "Deal", "Contact".
QString crmEntityTypeName(CRMEntityType type);

/// One typed link into the project's CRM, for display. Not compared by value.
class CRMEntity
{
public:
    CRMEntity(CRMEntityType type, QString url)
        : m_type(type)
        , m_url(std::move(url))
    { }

    CRMEntityType type() const { return m_type; }
    const QString &url() const { return m_url; }

    /// A lead, a deal and a contact entry for each non-empty link, in that order; none
    /// when there is no link.
    static std::optional<QList<CRMEntity>> listFromCRMCallData(const CRMCallData &data);
    /// `current` with each entry of `incoming` replacing the one of its type; in the order
    /// lead, deal, contact.
    static QList<CRMEntity> mergeEntities(const QList<CRMEntity> &current, const QList<CRMEntity> &incoming);

private:
    CRMEntityType m_type;
    QString m_url;
};

class CRMEntityLead : public CRMEntity
{
public:
    explicit CRMEntityLead(QString url)
        : CRMEntity(CRMEntityType::lead, std::move(url))
    { }
};

class CRMEntityDeal : public CRMEntity
{
public:
    explicit CRMEntityDeal(QString url)
        : CRMEntity(CRMEntityType::deal, std::move(url))
    { }
};

class CRMEntityContact : public CRMEntity
{
public:
    explicit CRMEntityContact(QString url)
        : CRMEntity(CRMEntityType::contact, std::move(url))
    { }
};

} // namespace qv

QV_ENUM_NAMES(CRMEntityType, "lead", "deal", "contact")
