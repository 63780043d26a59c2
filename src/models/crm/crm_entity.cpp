/*
 * Turns the links of a CRMCallData into typed entries for display and merges two such lists. Both
 * results run lead, deal, contact: the first by the order of its tests, the second by the numeric
 * order of CRMEntityType.
 */
#include "models/crm/crm_entity.h"

#include <QCoreApplication>

#include <array>

namespace qv {

QString crmEntityTypeName(CRMEntityType type)
{
    switch (type) {
    case CRMEntityType::lead:
        return QCoreApplication::translate("qv", "Lead");
    case CRMEntityType::deal:
        return QCoreApplication::translate("qv", "Deal");
    case CRMEntityType::contact:
        return QCoreApplication::translate("qv", "Contact");
    }
    return {};
}

std::optional<QList<CRMEntity>> CRMEntity::listFromCRMCallData(const CRMCallData &data)
{
    QList<CRMEntity> out;
    // The list stores plain CRMEntity values; the derived classes add no fields, so nothing is
    // lost in the conversion.
    if (!data.leadLink().isEmpty())
        out.append(CRMEntityLead(data.leadLink()));
    if (!data.dealLink().isEmpty())
        out.append(CRMEntityDeal(data.dealLink()));
    if (!data.contactLink().isEmpty())
        out.append(CRMEntityContact(data.contactLink()));
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

QList<CRMEntity> CRMEntity::mergeEntities(const QList<CRMEntity> &current, const QList<CRMEntity> &incoming)
{
    // One slot for each type, indexed by its enumerator value, so the size must grow with
    // CRMEntityType. A later entry overwrites an earlier one: lead A and contact B merged with
    // contact C give lead A and contact C.
    std::array<std::optional<CRMEntity>, 3> byType;
    for (const CRMEntity &entity : current)
        byType[std::size_t(entity.type())] = entity;
    for (const CRMEntity &entity : incoming)
        byType[std::size_t(entity.type())] = entity;
    QList<CRMEntity> out;
    for (const auto &entity : byType) {
        if (entity)
            out.append(*entity);
    }
    return out;
}

} // namespace qv
